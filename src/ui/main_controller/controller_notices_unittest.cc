#include "ui/main_controller/controller_notices.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include "logic/voiptalk/meeting/control/stub_voip_interface_test_util.h"
#include "logic/voiptalk/meeting/room/lumora_user_info.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "rapidjson/document.h"
#include "ui/base/notice_sound.h"
#include "ui/base/toast_widget2.h"
#include "ui/main/zuv_main_widget.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/widgets/custom_message_box.h"

namespace zuv {
namespace {

using meeting::MemberStatus;
using meeting_ui_test::kSelfVid;
using meeting_ui_test::MakeMember;
using meeting_ui_test::MemberFields;

constexpr uint64_t kAnna = 2001;
constexpr uint8_t kVoice = 0;
constexpr uint8_t kVideo = 1;

MemberFields F(uint64_t vid, MemberStatus status, uint32_t reason = 0, uint32_t enter_time = 0) {
  MemberFields fields;
  fields.vid = vid;
  fields.status = status;
  fields.reason = reason;
  fields.enter_time = enter_time;
  return fields;
}

// A room whose devices the test sets, writing what is asked of them.
class ScriptedRoom : public meeting::test::StubVoipInterface {
 public:
  std::vector<std::string> GetAudioRecordDeviceList() override { return microphones; }
  std::list<std::string> GetCameraList() override {
    return std::list<std::string>(cameras.begin(), cameras.end());
  }
  std::string GetCurrentCamera() override { return current_camera; }
  int SelectCamera(const std::string& name) override {
    ops.push_back("select " + name);
    return 0;
  }
  int ShutdownCamera() override {
    ops.push_back("camera off");
    return 0;
  }

  std::vector<std::string> microphones{"mic-1"};
  std::vector<std::string> cameras{"cam-1"};
  std::string current_camera = "cam-1";
  std::vector<std::string> ops;
};

// The real meeting service over the scripted room; its requests stay here.
class QuietMeetingService final : public meeting::MeetingService {
 public:
  QuietMeetingService(service::ServiceContext* context, std::unique_ptr<meeting::VoipInterface> room)
      : MeetingService(context, std::move(room)) {}

 protected:
  void RunCGITask(service::MeetingCgiTask* task) override { tasks_.push_back(task); }

 private:
  std::vector<scoped_refptr<service::MeetingCgiTask>> tasks_;
};

// Records the notice sounds started while it lives.
class SoundCounter {
 public:
  SoundCounter() : sink_([this](const QString& path) { played_.push_back(path); }) {}
  std::vector<QString> Played() const { return played_; }
  void Clear() { played_.clear(); }

 private:
  std::vector<QString> played_;
  zuv::NoticeSound::ScopedSink sink_;
};

// The registry's service with the window and its controller (the toasts'
// host), and beside it a service of the test's own over a scripted room
// for the notices that ask about devices.
class ControllerNoticesTest : public meeting_ui_test::MeetingServiceFixture {
 protected:
  ControllerNoticesTest() {
    auto room = std::make_unique<ScriptedRoom>();
    room_ = room.get();
    own_ = std::make_unique<QuietMeetingService>(&context_, std::move(room));
    own_->SwitchVoipInterface(meeting::VoipType::kLumora);
    record_ = own_->GetMeetingInfo();
    record_->voip_group_id = "group-ui";
    record_->meeting_type = kVideo;

    ZuvVoipMeetingMainWindowShowOptions options;
    options.meetingInfo = record_;
    window_ = new ZuvVoipMeetingMainWindow(options);
    window_->resize(800, 660);
    if (!window_->mainWidget)
      window_->mainWidget = new ZuvMainWidget(window_, window_->controller());
    window_->mainWidget->setGeometry(0, 60, 800, 600);
    window_->show();
  }
  ~ControllerNoticesTest() override {
    delete window_;
    own_.reset();
  }

