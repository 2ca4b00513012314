// The member management window, its rows and the member menu over the
// registry's meeting service, the stand-in main client and the stand-in CGI
// server (over TLS under a test authority): the first fill and the lazy
// rest, rows that follow the data source, the host's banner and buttons,
// and the host controls as the stand-in decoded them.

#include <signal.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "base/run_loop.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "login/session/key_session_test_util.h"
#include "meeting_cgi.pb.h"
#include "network/builtin_root_certificates.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "protocol/task/cgi_endpoint_settings.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/member_mgr/zuv_member_item_apply_menu.h"
#include "ui/member_mgr/zuv_member_list_item_menu.h"
#include "ui/member_mgr/zuv_member_list_item_widget.h"
#include "ui/member_mgr/zuv_member_list_window.h"
#include "ui/test/ui_test_util.h"
#include "ui/toolbar/zuv_ui_utils.h"
#include "ui/ui_meeting.h"
#include "ui/widgets/custom_message_box.h"
#include "ui/widgets/wlabel.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberStatus;
using zuv::ZuvMemberListItem;
using zuv::ZuvMemberListWindow;

// Compared whole with the command name of each request in CountCgi, so a partial or differently
// cased name would count as zero.
constexpr char kAddMemberCgi[] = "CMD_MEETING_RKV_ADD_MEMBER";
constexpr uint32_t kMayNotUnmute = zuv::UiMeeting::kMayNotUnmute;
constexpr uint32_t kMayNotOpenCamera = zuv::UiMeeting::kMayNotOpenCamera;

// The tests lean on two stages: a member at stage 1 has the microphone icon and is offered "Mute",
// one at stage 0 is offered "Unmute". With the default enter time, members made here share the
// value 100 unless a test passes another.
MemberFields Joined(uint64_t vid, uint32_t stage = 0, uint32_t enter = 100) {
  MemberFields fields;
  fields.vid = vid;
  fields.status = MemberStatus::kInRoom;
  fields.stage = stage;
  fields.enter_time = enter;
  return fields;
}

// Starts from Joined, so stage 0 and enter time 100 stay set and the status alone moves the member
// to the section outside the meeting.
MemberFields Waiting(uint64_t vid) {
  MemberFields fields = Joined(vid);
  fields.status = MemberStatus::kWaiting;
  return fields;
}

// A host-control request as the stand-in read it.
struct Control {
  // The control type as sent. For a mute or camera request to members this is the kind of control,
  // while the meeting-wide type travels in the shadow: mute all with a block in a video meeting
  // reads as type 4, shadow 11. Lifting a block puts 16 or 18 here directly.
  uint32_t type = 0;
  uint32_t shadow = 0;
  uint32_t subtype = 0;
  uint32_t status = 0;
  // A set, so the order in which the window lists the members does not matter to a comparison; a
  // vid sent twice would not show either.
  std::set<uint64_t> vids;
};

// Runs the real window against a local main client and CGI server. A test calls Meet to shape the
// live meeting record, then Open to get a filled window, queues an answer with AnswerBox where a
// click opens a modal box, and reads what was sent through Controls. Meet has to come first
// because the window is built on the controller it makes.
class MemberListWindowTest : public MeetingServiceFixture {
 protected:
  // The order matters: the server has to listen before its host name can be set, session and
  // dispatcher are placed in io_ before the context points at it, and the context is complete
  // before the meeting service is reset onto it.
  void SetUp() override {
    // As the runtime does: a peer that went away is an error, not a signal.
    signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(peer_.Start());
    protocol::test::StartUnderTestAuthority(&authority_, &cgi_server_, kHkey, kSk2);
    // A fatal assertion inside the helper returns from the helper alone. Without this check the
    // set-up would go on and use the host of a server that did not start.
    if (HasFatalFailure())
      return;
    // Passes the address of the authority's own certificates, which is why TearDown sets null
    // again before authority_ is destroyed.
    network::SetTrustedRootsForTesting(&authority_.ca_pems());
    network::SetCgiServerHost(cgi_server_.host());
    network::SetHttpsSwitch(true);
    net::SetProxyInfoSource(nullptr);
    io_.session = new login_test::KeySession(kSelfVid, kHkey, kSk2);
    io_.dispatcher = new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
    context_.set_io_context(&io_);
    // The meeting service takes the account's CGI road when it is made.
    businiss::BusinissServiceImpl::GetInstance()->Reset(&context_);
    service()->SwitchVoipInterface(meeting::VoipType::kLumora);
    // Toasts go over a shown stand-in for the meeting window.
    toast_host_.resize(600, 400);
    toast_host_.show();
    // The resolver captures the fixture and is kept by the toast class beyond this call, so
    // TearDown has to clear it while the fixture still exists.
    zuv::ToastWidget2::setHostResolver([this] { return zuv::ToastHost{&toast_host_, &toast_host_}; });
  }
  void TearDown() override {
    // The window goes first, since it shares the controller and works on the meeting. The pointer
    // is null when a test opened no window or deleted it itself, and deleting null does nothing.
    delete window_.data();
    controller_.reset();
    zuv::ToastWidget2::setHostResolver(nullptr);
    // A test's hook may hold references to locals of the test body, which are gone by now. It is
    // cleared before the message loop runs again below.
    zuv::UiUtils::setMessageBoxHookForTesting(nullptr);
    context_.set_io_context(nullptr);
    // As the account's closing does: what the meeting still has running
    // ends now, and the dispatcher goes with the last reference.
    if (io_.dispatcher)
      io_.dispatcher->Close();
    io_.dispatcher = nullptr;
    io_.session = nullptr;
    // Lets tasks left over from closing the dispatcher run while the fixture's members are still
    // alive; the server host and trusted roots are reset after that.
    base::RunLoop().RunUntilIdle();
    network::SetCgiServerHost("");
    network::SetTrustedRootsForTesting(nullptr);
  }

