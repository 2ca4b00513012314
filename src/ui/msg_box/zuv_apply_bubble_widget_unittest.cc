// The host's requests to speak in the real meeting window: requests go into
// the registry's meeting service as the server pushes them; the bubble,
// the list, its rows and the approval menu are checked, and the answers
// as the stand-in CGI server decoded them.

#include "ui/msg_box/zuv_apply_bubble_widget.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_controller.h"
#include "ui/member_mgr/zuv_apply_result.h"
#include "ui/member_mgr/zuv_member_item_apply_menu.h"
#include "ui/member_mgr/zuv_member_list_window.h"
#include "ui/pv_control/panels_test_util.h"
#include "ui/pv_control/pv_control_handler.h"
#include "ui/test/ui_test_util.h"
#include "ui/toolbar/zuv_toolbar_widget.h"
#include "ui/widgets/custom_message_box.h"
#include "ui/widgets/wlabel.h"

namespace meeting_ui_test {
namespace {

using zuv::ZuvApplyBubbleWidget;
using zuv::ZuvApplyListWindow;
using zuv::ZuvApplySpeakItem;
using zuv::ZuvMemberItemApplyMenu;

// The stand-in answers a request about this vid with the speaker limit.
constexpr uint64_t kAtLimit = 990001;

class ApplyBubbleTest : public PanelsInWindowTest {
 protected:
  // The user hosts; Ada, Bo, Cy and a member the stand-in refuses are in.
  void OpenAsHost(bool video = true) {
    // Bo alone has another corpId than 77, so Bo is the one shown with a corporation. Bo's name
    // and corporation carry markup, and the name also an entity, to show that both pass through
    // the rich text labels as plain characters.
    SupplyUserInfo(R"([{"vid": "2000", "name": "Ada", "corpId": 77},
                       {"vid": "3000", "name": "<img src=x>Bo&amp;", "corpId": 99, "corpName": "<b>Evil</b>"},
                       {"vid": "4000", "name": "Cy", "corpId": 77},
                       {"vid": "990001", "name": "Dee", "corpId": 77}])");
    Meeting meeting;
    meeting.video = video;
    meeting.presenter = kSelfVid;
    meeting.self.stage = 2;
    for (uint64_t vid : {kAda, kBo, kCy, kAtLimit}) {
      MemberFields other;
      other.vid = vid;
      meeting.others.push_back(other);
    }
    Open(meeting);
  }
  // Null until the first request has been delivered, since the handler makes the bubble on the
  // first change of the pending requests. Tests therefore check it after DeliverApply().
  ZuvApplyBubbleWidget* Bubble() {
    auto* handler = static_cast<zuv::PvControlHandler*>(window()->controller()->pvControlHandler());
    return handler ? handler->bubble() : nullptr;
  }
  // Opens the list as the user does, by a click on the bubble; every call also rebuilds the rows,
  // so row pointers taken earlier are stale. A missing bubble is recorded with EXPECT, because
  // ASSERT cannot be used in a function that returns a value; callers assert on the null result
  // instead.
  ZuvApplyListWindow* OpenList() {
    ZuvApplyBubbleWidget* bubble = Bubble();
    EXPECT_TRUE(bubble);
    if (!bubble)
      return nullptr;
    QTest::mouseClick(bubble, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    return bubble->listWindow();
  }
  // Reads the rows out of the layout. An item without a widget, or with one of another class,
  // casts to null and is skipped. The pointers hold only until the next rebuild, which deletes the
  // rows.
  std::vector<ZuvApplySpeakItem*> Rows(ZuvApplyListWindow* list) {
    std::vector<ZuvApplySpeakItem*> rows;
    for (int i = 0; i < list->rowLayout()->count(); ++i) {
      if (auto* row = qobject_cast<ZuvApplySpeakItem*>(list->rowLayout()->itemAt(i)->widget()))
        rows.push_back(row);
    }
    return rows;
  }
  // Counts what the service holds, not what is shown. The list is rebuilt through the event queue
  // and can lag behind this number, so tests wait for the rows separately.
  size_t Pending() { return service()->GetPVControlApplyMsgList().size(); }
};

TEST_F(ApplyBubbleTest, OneRequestNamesTheApplicantManyAreCounted) {
  OpenAsHost();
  // The arguments are the applicant, the control type and the subtype. In these tests 3/2 asks for
  // the camera, 3/3 for both devices and 1/1 for the microphone.
  DeliverApply(kAda, 3, 2);
  ASSERT_TRUE(Bubble());
  EXPECT_TRUE(Bubble()->isVisible());
  EXPECT_EQ("Ada requested to speak", Bubble()->textLabel()->text());
  // Centred over the participants button, 10 pixels above it.
  QWidget* manage = window()->toolBar->findButton("manage_button");
  // The bubble's geometry is in the coordinates of the window, so the button's top centre is
  // mapped there first. Halving widths in whole pixels can put the two centres one apart, hence
  // the tolerance.
  const QPoint buttonTop = manage->mapTo(window(), QPoint(manage->width() / 2, 0));
  EXPECT_NEAR(buttonTop.x(), Bubble()->geometry().center().x(), 1);
  // QRect::bottom() is the last row inside the rectangle, one less than top plus height. With the
  // button's top at 700 the bubble's last row is 689, and 689 + 1 equals 700 - 10.
  EXPECT_EQ(buttonTop.y() - 10, Bubble()->geometry().bottom() + 1);
  ui_test::SaveGrab(window(), "apply_bubble_one");

  DeliverApply(kBo, 3, 3);
  DeliverApply(kCy, 1, 1);
  EXPECT_EQ("3 requested to speak", Bubble()->textLabel()->text());
  ZuvApplyListWindow* list = OpenList();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ("3 requested to speak", list->titleText());
  EXPECT_EQ(3u, Rows(list).size());
}

TEST_F(ApplyBubbleTest, NamesFromOutsideStayText) {
  OpenAsHost();
  DeliverApply(kBo, 3, 3);
  ASSERT_TRUE(Bubble());
  // The entity in the supplied name has its own ampersand escaped again, so the label shows the
  // entity's characters as they were typed rather than the single character they stand for.
  const QString text = Bubble()->textLabel()->text();
  // Another corporation: the name, then the corporation in its colour.
  EXPECT_TRUE(text.startsWith("&lt;img src=x&gt;Bo&amp;amp;")) << text.toStdString();
  EXPECT_TRUE(text.contains("@&lt;b&gt;Evil&lt;/b&gt;</font>")) << text.toStdString();
  EXPECT_FALSE(text.contains("<img")) << text.toStdString();
  ZuvApplyListWindow* list = OpenList();
  ASSERT_TRUE(list);
  const std::vector<ZuvApplySpeakItem*> rows = Rows(list);
  ASSERT_EQ(1u, rows.size());
  // text() gives the plain characters, while uiText() is the rich text form. The first must
  // therefore equal the outside name exactly, and the second must not contain its tag.
  EXPECT_EQ("<img src=x>Bo&amp;@<b>Evil</b>", rows[0]->nameLabel()->text());
  EXPECT_FALSE(rows[0]->nameLabel()->uiText().contains("<img")) << rows[0]->nameLabel()->uiText().toStdString();
  // The program's own markup in the operation label stays markup.
  const QString operation = rows[0]->operationLabel()->uiText();
  EXPECT_TRUE(operation.startsWith("<font style='color:rgb(152,152,152);font-weight:normal'>Request to Enable")) << operation.toStdString();
  EXPECT_TRUE(operation.endsWith("Mic and Camera")) << operation.toStdString();
  ui_test::SaveGrab(list, "apply_list_hostile_name");
}

TEST_F(ApplyBubbleTest, RowsOfferWhatWasAskedAndSendTheAnswer) {
  OpenAsHost();
  DeliverApply(kAda, 3, 2);
  DeliverApply(kBo, 3, 3);
  DeliverApply(kCy, 1, 1);
  ZuvApplyListWindow* list = OpenList();
  ASSERT_TRUE(list);
  std::vector<ZuvApplySpeakItem*> rows = Rows(list);
  ASSERT_EQ(3u, rows.size());
  // In vid order, whatever order they came in.
  std::map<uint64_t, ZuvApplySpeakItem*> byVid;
  // A row gives out no vid, so it is recognised by its name. Whatever is neither Ada nor Cy counts
  // as Bo, whose label also holds the corporation.
  for (ZuvApplySpeakItem* row : rows)
    byVid[row->nameLabel()->text() == "Ada" ? kAda : row->nameLabel()->text() == "Cy" ? kCy : kBo] = row;
  EXPECT_TRUE(byVid[kAda]->operationLabel()->text().endsWith("Camera"));
  EXPECT_TRUE(byVid[kCy]->operationLabel()->text().endsWith("Mic"));
  // Both devices: "Agree" opens the approval menu, without a reject entry.
  ZuvMemberItemApplyMenu* menu = byVid[kBo]->applyMenu();
  EXPECT_EQ(menu, byVid[kBo]->agreeButton()->menu());
  // The row has its own "Reject" button, so the entry would be a second one here; the same menu
  // shows it when used without such a row.
  EXPECT_FALSE(menu->rejectAction()->isVisible());
  EXPECT_TRUE(menu->micCameraAction()->isVisible());
  EXPECT_EQ("Agree to Enable Mic Only", menu->micAction()->text());
  // With one device asked for there is nothing to choose: the button has no menu, and a click on
  // it sends the answer directly.
  EXPECT_EQ(nullptr, byVid[kAda]->agreeButton()->menu());

  // Agreeing to Ada's camera.
  QTest::mouseClick(byVid[kAda]->agreeButton(), Qt::LeftButton);
  // Checked before any events are pumped: the click itself disables the buttons, so a second
  // answer cannot be clicked while the first is under way.
  EXPECT_FALSE(byVid[kAda]->refuseButton()->isEnabled());
  ASSERT_TRUE(WaitForControlRequests(1));
  meeting::cgi::pb::PVControlReq request = ControlRequests()[0];
  EXPECT_EQ(3u, request.control_type());
  EXPECT_EQ(2u, request.subtype());
  // An agreement repeats the type and subtype asked for, here 3/2, and carries 14 as its shadow
  // type.
  EXPECT_EQ(14u, request.control_type_shadow());
  EXPECT_EQ(0, request.scene());
  ASSERT_EQ(1, request.control_vids_size());
  EXPECT_EQ(kAda, request.control_vids(0));
  // Granted: "Agreed", and Ada's request is gone from bubble and list.
  ASSERT_TRUE(PumpUntil([this] { return Pending() == 2; }));
  EXPECT_EQ(QStringLiteral("Agreed"), zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER)->text());
  // The list window survives a rebuild but its rows do not, so from here on the pointers in byVid
  // must not be used.
  ASSERT_TRUE(PumpUntil([&] { return Rows(list).size() == 2; }));
  EXPECT_EQ("2 requested to speak", Bubble()->textLabel()->text());

