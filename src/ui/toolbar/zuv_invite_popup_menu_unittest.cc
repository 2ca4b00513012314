// The invite menu and the invite share widget against the stand-in main
// client: the entries each menu shows, the device answer, a menu of one
// entry running it, and the copy link's toasts.

#include "ui/toolbar/zuv_invite_popup_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTimer>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/test/ui_test_util.h"
#include "utils/ipc/test/main_client_stand_in.h"

namespace meeting_ui_test {
namespace {

using zuv::ZuvInvitePopupMenu;

constexpr char kHasDevice[] = "lumora_hasMeetingDevice";

std::vector<QString> Texts(const std::vector<QAction*>& actions) {
  std::vector<QString> texts;
  for (QAction* action : actions)
    texts.push_back(action->text());
  return texts;
}

class InviteMenuTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    live()->members[kSelfVid] = MakeMember(kSelfVid, meeting::MemberStatus::kInRoom);
    live()->conference.set_qdx_meeting_id(4242);
  }
  // The main client answering that a meeting device exists.
  void StartWithDevice() {
    ASSERT_TRUE(peer_.Start(std::string(R"({")") + kHasDevice +
                            R"(": {"data": {"has_meeting_device": true}}})"));
  }

  MainClientPeer peer_;
};

TEST_F(InviteMenuTest, TheToolbarsMenuShowsThreeEntriesEvenWithADevice) {
  StartWithDevice();
  ZuvInvitePopupMenu menu(live(), nullptr);
  ASSERT_TRUE(peer_.stand_in()->WaitForPackages(kHasDevice, 1));
  ASSERT_TRUE(PumpUntil([&] { return menu.hasDevice(); }));
  EXPECT_TRUE(menu.deviceAction()->isVisible());
  EXPECT_EQ((std::vector<QString>{"Add participants", "Send to Chat", "Copy invitation link"}),
            Texts(menu.visibleActions()));
}

TEST_F(InviteMenuTest, AShareMenuKeepsTheDeviceHiddenWhateverTheAnswer) {
  StartWithDevice();
  ZuvInvitePopupMenu menu(live(), nullptr);
  menu.hideAddAction();
  EXPECT_EQ(1, menu.showMode());
  ASSERT_TRUE(peer_.stand_in()->WaitForPackages(kHasDevice, 1));
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(menu.hasDevice());
  EXPECT_FALSE(menu.deviceAction()->isVisible());
  EXPECT_EQ((std::vector<QString>{"Send to Chat", "Copy invitation link"}), Texts(menu.visibleActions()));
}

TEST_F(InviteMenuTest, AMenuOfOneEntryRunsItWithoutShowing) {
  ASSERT_TRUE(peer_.Start());
  zuv::ZuvInviteShareWidget widget(nullptr);
  widget.setMeetingInfo(live());
  widget.show();
  ASSERT_TRUE(widget.addMenu());
  EXPECT_EQ((std::vector<QString>{"Add participants"}), Texts(widget.addMenu()->visibleActions()));
  widget.inviteButton()->click();
  EXPECT_FALSE(widget.addMenu()->isVisible());
  // The contact picker of the main client was asked for.
  EXPECT_TRUE(peer_.stand_in()->WaitForPackages("lumora_selectContacts", 1));
}

TEST_F(InviteMenuTest, ShareOffersTwoEntriesAndAFailedLinkIsReportedNotCopied) {
  ASSERT_TRUE(peer_.Start());
  zuv::ZuvInviteShareWidget widget(nullptr);
  widget.setStyleSheet(ui_test::DarkStyleSheet());
  widget.setMeetingInfo(live());
  widget.resize(570, 45);
  widget.show();
  ui_test::SaveGrab(&widget, "invite_share_widget");
  QApplication::clipboard()->setText("before");
  QStringList shown;
  QTimer::singleShot(50, [&widget, &shown] {
    ZuvInvitePopupMenu* menu = widget.shareMenu();
    ASSERT_TRUE(menu);
    for (QAction* action : menu->visibleActions())
      shown << action->text();
    ui_test::SaveGrab(menu, "invite_share_menu");
    menu->copyAction()->trigger();
    menu->close();
  });
  widget.shareButton()->click();
  EXPECT_EQ((QStringList{"Send to Chat", "Copy invitation link"}), shown);
  // The share widget hides once an invitation went out.
  EXPECT_FALSE(widget.isVisible());
  // No CGI server answers the share link here: no text, and the user is told.
  zuv::ToastWidget2* toast = nullptr;
  ASSERT_TRUE(PumpUntil([&toast] {
    toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
    return toast && toast->text() == "Copy failed. Try again later.";
  }));
  EXPECT_EQ("before", QApplication::clipboard()->text());
}

}  // namespace
}  // namespace meeting_ui_test