  // A meeting with |members| whose host is |presenter|; type 1 video, 0
  // voice; |restrictions| the host's blocks.
  void Meet(const std::vector<MemberFields>& members,
            uint64_t presenter = kSelfVid,
            uint8_t type = 1,
            uint32_t restrictions = 0) {
    // The live record is edited in place, so calling Meet twice in one test replaces the members
    // and settings of the same meeting instead of adding a second one.
    auto record = live();
    record->members.clear();
    for (const MemberFields& fields : members)
      record->members[fields.vid] = MakeMember(fields);
    record->conference.set_presenter_vid(presenter);
    // A bit mask: kMayNotUnmute and kMayNotOpenCamera are combined with "|" when both devices are
    // blocked, and 0 means no block.
    record->conference.set_rkvmeetingstatus(restrictions);
    record->meeting_type = type;
    record->voip_group_id = "group-ui";
    record->start_now = true;
    record->topic = "Weekly";
    // Dropped before the new controller is made, because a plain assignment would construct the
    // new one while the old still existed. A window that is still open keeps its own reference to
    // the old controller.
    controller_.reset();
    controller_ = std::make_shared<zuv::MainController>(record);
  }
  std::shared_ptr<meeting::VoipMember> Record(uint64_t vid) {
    // The index operator inserts an empty entry for an unknown vid, and the cast is unchecked, so
    // pass a vid that was given to Meet.
    return std::static_pointer_cast<meeting::VoipMember>(live()->members[vid]);
  }

  // The window, shown, once its rows mirror the data source.
  ZuvMemberListWindow* Open() {
    // The window has no parent and window_ does not own it. Delete an earlier window before
    // calling this again, otherwise the last pointer to it is overwritten and TearDown cannot
    // reach it.
    window_ = new ZuvMemberListWindow(nullptr, controller_);
    window_->show();
    // The rows arrive over more than one turn of the event loop, hence the pumping. A timeout is
    // recorded with the rows seen so far, and the window is returned all the same.
    EXPECT_TRUE(PumpUntil([this] { return RowsMirrorItems(); })) << Rows();
    return window_.data();
  }
  // Compares count, order and vid of rows and items. A header item has no member and matches a row
  // with vid 0, so the two kinds of header are not told apart here; tests that care use Rows or
  // RowOf. A half-filled list, say 11 rows for 26 items, fails on the count.
  bool RowsMirrorItems() {
    const std::vector<ZuvMemberListItem>& items = window_->datasource()->getItems();
    // Filled: there is always the header of the members in the meeting.
    if (items.empty() || window_->memberList()->count() != static_cast<int>(items.size()))
      return false;
    for (size_t i = 0; i < items.size(); ++i) {
      zuv::ZuvMemberListItemWidget* row = window_->rowAt(static_cast<int>(i));
      if (!row || row->vid() != (items[i].member ? items[i].member->Vid() : 0))
        return false;
    }
    return true;
  }
  // The rows as vids, headers as "h1" and "h3", for failure messages.
  std::string Rows() {
    // Joins the rows with a trailing space after each, for example "h1 1000 2001 h3 3001 ", so
    // expected strings need that last space. A row without a widget gives "?", and a window that
    // is gone gives an empty string.
    std::string text;
    for (int i = 0; window_ && i < window_->memberList()->count(); ++i) {
      zuv::ZuvMemberListItemWidget* row = window_->rowAt(i);
      if (qobject_cast<zuv::ZuvJoinedSectionItem*>(row))
        text += "h1 ";
      else if (qobject_cast<zuv::ZuvUnjoinSectionItem*>(row))
        text += "h3 ";
      else
        text += (row ? std::to_string(row->vid()) : std::string("?")) + " ";
    }
    return text;
  }
  template <typename T>
  T* Find(const char* name) {
    // Searches the whole window and returns the first match. Names repeated in the member rows,
    // such as "name_label", are therefore looked up from the row itself. A miss is recorded as a
    // failure and null goes back to the caller.
    T* child = window_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(child) << name;
    return child;
  }
  // The first row of class T for |vid| (0 for a header).
  template <typename T>
  T* RowOf(uint64_t vid) {
    // Both conditions are needed: the two section headers share vid 0 and differ in class alone,
    // and a member's class tells which section the row is in. Null means no such row, which one
    // test uses to show that a section has gone.
    for (int i = 0; i < window_->memberList()->count(); ++i) {
      T* row = qobject_cast<T*>(window_->rowAt(i));
      if (row && row->vid() == vid)
        return row;
    }
    return nullptr;
  }

  // The control requests the stand-in read, in order.
  std::vector<Control> Controls() {
    // Built anew from the server's record at each call, so indices follow the order of arrival and
    // earlier entries are included again after later requests.
    std::vector<Control> controls;
    for (const auto& seen : cgi_server_.Requests()) {
      // Entries fill in as the stand-in reads; the reply's code ends them.
      if (seen.cgi != kControlCgi || seen.result.rfind("rsp_code", 0) != 0)
        continue;
      meeting::cgi::pb::PVControlReq request;
      EXPECT_TRUE(request.ParseFromString(seen.plain));
      Control control;
      control.type = request.control_type();
      control.shadow = request.control_type_shadow();
      control.subtype = request.subtype();
      control.status = request.meeting_status();
      control.vids.insert(request.control_vids().begin(), request.control_vids().end());
      controls.push_back(control);
    }
    return controls;
  }
  bool WaitForControls(size_t count) {
    // The count is the total since the test began, not the number of new requests, so a second
    // wait in the same test passes 2. It accepts more than asked; tests that need an exact number
    // check the size afterwards.
    return PumpUntil([this, count] { return Controls().size() >= count; });
  }
  // The captured lines that mention |text|, for failure messages.
  std::string Lines(const std::string& text) const {
    std::string all;
    for (const ScopedLogCapture::Line& line : log_.lines()) {
      if (line.message.find(text) != std::string::npos)
        all += line.message + "\n";
    }
    return all;
  }
  int CountCgi(const std::string& name) {
    // Counts a request as soon as it is listed under the name, whereas Controls waits for the
    // reply code as well.
    int count = 0;
    for (const auto& seen : cgi_server_.Requests())
      count += seen.cgi == name ? 1 : 0;
    return count;
  }
  static QString CenterToast() {
    // Gives an empty string when no toast is up, so a comparison for inequality also passes with
    // no toast at all.
    zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
    return toast ? toast->text() : QString();
  }

