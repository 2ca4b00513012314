// The More menu in the real meeting window over the registry's meeting
// service and the stand-in CGI server: which entries show for the
// booked meeting's state, the host's blocks as the stand-in decoded them
// with their notices and the requests they drop, and where a downloaded
// attachment is kept and what is opened.

#include "ui/toolbar/zuv_more_popup_menu.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>
#include <QWidgetAction>

#include "base/files/scoped_temp_dir.h"
#include "common/utility/message_base64.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "meeting_model.pb.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_controller.h"
#include "ui/pv_control/panels_test_util.h"
#include "ui/toolbar/zuv_toolbar_widget.h"
#include "ui/toolbar/zuv_video_settings_menu.h"
#include "utils/ipc/test/main_client_stand_in.h"

namespace meeting_ui_test {
namespace {

using zuv::ZuvMorePopupMenu;

// Keeps the URLs the desktop was asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  UrlRecorder() { QDesktopServices::setUrlHandler("file", this, "open"); }
  ~UrlRecorder() override { QDesktopServices::unsetUrlHandler("file"); }
  std::vector<QString> opened;

 public slots:
  void open(const QUrl& url) { opened.push_back(url.toLocalFile()); }
};

void Touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write("x");
}

TEST(MoreMenuAttachmentTest, EveryClashAddsOneMoreParenthesis) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const QString folder = QString::fromStdString(dir.GetPath().value());
  const QString downloaded = folder + "/download.part";
  EXPECT_EQ(folder + "/minutes.docx", ZuvMorePopupMenu::attachmentSavePath(downloaded, "minutes.docx"));
  Touch(folder + "/minutes.docx");
  EXPECT_EQ(folder + "/minutes(1).docx", ZuvMorePopupMenu::attachmentSavePath(downloaded, "minutes.docx"));
  Touch(folder + "/minutes(1).docx");
  EXPECT_EQ(folder + "/minutes(1)(1).docx", ZuvMorePopupMenu::attachmentSavePath(downloaded, "minutes.docx"));
  // The base name ends at the first dot, as the suffix is the last part.
  EXPECT_EQ(folder + "/report.gz", ZuvMorePopupMenu::attachmentSavePath(downloaded, "report.tar.gz"));
}

class MoreMenuTest : public PanelsInWindowTest {
 protected:
  ZuvMorePopupMenu* OpenMeeting(bool host, bool video = true) {
    Meeting meeting;
    meeting.video = video;
    meeting.presenter = host ? kSelfVid : kAda;
    meeting.self.stage = 2;
    MemberFields ada;
    ada.vid = kAda;
    meeting.others.push_back(ada);
    MemberFields bo;
    bo.vid = kBo;
    meeting.others.push_back(bo);
    Open(meeting);
    return window()->toolBar->moreMenu();
  }
  static meeting::cgi::pb::GetMeetingInfoByIdRsp Record(uint32_t status, bool summary, int attachments) {
    meeting::cgi::pb::GetMeetingInfoByIdRsp rsp;
    rsp.mutable_appoint()->set_status(status);
    if (summary)
      rsp.mutable_appoint()->mutable_meeting_summary()->set_flag(1);
    for (int i = 0; i < attachments; ++i) {
      auto* item = rsp.mutable_appoint()->mutable_meeting_attach()->add_items();
      item->set_type(29);
      item->mutable_bztfile()->set_file_id("file-" + std::to_string(i));
      item->mutable_bztfile()->set_file_name("notes & plans " + std::to_string(i) + ".txt");
    }
    return rsp;
  }
  static bool Shown(QAction* action) { return action && action->isVisible(); }
};

TEST_F(MoreMenuTest, AMeetingNotStartedShowsNeitherMinutesNorHostOperations) {
  ZuvMorePopupMenu* menu = OpenMeeting(true);
  ASSERT_TRUE(menu);
  for (uint32_t status : {0u, 5u}) {
    SCOPED_TRACE(status);
    menu->handleMeetingInfoRsp(0, "", Record(status, true, 0));
    EXPECT_TRUE(menu->notStarted());
    menu->updateMenu();
    EXPECT_FALSE(Shown(menu->minutesAction()));
    EXPECT_FALSE(Shown(menu->hostLabelAction()));
    EXPECT_FALSE(Shown(menu->microphoneBlockAction()));
    EXPECT_FALSE(Shown(menu->cameraBlockAction()));
    EXPECT_FALSE(Shown(menu->transferAction()));
    EXPECT_FALSE(Shown(menu->attachmentAction()));
  }
  // Started: the host's operations, the camera block in a video meeting.
  menu->handleMeetingInfoRsp(0, "", Record(1, true, 2));
  EXPECT_FALSE(menu->notStarted());
  menu->updateMenu();
  EXPECT_TRUE(Shown(menu->hostLabelAction()));
  EXPECT_TRUE(Shown(menu->microphoneBlockAction()));
  EXPECT_TRUE(Shown(menu->cameraBlockAction()));
  EXPECT_TRUE(Shown(menu->transferAction()));
  EXPECT_TRUE(Shown(menu->attachmentAction()));
  EXPECT_EQ(QString::fromUtf8("View Meeting Attachment·2"), menu->attachmentAction()->text());
  ASSERT_EQ(2, menu->attachmentMenu()->actions().size());
  // A name with "&" keeps it, doubled so that it is no shortcut mark.
  EXPECT_EQ("notes && plans 0.txt", menu->attachmentMenu()->actions()[0]->text());
  // A failed refresh changes nothing and is retried at the next hide.
  menu->handleMeetingInfoRsp(-1, "down", Record(0, false, 0));
  EXPECT_FALSE(menu->notStarted());
  EXPECT_TRUE(menu->refreshOnHide());
}

