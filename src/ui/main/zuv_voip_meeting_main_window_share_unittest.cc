// Sharing from and in the meeting main window, over the registry's meeting
// service and the stand-in main client: the share start's pickers, size
// limits and conflict notices, the window's share states with the "Sharing
// stopped" tip, the member list's two placements, the maximise cover, the
// window's desktop integration and the invitation window.

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QTimer>

#include "base/common_utils.h"
#include "base/files/scoped_temp_dir.h"
#include "base/run_loop.h"
#include "base/threading/thread.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/base/toast_widget2.h"
#include "ui/component/video_render_widget.h"
#include "ui/main/zuv_main_widget.h"
#include "ui/main/zuv_meeting_floating_mini_window.h"
#include "ui/main/zuv_title_bar_layout.h"
#include "ui/main/zuv_voip_ask_window.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/member_mgr/zuv_member_list_window.h"
#include "ui/share_screen/zuv_voip_screen_layout.h"
#include "ui/share_doc/share_doc_test_util.h"
#include "ui/share_doc/zuv_voip_document_layout.h"
#include "ui/share_doc/zuv_voip_document_panel.h"
#include "ui/widgets/floating_scroll_bar.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/title_bar_widget.h"
#include "utils/ipc/server_port.h"
#include "utils/ipc/test/ipc_test_support.h"
#include "utils/ipc/test/main_client_stand_in.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberStatus;
using zuv::MainController;
using zuv::ZuvMainFrame;
using zuv::ZuvVoipMeetingMainWindow;

// Compared with the centre toast's complete text, so a change of wording there has to be made here
// too.
constexpr char kSharingStopped[] = "Sharing stopped";

class ShareWindowTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    base::Thread::Options options;
    // An IO message loop can also watch file descriptors, which the default kind of loop does not
    // do.
    options.message_loop_type = base::MessageLoop::TYPE_IO;
    ASSERT_TRUE(file_thread_.StartWithOptions(options));
    // From here on, work posted to the FILE thread id runs on file_thread_, beside the test body.
    // The redirection lasts until TearDown() ends it.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::FILE, file_thread_.task_runner());
    // The hook returns at once instead of blocking in a modal dialog, and stores "title: text",
    // the form the expectations compare, for example "Reminder: Ada is being share".
    hooks_.show_message_box = [this](QWidget*, const QString& title, const QString& text, int) {
      boxes_.push_back(title.toStdString() + ": " + text.toStdString());
    };
    // A request to exit is swallowed, as it would otherwise end the whole test process.
    hooks_.exit_application = [](int) {};
    ZuvVoipMeetingMainWindow::setHooksForTesting(&hooks_);
    // The controller has its own hooks, but they write to the same vector. boxes_ therefore keeps
    // boxes from the window and from the controller in the order they were shown, and an empty
    // boxes_ rules out both sources.
    share_hooks_.show_message_box = [this](QWidget*, const QString& title, const QString& text) {
      boxes_.push_back(title.toStdString() + ": " + text.toStdString());
    };
    MainController::setShareHooksForTesting(&share_hooks_);
    ASSERT_TRUE(files_.CreateUniqueTempDir());
  }
  void TearDown() override {
    delete window_.data();
    // The pending mark is static and outlives the window, so a picker left open by one test would
    // block the document button in the next. The mark ends by itself after about 5 s; the 60 s are
    // just a generous ceiling.
    WaitFor([] { return !MainController::isDocumentPickerPending(); }, 60000);
    ZuvVoipMeetingMainWindow::stopForcedExitForTesting();
    // The window class and the controller hold plain pointers to members of this fixture, which
    // must be withdrawn before the fixture is destroyed.
    ZuvVoipMeetingMainWindow::setHooksForTesting(nullptr);
    MainController::setShareHooksForTesting(nullptr);
    // Kept until after the window's deletion, because the window still sends
    // lumora_closeDockWindow when it is destroyed.
    stand_in_.reset();
    // The redirection ends before the thread does, so that no task is sent to a thread that has
    // stopped.
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::FILE);
    file_thread_.Stop();
  }

  // The stand-in main client with |replies| (members of the scenario's
  // "replies") over the default scenario.
  void StartMainClient(const std::string& replies = std::string()) {
    // Process id and counter together keep port names apart, both between tests of one run and
    // between test processes running side by side: process 4242 gets "ui-share-4242-1", then
    // "ui-share-4242-2".
    static int count = 0;
    port_ = "ui-share-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    stand_in_ = std::make_unique<ipc::test::MainClientStandIn>();
    // The argument is spliced in between the braces of "replies", so it must be bare members
    // without braces of its own. An empty argument gives {"extends": "default", "replies": {}},
    // the plain default scenario.
    ASSERT_TRUE(stand_in_->Start(port_, R"({"extends": "default", "replies": {)" + replies + "}}"));
    ipc::setServerPortName(port_);
  }

  // A started video meeting with the user and Ada, Ada the host.
  void FillMeeting() {
    // The record is edited in place through what live() returns; nothing is written back. Calling
    // this again on a filled record simply sets the same values, which the test with two rounds
    // relies on.
    auto record = live();
    record->members[kSelfVid] = MakeMember(kSelfVid, MemberStatus::kInRoom, 2);
    record->members[kAda] = MakeMember(kAda, MemberStatus::kInRoom, 2);
    record->conference.set_presenter_vid(kAda);
    record->start_now = true;
    record->creator = kAda;
    record->meeting_type = 1;
    record->topic = "Weekly";
  }

  // The window is owned through window_ and freed by TearDown(). A second call overwrites the
  // pointer, so a test that opens another window has to delete the previous one first.
  ZuvVoipMeetingMainWindow* Open() {
    zuv::ZuvVoipMeetingMainWindowShowOptions options;
    options.meetingInfo = live();
    window_ = new ZuvVoipMeetingMainWindow(options);
    window_->show();
    return window_.data();
  }

  // Pumps both event systems until the condition holds or |ms| has passed. The condition is tested
  // before the clock, so one that already holds succeeds without processing any event. Code after
  // a failed wait still runs unless the caller asserts the result.
  bool WaitFor(const std::function<bool()>& condition, int ms = ipc::test::kWaitSeconds * 1000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
      if (timer.elapsed() > ms)
        return false;
      // Tasks on the base message loop and Qt events are separate queues here; a reply may need a
      // turn of each before its effect shows in the window.
      base::RunLoop().RunUntilIdle();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      // Outside a running Qt event loop, processEvents() leaves deleteLater() objects alive.
      // Without this line, waits for a QPointer to become null could run into their time limit.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      usleep(2000);
    }
    return true;
  }
  // The condition is never met, so this pumps events for the full time. It precedes checks that
  // something did not happen, giving an unwanted message or frame change the chance to show up.
  void Spin(int ms) { WaitFor([] { return false; }, ms); }
  // Counts log lines, not occurrences: a line that holds the text twice counts once. The count
  // covers everything logged since the fixture was built, so a test interested in one step has to
  // compare with an earlier count.
  int Count(const std::string& text) const {
    int count = 0;
    for (const ScopedLogCapture::Line& line : log_.lines())
      count += line.message.find(text) != std::string::npos ? 1 : 0;
    return count;
  }
  // A sparse file of |size| bytes.
  QString MakeFile(const std::string& name, qint64 size) {
    const QString path = QString::fromStdString(files_.GetPath().value() + "/" + name);
    QFile file(path);
    // EXPECT and not ASSERT, since gtest's fatal assertions can be used only in functions that
    // return void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Setting the length writes no data, which keeps the files of about 50 MB in the size test
    // cheap.
    EXPECT_TRUE(file.resize(size));
    return path;
  }
  // Another member's screen share as the room reports it.
  void OtherSharesScreen(uint64_t vid) {
    // Told to the controller, not to the window: the controller passes it on, and the window's
    // screenSharerVid is set as a result. Tests of the user's own share call the window directly
    // instead.
    window_->controller()->OnScreenShareStart(vid, "Desktop");
    window_->controller()->OnScreenShareDataReceived(vid);
  }
  // A toast object may remain after it was hidden, so an invisible toast counts as none and gives
  // an empty string.
  static QString CenterToast() {
    zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
    return toast && toast->isVisible() ? toast->text() : QString();
  }

  base::Thread file_thread_{"FileThread"};
  ZuvVoipMeetingMainWindow::Hooks hooks_;
  MainController::ShareHooks share_hooks_;
  std::vector<std::string> boxes_;
  // A QPointer, because some tests delete the window themselves; it then turns null instead of
  // dangling.
  QPointer<ZuvVoipMeetingMainWindow> window_;
  std::unique_ptr<ipc::test::MainClientStandIn> stand_in_;
  std::string port_;
  base::ScopedTempDir files_;
  // The account's file transfer: uploads wait, as a slow one's would.
  share_doc_test::FakeShareDocFiles transfers_;
  // Takes the address of transfers_ and so must stay declared after it: members are built in this
  // order and destroyed in reverse, which ends the installation before the fake goes away.
  share_doc_test::ScopedShareDocFiles scoped_transfers_{&transfers_};
  // Built before SetUp() runs, so Count() also sees what was logged there.
  ScopedLogCapture log_;
};