  std::shared_ptr<meeting::VoipMember> Add(const MemberFields& fields) {
    auto member = MakeMember(fields);
    record_->members[fields.vid] = member;
    return member;
  }
  // The name arrives as the main client's answer does, through the cache.
  std::shared_ptr<meeting::VoipMember> AddNamed(const MemberFields& fields, const std::string& name) {
    rapidjson::Document reply;
    reply.Parse(("{\"data\": {\"data\": {\"contacts\": [{\"vid\": \"" +
                 std::to_string(fields.vid) + "\", \"name\": \"" + name + "\"}]}}}")
                    .c_str());
    EXPECT_EQ(meeting::ParseLumoraUserInfoReply(reply).size(), 1u);
    return Add(fields);
  }

  ControllerNotices Notices() { return ControllerNotices(own_.get(), UiMeeting(record_), window_); }

  // The text a toast at |position| shows now, empty when none shows.
  static QString Shown(ToastWidget2::POSITION position) {
    ToastWidget2* toast = ToastWidget2::toastAt(position);
    return toast && toast->isVisible() ? toast->text() : QString();
  }
  static void HideToasts() {
    for (auto position : {ToastWidget2::POSITION_CENTER, ToastWidget2::POSITION_BOTTOM,
                          ToastWidget2::POSITION_TOP}) {
      if (ToastWidget2* toast = ToastWidget2::toastAt(position))
        toast->hideAction();
    }
  }