TEST_F(MoreMenuTest, AMemberOfAVoiceMeetingWithoutExtrasSeesNoMoreButton) {
  for (bool host : {false, true}) {
    SCOPED_TRACE(host);
    ZuvMorePopupMenu* menu = OpenMeeting(host, false);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->videoSettingsAction());
    menu->handleMeetingInfoRsp(0, "", Record(1, false, 0));
    QWidget* more = window()->toolBar->findButton("more_button");
    ASSERT_TRUE(PumpUntil([&] {
      return log_.Contains(logging::LOG_WARNING, std::string("more_button->visible:") + (host ? "1" : "0"));
    }));
    EXPECT_EQ(host, !more->isHidden());
    delete window();
  }
}

TEST_F(MoreMenuTest, TheHostsBlocksGoToTheServerAndTell) {
  ZuvMorePopupMenu* menu = OpenMeeting(true);
  ASSERT_TRUE(menu);
  DeliverApply(kAda, 3, 1);
  DeliverApply(kBo, 3, 2);
  ASSERT_EQ(2u, service()->GetPVControlApplyMsgList().size());

  struct Case {
    bool camera;
    bool block;
    uint32_t type;
    const char* toast;
    size_t pending_after;
  } const cases[] = {
      {false, true, 11, "You have blocked members from enabling microphone", 2},
      {true, true, 15, "Block from enabling camera.", 2},
      // Allowing again drops the pending requests of that kind only.
      {false, false, 12, "Allowed to enable mic", 1},
      {true, false, 16, "Allowed to enable camera", 0},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    zuv::ZuvCustomMenuItem* item = c.camera ? menu->cameraBlockItem() : menu->microphoneBlockItem();
    item->checkBox()->setChecked(c.block);
    ASSERT_TRUE(WaitForControlRequests(++sent));
    const meeting::cgi::pb::PVControlReq request = ControlRequests()[sent - 1];
    EXPECT_EQ(c.type, request.control_type());
    EXPECT_EQ(0, request.control_vids_size());
    EXPECT_EQ(0u, request.subtype());
    ASSERT_TRUE(PumpUntil([&] {
      zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
      return toast && toast->text() == QString::fromUtf8(c.toast);
    }));
    ASSERT_TRUE(PumpUntil([&] { return service()->GetPVControlApplyMsgList().size() == c.pending_after; }));
  }
  // Ada asked for the microphone, Bo for the camera: Bo's went last.
  EXPECT_TRUE(service()->GetPVControlApplyMsgList().empty());
}

TEST_F(MoreMenuTest, TransferWithPendingRequestsAsksFirst) {
  ZuvMorePopupMenu* menu = OpenMeeting(true);
  ASSERT_TRUE(menu);
  DeliverApply(kAda, 3, 1);
  menu->transferAction()->trigger();
  ASSERT_EQ(1u, boxes_.size());
  // No title; the text is the box's body.
  EXPECT_EQ("", boxes_[0].title);
  EXPECT_EQ("Request for speaking not processed. The request will be automatically invalidated after the host "
            "role is transferred.",
            boxes_[0].body);
  EXPECT_EQ("Continue Transfer", boxes_[0].ok);
  EXPECT_EQ("Cancel", boxes_[0].cancel);
  // "Cancel": nothing changes.
  EXPECT_EQ(1u, service()->GetPVControlApplyMsgList().size());
}

TEST_F(MoreMenuTest, EscapeClosesTheMenuAndTheKeysStillReachTheMenusOwnHandling) {
  ZuvMorePopupMenu* menu = OpenMeeting(true);
  ASSERT_TRUE(menu);
  menu->handleMeetingInfoRsp(0, "", Record(1, false, 0));
  menu->updateMenu();
  const QPoint at = window()->mapToGlobal(QPoint(20, 20));
  menu->popup(at);
  ASSERT_TRUE(menu->isVisible());
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_FALSE(menu->isVisible());

  // Open again: the arrows move the active entry as in any menu, and Escape
  // still closes it.
  menu->popup(at);
  ASSERT_TRUE(menu->isVisible());
  QTest::keyClick(menu, Qt::Key_Down);
  QAction* first = menu->activeAction();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  QTest::keyClick(menu, Qt::Key_Down);
  QAction* second = menu->activeAction();
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_LT(menu->actions().indexOf(first), menu->actions().indexOf(second));
  QTest::keyClick(menu, Qt::Key_Up);
  EXPECT_EQ(first, menu->activeAction());
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_FALSE(menu->isVisible());
}