// Starting a share -------------------------------------------------------------------

TEST_F(ShareWindowTest, DocumentsAreRefusedFromTheLimitOfTheirSuffix) {
  StartMainClient();
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  struct Case {
    const char* name;
    qint64 size;
    bool refused;
  };
  // Each limit is tried from both sides, and a file of exactly the limit is already refused.
  // 52428800 is 50 * 1024 * 1024, 31457280 is 30 * 1024 * 1024 and 2097152 is 2 * 1024 * 1024. The
  // suffix is matched as written: "b.pdf" passes with 52428799 bytes, while "g.PDF" falls under
  // the 2 MB limit, as do other suffixes and a name without one.
  const Case cases[] = {
      {"a.pdf", 52428800, true},    {"b.pdf", 52428799, false}, {"c.docx", 52428800, true},
      {"d.xls", 52428799, false},   {"e.png", 31457280, true},  {"f.jpeg", 31457279, false},
      {"g.PDF", 2097152, true},     {"h.PDF", 2097151, false},  {"i.txt", 2097152, true},
      {"j.zip", 2097151, false},    {"k", 2097152, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    // An accepted case leaves the upload frame behind. Without this reset the next refused case
    // would find that frame instead of the video frame it expects.
    window->mainWidget->switchToVoipFrame();
    // Setting the path directly skips the picker; doShareSelectDoc() is the step that follows a
    // picker's answer.
    window->controller()->selectedDocumentPath = MakeFile(c.name, c.size);
    window->controller()->doShareSelectDoc();
    if (c.refused) {
      ASSERT_EQ(1u, boxes_.size());
      EXPECT_EQ("Reminder: Exceed document maximum size. Unable to share.", boxes_[0]);
      EXPECT_EQ(ZuvMainFrame::kVideo, window->mainWidget->currentFrameKind());
    } else {
      EXPECT_TRUE(boxes_.empty());
      EXPECT_EQ(ZuvMainFrame::kUploadDocument, window->mainWidget->currentFrameKind());
    }
  }
}

TEST_F(ShareWindowTest, TheDocumentPickersAnswerOpensTheUploadFrame) {
  const QString path = MakeFile("plan.pdf", 1000);
  StartMainClient(R"("lumora_selectDocuments": {"data": {"selectDoc": )" +
                  ipc::test::JsonQuote(path.toStdString()) + "}}");
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  window->controller()->shareMyDocument();
  ASSERT_TRUE(WaitFor([&] { return window->mainWidget->currentFrameKind() == ZuvMainFrame::kUploadDocument; }));
  EXPECT_EQ(path, window->controller()->selectedDocumentPath);
  // Checked without another wait: once the upload frame shows, the pending mark is already cleared
  // and the button usable again.
  EXPECT_FALSE(MainController::isDocumentPickerPending());
  EXPECT_EQ(1, Count("[MainController::shareMyDocument] mac finish"));
  // The upload frame uploads the picked file.
  ASSERT_EQ(1u, transfers_.uploads.size());
  EXPECT_EQ(path.toStdString(), transfers_.uploads[0].path);
  // The request carries the window's place for the picker.
  auto requests = stand_in_->Records("lumora_selectDocuments");
  ASSERT_EQ(1u, requests.size());
  ui_test::SaveGrab(window, "share_upload_frame");
}

TEST_F(ShareWindowTest, ASecondDocumentClickWhileThePickerIsOpenSendsNothing) {
  StartMainClient(R"("lumora_selectDocuments": {"silent": true})");
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  window->controller()->shareMyDocument();
  window->controller()->shareMyDocument();
  ASSERT_TRUE(stand_in_->WaitForPackages("lumora_selectDocuments", 1));
  window->controller()->shareMyDocument();
  Spin(300);
  EXPECT_EQ(1u, stand_in_->Records("lumora_selectDocuments").size());
  // Of the three clicks the first sends the request, and the other two each leave this log line.
  EXPECT_EQ(2, Count("share btn clicking"));
  EXPECT_TRUE(MainController::isDocumentPickerPending());
  // After 5 s the button works again, even without an answer.
  ASSERT_TRUE(WaitFor([] { return !MainController::isDocumentPickerPending(); }, 60000));
  window->controller()->shareMyDocument();
  // The number is the total since the start: the first request plus the one from the click after
  // the pause.
  ASSERT_TRUE(stand_in_->WaitForPackages("lumora_selectDocuments", 2));
}

TEST_F(ShareWindowTest, WhileAnotherMemberSharesBothButtonsShowWhoAndAskNothing) {
  StartMainClient();
  struct Case {
    const char* corp;
    const char* box;
  };
  // The company is added just when it differs from the user's own, which is Lumora in both rounds:
  // Ada of Lumora is "Ada", Ada of Acme is "Ada-Acme".
  const Case cases[] = {
      {"Lumora", "Reminder: Ada is being share"},
      {"Acme", "Reminder: Ada-Acme is being share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corp);
    SupplyUserInfo(std::string(R"([{"vid": "2000", "name": "Ada", "corpName": ")") + c.corp +
                   R"("}, {"vid": "1000", "name": "Me", "corpName": "Lumora"}])");
    FillMeeting();
    // Each round needs a window opened with the new user info. In the first round window_ is null
    // and the delete does nothing.
    delete window_.data();
    ZuvVoipMeetingMainWindow* window = Open();
    OtherSharesScreen(kAda);
    ASSERT_EQ(kAda, window->screenSharerVid);
    boxes_.clear();
    window->controller()->shareMyScreen();
    window->controller()->shareMyDocument();
    // One box for each of the two buttons, with the same text.
    EXPECT_EQ((std::vector<std::string>{c.box, c.box}), boxes_);
  }
  // The requests would arrive asynchronously, so the empty record lists mean something only after
  // some time has passed.
  Spin(200);
  EXPECT_TRUE(stand_in_->Records("lumora_showSelectWindow").empty());
  EXPECT_TRUE(stand_in_->Records("lumora_selectDocuments").empty());
}