  ScriptedRoom* room_ = nullptr;
  std::unique_ptr<QuietMeetingService> own_;
  std::shared_ptr<meeting::MeetingInfo> record_;
  ZuvVoipMeetingMainWindow* window_ = nullptr;
  SoundCounter sounds_;
};

TEST_F(ControllerNoticesTest, StatusNotices) {
  struct Case {
    const char* what;
    MemberFields member;
    MemberStatus previous;
    uint32_t self_enter;
    const char* notice;
    bool sound;
  } cases[] = {
      {"joins after the user", F(kAnna, MemberStatus::kInRoom, 0, 150),
       MemberStatus::kWaiting, 100, "Anna joins the meeting", true},
      {"joins at the same second", F(kAnna, MemberStatus::kInRoom, 0, 100),
       MemberStatus::kWaiting, 100, "Anna joins the meeting", true},
      {"was in the room before the user", F(kAnna, MemberStatus::kInRoom, 0, 50),
       MemberStatus::kWaiting, 100, "", false},
      {"the user has not entered", F(kAnna, MemberStatus::kInRoom, 0, 150),
       MemberStatus::kWaiting, 0, "", false},
      {"removed, even from waiting", F(kAnna, MemberStatus::kLeft, 1003, 150),
       MemberStatus::kWaiting, 100, "Anna has been removed from the meeting", false},
      {"quits", F(kAnna, MemberStatus::kLeft, 100, 150), MemberStatus::kInRoom, 100,
       "Anna quitted the meeting", true},
      {"waiting, then left", F(kAnna, MemberStatus::kLeft, 100, 150),
       MemberStatus::kWaiting, 100, "", false},
      {"never entered, removed", F(kAnna, MemberStatus::kLeft, 1003, 0),
       MemberStatus::kInRoom, 100, "", false},
      {"the user's own join", F(kSelfVid, MemberStatus::kInRoom, 0, 100),
       MemberStatus::kWaiting, 100, "", false},
      {"the user's own quit", F(kSelfVid, MemberStatus::kLeft, 100, 100),
       MemberStatus::kInRoom, 100, "", false},
  };
  for (const Case& c : cases) {
    record_->members.clear();
    std::shared_ptr<meeting::VoipMember> member;
    if (c.member.vid == kSelfVid) {
      member = AddNamed(c.member, "Me");
    } else {
      Add(F(kSelfVid, MemberStatus::kInRoom, 0, c.self_enter));
      member = AddNamed(c.member, "Anna");
    }
    HideToasts();
    sounds_.Clear();
    Notices().showStatusNotice(member, c.previous);
    EXPECT_EQ(Shown(ToastWidget2::POSITION_BOTTOM), QString::fromUtf8(c.notice)) << c.what;
    EXPECT_EQ(Shown(ToastWidget2::POSITION_CENTER), QString()) << c.what;
    EXPECT_EQ(sounds_.Played(), c.sound ? std::vector<QString>{":/sound/memberchange_enter.wav"}
                                        : std::vector<QString>{})
        << c.what;
    if (ToastWidget2* toast = ToastWidget2::toastAt(ToastWidget2::POSITION_BOTTOM)) {
      EXPECT_FALSE(toast->hasIcon()) << c.what;
    }
  }
}

TEST_F(ControllerNoticesTest, SoundOnlyWhileAtMost16AreJoined) {
  for (int joined : {15, 16, 17}) {
    record_->members.clear();
    Add(F(kSelfVid, MemberStatus::kInRoom, 0, 100));
    // The joining member counts; so do the others in the room.
    auto anna = AddNamed(F(kAnna, MemberStatus::kInRoom, 0, 200), "Anna");
    for (int i = 2; i < joined; ++i)
      Add(F(static_cast<uint64_t>(3000 + i), MemberStatus::kInRoom, 0, 100));
    // Members who left or wait do not count.
    Add(F(4001, MemberStatus::kLeft, 100, 100));
    Add(F(4002, MemberStatus::kWaiting));
    sounds_.Clear();
    Notices().showStatusNotice(anna, MemberStatus::kWaiting);
    EXPECT_EQ(Shown(ToastWidget2::POSITION_BOTTOM), "Anna joins the meeting") << joined;
    EXPECT_EQ(sounds_.Played().size(), joined <= 16 ? 1u : 0u) << joined;
  }
}

TEST_F(ControllerNoticesTest, HostSeesAQuitterLoseItsRequestToSpeak) {
  for (bool host : {true, false}) {
    record_->members.clear();
    // Requests to speak reach only the host's list.
    record_->conference.set_presenter_vid(kSelfVid);
    Add(F(kSelfVid, MemberStatus::kInRoom, 0, 100));
    auto anna = AddNamed(F(kAnna, MemberStatus::kLeft, 100, 150), "Anna");
    meeting::cgi::pb::PVControlApplyMsg apply;
    apply.set_groupid("group-ui");
    apply.set_apply_vid(kAnna);
    apply.set_apply_type(1);
    apply.set_subtype(1);
    own_->ClearPVControlApplyMsgList();
    own_->HandleControlApplyMsg(0, apply.SerializeAsString());
    ASSERT_NE(own_->GetPVControlApplyMsgByApplyVid(kAnna), nullptr) << host;
    if (!host)
      record_->conference.set_presenter_vid(9999);

    Notices().showStatusNotice(anna, MemberStatus::kInRoom);
    EXPECT_EQ(Shown(ToastWidget2::POSITION_BOTTOM), "Anna quitted the meeting");
    // The list is read as its host would.
    record_->conference.set_presenter_vid(kSelfVid);
    EXPECT_EQ(own_->GetPVControlApplyMsgByApplyVid(kAnna) == nullptr, host) << host;
  }
}

TEST_F(ControllerNoticesTest, DeviceErrorNotice) {
  struct Case {
    int type;
    const char* notice;
  } cases[] = {
      {0, ""},
      {1, "Unable to play audio. Microphone not detected."},
      {2, "Unable to open video. Camera not detected."},
      {3, "No mic or camera"},
      {4, ""},
  };
  for (const Case& c : cases) {
    HideToasts();
    Notices().showDeviceErrorNotice(static_cast<meeting::DeviceErrorType>(c.type));
    EXPECT_EQ(Shown(ToastWidget2::POSITION_CENTER), QString::fromUtf8(c.notice)) << c.type;
    EXPECT_EQ(Shown(ToastWidget2::POSITION_BOTTOM), QString()) << c.type;
    if (*c.notice) {
      EXPECT_TRUE(ToastWidget2::toastAt(ToastWidget2::POSITION_CENTER)->hasIcon());
    }
  }
}

TEST_F(ControllerNoticesTest, MicrophoneNotice) {
  struct Case {
    const char* what;
    std::vector<std::string> devices;
    bool changed;
    uint8_t type;
    bool camera_off;
    std::vector<std::string> cameras;
    const char* notice;
  } cases[] = {
      {"microphones left", {"mic-2"}, true, kVideo, false, {}, ""},
      {"the last one went", {}, true, kVideo, false, {"cam-1"}, "No mic"},
      {"used without one, camera there", {}, false, kVideo, false, {"cam-1"},
       "Unable to play audio. Microphone not detected."},
      {"used without one, no camera either: the camera tells", {}, false, kVideo, false, {}, ""},
      {"camera off on entry", {}, false, kVideo, true, {}, "Unable to play audio. Microphone not detected."},
      {"voice meeting", {}, false, kVoice, false, {}, "Unable to play audio. Microphone not detected."},
  };
  for (const Case& c : cases) {
    HideToasts();
    record_->meeting_type = c.type;
    record_->camera_off = c.camera_off;
    room_->cameras = c.cameras;
    Notices().showMicrophoneNotice(c.devices, c.changed);
    EXPECT_EQ(Shown(ToastWidget2::POSITION_CENTER), QString::fromUtf8(c.notice)) << c.what;
  }
}

TEST_F(ControllerNoticesTest, CameraNoticesOfAnEmptyList) {
  struct Case {
    const char* what;
    bool changed;
    uint8_t type;
    std::vector<std::string> microphones;
    const char* notice;
  } cases[] = {
      {"unplugged in a video meeting", true, kVideo, {"mic-1"}, "No camera"},
      {"unplugged in a voice meeting", true, kVoice, {"mic-1"}, ""},
      {"used without one", false, kVideo, {"mic-1"}, "Unable to open video. Camera not detected."},
      {"used without one nor microphone", false, kVideo, {},
       "Unable to play audio and video. Device not detected."},
  };
  for (const Case& c : cases) {
    HideToasts();
    record_->meeting_type = c.type;
    room_->microphones = c.microphones;
    Notices().showCameraNotices({}, c.changed);
    EXPECT_EQ(Shown(ToastWidget2::POSITION_CENTER), QString::fromUtf8(c.notice)) << c.what;
  }
  EXPECT_TRUE(room_->ops.empty());
}

TEST_F(ControllerNoticesTest, VanishedCameraBeforeTheStartAsksToSwitch) {
  struct Case {
    const char* what;
    bool unstarted;
    uint8_t type;
    std::string current;
    bool changed;
    int answer;  // 1 switch, 0 no, -1 not asked
    std::vector<std::string> ops;
  } cases[] = {
      {"switch", true, kVideo, "cam-old", true, 1, {"select cam-2"}},
      {"no", true, kVideo, "cam-old", true, 0, {"camera off"}},
      {"current still there", true, kVideo, "cam-3", true, -1, {}},
      {"meeting started", false, kVideo, "cam-old", true, -1, {}},
      {"voice meeting", true, kVoice, "cam-old", true, -1, {}},
      {"list not changed", true, kVideo, "cam-old", false, -1, {}},
  };
  for (const Case& c : cases) {
    window_->unstartMeeting = c.unstarted;
    record_->meeting_type = c.type;
    room_->current_camera = c.current;
    room_->ops.clear();
    bool asked = false;
    QString question;
    if (c.answer >= 0) {
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked = true;
        for (QLabel* label : box->findChildren<QLabel*>())
          question += label->text() + "|";
        const QString wanted = c.answer == 1 ? "Switch camera" : "No";
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
          if (button->text() == wanted) {
            button->click();
            return;
          }
        }
        box->reject();
      });
    }
    Notices().showCameraNotices({"cam-2", "cam-3"}, c.changed);
    EXPECT_EQ(asked, c.answer >= 0) << c.what;
    EXPECT_EQ(room_->ops, c.ops) << c.what;
    if (c.answer >= 0) {
      EXPECT_TRUE(question.contains("Reminder")) << question.toStdString();
      EXPECT_TRUE(question.contains(
          "Current camera is not available, will auto switch to camera \"cam-2\""))
          << question.toStdString();
    }
  }
}