  // Rejecting Cy's microphone.
  rows = Rows(list);
  // Clicking inside the loop leaves the remaining pointers valid, because the rebuild that deletes
  // rows is queued and runs only when events are pumped.
  for (ZuvApplySpeakItem* row : rows) {
    if (row->nameLabel()->text() == "Cy")
      QTest::mouseClick(row->refuseButton(), Qt::LeftButton);
  }
  ASSERT_TRUE(WaitForControlRequests(2));
  request = ControlRequests()[1];
  // A rejection replaces the type itself: Cy asked with 1/1 and the answer goes out as 13/1, with
  // 13 as the shadow type too.
  EXPECT_EQ(13u, request.control_type());
  EXPECT_EQ(13u, request.control_type_shadow());
  EXPECT_EQ(1u, request.subtype());
  EXPECT_EQ(kCy, request.control_vids(0));
  ASSERT_TRUE(PumpUntil([this] { return Pending() == 1; }));
  EXPECT_EQ(QStringLiteral("Rejected"), zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER)->text());

  // Bo's microphone only, from the menu; the last answer hides bubble and list.
  ASSERT_TRUE(PumpUntil([&] { return Rows(list).size() == 1; }));
  // The entry is triggered directly, since clicking a button that has a menu would open the popup
  // and wait for it to close. Bo asked for 3/3; granting the microphone alone sends 3/1.
  Rows(list)[0]->applyMenu()->micAction()->trigger();
  ASSERT_TRUE(WaitForControlRequests(3));
  request = ControlRequests()[2];
  EXPECT_EQ(3u, request.control_type());
  EXPECT_EQ(1u, request.subtype());
  EXPECT_EQ(14u, request.control_type_shadow());
  EXPECT_EQ(kBo, request.control_vids(0));
  ASSERT_TRUE(PumpUntil([&] { return Pending() == 0 && !list->isVisible(); }));
  EXPECT_FALSE(Bubble()->isVisible());
}

