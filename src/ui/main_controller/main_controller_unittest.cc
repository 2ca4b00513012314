// The main controller over the registry's real meeting service and member
// records as the room keeps them: its life, the two observer registries,
// the member bridges, the fan-out of every event and the window accessors.

#include "ui/main_controller/main_controller.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "main/proc_life_delegate.h"
#include "meeting_cgi.pb.h"
#include "ui/main/zuv_main_widget.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/test/main_controller_test_peer.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/share_doc/zuv_voip_document_sharedoc_info_manager.h"
#include "ui/test/ui_test_util.h"
#include "utils/meeting_utils/json_utils.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberListener;
using meeting::MemberStatus;
using zuv::MainController;


// A journal observer that also runs |on_group| inside OnGroupChanged.
class ActingObserver final : public JournalMeetingObserver {
 public:
  using JournalMeetingObserver::JournalMeetingObserver;
  void OnGroupChanged() override {
    JournalMeetingObserver::OnGroupChanged();
    if (on_group)
      on_group();
  }
  std::function<void()> on_group;
};

class ActingMemberObserver final : public JournalMemberObserver {
 public:
  using JournalMemberObserver::JournalMemberObserver;
  void OnMuteChanged(bool muted) override {
    JournalMemberObserver::OnMuteChanged(muted);
    if (on_mute)
      on_mute();
  }
  std::function<void()> on_mute;
};

class MainControllerTest : public MeetingServiceFixture {
 protected:
  std::shared_ptr<MainController> Make(const std::shared_ptr<meeting::MeetingInfo>& info) {
    return std::make_shared<MainController>(info);
  }
  static size_t Listeners(const std::shared_ptr<meeting::VoipMember>& member) {
    return member->listeners().slot_count();
  }
  // Raises the member's mute event as the room does.
  static void Mute(const std::shared_ptr<meeting::VoipMember>& member, bool muted) {
    member->listeners().NotifyObservers(&MemberListener::OnMuteChanged, muted);
  }
  Journal Take() {
    Journal out;
    out.swap(journal_);
    return out;
  }

  Journal journal_;
};

TEST_F(MainControllerTest, InstanceNamesTheLiveControllerThatTheServiceReaches) {
  EXPECT_EQ(nullptr, MainController::instance());
  {
    std::shared_ptr<MainController> first = Make(Record({}));
    EXPECT_EQ(first.get(), MainController::instance());
    EXPECT_EQ(service(), first->meetingService());
    JournalMeetingObserver window(&journal_);
    first->addMeetingObserver(&window);
    service()->OnGroupChanged();  // the room's relay
    EXPECT_EQ(Journal{"group"}, Take());
  }
  EXPECT_EQ(nullptr, MainController::instance());
  service()->OnGroupChanged();  // nobody listens any more
  std::shared_ptr<MainController> second = Make(Record({}));
  EXPECT_EQ(second.get(), MainController::instance());
}

TEST_F(MainControllerTest, ANullRecordIsTakenAsAnEmptyOne) {
  ScopedLogCapture log;
  std::shared_ptr<MainController> controller = Make(nullptr);
  ASSERT_NE(nullptr, controller->meeting().meeting());
  EXPECT_TRUE(controller->meeting().meetingMembers().empty());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "no meeting record"));
  controller->setMeeting(nullptr);
  EXPECT_NE(nullptr, controller->meeting().meeting());
}

TEST_F(MainControllerTest, AServiceReplacedMeanwhileIsNotTouchedAtTheEnd) {
  std::shared_ptr<MainController> controller = Make(Record({}));
  businiss::BusinissServiceImpl::GetInstance()->Reset(nullptr);  // deletes the service
  controller.reset();
  EXPECT_EQ(nullptr, MainController::instance());
}