// The window going while the camera question is open takes the box along:
// nobody answered, so the camera is neither switched nor shut down.
TEST_F(ControllerNoticesTest, AWindowGoneWhileTheCameraQuestionIsOpenLeavesTheCamera) {
  window_->unstartMeeting = true;
  record_->meeting_type = kVideo;
  room_->current_camera = "cam-old";
  bool asked = false;
  QTimer::singleShot(0, [&] {
    asked = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget()) != nullptr;
    delete window_;
    window_ = nullptr;
  });
  Notices().showCameraNotices({"cam-2", "cam-3"}, true);
  EXPECT_TRUE(asked);
  EXPECT_EQ(nullptr, window_);
  EXPECT_EQ(room_->ops, std::vector<std::string>{});
}

// Through the controller: the member's own event reaches the controller
// over its bridge, the notice shows before any observer hears of it, and
// a notice without anchor finds the controller's window.
TEST_F(ControllerNoticesTest, ThroughTheControllerBeforeTheObservers) {
  record_->members.clear();
  Add(F(kSelfVid, MemberStatus::kInRoom, 0, 100));
  auto anna = AddNamed(F(kAnna, MemberStatus::kWaiting, 0, 150), "Anna");
  MainController* controller = MainController::instance();
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->getMainWindow(), window_);
  controller->setMeeting(record_);

  struct SeesNotice : MeetingObserver {
    void OnStatusChanged(const std::shared_ptr<meeting::MeetingMember>&,
                         meeting::MemberStatus) override {
      seen = Shown(ToastWidget2::POSITION_BOTTOM);
    }
    QString seen;
  } observer;
  controller->addMeetingObserver(&observer);

  HideToasts();
  anna->group_member.set_status(static_cast<uint32_t>(MemberStatus::kInRoom));
  anna->listeners().NotifyObservers(&meeting::MemberListener::OnStatusChanged,
                                    MemberStatus::kWaiting);
  EXPECT_EQ(observer.seen, "Anna joins the meeting");
  ToastWidget2* toast = ToastWidget2::toastAt(ToastWidget2::POSITION_BOTTOM);
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->anchor(), static_cast<QWidget*>(window_->mainWidget));
  EXPECT_EQ(toast->parentWidget(), window_);

  controller->OnSelfDeviceError(meeting::kDeviceErrorNoCamera);
  EXPECT_EQ(Shown(ToastWidget2::POSITION_CENTER), "Unable to open video. Camera not detected.");
  controller->removeMeetingObserver(&observer);
}