TEST_F(ApplyBubbleTest, TheApprovalMenuSendsWhatItsEntrySays) {
  OpenAsHost();
  // The first two fields are what Cy asks for, the sent ones what the server must receive after
  // the entry is chosen. The visible texts are compared in menu order, so a reordered menu fails
  // as well.
  struct Case {
    uint32_t type;
    uint32_t subtype;
    const char* entry;  // "both", "mic", "camera", "reject"
    uint32_t sent_type;
    uint32_t sent_subtype;
    uint32_t shadow;
    std::vector<std::string> visible;
  } const cases[] = {
      {3, 3, "both", 3, 3, 14, {"Agree to Enable Mic and Camera", "Agree to Enable Mic Only",
                                "Agree to Enable Camera Only", "Reject"}},
      {3, 3, "mic", 3, 1, 14, {"Agree to Enable Mic and Camera", "Agree to Enable Mic Only",
                               "Agree to Enable Camera Only", "Reject"}},
      {3, 3, "camera", 3, 2, 14, {"Agree to Enable Mic and Camera", "Agree to Enable Mic Only",
                                  "Agree to Enable Camera Only", "Reject"}},
      {3, 2, "camera", 3, 2, 14, {"Agree to Enable Camera", "Reject to Enable Camera"}},
      {1, 1, "mic", 1, 1, 14, {"Agree to Enable Mic", "Reject to Enable Mic"}},
      {3, 2, "reject", 13, 2, 13, {"Agree to Enable Camera", "Reject to Enable Camera"}},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype << " " << c.entry);
    DeliverApply(kCy, c.type, c.subtype);
    auto request = service()->GetPVControlApplyMsgByApplyVid(kCy);
    ASSERT_TRUE(request);
    // As in the member's row: the reject entry shows.
    ZuvMemberItemApplyMenu menu(window(), window()->controller()->meeting().meetingMembers().at(kCy));
    // The request decides which entries show and how they are worded, so it has to be set before
    // the actions are read.
    menu.setApplyMsg(request);
    std::vector<std::string> visible;
    for (QAction* action : menu.actions()) {
      if (action->isVisible())
        visible.push_back(action->text().toStdString());
    }
    EXPECT_EQ(c.visible, visible);
    std::vector<bool> triggers;
    QObject::connect(&menu, &ZuvMemberItemApplyMenu::buttonTrigger, [&](bool on) { triggers.push_back(on); });
    const std::string entry = c.entry;
    (entry == "both" ? menu.micCameraAction() : entry == "mic" ? menu.micAction()
                                              : entry == "camera" ? menu.cameraAction() : menu.rejectAction())
        ->trigger();
    ASSERT_TRUE(WaitForControlRequests(++sent));
    const meeting::cgi::pb::PVControlReq answer = ControlRequests()[sent - 1];
    EXPECT_EQ(c.sent_type, answer.control_type());
    EXPECT_EQ(c.sent_subtype, answer.subtype());
    EXPECT_EQ(c.shadow, answer.control_type_shadow());
    EXPECT_EQ(kCy, answer.control_vids(0));
    // The menu emits false when it sends and true once the reply is in, which lets its owner
    // disable and enable buttons. The second signal comes later, so it is waited for.
    ASSERT_TRUE(PumpUntil([&] { return triggers.size() == 2; }));
    EXPECT_EQ((std::vector<bool>{false, true}), triggers);
    // Every case uses Cy again, so the previous request must be gone before the next is delivered.
    ASSERT_TRUE(PumpUntil([this] { return Pending() == 0; }));
  }
}