TEST_F(MainControllerTest, MeetingObserversAreHeldOnceAndDeadOnesAreSkipped) {
  std::shared_ptr<MainController> controller = Make(Record({}));
  JournalMeetingObserver a(&journal_, "a");
  JournalMeetingObserver never_added(&journal_, "x");
  controller->addMeetingObserver(&a);
  controller->addMeetingObserver(&a);
  controller->OnGroupChanged();
  EXPECT_EQ(Journal{"a group"}, Take());

  controller->removeMeetingObserver(&never_added);  // changes nothing
  controller->OnGroupChanged();
  EXPECT_EQ(Journal{"a group"}, Take());

  controller->removeMeetingObserver(&a);
  controller->OnGroupChanged();
  EXPECT_EQ(Journal{}, Take());

  // Destroyed without unregistering: skipped, and a later one still works.
  auto gone = std::make_unique<JournalMeetingObserver>(&journal_, "gone");
  controller->addMeetingObserver(gone.get());
  gone.reset();
  JournalMeetingObserver b(&journal_, "b");
  controller->addMeetingObserver(&b);
  controller->OnGroupChanged();
  EXPECT_EQ(Journal{"b group"}, Take());
}

TEST_F(MainControllerTest, ObserversChangingTheRegistryInsideAHandlerDoNotDisturbTheEvent) {
  std::shared_ptr<MainController> controller = Make(Record({}));
  ActingObserver a(&journal_, "a");
  JournalMeetingObserver b(&journal_, "b");
  auto doomed = std::make_unique<JournalMeetingObserver>(&journal_, "doomed");
  JournalMeetingObserver c(&journal_, "c");
  JournalMeetingObserver late(&journal_, "late");
  controller->addMeetingObserver(&a);
  controller->addMeetingObserver(&b);
  controller->addMeetingObserver(doomed.get());
  controller->addMeetingObserver(&c);
  a.on_group = [&] {
    controller->removeMeetingObserver(&a);
    controller->removeMeetingObserver(&b);  // later in this pass: still hears it
    doomed.reset();                         // destroyed: skipped
    controller->addMeetingObserver(&late);  // hears from the next event on
    a.on_group = nullptr;
  };
  controller->OnGroupChanged();
  EXPECT_EQ((Journal{"a group", "b group", "c group"}), Take());
  controller->OnGroupChanged();
  EXPECT_EQ((Journal{"c group", "late group"}), Take());
}

TEST_F(MainControllerTest, MemberObserversHearOnlyTheirMemberAndRegisterOnce) {
  auto ada = MakeMember(kAda, MemberStatus::kInRoom, 2);
  auto bo = MakeMember(kBo, MemberStatus::kInRoom, 2);
  std::shared_ptr<MainController> controller = Make(Record({ada, bo}));
  JournalMeetingObserver window(&journal_, "window");
  controller->addMeetingObserver(&window);
  ActingMemberObserver tile(&journal_, "tile");
  JournalMemberObserver other_tile(&journal_, "other");
  {
    ScopedLogCapture log;
    controller->addMemberObserver(kAda, &tile);
    controller->addMemberObserver(kAda, &tile);
    controller->removeMemberObserver(kAda, &other_tile);  // never added: no trace
    controller->removeMemberObserver(9999, &other_tile);  // no diverter at all
    int adds = 0, removes = 0;
    for (const auto& line : log.lines()) {
      adds += line.message.find("[MemberObserverDiverter::addObserver] observer:") != std::string::npos;
      removes += line.message.find("[MemberObserverDiverter::removeObserver]") != std::string::npos;
    }
    EXPECT_EQ(1, adds);
    EXPECT_EQ(0, removes);
  }
  Mute(ada, true);
  EXPECT_EQ((Journal{"window mute 2000 1", "tile mute 1"}), Take());
  // A member without member observers reaches the meeting observers only.
  Mute(bo, false);
  EXPECT_EQ(Journal{"window mute 3000 0"}, Take());

  // Registering and unregistering inside a member handler.
  controller->addMemberObserver(kAda, &other_tile);
  tile.on_mute = [&] {
    controller->removeMemberObserver(kAda, &tile);
    tile.on_mute = nullptr;
  };
  Mute(ada, false);
  EXPECT_EQ((Journal{"window mute 2000 0", "tile mute 0", "other mute 0"}), Take());
  Mute(ada, true);
  EXPECT_EQ((Journal{"window mute 2000 1", "other mute 1"}), Take());

  // Destroyed without unregistering: skipped.
  auto short_lived = std::make_unique<JournalMemberObserver>(&journal_, "short");
  controller->addMemberObserver(kBo, short_lived.get());
  short_lived.reset();
  Mute(bo, true);
  EXPECT_EQ(Journal{"window mute 3000 1"}, Take());
}