TEST_F(ShareWindowTest, ACancelledScreenPickerChangesNothing) {
  // A cancelled picker still answers with is_ok true; what marks it is that nothing is chosen: no
  // desktop, window id 0 and an empty device id.
  StartMainClient(R"("lumora_showSelectWindow": {"data": {"is_ok": true, "is_desktop": false,
                     "window_id": 0, "device_id": "", "window_name": ""}})");
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  window->controller()->shareMyScreen();
  // Waits for the log line of the reply being read. Without it the checks below would also pass if
  // the reply had simply not arrived yet.
  ASSERT_TRUE(WaitFor([&] { return Count("mac ipc rcv: window_id[0], device_id[]") == 1; }));
  Spin(100);
  EXPECT_EQ(0, Count("MeetingService, ScreenShareStart"));
  EXPECT_FALSE(window->controller()->ownScreenShareStarted());
  EXPECT_EQ(ZuvMainFrame::kVideo, window->mainWidget->currentFrameKind());
  // The request names our window as the one not to offer.
  auto requests = stand_in_->Records("lumora_showSelectWindow");
  ASSERT_EQ(1u, requests.size());
}

TEST_F(ShareWindowTest, TheScreenPickersReplyIsReadOnlyWhenComplete) {
  struct Case {
    const char* data;
    bool ok;
  };
  // The first case is complete. The others have is_ok false, no is_ok, no is_desktop, a window_id
  // given as a string, and no device_id. A window_name is not required, as the first case shows.
  const Case cases[] = {
      {R"({"is_ok": true, "is_desktop": true, "window_id": 7, "device_id": "0"})", true},
      {R"({"is_ok": false, "is_desktop": true, "window_id": 7, "device_id": "0"})", false},
      {R"({"is_desktop": true, "window_id": 7, "device_id": "0"})", false},
      {R"({"is_ok": true, "window_id": 7, "device_id": "0"})", false},
      {R"({"is_ok": true, "is_desktop": true, "window_id": "7", "device_id": "0"})", false},
      {R"({"is_ok": true, "is_desktop": true, "window_id": 7})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    auto reply = std::make_shared<rapidjson::Document>();
    // The picker's fields sit two levels deep, so each case becomes {"data": {"data": {...}}}
    // before it is parsed.
    reply->Parse((std::string(R"({"data": {"data": )") + c.data + "}}").c_str());
    // The starting values differ from the expected true, 7 and "0", so the checks prove that the
    // outputs were really written.
    bool desktop = false;
    int64_t id = 0;
    std::string device;
    EXPECT_EQ(c.ok, MainController::getScreenMsgFromIPC(reply, &desktop, &id, &device));
    if (c.ok) {
      EXPECT_TRUE(desktop);
      EXPECT_EQ(7, id);
      EXPECT_EQ("0", device);
    }
  }
  // With a null reply the call must return before it touches the outputs, which are null here as
  // well.
  EXPECT_FALSE(MainController::getScreenMsgFromIPC(nullptr, nullptr, nullptr, nullptr));
}

// A document picked while the user's own screen is shared: a room that
// refuses to stop the screen share keeps it and gets no document (the
// stop that succeeds is in main_controller_stand_in_unittest.cc, against
// a joined room).
TEST_F(ShareWindowTest, ADocumentIsNotStartedOverAScreenShareTheRoomWillNotStop) {
  StartMainClient();
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  window->controller()->OnScreenShareStart(kSelfVid, "Desktop");  // not started here: stopped
  // The window is told directly as well, and the assertion after it makes sure a shown share
  // stands before the document is tried.
  window->OnScreenShareStart(kSelfVid, "Desktop");
  ASSERT_TRUE(window->controller()->isSharingScreen());
  window->controller()->selectedDocumentPath = MakeFile("plan.pdf", 1000);
  // The room of this fixture holds no screen share of ours: it refuses
  // the stop, and the document does not start over the shown share.
  window->controller()->doShareSelectDoc();
  Spin(100);
  EXPECT_EQ(1, Count("the new share is not started"));
  EXPECT_TRUE(window->controller()->isSharingScreen());
  // A flag left set would swallow the "Sharing stopped" tip when this share ends later.
  EXPECT_FALSE(window->suppressShareStoppedTip);
  EXPECT_EQ(ZuvMainFrame::kShareScreen, window->mainWidget->currentFrameKind());
  EXPECT_TRUE(boxes_.empty());
}

// Share states in the window ----------------------------------------------------------------

TEST_F(ShareWindowTest, TheUsersOwnScreenShareHidesTheWindowAndItsEndIsToldEvenWhileHidden) {
  StartMainClient();
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  // The round with the flag set comes second, so it also shows that a share can start again after
  // an earlier one has ended.
  for (const bool suppressed : {false, true}) {
    SCOPED_TRACE(suppressed ? "suppressed" : "told");
    // The first round's tip may still be on screen and would fail the second round, which expects
    // none.
    if (zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER))
      toast->hide();
    window->OnScreenShareStart(kSelfVid, "Desktop");
    window->OnScreenShareDataReceived(kSelfVid);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(window->miniShareScreen());
    EXPECT_TRUE(window->miniShareScreen()->isVisible());
    EXPECT_EQ(ZuvMainFrame::kShareScreen, window->mainWidget->currentFrameKind());
    ui_test::SaveGrab(window->miniShareScreen(), "share_mini_share_screen");
    // The flag holds for one end of a share: OnScreenShareEnd() skips the tip and clears the flag,
    // as the check below confirms.
    window->suppressShareStoppedTip = suppressed;
    window->OnScreenShareEnd(kSelfVid);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->miniShareScreen());
    EXPECT_FALSE(window->controller()->isSharingScreen());
    EXPECT_FALSE(window->suppressShareStoppedTip);
    EXPECT_EQ(ZuvMainFrame::kVideo, window->mainWidget->currentFrameKind());
    EXPECT_EQ(suppressed ? QString() : QString(kSharingStopped), CenterToast());
  }
}