  // Answers the next modal box of the window named |box|: ticks its check
  // box as |block| and presses |button|; "" cancels.
  void AnswerBox(const char* box, bool block, const QString& button, bool* initialTick = nullptr) {
    // Call this before the click that opens the box. The click does not return while the box is
    // open, and the zero timer fires inside the box's own event loop. The name is copied because
    // the answer runs later; initialTick has to stay valid until then.
    const QString boxName = QString::fromLatin1(box);
    QTimer::singleShot(0, [this, boxName, block, button, initialTick] {
      auto* dialog = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dialog);
      EXPECT_EQ(boxName, dialog->objectName());
      auto* check = dialog->findChild<QCheckBox*>("block_check");
      ASSERT_TRUE(check);
      if (initialTick)
        *initialTick = check->isChecked();
      // Set after the initial state was read and also when the box is about to be cancelled, so a
      // cancelled box with a ticked check still has to send nothing.
      check->setChecked(block);
      if (button.isEmpty()) {
        dialog->reject();
        return;
      }
      for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
        if (candidate->text() == button) {
          candidate->click();
          return;
        }
      }
      // No button has the wanted text: the failure is recorded and the box is rejected, so that
      // its event loop ends and the test does not hang in the click.
      ADD_FAILURE() << "no button " << button.toStdString();
      dialog->reject();
    });
  }
  void Click(QWidget* widget) {
    ASSERT_TRUE(widget);
    // A click sent straight to a hidden widget would not stand for anything a user can do, so
    // visibility is checked first. The assertion leaves this helper alone; the test continues
    // after it.
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
  }
  // Feeds a member's request to speak in serialised form through the service, as a push. The group
  // id equals the one Meet gives the record. In these tests subtype 1 is a microphone request, 2 a
  // camera request, and 0 one without a device.
  void PushApply(uint64_t vid, uint32_t type, uint32_t subtype) {
    meeting::cgi::pb::PVControlApplyMsg apply;
    apply.set_control_type(type);
    apply.set_subtype(subtype);
    apply.set_apply_vid(vid);
    apply.set_apply_type(subtype);
    apply.set_groupid("group-ui");
    service()->PushPVControlApplyMsg(0, apply.SerializeAsString());
  }

  // Declared before the server, so it is destroyed after it: members go in reverse order of
  // declaration.
  network::test::TestAuthority authority_;
  protocol::test::CgiServerPeer cgi_server_;
  login_test::ServerIo io_;
  MainClientPeer peer_;
  QWidget toast_host_;
  std::shared_ptr<zuv::MainController> controller_;
  // Turns null by itself when the window is destroyed, which lets TearDown and Rows cope with a
  // test that deletes the window midway.
  QPointer<ZuvMemberListWindow> window_;
  ScopedLogCapture log_;
};

// --- Filling --------------------------------------------------------------

TEST_F(MemberListWindowTest, A480PixelListFillsElevenRowsThenTheRest) {
  std::vector<MemberFields> members{Joined(kSelfVid)};
  for (uint64_t vid = 2001; vid <= 2020; ++vid)
    members.push_back(Joined(vid));
  for (uint64_t vid = 3001; vid <= 3003; ++vid)
    members.push_back(Waiting(vid));
  Meet(members);
  // Open is not used here because it returns after the list is complete. The height has to be
  // fixed and the signal connected before the first turn of the event loop, or the first fill
  // would be missed.
  window_ = new ZuvMemberListWindow(nullptr, controller_);
  QListWidget* list = window_->memberList();
  // Applies the style now, so that the frame width used in the next line is final. The frame is
  // added twice, top and bottom, to leave a viewport of exactly 480 pixels.
  window_->ensurePolished();
  list->setFixedHeight(480 + 2 * list->frameWidth());
  // Starts at -1 so that a signal that was not emitted differs from one emitted with an empty
  // list.
  int rowsAtSignal = -1;
  QObject::connect(window_.data(), &ZuvMemberListWindow::loadRemainedItem,
                   [&rowsAtSignal, list] { rowsAtSignal = list->count(); });
  window_->show();
  ASSERT_EQ(480, list->viewport()->height());

  // 1 + 21 + 1 + 3 items: the first turn makes 480 / 48 + 1 rows.
  ASSERT_TRUE(PumpUntil([list] { return list->count() == 26; })) << Rows();
  EXPECT_EQ(11, rowsAtSignal);
  EXPECT_TRUE(RowsMirrorItems()) << Rows();
  EXPECT_TRUE(qobject_cast<zuv::ZuvJoinedSectionItem*>(window_->rowAt(0)));
  // Index 22 follows the first header at 0 and the 21 joined members at 1 to 21.
  EXPECT_TRUE(qobject_cast<zuv::ZuvUnjoinSectionItem*>(window_->rowAt(22)));
  EXPECT_EQ(44, list->item(0)->sizeHint().height());
  EXPECT_EQ(48, list->item(1)->sizeHint().height());
  EXPECT_FALSE(list->item(1)->flags() & Qt::ItemIsSelectable);
  EXPECT_EQ(ZuvMemberListWindow::kWidth, window_->width());
}