// Every member event, raised on the member as the room raises it, reaches
// the meeting observers with the member and then the member's observers.
TEST_F(MainControllerTest, MemberEventsFanOutWithTheirArguments) {
  auto ada = MakeMember(kAda, MemberStatus::kInRoom, 2);
  std::shared_ptr<MainController> controller = Make(Record({ada}));
  JournalMeetingObserver window(&journal_, "window");
  JournalMemberObserver tile(&journal_, "tile");
  controller->addMeetingObserver(&window);
  controller->addMemberObserver(kAda, &tile);
  meeting::LumoraMemberInfo info;
  info.name = "Ada L.";
  auto& listeners = ada->listeners();
  struct Case {
    std::function<void()> raise;
    const char* window;
    const char* tile;
  };
  const Case cases[] = {
      {[&] { listeners.NotifyObservers(&MemberListener::OnStatusChanged, MemberStatus::kWaiting); },
       "window status 2000 <-1", "tile status <-1"},
      {[&] { listeners.NotifyObservers(&MemberListener::OnStageStatusChanged, true); },
       "window stage 2000 1", "tile stage 1"},
      {[&] { listeners.NotifyObservers(&MemberListener::OnMuteChanged, false); },
       "window mute 2000 0", "tile mute 0"},
      {[&] { listeners.NotifyObservers(&MemberListener::OnCameraChanged, true); },
       "window camera 2000 1", "tile camera 1"},
      {[&] { listeners.NotifyObservers(&MemberListener::OnVolumeChanged, 42u); },
       "window volume 2000 42", "tile volume 42"},
      {[&] { listeners.NotifyObservers(&MemberListener::OnSystemCall, true); },
       "window call 2000 1", "tile call 1"},
      {[&] { listeners.NotifyObservers(&MemberListener::OnLumoraMemberInfoChanged, info); },
       "window info 2000 Ada L.", "tile info Ada L."},
      {[&] { listeners.NotifyObservers(&MemberListener::OnD2DRedraw, meeting::VideoType::kScreen); },
       "window redraw 2000 1", "tile redraw 1"},
      {[&] { listeners.NotifyObservers(&MemberListener::OnDrawBegin, meeting::VideoType::kCamera); },
       "window draw-begin 2000 0", "tile draw-begin 0"},
      {[&] { listeners.NotifyObservers(&MemberListener::OnDrawEnd, meeting::VideoType::kScreen); },
       "window draw-end 2000 1", "tile draw-end 1"},
      {[&] { listeners.NotifyObservers(&MemberListener::OnVideoSizeChange, 640, 480); },
       "window size 2000 640x480", "tile size 640x480"},
  };
  for (const Case& c : cases) {
    c.raise();
    EXPECT_EQ((Journal{c.window, c.tile}), Take());
  }
}