TEST_F(ApplyBubbleTest, TheSpeakerLimitIsExplained) {
  OpenAsHost();
  DeliverApply(kAtLimit, 3, 2);
  DeliverApply(kCy, 1, 1);
  ZuvApplyListWindow* list = OpenList();
  ASSERT_TRUE(list);
  for (ZuvApplySpeakItem* row : Rows(list)) {
    if (row->nameLabel()->text() == "Dee")
      QTest::mouseClick(row->agreeButton(), Qt::LeftButton);
  }
  ASSERT_TRUE(PumpUntil([this] { return !boxes_.empty(); }));
  EXPECT_EQ("Number of speaking members reaches the limit. Disable a member's mic and camera.", boxes_[0].title);
  EXPECT_EQ("Disable", boxes_[0].ok);
  EXPECT_EQ("Not now", boxes_[0].cancel);
  // Refused: the request stays.
  EXPECT_EQ(2u, Pending());
  // A microphone request at the limit gets the single-button box.
  zuv::apply::handleApplyResult(list, true, kCy, [] {
    meeting::cgi::pb::PVControlResp resp;
    resp.set_result_type(0);
    resp.set_control_type(1);
    return resp;
  }());
  // The reply is handed over directly, with no server between, so the second box is there without
  // waiting. Its control type 1 leads to the microphone wording.
  ASSERT_EQ(2u, boxes_.size());
  EXPECT_EQ("Number of speaking members reaches the limit. Mute a member first.", boxes_[1].title);
  EXPECT_EQ("Get it", boxes_[1].ok);
}