TEST_F(MemberListWindowTest, RowsFollowTheMembersOnlyWhileShownAndTheEmptySectionGoes) {
  Meet({Joined(kSelfVid), Joined(2001), Waiting(3001)});
  Open();
  EXPECT_EQ("h1 1000 2001 h3 3001 ", Rows());
  // Kept across the hide and show below; the final check reads the new count through this same
  // pointer, so the header row is refreshed in place and not rebuilt.
  auto* header = RowOf<zuv::ZuvJoinedSectionItem>(0);
  ASSERT_TRUE(header);
  EXPECT_EQ(QString("Members in meeting · 2"), header->findChild<QLabel*>("section_label")->text());
  EXPECT_EQ(QString("Members not in meeting · 1"),
            qobject_cast<zuv::ZuvUnjoinSectionItem*>(window_->rowAt(3))->findChild<QLabel*>("section_label")->text());

  // Hidden, the window keeps its rows; the change waits for the show.
  window_->hide();
  // Row 4 is member 3001: header, 1000, 2001, header, 3001. The guarded pointer shows later
  // whether this very widget was kept or destroyed.
  QPointer<zuv::ZuvMemberListItemWidget> old = window_->rowAt(4);
  live()->members[3001] = MakeMember(Joined(3001, 0, 50));
  controller_->OnMemberJoinedBatch({live()->members[3001]});
  // Both the message loop and Qt's events are run, so an update that wrongly went ahead while the
  // window is hidden would have had its turn before the rows are compared.
  base::RunLoop().RunUntilIdle();
  QApplication::processEvents();
  EXPECT_EQ("h1 1000 2001 h3 3001 ", Rows());
  EXPECT_TRUE(old);

  // Shown, the last member outside has joined: the section goes.
  window_->show();
  ASSERT_TRUE(PumpUntil([this] { return RowsMirrorItems(); })) << Rows();
  // Four items less the header leave the three members now in the meeting.
  EXPECT_EQ(3u, window_->datasource()->getItems().size() - 1);
  EXPECT_EQ(nullptr, RowOf<zuv::ZuvUnjoinSectionItem>(0)) << Rows();
  // The row for a member outside is a different class from that of a joined member, so 3001 needs
  // a new widget and the old one is deleted.
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(QString("Members in meeting · 3"), header->findChild<QLabel*>("section_label")->text());
}

// --- Host state -----------------------------------------------------------

TEST_F(MemberListWindowTest, TheTitleBannerAndButtonsFollowTheHostsBlocks) {
  const QString mic = "Members are blocked from enabling mic";
  const QString camera = "Members are blocked from enabling camera.";
  const QString both = "Members are blocked from enabling mic and camera.";
  struct Case {
    uint64_t host;
    uint8_t type;
    uint32_t blocks;
    const char* title;
    QString banner;  // empty: no banner
    bool muteAll;
    bool camerasOff;
  } cases[] = {
      {kSelfVid, 1, 0, "Participants", "", true, true},
      {kSelfVid, 1, kMayNotUnmute, "Participants", mic, true, true},
      {kSelfVid, 1, kMayNotOpenCamera, "Participants", camera, true, true},
      {kSelfVid, 1, kMayNotUnmute | kMayNotOpenCamera, "Participants", both, true, true},
      // A voice meeting has no cameras to block.
      {kSelfVid, 0, kMayNotOpenCamera, "Participants", "", true, false},
      {kSelfVid, 0, kMayNotUnmute | kMayNotOpenCamera, "Participants", mic, true, false},
      {2001, 1, kMayNotUnmute | kMayNotOpenCamera, "Participant", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " type " + std::to_string(c.type) + " blocks " + std::to_string(c.blocks));
    Meet({Joined(kSelfVid), Joined(2001)}, c.host, c.type, c.blocks);
    // The window of the previous case still holds the previous controller, so it is deleted before
    // the next is made. On the first pass there is none.
    delete window_.data();
    window_ = new ZuvMemberListWindow(nullptr, controller_);
    // Nothing is pumped before the checks: title, banner and buttons have to be right as soon as
    // the window is shown, before the rows are filled.
    window_->show();
    EXPECT_EQ(QString(c.title), Find<QLabel>("title_label")->text());
    EXPECT_EQ(!c.banner.isEmpty(), Find<QFrame>("remove_mute_frame")->isVisible());
    if (!c.banner.isEmpty()) {
      QLabel* label = Find<QLabel>("remove_mute_label");
      // The full sentence is compared through the tooltip, because the label's own text may be cut
      // with an ellipsis depending on the font.
      EXPECT_EQ(c.banner, label->toolTip());
      const QString shown = label->text();
      // Elided in the middle to 220 pixels when longer.
      EXPECT_TRUE(shown == c.banner || (shown.contains(QChar(0x2026)) && label->minimumWidth() == 220))
          << shown.toStdString();
    }
    EXPECT_EQ(c.muteAll, Find<QPushButton>("mute_all_button")->isVisible());
    EXPECT_EQ(c.camerasOff, Find<QPushButton>("close_all_video_button")->isVisible());
    // The container goes when neither button is shown, as for a user who is not the host.
    EXPECT_EQ(c.muteAll || c.camerasOff, Find<QWidget>("button_widget")->isVisible());
  }
}

TEST_F(MemberListWindowTest, AChangeOfHostReachesTitleRowsAndButtonsAtTheGroupChange) {
  Meet({Joined(kSelfVid), Joined(2001), Waiting(3001)}, 2001);
  Open();
  EXPECT_FALSE(Find<QPushButton>("mute_all_button")->isVisible());
  EXPECT_FALSE(RowOf<zuv::ZuvJoinedMemberItem>(2001)->findChild<QPushButton*>("more_button")->isVisible());
  // Changes the record alone. The checks after OnGroupChanged run without pumping, so title,
  // buttons and rows have to be updated within that call.
  live()->conference.set_presenter_vid(kSelfVid);
  window_->OnGroupChanged();
  EXPECT_EQ(QString("Participants"), Find<QLabel>("title_label")->text());
  EXPECT_TRUE(Find<QPushButton>("mute_all_button")->isVisible());
  // The host sees the more button on every row, his own included.
  EXPECT_TRUE(RowOf<zuv::ZuvJoinedMemberItem>(2001)->findChild<QPushButton*>("more_button")->isVisible());
  EXPECT_TRUE(RowOf<zuv::ZuvJoinedMemberItem>(kSelfVid)->findChild<QPushButton*>("more_button")->isVisible());
  EXPECT_TRUE(RowOf<zuv::ZuvUnjoinSectionItem>(0)->findChild<QPushButton*>("invite_all_button")->isVisible());
  window_->changeManageText("Participants (3)");
  EXPECT_EQ(QString("Participants (3)"), Find<QLabel>("title_label")->text());
}

// --- Host controls at the stand-in --------------------------------------------