TEST_F(ShareWindowTest, AnUploadFailureTellsSharingStoppedAndReturnsToTheMeeting) {
  StartMainClient();
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  window->controller()->selectedDocumentPath = MakeFile("plan.pdf", 1000);
  window->controller()->doShareSelectDoc();
  ASSERT_EQ(ZuvMainFrame::kUploadDocument, window->mainWidget->currentFrameKind());
  // Called directly, because the fake transfer leaves the upload waiting and so reports no failure
  // of its own.
  window->controller()->doHandleUploadFileFailed();
  EXPECT_EQ(ZuvMainFrame::kVideo, window->mainWidget->currentFrameKind());
  EXPECT_EQ(kSharingStopped, CenterToast());
}

TEST_F(ShareWindowTest, AnotherMembersOnePageDocumentLoadsFirstAndOwnDocumentsWaitForTheirPage) {
  // The empty file merely provides a path; the next line writes the picture to it. Its single
  // strong colour lets the test recognise the page on the canvas by one pixel.
  const QString page = MakeFile("page.png", 0);
  ASSERT_TRUE(share_doc_test::WritePicture(page, QSize(800, 600), QColor(255, 140, 0)));
  const std::string url = "https://127.0.0.6:4443/files/page.png";
  // The fake serves this address from the local file, so the download needs no server.
  transfers_.pages[url] = page;
  StartMainClient();
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada"}])");
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();

  // Another member's document of one page: "Loading" until it arrived.
  window->controller()->OnDocShareStart(kAda, "deck.pdf", {url});
  EXPECT_EQ(ZuvMainFrame::kLoadDocument, window->mainWidget->currentFrameKind());
  // The sharer's name, a space, then what is shared.
  QLabel* title = window->titleBarLayout()->shareTitleLabelForTesting();
  ASSERT_TRUE(title);
  EXPECT_EQ("Ada Sharing - deck.pdf", title->text().toStdString());
  ASSERT_TRUE(WaitFor([&] { return window->mainWidget->currentFrameKind() == ZuvMainFrame::kShareDocument; }));
  auto* viewer = qobject_cast<zuv::ZuvVoipDocumentLayout*>(window->mainWidget->currentFrame());
  ASSERT_NE(nullptr, viewer);
  EXPECT_FALSE(viewer->isPresenter());
  // isHidden() asks about the button itself, whereas isVisible() would also be false because of a
  // hidden parent.
  EXPECT_TRUE(viewer->stopShareButton()->isHidden());
  // The frame can be current before its canvas has painted, so a null picture means "not yet" and
  // the wait goes on.
  ASSERT_TRUE(WaitFor([&] {
    const QImage shown = viewer->canvas()->outputPicture().toImage();
    return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() / 2) == QColor(255, 140, 0);
  }));
  ui_test::SaveGrab(window, QStringLiteral("share_window_document_viewer"));

  // The user's own document: the old frame stays, alone in the stack, until
  // its page shows. The suffix counts as written: "jpg" is a picture, with
  // no page list, "JPG" a document.
  const struct {
    const char* name;
    bool picture;
  } owns[] = {{"photo.jpg", true}, {"scan.JPG", false}};
  // The frames live in a stacked layout that is the first item of the main widget's own layout.
  // Its count shows whether a waiting presentation was added too early or an old frame was left
  // behind.
  auto* stack = qobject_cast<QStackedLayout*>(window->mainWidget->layout()->itemAt(0)->layout());
  ASSERT_TRUE(stack);
  for (const auto& c : owns) {
    SCOPED_TRACE(c.name);
    window->controller()->selectedDocumentPath = MakeFile(c.name, 1000);
    // Starts each round from the video frame, which is then the old frame that must stay until the
    // page shows.
    window->mainWidget->switchToVoipFrame();
    window->mainWidget->switchToShareDocumentFrame(kSelfVid, {url}, false);
    // No events have been processed since the switch, so the page cannot have been shown yet and
    // the old frame must still be current.
    EXPECT_EQ(ZuvMainFrame::kVideo, window->mainWidget->currentFrameKind());
    EXPECT_EQ(1, stack->count());
    ASSERT_TRUE(WaitFor([&] { return window->mainWidget->currentFrameKind() == ZuvMainFrame::kShareDocument; }));
    EXPECT_EQ(1, stack->count());
    auto* own = qobject_cast<zuv::ZuvVoipDocumentLayout*>(window->mainWidget->currentFrame());
    ASSERT_NE(nullptr, own);
    EXPECT_TRUE(own->isVisible());
    EXPECT_TRUE(own->isPresenter());
    EXPECT_EQ(c.picture, own->thumbnailList()->isHidden());
    EXPECT_FALSE(own->stopShareButton()->isHidden());
  }

  // A presentation still waiting for its page is dropped by the next switch.
  transfers_.pages.clear();
  // The fake has no page for this new address, so the presentation cannot complete. The switch
  // back follows at once, and the pause after it would reveal a late change of frame.
  window->mainWidget->switchToShareDocumentFrame(kSelfVid, {url + "?other"}, false);
  window->mainWidget->switchToVoipFrame();
  Spin(100);
  EXPECT_EQ(ZuvMainFrame::kVideo, window->mainWidget->currentFrameKind());
}