TEST_F(MainControllerTest, EachMemberCarriesOneBridgeThatFollowsTheRecord) {
  auto ada = MakeMember(kAda, MemberStatus::kInRoom, 2);
  std::shared_ptr<MainController> controller = Make(Record({ada}));
  JournalMeetingObserver window(&journal_);
  controller->addMeetingObserver(&window);
  EXPECT_EQ(1u, Listeners(ada));

  // Joined twice: still one bridge, each event heard once.
  controller->OnMemberJoined(ada);
  controller->OnMemberJoined(ada);
  EXPECT_EQ(1u, Listeners(ada));
  Take();
  Mute(ada, true);
  EXPECT_EQ(Journal{"mute 2000 1"}, Take());

  // A new record of the same vid takes the bridge over.
  auto ada_again = MakeMember(kAda, MemberStatus::kInRoom, 2);
  controller->OnMemberJoined(ada_again);
  EXPECT_EQ(0u, Listeners(ada));
  EXPECT_EQ(1u, Listeners(ada_again));

  // The bridge goes before the observers hear of the leave.
  Journal unused;
  struct LeaveWatcher : JournalMeetingObserver {
    using JournalMeetingObserver::JournalMeetingObserver;
    void OnMemberLeaved(const std::shared_ptr<meeting::MeetingMember>& member) override {
      bridges_at_leave = static_cast<meeting::VoipMember*>(member.get())->listeners().slot_count();
    }
    size_t bridges_at_leave = 99;
  } leave_watcher(&unused);
  controller->addMeetingObserver(&leave_watcher);
  Take();
  controller->OnMemberLeaved(ada_again);
  EXPECT_EQ(0u, leave_watcher.bridges_at_leave);
  EXPECT_EQ(Journal{"left 2000"}, Take());
  Mute(ada_again, false);
  EXPECT_EQ(Journal{}, Take());

  // A batch bridges each of its members.
  auto bo = MakeMember(kBo, MemberStatus::kInRoom);
  auto cy = MakeMember(4000, MemberStatus::kInRoom);
  controller->OnMemberJoinedBatch({bo, cy});
  EXPECT_EQ(Journal{"batch 3000,4000"}, Take());
  EXPECT_EQ(1u, Listeners(bo));
  EXPECT_EQ(1u, Listeners(cy));

  // A record without members leaves no bridge; the observers stay.
  controller->setMeeting(Record({}));
  EXPECT_EQ(0u, Listeners(bo));
  EXPECT_EQ(0u, Listeners(cy));
  controller->OnGroupChanged();
  EXPECT_EQ(Journal{"group"}, Take());

  // A new record bridges its members; the end of the controller unbridges.
  auto dee = MakeMember(5000, MemberStatus::kInRoom);
  controller->setMeeting(Record({dee}));
  EXPECT_EQ(1u, Listeners(dee));
  controller.reset();
  EXPECT_EQ(0u, Listeners(dee));
}