TEST_F(MemberListWindowTest, MuteAllAndCamerasOffSendEveryMemberInTheMeetingButTheUser) {
  Meet({Joined(kSelfVid), Joined(2001, 1), Joined(2002), Waiting(3001), Joined(2003, 2)}, kSelfVid, 1,
       kMayNotOpenCamera);
  Open();
  // One microphone and one camera request wait, so the two meeting-wide controls below can be seen
  // to answer or keep them separately.
  PushApply(2001, 1, 1);
  PushApply(2002, 3, 2);
  ASSERT_TRUE(service()->GetPVControlApplyMsgByApplyVid(2001));

  // Cancelled: nothing goes out (the camera request below is the first).
  bool tick = true;
  AnswerBox("mute_all_box", true, "", &tick);
  Click(Find<QPushButton>("mute_all_button"));
  // The box opens with its check reflecting the block now in force: clear for the microphone here,
  // ticked below for the camera, which Meet blocked.
  EXPECT_FALSE(tick);  // audio is not blocked yet

  // Cameras off without a block: the cameras' requests to speak go.
  AnswerBox("close_all_video_box", false, "Disable camera", &tick);
  Click(Find<QPushButton>("close_all_video_button"));
  EXPECT_TRUE(tick);  // cameras are blocked now
  ASSERT_TRUE(WaitForControls(1));
  // Waiting for the toast means the reply has been handled before the next request is sent, which
  // also fixes the order of the two controls compared below.
  ASSERT_TRUE(PumpUntil([] { return CenterToast() == "Disabled"; })) << CenterToast().toStdString();
  // Mute all with a block: the microphones' requests stay.
  AnswerBox("mute_all_box", true, "Mute");
  Click(Find<QPushButton>("mute_all_button"));
  ASSERT_TRUE(WaitForControls(2));
  ASSERT_TRUE(PumpUntil([] { return CenterToast() == "Muted"; })) << CenterToast().toStdString();

  const std::vector<Control> controls = Controls();
  ASSERT_EQ(2u, controls.size());
  // The local user and 3001, who is not in the meeting, are left out. Stage plays no part: 2002 at
  // stage 0 is addressed as well.
  const std::set<uint64_t> others{2001, 2002, 2003};
  EXPECT_EQ(4u, controls[0].type);
  // 16 is kForceAllCameraMuteCancel, sent because the check was cleared. The mute request below
  // was ticked and carries 11, kForceAllMute.
  EXPECT_EQ(16u, controls[0].shadow);
  EXPECT_EQ(2u, controls[0].subtype);
  EXPECT_EQ(16u, controls[0].status);
  EXPECT_EQ(others, controls[0].vids);
  EXPECT_EQ(4u, controls[1].type);
  EXPECT_EQ(11u, controls[1].shadow);
  EXPECT_EQ(1u, controls[1].subtype);
  EXPECT_EQ(1u, controls[1].status);
  EXPECT_EQ(others, controls[1].vids);
  // Mute all went out with a block, so the microphone request of 2001 is kept. Cameras off had
  // none, so the camera request of 2002 has been removed.
  EXPECT_TRUE(service()->GetPVControlApplyMsgByApplyVid(2001));
  EXPECT_FALSE(service()->GetPVControlApplyMsgByApplyVid(2002));
}

// The window goes while its Mute-all box is open (the meeting ends under
// it): the box goes with it and nothing is sent.
TEST_F(MemberListWindowTest, AWindowDeletedUnderItsMuteAllBoxSendsNothing) {
  Meet({Joined(kSelfVid), Joined(2001, 1)}, kSelfVid, 1);
  Open();
  QPointer<QWidget> box;
  // Runs inside the box's event loop, while the button's click is still on the stack. When the
  // loop ends, the handler resumes with its window destroyed and has to return without touching
  // it.
  QTimer::singleShot(0, [this, &box] {
    box = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    EXPECT_EQ("mute_all_box", box->objectName());
    delete window_.data();
  });
  QPushButton* muteAll = Find<QPushButton>("mute_all_button");
  ASSERT_TRUE(muteAll);
  muteAll->click();
  EXPECT_TRUE(window_.isNull());
  EXPECT_TRUE(box.isNull());
  EXPECT_EQ(nullptr, QApplication::activeModalWidget());
  // Gives anything posted by the interrupted handler its turn before the list of controls is taken
  // to be empty.
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(Controls().empty());
}

TEST_F(MemberListWindowTest, MuteAllInAVoiceMeetingUsesTheVoiceControl) {
  Meet({Joined(kSelfVid), Joined(2001, 1)}, kSelfVid, 0);
  Open();
  PushApply(2001, 1, 1);
  AnswerBox("mute_all_box", false, "Mute");
  Click(Find<QPushButton>("mute_all_button"));
  ASSERT_TRUE(WaitForControls(1));
  const Control control = Controls()[0];
  // A voice meeting uses type 2 where the video meeting above used 4. The shadow is 12,
  // kForceAllMuteCancel, because the check was left clear.
  EXPECT_EQ(2u, control.type);
  EXPECT_EQ(12u, control.shadow);
  EXPECT_EQ(std::set<uint64_t>{2001}, control.vids);
  // Without a block the microphones' requests to speak are answered.
  ASSERT_TRUE(PumpUntil([this] { return !service()->GetPVControlApplyMsgByApplyVid(2001); }))
      << Lines("CONTROL") << Lines("ontrol");
}

TEST_F(MemberListWindowTest, TheBannerButtonLiftsOneBlockAtOnceOrOffersThreeChoices) {
  // Only cameras blocked: lifted at once.
  Meet({Joined(kSelfVid), Joined(2001)}, kSelfVid, 1, kMayNotOpenCamera);
  Open();
  Click(Find<QPushButton>("remove_mute_btn"));
  ASSERT_TRUE(WaitForControls(1));
  ASSERT_TRUE(PumpUntil([] { return CenterToast() == "Unblock"; }));

  // Both blocked: a menu of three.
  live()->conference.set_rkvmeetingstatus(kMayNotUnmute | kMayNotOpenCamera);
  // The new restrictions were written to the record directly; this call makes the banner take them
  // up, and the next click then finds two blocks instead of one.
  window_->OnGroupChanged();
  EXPECT_EQ(QString("Members are blocked from enabling mic and camera."),
            Find<QLabel>("remove_mute_label")->toolTip());
  Click(Find<QPushButton>("remove_mute_btn"));
  // The click has returned while the menu is still open, so its entries can be read and triggered
  // from here without a timer.
  QMenu* menu = window_->findChild<QMenu*>("remove_mute_menu");
  ASSERT_TRUE(menu);
  QStringList texts;
  for (QAction* action : menu->actions())
    texts << action->text();
  EXPECT_EQ(QStringList({"Unblock Mic and Camera", "Unblock Mic Only", "Unblock Camera Only"}), texts);
  menu->actions()[0]->trigger();
  menu->close();
  ASSERT_TRUE(WaitForControls(2));

  const std::vector<Control> controls = Controls();
  // Lifting a block carries 16 or 18 as the control type itself and names no members, since it
  // concerns the meeting as a whole.
  EXPECT_EQ(16u, controls[0].type);
  EXPECT_EQ(18u, controls[1].type);
  for (const Control& control : controls) {
    EXPECT_TRUE(control.vids.empty());
    EXPECT_EQ(0u, control.subtype);
  }
  // The menu is removed from the window after closing, possibly in a later turn, so this is pumped
  // for. A menu left behind would be found by name in place of the next one.
  ASSERT_TRUE(PumpUntil([this] { return !window_->findChild<QMenu*>("remove_mute_menu"); }));
}