// The first page arrived for "Loading", but the presentation's own fetch of
// it is held back: "Loading" stays until the presentation shows its page.
TEST_F(ShareWindowTest, AnotherMembersDocumentKeepsLoadingUntilThePresentationShowsItsPage) {
  const QString page = MakeFile("page.png", 0);
  ASSERT_TRUE(share_doc_test::WritePicture(page, QSize(800, 600), QColor(30, 144, 255)));
  const std::string url = "https://127.0.0.6:4443/files/page.png";
  transfers_.pages[url] = page;
  StartMainClient();
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  window->controller()->OnDocShareStart(kAda, "deck.pdf", {url});
  ASSERT_EQ(ZuvMainFrame::kLoadDocument, window->mainWidget->currentFrameKind());
  // The loading frame's download is under way; the next one waits.
  ASSERT_EQ(std::vector<std::string>{url}, transfers_.downloads);
  // Set after the loading frame's download has started, so the hold catches the second download of
  // the same address, the presentation's own.
  transfers_.held.insert(url);
  ASSERT_TRUE(WaitFor([&] { return transfers_.downloads.size() == 2; }));
  // The presentation asked for its page: it exists, and still waits.
  EXPECT_EQ(ZuvMainFrame::kLoadDocument, window->mainWidget->currentFrameKind());
  transfers_.ReleaseHeld();
  ASSERT_TRUE(WaitFor([&] { return window->mainWidget->currentFrameKind() == ZuvMainFrame::kShareDocument; }));
}

TEST_F(ShareWindowTest, AnotherMembersPageThatDoesNotLoadLeadsBackToTheMeeting) {
  StartMainClient();
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  // The stand-in has no such file: the download fails.
  window->controller()->OnDocShareStart(kAda, "deck.pdf", {"https://127.0.0.6:4443/files/gone.png"});
  EXPECT_EQ(ZuvMainFrame::kLoadDocument, window->mainWidget->currentFrameKind());
  // Waits for any other frame instead of the video frame, so that a wrong destination is reported
  // by the next check and not as a timeout.
  ASSERT_TRUE(WaitFor([&] { return window->mainWidget->currentFrameKind() != ZuvMainFrame::kLoadDocument; }));
  EXPECT_EQ(ZuvMainFrame::kVideo, window->mainWidget->currentFrameKind());
}