TEST_F(ControllerNoticesTest, TranslatedInTheControllersContext) {
  struct Case {
    const char* catalogue;
    const char* quit;
    const char* no_camera;
  } cases[] = {
      {":/translations/zh_CN/zuv_zh.qm", "Anna 退出了会议", "未检测到摄像头"},
      {":/translations/zh_HK/zuv_zh.qm", "Anna 退出了會議", "未偵測到攝影機"},
  };
  for (const Case& c : cases) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(c.catalogue));
    QCoreApplication::installTranslator(&translator);
    record_->members.clear();
    Add(F(kSelfVid, MemberStatus::kInRoom, 0, 100));
    auto anna = AddNamed(F(kAnna, MemberStatus::kLeft, 100, 150), "Anna");
    Notices().showStatusNotice(anna, MemberStatus::kInRoom);
    record_->meeting_type = kVideo;
    Notices().showCameraNotices({}, true);
    const QString quit = Shown(ToastWidget2::POSITION_BOTTOM);
    const QString no_camera = Shown(ToastWidget2::POSITION_CENTER);
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(quit, QString::fromUtf8(c.quit)) << c.catalogue;
    EXPECT_EQ(no_camera, QString::fromUtf8(c.no_camera)) << c.catalogue;
  }
}

TEST_F(ControllerNoticesTest, WithoutMainWidgetNothingShows) {
  delete window_->mainWidget;
  window_->mainWidget = nullptr;
  HideToasts();
  Notices().showDeviceErrorNotice(meeting::kDeviceErrorNoMicrophoneOrCamera);
  EXPECT_EQ(Shown(ToastWidget2::POSITION_CENTER), QString());
}

}  // namespace
}  // namespace zuv