// --- The member menu ----------------------------------------------------------

TEST_F(MemberListWindowTest, TheMemberMenuShowsTheEntriesThatFitAndSendsItsControls) {
  Meet({Joined(kSelfVid), Joined(2001, 1), Joined(2002)}, kSelfVid, 1);
  Open();
  // Lists visible entries only, since the menu holds its actions throughout and hides those that
  // do not fit the member.
  auto entries = [](zuv::ZuvMemberListItemMenu* menu) {
    std::string shown;
    for (QAction* action : menu->actions())
      shown += action->isVisible() ? action->text().toStdString() + ";" : std::string();
    return shown;
  };
  // Opened from the more button, at its bottom-left corner.
  auto* row = RowOf<zuv::ZuvJoinedMemberItem>(2001);
  ASSERT_TRUE(row);
  QPoint opened;
  std::string shown;
  // Queued before the click, because the click returns after the menu has closed. Escape closes it
  // from within, and the position and entries are saved for the checks that follow.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<zuv::ZuvMemberListItemMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    opened = menu->pos();
    shown = entries(menu);
    QTest::keyClick(menu, Qt::Key_Escape);
  });
  Click(row->findChild<QPushButton*>("more_button"));
  EXPECT_EQ(row->moreMenuPosition(), opened);
  EXPECT_EQ("Mute;Invite to enable video;Remove from meeting;", shown);
  // The row still holds the menu after it has closed, so its actions can be triggered directly.
  zuv::ZuvMemberListItemMenu* menu = row->memberMenu();
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->isVisible());

  // The host's own row: no removal, and the host enables his video.
  zuv::ZuvMemberListItemMenu own(nullptr, live()->members[kSelfVid]);
  own.updateMenu(live()->members[kSelfVid]);
  EXPECT_EQ("Unmute;Enable video;", entries(&own));

  // Mute, then remove: each about the one member.
  PushApply(2001, 1, 1);
  menu->muteAction()->trigger();
  menu->removeAction()->trigger();
  ASSERT_TRUE(WaitForControls(2));
  std::vector<Control> controls = Controls();
  // Requests sent together may reach the stand-in in either order.
  const auto by_kind = [](const Control& a, const Control& b) {
    return std::make_pair(a.type, a.subtype) < std::make_pair(b.type, b.subtype);
  };
  // Orders the pair by type and then subtype, which puts the mute (4, 1) before the removal (7, 0)
  // whichever arrived first.
  std::sort(controls.begin(), controls.begin() + 2, by_kind);
  EXPECT_EQ(4u, controls[0].type);
  EXPECT_EQ(1u, controls[0].subtype);
  EXPECT_EQ(std::set<uint64_t>{2001}, controls[0].vids);
  EXPECT_EQ(7u, controls[1].type);
  EXPECT_EQ(0u, controls[1].subtype);
  EXPECT_EQ(std::set<uint64_t>{2001}, controls[1].vids);
  // A granted removal answers all of the member's requests to speak.
  ASSERT_TRUE(PumpUntil([this] { return !service()->GetPVControlApplyMsgByApplyVid(2001); }));

  // A muted member: unmute and invite to video, each with its kind.
  zuv::ZuvMemberListItemMenu other(nullptr, live()->members[2002]);
  other.updateMenu(live()->members[2002]);
  EXPECT_EQ("Unmute;Invite to enable video;Remove from meeting;", entries(&other));
  PushApply(2002, 3, 1);
  other.unmuteAction()->trigger();
  other.videoOnAction()->trigger();
  ASSERT_TRUE(WaitForControls(4));
  controls = Controls();
  // The list was read afresh, so its first two entries are again in order of arrival. Just the
  // last two are sorted, and just those are looked at.
  std::sort(controls.begin() + 2, controls.begin() + 4, by_kind);
  EXPECT_EQ(3u, controls[2].type);
  EXPECT_EQ(1u, controls[2].subtype);
  EXPECT_EQ(3u, controls[3].type);
  EXPECT_EQ(2u, controls[3].subtype);
  EXPECT_EQ(std::set<uint64_t>{2002}, controls[3].vids);
  // The granted unmute answers the microphone request.
  ASSERT_TRUE(PumpUntil([this] { return !service()->GetPVControlApplyMsgByApplyVid(2002); }));
}