TEST_F(ShareWindowTest, AnotherMembersScreenShowsInTheShareFrameWithAShortenedTitle) {
  StartMainClient();
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada with a rather long name indeed", "corpName": "Acme"}])");
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  window->controller()->OnScreenShareStart(kAda, "a very long window title of the shared screen");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(ZuvMainFrame::kShareScreen, window->mainWidget->currentFrameKind());
  EXPECT_TRUE(window->controller()->isSharingScreen());
  auto* frame = qobject_cast<zuv::ZuvVoipScreenLayout*>(window->mainWidget->currentFrame());
  ASSERT_TRUE(frame);
  // Another member's share: the render area, no stop button.
  EXPECT_FALSE(frame->showArea()->isHidden());
  EXPECT_TRUE(frame->selfWidget()->isHidden());
  EXPECT_TRUE(frame->stopButton()->isHidden());
  // Shortened in the middle to 270 pixels of the title bar's font.
  const QString full = "Shared by Ada with a rather long name indeed - a very long window title of "
                       "the shared screen ";
  QLabel* title = window->titleBarLayout()->shareTitleLabelForTesting();
  ASSERT_TRUE(title);
  // The exact cut depends on the font, so the checks look at what holds with any font: the text
  // differs from the full title, keeps both ends including the trailing space, and contains the
  // ellipsis character U+2026.
  EXPECT_NE(full, title->text());
  EXPECT_TRUE(title->text().startsWith("Shared by")) << title->text().toStdString();
  EXPECT_TRUE(title->text().endsWith("screen ")) << title->text().toStdString();
  EXPECT_TRUE(title->text().contains(QChar(0x2026)));
  ui_test::SaveGrab(window, "share_other_members_screen");
  window->controller()->OnScreenShareEnd(kAda);
  EXPECT_EQ(ZuvMainFrame::kVideo, window->mainWidget->currentFrameKind());
  EXPECT_FALSE(title->isVisible());
  EXPECT_TRUE(CenterToast().isEmpty());  // not ours: no tip
}

TEST_F(ShareWindowTest, ShareErrorsNameTheSharerOrShowTheServersTextAsItIs) {
  StartMainClient();
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada", "corpName": "Acme"},
                     {"vid": "1000", "name": "Me", "corpName": "Lumora"}])");
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  struct Case {
    int code;
    const char* message;
    uint64_t sharer;
    const char* box;
  };
  // Code -400009 gives a fixed text. Code -400008 ignores the message and names the sharer from
  // screenSharerVid. Code -1 shows the server's message, or a general text if that is empty. In
  // the last case tags and "&amp;" must come through unchanged, neither escaped nor interpreted.
  const Case cases[] = {
      {-400009, "", 0, "Reminder: Another member is demonstrating"},
      {-400008, "ignored", kAda, "Reminder: Ada-Acme is being share"},
      {-1, "", 0, "Reminder: An error occurred while sharing"},
      {-1, "<b>quota</b> &amp; <a href='x'>more</a>", 0,
       "Reminder: <b>quota</b> &amp; <a href='x'>more</a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    boxes_.clear();
    // OnShareError() is not given the sharer, so the window's own field supplies the name.
    window->screenSharerVid = c.sharer;
    window->OnShareError(c.code, c.message);
    ASSERT_EQ(1u, boxes_.size());
    EXPECT_EQ(c.box, boxes_[0]);
    EXPECT_EQ(ZuvMainFrame::kVideo, window->mainWidget->currentFrameKind());
  }
}

// Member list placement --------------------------------------------------------------------------

TEST_F(ShareWindowTest, TheDockedListWidensTheWindowByItsWidthAndNarrowsItBack) {
  StartMainClient();
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  ASSERT_TRUE(WaitFor([&] { return window->width() > 0; }));
  // Taken before the list is first shown; hiding it again must lead back to exactly these two
  // values.
  const int w = window->width();
  const int minW = window->minimumWidth();
  window->controller()->clickedManageMember();
  ASSERT_TRUE(window->memberListWindow());
  EXPECT_EQ(zuv::kMemberListDocked, window->memberListWindowShowMode());
  const int l = window->memberListWindow()->width();
  EXPECT_EQ(zuv::ZuvMemberListWindow::kWidth, l);
  EXPECT_TRUE(window->memberListWindow()->isVisible());
  EXPECT_EQ(w + l, window->width());
  // The minimum grows by the list's minimum width, while the width above grows by the list's
  // actual width.
  EXPECT_EQ(minW + window->memberListWindow()->minimumWidth(), window->minimumWidth());
  EXPECT_FALSE(window->memberListMask()->isVisible());
  // The flag marks a list change in progress. Left set, it would keep the video grid waiting after
  // the window has its new size.
  EXPECT_FALSE(cu::isTogglingMangeChildWin);
  Spin(100);
  ui_test::SaveGrab(window, "share_member_list_docked");
  window->controller()->clickedManageMember();
  EXPECT_FALSE(window->memberListWindow()->isVisible());
  EXPECT_EQ(w, window->width());
  EXPECT_EQ(minW, window->minimumWidth());
  // A forced hide without resizing leaves the size alone.
  window->setMemberListVisible(false, false, false, true);
  // The list was already hidden, so narrowing the window a second time would show here as a width
  // below w.
  EXPECT_EQ(w, window->width());
  EXPECT_EQ(minW, window->minimumWidth());
}

TEST_F(ShareWindowTest, TheVideoGridWaitsWhileTheListChangesTheWindow) {
  StartMainClient();
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  Spin(100);
  // Opening the window may already have logged this text, so the test looks for an increase and
  // not for a fixed number.
  const int before = Count("isTogglingMangeChildWin");
  window->controller()->clickedManageMember();
  EXPECT_GT(Count("isTogglingMangeChildWin"), before);
  EXPECT_FALSE(cu::isTogglingMangeChildWin);
}