// Each room event: its trace line, and what the meeting observers hear.
TEST_F(MainControllerTest, RoomEventsAreLoggedAndForwardedWithTheirArguments) {
  auto ada = MakeMember(kAda, MemberStatus::kInRoom, 2);
  auto bo = MakeMember(kBo, MemberStatus::kInRoom, 2);
  auto info = Record({});
  info->conference.set_presenter_vid(kAda);
  std::shared_ptr<MainController> controller = Make(info);
  JournalMeetingObserver window(&journal_);
  controller->addMeetingObserver(&window);
  meeting::cgi::pb::PVControlMsg control;
  control.set_control_type(6);
  meeting::cgi::pb::PVControlApplyMsg apply;
  apply.set_control_type(3);
  MainController* c = controller.get();
  struct Case {
    std::function<void()> raise;
    std::vector<std::string> heard;
    const char* logged;  // a trace line beginning, or null for none
  };
  const Case cases[] = {
      {[&] { c->OnIncomingCall(info, "ring"); }, {"incoming-call ring"},
       "[MainController::OnIncomingCall] group_id:group-ui"},
      {[&] { c->OnError(meeting::kErrorHelloTimeout); }, {"error 6"}, "[MainController::OnError] error_code:6"},
      {[&] { c->OnMemberJoined(ada); }, {"joined 2000"}, "[MainController::OnMemberJoined] member:2000"},
      {[&] { c->OnMemberJoinedBatch({ada, bo}); }, {"batch 2000,3000"},
       "[MainController::OnMemberJoinedBatch] members:2000,3000,"},
      {[&] { c->OnMemberLeaved(bo); }, {"left 3000"}, "[MainController::OnMemberLeaved] member:3000"},
      {[&] { c->OnGroupChanged(); }, {"group"}, "[MainController::OnGroupChanged] presenter_vid:2000"},
      {[&] { c->OnControlMsg(control); }, {"control 6"}, "[MainController::OnControlMsg] control_type:6"},
      {[&] { c->OnControlApplyMsg(apply); }, {"control-apply 3"},
       "[MainController::OnControlApplyMsg] control_type:3"},
      {[&] { c->OnSelfJoinOk(); }, {"join-ok"}, "[MainController::OnSelfJoinOk] "},
      {[&] { c->OnSelfDeviceError(meeting::kDeviceErrorNoCamera); }, {"device-error 2"},
       "[MainController::OnSelfDeviceError] err_type: 2"},
      {[&] { c->OnDocShareStart(kAda, "deck", {"p1", "p2"}); }, {"doc-start 2000 deck 2"},
       "[MainController::OnDocShareStart] sharer:2000 topic:deck"},
      {[&] { c->OnDocShareEnd(kAda); }, {"doc-end 2000"}, "[MainController::OnDocShareEnd] sharer:2000"},
      {[&] { c->OnDocShareOperatePage(3); }, {"doc-page 3"}, "[MainController::OnDocShareOperatePage] pageIndex:3"},
      {[&] { c->OnDocShareOperateMove(1, 2, 3); }, {"doc-move 1,2,3"}, nullptr},
      {[&] { c->OnDocShareOperateDrawLineOnPage(2, 1, 1, 9, 9, true, "#ff0000"); },
       {"doc-line 2 1,1-9,9 end #ff0000"}, nullptr},
      {[&] { c->OnShareError(-400009, "busy"); }, {"share-error -400009 busy"},
       "[MainController::OnShareError] errCode:-400009 errMsg:busy"},
      {[&] { c->OnScreenShareError(5, "lost"); }, {"screen-error 5 lost"},
       "[MainController::OnScreenShareError] errCode:5 errMsg:lost"},
      {[&] { c->OnScreenShareStart(kAda, "Desktop"); }, {"screen-start 2000 Desktop"},
       "[MainController::OnScreenShareStart] sharer:2000 topic:Desktop"},
      {[&] { c->OnScreenShareDataReceived(kAda); }, {"screen-data 2000"}, nullptr},
      {[&] { c->OnScreenShareSizeUpdated(1280, 720); }, {"screen-size 1280x720"}, nullptr},
      {[&] { c->OnScreenShareEnd(kAda); }, {"screen-end 2000"}, "[MainController::OnScreenShareEnd] sharer:2000"},
      {[&] { c->OnPVControlApplyMessageChange(); }, {"apply-list"},
       "[MainController::OnPVControlApplyMessageChange]"},
      {[&] { c->OnSelectCameraChanged("cam-2"); }, {"camera-selected cam-2"},
       "[MainController::OnSelectCameraChanged] camera_id:cam-2"},
      {[&] { c->OnMeetingsChanged({7, 8}); }, {"meetings 7,8"}, "[MainController::OnMeetingsChanged]"},
      {[&] { c->OnLumoraMemberInfoReady({kAda, kBo}); }, {"info-ready 2000,3000"},
       "[MainController::OnLumoraMemberInfoReady] vid_list:2000,3000,"},
      {[&] { c->OnCameraDeviceOccupied(); }, {"camera-occupied"}, "[MainController::OnCameraDeviceOccupied]"},
      // The device lists go to the controller's own handling only.
      {[&] { c->OnAudioRecordDeviceChanged({}, true); }, {}, "[MainController::OnAudioRecordDeviceChanged]"},
      {[&] { c->OnAudioRecordDeviceChanged({"mic"}, true); }, {}, nullptr},
      {[&] { c->OnAudioPlayDeviceChanged({}); }, {}, nullptr},
      {[&] { c->OnCameraDeviceChanged({}, false); }, {}, "[MainController::OnCameraDeviceChanged]"},
  };
  for (const Case& row : cases) {
    ScopedLogCapture log;
    row.raise();
    const Journal heard = Take();
    EXPECT_EQ(row.heard, heard);
    const std::vector<ScopedLogCapture::Line> lines = log.lines();
    if (row.logged) {
      EXPECT_TRUE(log.Contains(logging::LOG_WARNING, row.logged)) << row.logged;
    } else {
      bool any = false;
      for (const auto& line : lines)
        any |= line.message.find("[MainController::") != std::string::npos;
      EXPECT_FALSE(any) << (heard.empty() ? "" : heard.front());
    }
  }
}