TEST_F(MemberListWindowTest, TheMemberMenuRefusesWithoutDevicesAndExplainsALimit) {
  constexpr uint64_t kAtLimit = 990001;  // the stand-in answers "limited"
  Meet({Joined(kSelfVid), Joined(2001), Joined(kAtLimit)}, kSelfVid, 0);
  // With this status set, triggering "Unmute" gives a toast and sends nothing, as the single
  // control at the end confirms.
  Record(2001)->group_member.set_device_abnormal_status(1);
  std::vector<zuv::UiUtils::Box> boxes;
  // Records the box and returns at once, so no modal box blocks the test. It refers to a local
  // vector, which is why TearDown clears the hook.
  zuv::UiUtils::setMessageBoxHookForTesting([&boxes](const zuv::UiUtils::Box& box) {
    boxes.push_back(box);
    return 1;
  });
  QWidget parent;

  // A voice meeting: one microphone entry, no video entries.
  zuv::ZuvMemberListItemMenu noAudio(&parent, live()->members[2001]);
  noAudio.updateMenu(live()->members[2001]);
  EXPECT_FALSE(noAudio.videoOnAction()->isVisible());
  EXPECT_FALSE(noAudio.videoOffAction()->isVisible());
  EXPECT_TRUE(noAudio.unmuteAction()->isVisible());
  EXPECT_FALSE(noAudio.muteAction()->isVisible());
  noAudio.unmuteAction()->trigger();
  // Read without pumping: the refusal is made locally, before any request to the server.
  EXPECT_EQ(QString("He/She has no audio device"), CenterToast());

  zuv::ZuvMemberListItemMenu limited(&parent, live()->members[kAtLimit]);
  limited.updateMenu(live()->members[kAtLimit]);
  limited.unmuteAction()->trigger();
  ASSERT_TRUE(PumpUntil([&boxes] { return !boxes.empty(); }));
  EXPECT_EQ(QString("speakers at limit"), boxes[0].title);
  // Only the member with a device reached the server.
  const std::vector<Control> controls = Controls();
  ASSERT_EQ(1u, controls.size());
  // The voice meeting's unmute is type 1, where the video meeting's menu sent 3.
  EXPECT_EQ(1u, controls[0].type);
  EXPECT_EQ(std::set<uint64_t>{kAtLimit}, controls[0].vids);
}

// --- Rows -------------------------------------------------------------------

TEST_F(MemberListWindowTest, TheHandButtonFollowsARequestToSpeakAndOpensTheApprovalMenu) {
  Meet({Joined(kSelfVid), Joined(2001), Joined(2002)}, kSelfVid, 0);
  Open();
  auto* row = RowOf<zuv::ZuvJoinedMemberItem>(2001);
  auto* hand = row->findChild<QPushButton*>("apply_button");
  EXPECT_FALSE(hand->isVisible());
  PushApply(2001, 1, 1);
  ASSERT_TRUE(PumpUntil([hand] { return hand->isVisible(); }));
  // A request without a device shows no hand.
  PushApply(2002, 1, 0);
  QApplication::processEvents();
  EXPECT_FALSE(RowOf<zuv::ZuvJoinedMemberItem>(2002)->findChild<QPushButton*>("apply_button")->isVisible());

  // The approval menu opens with its right edge on the hand's.
  QPointer<QMenu> made;
  // Taken when the maker hands over the menu, before it is shown. Showing can resize a menu, and
  // the row places it by the earlier width.
  int widthAtOpen = 0;
  zuv::ZuvJoinedMemberItem::setApplyMenuMaker(
      [&made, &widthAtOpen](QMenu* previous, QWidget* parent, const std::shared_ptr<meeting::MeetingMember>& member,
              const std::shared_ptr<meeting::cgi::pb::PVControlApplyMsg>& request) -> QMenu* {
        EXPECT_EQ(2001u, member->Vid());
        EXPECT_TRUE(request && request->apply_vid() == 2001u);
        // The maker receives the menu it returned before, or null the first time, and reuses it
        // instead of adding another to the row.
        if (!previous) {
          previous = new QMenu(parent);
          previous->addAction("Agree");
        }
        made = previous;
        widthAtOpen = previous->width();
        return previous;
      });
  QPoint opened;
  QTimer::singleShot(0, [&opened] {
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup);
    opened = popup->pos();
    popup->close();
  });
  Click(hand);
  // The maker is static and refers to locals of this test, so it is removed as soon as the click
  // is done. Null brings back the default approval menu used below.
  zuv::ZuvJoinedMemberItem::setApplyMenuMaker(nullptr);
  ASSERT_TRUE(made);
  const QRect button = hand->geometry();
  // With a hand at x 200, 24 wide, and a menu 100 wide, the left edge is 200 + 24 - 100 = 124, so
  // both right edges meet at 224. The menu starts 4 pixels below the hand.
  EXPECT_EQ(row->mapToGlobal(QPoint(button.x() + button.width() - widthAtOpen, button.y() + button.height() + 4)),
            opened);

  // By default the hand opens the row's own approval menu, made once.
  QPointer<zuv::ZuvMemberItemApplyMenu> first;
  for (int click = 0; click < 2; ++click) {
    QPointer<zuv::ZuvMemberItemApplyMenu> shown;
    QTimer::singleShot(0, [&shown] {
      shown = qobject_cast<zuv::ZuvMemberItemApplyMenu*>(QApplication::activePopupWidget());
      // Closes whatever popup is open, even one of another class, so the click returns and the
      // failure is reported instead of the test hanging.
      if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    });
    Click(hand);
    ASSERT_TRUE(shown) << "click " << click;
    EXPECT_EQ(row, shown->parentWidget());
    if (click == 0)
      first = shown;
    EXPECT_EQ(first, shown) << "the menu of the first click is used again";
  }
}

TEST_F(MemberListWindowTest, MicAndCameraIconsFollowTheMemberAndTheMeetingKind) {
  MemberFields self = Joined(kSelfVid);
  self.muted = false;
  self.camera = true;
  for (uint8_t type : {1, 0}) {
    SCOPED_TRACE(type);
    Meet({self, Joined(2001)}, kSelfVid, type);
    // Removes the window of the previous pass, since Open overwrites the pointer; a null pointer
    // on the first pass is harmless.
    delete window_.data();
    Open();
    auto* own = RowOf<zuv::ZuvJoinedMemberItem>(kSelfVid);
    auto* muted = RowOf<zuv::ZuvJoinedMemberItem>(2001);
    ASSERT_TRUE(own && muted) << Rows();
    EXPECT_TRUE(own->findChild<QLabel*>("mic_icon")->isVisible());
    // A voice meeting shows no camera, whatever the camera's state.
    EXPECT_EQ(type == 1, own->findChild<QLabel*>("camera_icon")->isVisible());
    EXPECT_FALSE(muted->findChild<QLabel*>("mic_icon")->isVisible());
    EXPECT_FALSE(muted->findChild<QLabel*>("camera_icon")->isVisible());
  }
  // A refresh with the same member's new state updates the row in place.
  auto* row = RowOf<zuv::ZuvJoinedMemberItem>(2001);
  // A new object with the same vid, now at stage 1. The data source is not told; the item is
  // handed straight to the row, and the icon has to change within the call.
  live()->members[2001] = MakeMember(Joined(2001, 1));
  ZuvMemberListItem item;
  item.type = zuv::kMemberListJoined;
  item.member = live()->members[2001];
  row->refresh(item);
  EXPECT_TRUE(row->findChild<QLabel*>("mic_icon")->isVisible());
}