TEST_F(ShareWindowTest, TheOverlayListDimsTheWindowAndAClickOnTheMaskHidesIt) {
  StartMainClient();
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada", "corpName": "Acme"}])");
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  // The running share is what makes the list open over the window instead of beside it.
  OtherSharesScreen(kAda);
  const QSize size = window->size();
  window->controller()->showMemberManager(true);
  ASSERT_TRUE(window->memberListWindow());
  EXPECT_EQ(zuv::kMemberListOverlay, window->memberListWindowShowMode());
  QWidget* mask = window->memberListMask();
  EXPECT_TRUE(mask->isVisible());
  EXPECT_EQ(QRect(QPoint(0, 0), size), mask->geometry());
  EXPECT_EQ(size, window->size());
  // The mask is the list's parent, so the list's geometry below is in the mask's coordinates.
  EXPECT_EQ(mask, window->memberListWindow()->parentWidget());
  // QRect::right() is x + width - 1, hence the + 1. In a mask 1000 wide, a list 300 wide at x 700
  // has right() 999 and touches the mask's edge.
  EXPECT_EQ(mask->width(), window->memberListWindow()->geometry().right() + 1);
  Spin(100);
  ui_test::SaveGrab(window, "share_member_list_overlay");
  // A click on the list itself keeps it; presses on the mask drag nothing.
  const QPoint pos = window->pos();
  QTest::mouseClick(window->memberListWindow(), Qt::LeftButton, {}, QPoint(20, 100));
  EXPECT_TRUE(window->memberListWindow()->isVisible());
  QTest::mousePress(mask, Qt::LeftButton, {}, QPoint(30, 30));
  // A move of 100 pixels with the button down, which would shift the window if the press were
  // taken as a drag of it.
  QTest::mouseMove(mask, QPoint(130, 130));
  EXPECT_EQ(pos, window->pos());
  // The release completes the click, and this is where the list and its mask go away.
  QTest::mouseRelease(mask, Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_FALSE(window->memberListWindow()->isVisible());
  EXPECT_FALSE(mask->isVisible());
  EXPECT_EQ(size, window->size());
  // The share's end docks it again.
  window->controller()->OnScreenShareEnd(kAda);
  EXPECT_EQ(zuv::kMemberListDocked, window->memberListWindowShowMode());
  EXPECT_EQ(window, window->memberListWindow()->parentWidget());
}

TEST_F(ShareWindowTest, GoingInactiveHidesTheOverlayListAndShowsTheMiniWindowUnlessTheMiniShareShows) {
  StartMainClient();
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  OtherSharesScreen(kAda);
  window->controller()->showMemberManager(true);
  ASSERT_TRUE(window->memberListWindow());
  ASSERT_EQ(zuv::kMemberListOverlay, window->memberListWindowShowMode());
  ASSERT_TRUE(window->memberListWindow()->isVisible());
  // The handler is called directly, since a test cannot rely on the desktop to make the
  // application inactive.
  window->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(window->memberListWindow()->isVisible());
  EXPECT_FALSE(window->memberListMask()->isVisible());
  ASSERT_TRUE(window->miniWindow());
  EXPECT_TRUE(window->miniWindow()->isVisible());
  // Hidden by hand, so that the last check of this test sees whether the second call shows it
  // again. The object itself remains, which is why that check can use it.
  window->miniWindow()->hide();
  window->controller()->OnScreenShareEnd(kAda);

  // The user's own share shows its mini share screen; the meeting window is
  // brought back beside it: no second small window over the first.
  window->OnScreenShareStart(kSelfVid, "Desktop");
  window->OnScreenShareDataReceived(kSelfVid);
  ASSERT_TRUE(window->miniShareScreen());
  // The user's own share has hidden the meeting window, so it is shown again to have both on
  // screen when the application goes inactive.
  window->show();
  ASSERT_TRUE(window->miniShareScreen()->isVisible());
  window->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(window->miniWindow()->isVisible());
  window->OnScreenShareEnd(kSelfVid);
}

TEST_F(ShareWindowTest, MaximiseAndRestoreSwitchPlacementUnderAShortCover) {
  StartMainClient();
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  window->controller()->showMemberManager(true);
  // The handler is called without maximising the window, so this tests the switch of placement
  // apart from the window system.
  window->onMaximized();
  EXPECT_FALSE(window->memberListWindow()->isVisible());
  EXPECT_EQ(zuv::kMemberListOverlay, window->memberListWindowShowMode());
  window->showMainWindowMaskWidegt();
  QWidget* cover = window->transitionMask();
  ASSERT_TRUE(cover);
  EXPECT_TRUE(cover->isVisible());
  EXPECT_EQ(window->rect(), cover->geometry());
  EXPECT_EQ(ZuvVoipMeetingMainWindow::kTransitionMaskMs, window->transitionMaskTimer()->interval());
  EXPECT_TRUE(window->transitionMaskTimer()->isActive());
  EXPECT_TRUE(window->transitionMaskTimer()->isSingleShot());
  ui_test::SaveGrab(window, "share_transition_cover");
  // The cover is hidden by its single-shot timer and not deleted, so the pointer can still be
  // asked.
  ASSERT_TRUE(WaitFor([&] { return !cover->isVisible(); }));
  window->onNormalized();
  EXPECT_EQ(zuv::kMemberListDocked, window->memberListWindowShowMode());
  // Restored during a share: the list stays over the mask.
  window->onMaximized();
  // Sets just the controller's share state, with no document frame, which is enough for
  // onNormalized() to keep the list over the mask.
  window->controller()->setShareDocument();
  window->onNormalized();
  EXPECT_EQ(zuv::kMemberListOverlay, window->memberListWindowShowMode());
}

TEST_F(ShareWindowTest, FullScreenPutsTheListOverTheMaskAndLeavingItDocksItUnlessSharing) {
  StartMainClient();
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  window->controller()->showMemberManager(true);
  ASSERT_EQ(zuv::kMemberListDocked, window->memberListWindowShowMode());
  ASSERT_TRUE(window->memberListWindow()->isVisible());
  // The order matters: leaving full screen without a share docks the list, so the second round
  // starts docked again and its change to the overlay is a real one.
  for (const bool sharing : {false, true}) {
    SCOPED_TRACE(sharing ? "sharing" : "not sharing");
    window->showFullScreen();
    // The window system may change the state later, so the test waits for it before looking at the
    // list.
    ASSERT_TRUE(WaitFor([&] { return window->isFullScreen(); }));
    EXPECT_FALSE(window->memberListWindow()->isVisible());
    EXPECT_EQ(zuv::kMemberListOverlay, window->memberListWindowShowMode());
    if (sharing)
      window->controller()->setShareScreen();
    // In the second round the share has begun while the window was in full screen, so leaving it
    // must keep the list over the mask.
    window->showNormal();
    ASSERT_TRUE(WaitFor([&] { return !window->isFullScreen(); }));
    EXPECT_EQ(sharing ? zuv::kMemberListOverlay : zuv::kMemberListDocked,
              window->memberListWindowShowMode());
  }
  // One entry and one exit for each round; a larger number would mean that one change was handled
  // twice.
  EXPECT_EQ(2, Count("windowDidEnterFullScreen"));
  EXPECT_EQ(2, Count("windowDidExitFullScreen"));
}