// The minutes are the meeting's content: the main client gets them whole,
// the log only whether there are any and their length. They come from the
// meeting's own record, or else from a look-up of the meeting.
TEST_F(MoreMenuTest, TheMinutesGoToTheMainClientAndOnlyTheirLengthToTheLog) {
  ZuvMorePopupMenu* menu = OpenMeeting(true);
  ASSERT_TRUE(menu);
  constexpr char kCommand[] = "lumora_showMeetingSummary";
  struct Case {
    const char* what;
    bool in_record;
    const char* log;
  } cases[] = {
      {"the record's", true, "[IPC] lumora_showMeetingSummary has_attach:1 summary_serialized length:"},
      {"looked up", false,
       "ZuvMorePopupMenu::onEditSummaryAction GetMeetingInfoById has_attach:1 summary_serialized length:"},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    meeting::model::pb::MeetingAppoint appoint;
    appoint.set_meeting_id(880123);
    appoint.set_status(1);
    meeting::model::pb::RichTextMsgAttach* attach = appoint.mutable_meeting_summary()->mutable_attach();
    attach->set_type(ZuvMorePopupMenu::kPlennoType);
    attach->mutable_bztfile()->set_file_name(std::string("Minutes: the merger closes on Friday, ") + c.what);
    const std::string serialized = SerializeMessageToBase64(*attach);
    if (c.in_record) {
      live()->conference.set_meeting_info(appoint.SerializeAsString());
    } else {
      // The record holds no minutes: the look-up answers them.
      meeting::model::pb::MeetingAppoint bare;
      bare.set_meeting_id(880123);
      live()->conference.set_meeting_info(bare.SerializeAsString());
      live()->engine_type = meeting::kEngineTypeSiblingAv;
      const QByteArray hex = QByteArray::fromStdString(appoint.SerializeAsString()).toHex();
      ASSERT_TRUE(cgi_server_.ControlHandler("CMD_MEETING_RKV_APPOINT_GET_INFO",
                                             "{\"booked\": \"" + hex.toStdString() + "\"}"))
          << cgi_server_.last_error();
    }
    const size_t mark = log_.lines().size();
    menu->onEditSummaryAction(false);
    ++sent;
    // The look-up's answer comes back on this thread's loop.
    ASSERT_TRUE(PumpUntil([&] { return peer_.stand_in()->Records(kCommand).size() == sent; }));
    const std::shared_ptr<rapidjson::Document> record = peer_.stand_in()->Records(kCommand).back();
    EXPECT_EQ(serialized, (*record)["data"]["summary_serialized"].GetString());
    EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, c.log + std::to_string(serialized.size())));
    const std::vector<ScopedLogCapture::Line> lines = log_.lines();
    for (size_t i = mark; i < lines.size(); ++i) {
      const std::string& line = lines[i].message;
      EXPECT_EQ(std::string::npos, line.find(serialized)) << line;
      EXPECT_EQ(std::string::npos, line.find("merger")) << line;
    }
  }
}

TEST_F(MoreMenuTest, ADownloadedAttachmentIsRenamedOnceAndOpened) {
  ZuvMorePopupMenu* menu = OpenMeeting(true);
  ASSERT_TRUE(menu);
  UrlRecorder desktop;
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const QString folder = QString::fromStdString(dir.GetPath().value());
  Touch(folder + "/notes.txt");
  Touch(folder + "/dl-1");
  meeting::model::pb::RichTextMsgAttach attach;
  attach.set_type(29);
  attach.mutable_bztfile()->set_file_id("f1");
  attach.mutable_bztfile()->set_file_name("notes.txt");
  menu->onAttachmentDownloaded(attach, 0, (folder + "/dl-1").toStdString());
  ASSERT_EQ(1u, desktop.opened.size());
  EXPECT_EQ(folder + "/notes(1).txt", desktop.opened[0]);
  EXPECT_TRUE(QFile::exists(folder + "/notes(1).txt"));
  ASSERT_EQ(1u, menu->downloadedFiles().count("f1"));
  // A move that fails opens the file where the download left it.
  attach.mutable_bztfile()->set_file_id("f2");
  menu->onAttachmentDownloaded(attach, 0, (folder + "/gone").toStdString());
  ASSERT_EQ(2u, desktop.opened.size());
  EXPECT_EQ(folder + "/gone", desktop.opened[1]);
  EXPECT_EQ(0u, menu->downloadedFiles().count("f2"));
  // A failed download does nothing.
  menu->onAttachmentDownloaded(attach, 5, (folder + "/dl-1").toStdString());
  EXPECT_EQ(2u, desktop.opened.size());
}

}  // namespace
}  // namespace meeting_ui_test

#include "zuv_more_popup_menu_unittest.moc"