// The real limit box, not the test's answers: while it runs over Dee's row,
// Ada asks to speak, the list is rebuilt and the row, with the box, goes.
TEST_F(ApplyBubbleTest, ARebuildOfTheListWhileTheLimitBoxRunsTakesTheBoxAlong) {
  OpenAsHost();
  DeliverApply(kAtLimit, 3, 2);
  ZuvApplyListWindow* list = OpenList();
  ASSERT_TRUE(list);
  // Without the hook a real modal box opens, and the timer below is what acts while it is up.
  zuv::UiUtils::setMessageBoxHookForTesting(nullptr);
  QPointer<QWidget> box;
  QPointer<ZuvApplySpeakItem> deesRow;
  bool rebuilt = false;
  // Declared after the variables its callback captures, so it is destroyed before them, also when
  // an ASSERT leaves the test early.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* modal = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
    // Once box is set, later ticks return here, so Ada's request is delivered once while this box
    // lives.
    if (!modal || box)
      return;
    box = modal;
    ui_test::SaveGrab(modal, "apply_limit_box");
    EXPECT_EQ(deesRow.data(), modal->parentWidget());
    // The rebuild this causes is queued and runs while the box is still up. It deletes Dee's row,
    // and the box goes with it as the row's child.
    DeliverApply(kAda, 3, 2);
    rebuilt = true;
  });
  poll.start(10);
  std::vector<ZuvApplySpeakItem*> rows = Rows(list);
  ASSERT_EQ(1u, rows.size());
  deesRow = rows[0];
  QTest::mouseClick(deesRow->agreeButton(), Qt::LeftButton);
  // Before the box opens its pointer is null too, so rebuilt is needed to tell "gone" from "not
  // yet there".
  ASSERT_TRUE(PumpUntil([&] { return rebuilt && !box && !deesRow; }));
  poll.stop();
  EXPECT_EQ(nullptr, qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget()));
  // Nothing came of the box: no member list opened for it.
  EXPECT_FALSE(window()->memberListWindow() && window()->memberListWindow()->isVisible());
  ASSERT_TRUE(PumpUntil([&] { return Rows(list).size() == 2; }));
  EXPECT_EQ(2u, Pending());
}

TEST_F(ApplyBubbleTest, ABubbleOverAHiddenButtonStaysHidden) {
  OpenAsHost();
  // Hidden before the first request, so the bubble is made with no visible button to stand over.
  // Its text is still set.
  window()->toolBar->findButton("manage_button")->hide();
  DeliverApply(kAda, 3, 2);
  ASSERT_TRUE(Bubble());
  EXPECT_EQ("Ada requested to speak", Bubble()->textLabel()->text());
  EXPECT_FALSE(Bubble()->isVisible());
}

// Without a meeting service nothing goes out, and the buttons come back.
TEST_F(ApplyBubbleTest, WithoutAServiceTheButtonsAreEnabledAgain) {
  auto member = MakeMember(kAda, meeting::MemberStatus::kInRoom, 0);
  auto request = std::make_shared<meeting::cgi::pb::PVControlApplyMsg>();
  request->set_control_type(3);
  request->set_subtype(2);
  request->set_apply_vid(kAda);
  // This resets the singleton the whole program shares, so the fixture's context is put back at
  // the end of the test.
  businiss::BusinissServiceImpl::GetInstance()->Reset(nullptr);
  {
    // The row lives only while there is no service. It needs its request before the click, as that
    // is what the click answers.
    ZuvApplySpeakItem row(member, nullptr);
    row.setButtonType(request);
    QTest::mouseClick(row.agreeButton(), Qt::LeftButton);
    // No events are pumped in between: the buttons are enabled again within the click itself, as
    // no reply will come to do it.
    EXPECT_TRUE(row.agreeButton()->isEnabled());
    EXPECT_TRUE(row.refuseButton()->isEnabled());
    std::vector<bool> triggers;
    QObject::connect(row.applyMenu(), &ZuvMemberItemApplyMenu::buttonTrigger,
                     [&](bool on) { triggers.push_back(on); });
    row.applyMenu()->cameraAction()->trigger();
    EXPECT_EQ((std::vector<bool>{false, true}), triggers);
  }
  businiss::BusinissServiceImpl::GetInstance()->Reset(&context_);
  EXPECT_TRUE(ControlRequests().empty());
}

}  // namespace
}  // namespace meeting_ui_test