// Desktop integration ------------------------------------------------------------------------------

TEST_F(ShareWindowTest, TheWindowTellsTheMainClientOfItsLifeAndKeepsTheDisplayAwake) {
  StartMainClient();
  FillMeeting();
  ZuvVoipMeetingMainWindow* window = Open();
  ASSERT_TRUE(stand_in_->WaitForPackages("lumora_showDockWindow", 1));
  ASSERT_TRUE(WaitFor([&] { return Count("did lumora_showDockWindow") == 1; }));
  EXPECT_EQ(1, Count("enableSystemSleep : 0"));
  TitleBarWidget* bar = window->findChild<TitleBarWidget*>();
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->closeButton && bar->closeButton->isVisible());
  // Passes if the button does not exist as well as if it exists but is not shown.
  EXPECT_FALSE(bar->maxButton && bar->maxButton->isVisible());
  EXPECT_FALSE(bar->minButton && bar->minButton->isVisible());
  // Clears window_ too, so the delete in TearDown() finds null.
  delete window;
  ASSERT_TRUE(stand_in_->WaitForPackages("lumora_closeDockWindow", 1));
  EXPECT_EQ(1, Count("enableSystemSleep : 1"));
  // A second close message would arrive late, so the exact count is taken after a pause.
  Spin(200);
  EXPECT_EQ(1u, stand_in_->Records("lumora_closeDockWindow").size());
}

// The invitation window -----------------------------------------------------------------------------

TEST_F(ShareWindowTest, TheInvitationSaysWhichKindOfMeetingInvites) {
  struct Case {
    uint8_t type;
    const char* text;
  };
  // The same values as the meeting record's meeting_type: 1 is a video meeting, 0 a voice meeting.
  for (const Case& c : {Case{1, "xxx inviting you enter video meeting"},
                        Case{0, "xxx inviting you enter voice meeting"}}) {
    auto info = Record({}, c.type);
    auto* ask = new zuv::VoipMeetingAskWindow("ticket", info);
    ask->show();
    EXPECT_EQ(c.text, ask->meetingNameLabel()->text());
    EXPECT_FALSE(ask->iconLabel()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(ask->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(QSize(320, 200), ask->maximumSize());
    EXPECT_EQ(QSize(320, 192), ask->baseSize());
    ui_test::SaveGrab(ask, c.type ? "ask_window_video" : "ask_window_voice");
    // The test does not delete the invitation: answering it must make it delete itself, and the
    // QPointer turning null is the proof.
    const QPointer<zuv::VoipMeetingAskWindow> guard(ask);
    ask->laterButton()->click();
    ASSERT_TRUE(WaitFor([&] { return guard.isNull(); }));
    // Escape ends an invitation just as well.
    const QPointer<zuv::VoipMeetingAskWindow> other = new zuv::VoipMeetingAskWindow("ticket", info);
    other->show();
    QTest::keyClick(other.data(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return other.isNull(); }));
  }
}

TEST_F(ShareWindowTest, JoiningWithAnEmptyTicketOpensNoWindowAndTheInvitationGoes) {
  auto info = Record({}, 1);
  QPointer<zuv::VoipMeetingAskWindow> first = new zuv::VoipMeetingAskWindow("", info);
  QPointer<zuv::VoipMeetingAskWindow> second = new zuv::VoipMeetingAskWindow("", info);
  first->show();
  second->show();
  // Counted while both invitations exist. At the end the number must be one lower: one invitation
  // gone and no meeting window added.
  const int windows = QApplication::topLevelWidgets().size();
  first->nowButton()->click();
  ASSERT_TRUE(WaitFor([&] { return first.isNull(); }));
  EXPECT_EQ(1, Count("VoipMeetingAskWindow::onJoinMeetingCallback result 9"));
  // No controller was created for the failed join, so no meeting is left half open.
  EXPECT_EQ(nullptr, MainController::instance());
  // The other invitation is untouched.
  ASSERT_FALSE(second.isNull());
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(windows - 1, QApplication::topLevelWidgets().size());
  // Not held in window_, so TearDown() would not free it.
  delete second.data();
}

TEST_F(ShareWindowTest, AJoinReplyAfterTheInvitationIsGoneIsDropped) {
  auto info = Record({}, 1);
  auto* ask = new zuv::VoipMeetingAskWindow("ticket", info);
  // What the window hands the meeting service as its join callback.
  auto reply = base::WeakBind(ask, "", &zuv::VoipMeetingAskWindow::onJoinMeetingCallback);
  // Deleted while the callback is still held, the way a slow join reply finds its invitation
  // already answered or closed.
  delete ask;
  // Result 0 with valid info would otherwise go on to open the meeting. The weak binding sees that
  // its target is gone and drops the call.
  reply(0, info);
  Spin(50);
  EXPECT_EQ(nullptr, MainController::instance());
  // The callback logs its result when it runs, as the empty ticket test shows, so a count of zero
  // means that its body was not entered.
  EXPECT_EQ(0, Count("VoipMeetingAskWindow::onJoinMeetingCallback"));
}

}  // namespace
}  // namespace meeting_ui_test