TEST_F(MainControllerTest, CameraListChangesAlwaysReachTheSignal) {
  std::shared_ptr<MainController> controller = Make(Record({}, 0));
  std::vector<std::string> emitted;
  QObject::connect(controller.get(), &MainController::cameraDeviceChanged,
                   [&emitted](std::vector<std::string> devices, bool changed) {
                     emitted.push_back(std::to_string(devices.size()) + (changed ? " changed" : " missing"));
                   });
  controller->OnCameraDeviceChanged({}, true);  // a voice meeting: no notice either
  controller->OnCameraDeviceChanged({"a", "b"}, true);
  controller->OnCameraDeviceChanged({}, false);
  EXPECT_EQ((std::vector<std::string>{"0 changed", "2 changed", "0 missing"}), emitted);
}

TEST_F(MainControllerTest, TheUsersOwnScreenShareIsStoppedUnlessThisControllerStartedIt) {
  std::shared_ptr<MainController> controller = Make(Record({}));
  JournalMeetingObserver window(&journal_);
  controller->addMeetingObserver(&window);
  {
    ScopedLogCapture log;
    controller->OnScreenShareStart(kSelfVid, "Desktop");
    EXPECT_EQ(Journal{}, Take());
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "MeetingService, ScreenShareStop"));
  }
  zuv::MainControllerTestPeer::MarkOwnScreenShareStarted(controller.get());
  {
    ScopedLogCapture log;
    controller->OnScreenShareStart(kSelfVid, "Desktop");
    EXPECT_EQ(Journal{"screen-start 1000 Desktop"}, Take());
    EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "MeetingService, ScreenShareStop"));
  }
}

TEST_F(MainControllerTest, NamesAndCorporationsComeFromTheLiveRecord) {
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada", "corpName": "Acme"}, {"vid": "3000"}])");
  live()->members[kAda] = MakeMember(kAda, MemberStatus::kInRoom);
  live()->members[kBo] = MakeMember(kBo, MemberStatus::kInRoom);
  // The controller's own record does not matter.
  std::shared_ptr<MainController> controller = Make(Record({}));
  EXPECT_EQ("Ada", controller->getNameFromVid(kAda));
  EXPECT_EQ("Acme", controller->getCorpFromVid(kAda));
  EXPECT_EQ("", controller->getNameFromVid(kBo));
  EXPECT_EQ("", controller->getCorpFromVid(kBo));
  EXPECT_EQ("No Name", controller->getNameFromVid(9999));
  EXPECT_EQ("No Corp", controller->getCorpFromVid(9999));
  businiss::BusinissServiceImpl::GetInstance()->Reset(nullptr);
  EXPECT_EQ("No Name", controller->getNameFromVid(kAda));
  EXPECT_EQ("No Corp", controller->getCorpFromVid(kAda));
}

std::string Json(const std::function<void(std::shared_ptr<lumora::json::JsonObject>&)>& fill) {
  lumora::json::JsonBuilder builder;
  std::shared_ptr<lumora::json::JsonObject> data = builder.CreateObject();
  data->AddMember("no_encrypt_response", true);
  fill(data);
  return builder.Build(data);
}