TEST_F(MemberListWindowTest, RowsOfMembersNotInTheMeetingShowTheInvitation) {
  Meet({Joined(kSelfVid), Waiting(3001)});
  Open();
  auto* row = RowOf<zuv::ZuvUnJoinMemberItem>(3001);
  ASSERT_TRUE(row);
  auto* status = row->findChild<QLabel*>("status_label");
  auto* invite = row->findChild<QPushButton*>("invite_button");
  struct Case {
    int32_t status;
    const char* text;
    bool button;
  } cases[] = {
      {0, "", false},         {1, "", true},         {2, "Inviting...", false}, {3, "Unhandled", false},
      {4, "Not now", false},  {5, "Low Ver.", false}, {6, "Busy", false},       {9, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Starts from the row's current item, so the member stays the same and the invitation status
    // is the one thing that changes.
    ZuvMemberListItem item = row->item();
    item.inviteStatus = c.status;
    row->refresh(item);
    // A hidden label counts as empty text, so a leftover caption from an earlier status does not
    // matter as long as it is not shown.
    EXPECT_EQ(QString(c.text), status->isVisible() ? status->text() : QString());
    EXPECT_EQ(c.button, invite->isVisible());
  }
  // Another member's item changes nothing.
  ZuvMemberListItem other = row->item();
  other.member = live()->members[kSelfVid];
  // Status 2 would show "Inviting..." if the row took the item. The loop ended on 9, which shows
  // no text, so a wrong update would be visible.
  other.inviteStatus = 2;
  row->refresh(other);
  EXPECT_EQ(3001u, row->vid());
  EXPECT_FALSE(status->isVisible());

  // Inviting a colleague asks the server, without a toast.
  ZuvMemberListItem idle = row->item();
  // Brings the row to a state in which the invite button is shown, which Click requires.
  idle.inviteStatus = 1;
  row->refresh(idle);
  Click(invite);
  ASSERT_TRUE(PumpUntil([this] { return CountCgi(kAddMemberCgi) == 1; }));
  EXPECT_NE(QString("Invited"), CenterToast());
  // "Invite all" asks once more for the one member outside.
  Click(RowOf<zuv::ZuvUnjoinSectionItem>(0)->findChild<QPushButton*>("invite_all_button"));
  ASSERT_TRUE(PumpUntil([this] { return CountCgi(kAddMemberCgi) == 2; }));
}

TEST_F(MemberListWindowTest, HostileNamesShowLiterally) {
  // The name must match the one in the JSON below character for character. It contains "&amp;" on
  // purpose: the label has to show those five characters as they are and not turn them into a
  // single ampersand.
  const std::string hostile = R"(<b>Eve</b><img src=x>&amp;<a href='http://x'>link</a>)";
  const std::string corp = R"(<i>Evil&Co</i>)";
  Meet({Joined(kSelfVid), Joined(2001), Joined(2002), Waiting(3001)});
  Record(2001)->group_member.set_device_abnormal_status(0);
  SupplyUserInfo(R"([{"vid": "2001", "name": "<b>Eve</b><img src=x>&amp;<a href='http://x'>link</a>",
                      "corpName": "<i>Evil&Co</i>", "corpId": 9, "job": "<u>CEO</u>"},
                     {"vid": "2002", "name": "Ann"},
                     {"vid": "3001", "name": "<b>Eve</b><img src=x>&amp;<a href='http://x'>link</a>",
                      "corpName": "<i>Evil&Co</i>", "corpId": 9}])");
  // The style sheet belongs to the whole application, so it is cleared at the end to keep it from
  // reaching later tests.
  qApp->setStyleSheet(ui_test::DarkStyleSheet());
  Open();
  window_->resize(ZuvMemberListWindow::kWidth, 420);
  QApplication::processEvents();

  auto* joined = RowOf<zuv::ZuvJoinedMemberItem>(2001)->findChild<MutiStyleWLabel*>("name_label");
  const QString name = QString::fromStdString(hostile);
  // text() gives back the name as supplied, joined to the company with "@". uiText() is checked
  // separately, because there the markup has to be escaped, with "<b>" appearing as "&lt;b&gt;".
  EXPECT_EQ(name + "@" + QString::fromStdString(corp), joined->text());
  EXPECT_FALSE(joined->uiText().contains("<b>Eve")) << joined->uiText().toStdString();
  EXPECT_TRUE(joined->uiText().contains("&lt;b&gt;Eve")) << joined->uiText().toStdString();
  auto* unjoined = RowOf<zuv::ZuvUnJoinMemberItem>(3001)->findChild<WLabel*>("name_label");
  EXPECT_EQ(name + "@" + QString::fromStdString(corp), unjoined->text());
  EXPECT_FALSE(unjoined->uiText().contains("<i>Evil")) << unjoined->uiText().toStdString();
  auto* job = RowOf<zuv::ZuvJoinedMemberItem>(2001)->findChild<WLabel*>("job_title_label");
  EXPECT_EQ(QString("<u>CEO</u>"), job->text());
  EXPECT_TRUE(job->isVisible());
  // The host mark follows the name, for the host only.
  EXPECT_EQ(QString("(Host)"), RowOf<zuv::ZuvJoinedMemberItem>(kSelfVid)
                                   ->findChild<MutiStyleWLabel*>("name_label")
                                   ->text()
                                   .right(6));
  // Without a company there is no "@" part, and a member who is not the host gets no mark, so the
  // bare name is the whole text.
  EXPECT_EQ(QString("Ann"), RowOf<zuv::ZuvJoinedMemberItem>(2002)->findChild<MutiStyleWLabel*>("name_label")->text());
  ui_test::SaveGrab(window_, "member_list_hostile_names");
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace meeting_ui_test