TEST_F(MainControllerTest, WindowAccessorsFollowTheWindowsLife) {
  zuv::ZuvVoipMeetingMainWindowShowOptions options;
  options.meetingInfo = Record({MakeMember(kAda, MemberStatus::kInRoom)});
  auto* window = new zuv::ZuvVoipMeetingMainWindow(options);
  std::shared_ptr<MainController> panel_owner = window->controller();
  MainController* controller = panel_owner.get();
  EXPECT_EQ(controller, MainController::instance());
  EXPECT_EQ(window, controller->getMainWindow());
  EXPECT_EQ(window, controller->mainWindow().data());
  EXPECT_EQ(static_cast<QWidget*>(window->mainWidget), controller->getMainWidget());
  ASSERT_NE(nullptr, window->toolBar);
  EXPECT_EQ(window->toolBar, controller->getToolBarWidget());
  // The video meeting's frame is the video widget; the voice frame is not.
  ASSERT_TRUE(window->mainWidget);
  EXPECT_NE(nullptr, controller->videoWidget());
  EXPECT_EQ(window->mainWidget->videoWidget(), controller->videoWidget());
  controller->switchToSmallVideoMode();
  controller->switchMyselfVideoToLargeMode();
  window->mainWidget->switchToVoiceFrame();
  EXPECT_EQ(nullptr, controller->videoWidget());
  // The shared-document state: made once, owned by the controller.
  zuv::ZuvVoipDocumentSharedocInfoManager* sharedoc = controller->sharedocInfoManager();
  ASSERT_NE(nullptr, sharedoc);
  EXPECT_EQ(controller, sharedoc->parent());
  EXPECT_EQ(sharedoc, controller->sharedocInfoManager());
  const std::string with_window = Json([&](std::shared_ptr<lumora::json::JsonObject>& data) {
    controller->getExceptWindow(data);
  });
  EXPECT_EQ(R"({"no_encrypt_response":true,"parent_hwnd":)" + std::to_string(window->winId()) +
                R"(,"except_windows":[]})",
            with_window);
  EXPECT_NE(0u, window->winId());
  controller->clickedManageMember();
  controller->showMemberManager(true);

  // The window registered itself as an observer and unregisters at its end;
  // a panel that still holds the controller keeps it current.
  delete window;
  EXPECT_EQ(controller, MainController::instance());
  EXPECT_EQ(nullptr, controller->getMainWindow());
  EXPECT_EQ(nullptr, controller->getMainWidget());
  EXPECT_EQ(nullptr, controller->videoWidget());
  EXPECT_EQ(sharedoc, controller->sharedocInfoManager());  // lives as long as the controller
  controller->switchMyselfVideoToLargeMode();  // no window: nothing
  controller->switchToSmallVideoMode();
  controller->OnGroupChanged();
  controller->clickedManageMember();  // no window: nothing
  controller->showMemberManager(false);
  EXPECT_EQ(R"({"no_encrypt_response":true,"parent_hwnd":0,"except_windows":[]})",
            Json([&](std::shared_ptr<lumora::json::JsonObject>& data) { controller->getExceptWindow(data); }));
  panel_owner.reset();
  EXPECT_EQ(nullptr, MainController::instance());
}

TEST_F(MainControllerTest, ANewLaunchForTheOpenWindowMovesTheBridges) {
  auto ada = MakeMember(kAda, MemberStatus::kInRoom);
  auto bo = MakeMember(kBo, MemberStatus::kInRoom);
  zuv::ZuvVoipMeetingMainWindowShowOptions options;
  options.meetingInfo = Record({ada});
  auto window = std::make_unique<zuv::ZuvVoipMeetingMainWindow>(options);
  EXPECT_EQ(1u, Listeners(ada));
  options.meetingInfo = Record({bo});
  window->signalNewOptions(options);
  EXPECT_EQ(0u, Listeners(ada));
  EXPECT_EQ(1u, Listeners(bo));
  EXPECT_EQ(options.meetingInfo, window->controller()->meeting().meeting());
}

TEST_F(MainControllerTest, TheUsersOwnCameraOpeningAppliesTheVideoSettings) {
  auto self = MakeMember(kSelfVid, MemberStatus::kInRoom, 2);
  auto ada = MakeMember(kAda, MemberStatus::kInRoom, 2);
  zuv::ZuvVoipMeetingMainWindowShowOptions options;
  options.meetingInfo = Record({self, ada}, 1);
  auto window = std::make_unique<zuv::ZuvVoipMeetingMainWindow>(options);
  const char kApplied[] = "ZuvVoipMeetingMainWindow::setMeetingVideoSettings -FaceBeautyLevel:";
  struct Case {
    std::shared_ptr<meeting::VoipMember> member;
    bool open;
    bool applied;
  };
  const Case cases[] = {{ada, true, false}, {self, false, false}, {self, true, true}};
  for (const Case& c : cases) {
    ScopedLogCapture log;
    c.member->listeners().NotifyObservers(&MemberListener::OnCameraChanged, c.open);
    EXPECT_EQ(c.applied, log.Contains(logging::LOG_WARNING, kApplied)) << c.member->Vid() << " " << c.open;
  }
}

}  // namespace
}  // namespace meeting_ui_test
