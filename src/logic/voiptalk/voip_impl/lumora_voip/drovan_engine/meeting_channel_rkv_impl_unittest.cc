/*
 * Drives the factory's Rkv set of objects against a fake AV SDK and checks both directions of
 * traffic. Downwards, a test calls a channel, device or renderer and compares the SDK calls the
 * fake recorded as text. Upwards, it calls a listener registered with the SDK and compares the
 * events that reach the room's callbacks. Both records are emptied when taken, so each comparison
 * covers only what happened since the last one. A last test checks the engine's log and model
 * paths without creating an engine.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_channel_rkv_impl.h"

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "av_sdk/av_sdk.h"
#include "base/files/scoped_temp_dir.h"
#include "base/path_service.h"
#include "base/base_paths_posix.h"
#include "base/files/file_util.h"
#include "logic/voiptalk/voip_impl/imeeting/meeting_factory.h"
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_video_device_rkv_impl.h"

namespace imeeting {
namespace {

using Calls = std::vector<std::string>;

// Plays the room for all three callback interfaces and writes each recorded report as one line of
// text into a single list, so a test can compare the order across channel, audio and video as well
// as the content.
class RoomCallbacks final : public IMeetingChannel::ICallback,
                            public IMeetingAudioDevice::ICallback,
                            public IMeetingVideoDevice::ICallback {
 public:
  void OnJoinSuccess() override { events.push_back("OnJoinSuccess"); }
  void OnError(int code) override { events.push_back("OnError " + std::to_string(code)); }
  // The report overrides record nothing, so they cannot upset a comparison of the whole list.
  void OnReport(const std::string&, uint64_t) override {}
  void OnNetworkState(uint64_t member, int state) override {
    events.push_back("OnNetworkState " + std::to_string(member) + " " + std::to_string(state));
  }
  void OnReportRecv(const std::string&, uint64_t) override {}
  void OnReportSend(const std::string&) override {}
  void OnReportChannel(const std::string&) override {}
  void OnRecvAudio(uint64_t member) override {
    events.push_back("OnRecvAudio " + std::to_string(member));
  }
  void OnAudioVolumeUpdate(uint64_t member, int volume) override {
    events.push_back("OnAudioVolumeUpdate " + std::to_string(member) + " " +
                     std::to_string(volume));
  }
  void OnAudioRecordDevicesChanged(const std::vector<std::string>& devices) override {
    events.push_back("OnAudioRecordDevicesChanged " + Join(devices));
  }
  void OnAudioPlayDevicesChanged(const std::vector<std::string>& devices) override {
    events.push_back("OnAudioPlayDevicesChanged " + Join(devices));
  }
  void OnAudioDeviceStartError(int status) override {
    events.push_back("OnAudioDeviceStartError " + std::to_string(status));
  }
  void OnCameraVideoReceived(uint64_t member, const std::string& id) override {
    events.push_back("OnCameraVideoReceived " + std::to_string(member) + " " + id);
  }
  void OnCameraVideoPaused(uint64_t member, const std::string& id) override {
    events.push_back("OnCameraVideoPaused " + std::to_string(member) + " " + id);
  }
  void OnScreenVideoReceived(uint64_t member, const std::string& id) override {
    events.push_back("OnScreenVideoReceived " + std::to_string(member) + " " + id);
  }
  void OnScreenVideoPaused(uint64_t member, const std::string& id) override {
    events.push_back("OnScreenVideoPaused " + std::to_string(member) + " " + id);
  }
  void OnCameraDeviceChanged(const std::vector<std::string>& cameras) override {
    events.push_back("OnCameraDeviceChanged " + Join(cameras));
  }
  int GetOnStageMembersCount() override { return 0; }

  // Swapping hands over the events and leaves the list empty for the next check.
  Calls Take() {
    Calls taken;
    taken.swap(events);
    return taken;
  }
  Calls events;

 private:
  static std::string Join(const std::vector<std::string>& names) {
    std::string out;
    // The comma goes in only once there is text: "m1" and "m2" give "m1,m2", and no names give an
    // empty string.
    for (const std::string& name : names)
      out += (out.empty() ? "" : ",") + name;
    return out;
  }
};

class RkvEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    // The fake's state is global, so it is cleared before the engine is made; settings from an
    // earlier test would otherwise leak in.
    pql::fake::Reset();
    engine_ = IMeetingFactory::CreateMeetingEngine(kMeetingTypeRkv);
    ASSERT_TRUE(engine_.channel);
    // One object serves all three interfaces, which is what puts their events into one ordered
    // list.
    engine_.channel->SetCallback(&room_);
    engine_.audio_device->SetCallback(&room_);
    engine_.video_device->SetCallback(&room_);
  }
  void TearDown() override {
    // The engine goes first, so that SDK calls made while it is destroyed are wiped by the reset
    // that follows.
    engine_ = MeetingEngine();
    pql::fake::Reset();
  }

  // Takes the config by value, so a test sets only the fields it cares about and its own copy
  // stays unchanged. The id 77 set here comes back as the member in the network report. A failed
  // ASSERT leaves only this helper, and the test itself goes on.
  void Join(IMeetingChannel::RkvJoinConfig config = IMeetingChannel::RkvJoinConfig()) {
    config.own_sdk_user_id = 77;
    ASSERT_EQ(0, engine_.channel->Join(config));
  }

  template <typename Interface>
  static Interface* Listener() {
    // Returns the first listener registered for the interface, or null if there is none. The tests
    // call through the result unchecked, so the engine must have registered by then.
    std::vector<Interface*> listeners = pql::ListenerList<Interface>::Listeners();
    return listeners.empty() ? nullptr : listeners.front();
  }

  MeetingEngine engine_;
  // Members are destroyed in reverse order, so this would go before engine_, which holds plain
  // pointers to it. TearDown avoids that by emptying engine_ first.
  RoomCallbacks room_;
};

TEST_F(RkvEngineTest, ForeignConfigsAreABadCast) {
  // A valid join config, but for the other engine: the reference cast in Join must reject it.
  IMeetingChannel::QdxJoinConfig family;
  EXPECT_THROW(engine_.channel->Join(family), std::bad_cast);
  EXPECT_THROW(engine_.channel->Startup(nullptr), std::bad_cast);
  // The base class alone is not enough either: the pointer is not null, yet the cast to the Rkv
  // config fails.
  IMeetingChannel::StartupConfig plain;
  EXPECT_THROW(engine_.channel->Startup(&plain), std::bad_cast);
  IMeetingChannel::RkvStartupConfig startup;
  startup.sdk_log_dir = "/l";
  startup.noise_model_log_dir = "/n";
  EXPECT_EQ(0, engine_.channel->Startup(&startup));
  EXPECT_TRUE(pql::fake::Started());
}

TEST_F(RkvEngineTest, TheProxyFollowsTheJoinOnlyForKindOneWithAHost) {
  struct Case {
    int kind;
    const char* host;
    // Only the last row meets both conditions, kind 1 and a host; each other row breaks one of
    // them.
    bool proxied;
  } const cases[] = {{1, "", false}, {3, "10.0.0.1", false}, {0, "10.0.0.1", false},
                     {1, "10.0.0.1", true}};
  for (const Case& c : cases) {
    IMeetingChannel::RkvJoinConfig config;
    config.proxy_kind = c.kind;
    config.proxy_host = c.host;
    config.proxy_port = 1080;
    config.proxy_user = "u";
    config.proxy_password = "p";
    // Drops calls left over from the previous round, such as those of Leave, so the search below
    // sees this join only.
    pql::fake::TakeCalls();
    Join(config);
    const Calls calls = pql::fake::TakeCalls();
    auto join = std::find_if(calls.begin(), calls.end(),
                             [](const std::string& call) { return call.find("Channel::Join") == 0; });
    // The match covers the whole text, so kind, host, port and user must all arrive unchanged; the
    // fake writes the password as asterisks.
    auto proxy = std::find(calls.begin(), calls.end(), "Context::SetVexilProxy 1 10.0.0.1 1080 u ***");
    EXPECT_EQ(c.proxied, proxy != calls.end()) << c.kind << " " << c.host;
    if (c.proxied) {
      // Positions in the call list stand for time. If the join were missing, its position would be
      // the end of the list and this check would fail too.
      EXPECT_LT(join - calls.begin(), proxy - calls.begin()) << "the proxy comes after the join";
    }
    // Leaves the room so that the next row starts with a join of its own.
    engine_.channel->Leave();
  }
}

TEST_F(RkvEngineTest, EngineReportsReachTheRoomsCallbacks) {
  Join();
  // Set before the device reports, because the channel answers those by reading the whole list
  // again; the expected events therefore name both devices and not just the added one.
  pql::fake::SetMicList({"m1", "m2"});
  pql::fake::SetCameraList({"c1", "c2"});
  Listener<pql::Channel::Listener::Interface>()->OnConnected("room");
  // A network report carries no member, so the room sees its own id 77; a round trip of 350
  // arrives as state 3.
  Listener<pql::Stream::Network::Listener::Interface>()->OnNetRtt(350);
  Listener<pql::Stream::Audio::Listener::Interface>()->OnAudioVolumeUpdate("audio-in-3", 3, 80);
  Listener<pql::Device::Audio::Listener::Interface>()->OnAddMic("m2", true);
  Listener<pql::Device::Video::Listener::Interface>()->OnAddCamera("c2", true);
  engine_.channel->OnMemberChanged({3}, 1);
  Listener<pql::Stream::Video::Listener::Interface>()->OnDownVideoStream("sub-video-in-3", 3, true);
  // State 1 for a camera stream is expected to reach the room as a pause, not as a received
  // stream.
  Listener<pql::Stream::Video::Listener::Interface>()->OnVideoStreamUpdate("video-in-3", 3, 1);
  // A disconnect reaches the room as OnError with the SDK's code 70; the room name and reason text
  // are not passed on.
  Listener<pql::Channel::Listener::Interface>()->OnDisconnected("room", 70, "kicked");
  EXPECT_EQ(Calls({"OnJoinSuccess", "OnNetworkState 77 3", "OnAudioVolumeUpdate 3 80",
                   "OnAudioRecordDevicesChanged m1,m2", "OnCameraDeviceChanged c1,c2",
                   "OnScreenVideoReceived 3 sub-video-in-3", "OnCameraVideoPaused 3 video-in-3",
                   "OnError 70"}),
            room_.Take());

  // Without an audio callback a new microphone is not reported.
  engine_.audio_device->SetCallback(nullptr);
  // The channel asks the audio device for its callback at each report, so clearing it takes effect
  // at once, without a new join.
  Listener<pql::Device::Audio::Listener::Interface>()->OnAddMic("m3", true);
  EXPECT_TRUE(room_.Take().empty());
}

TEST_F(RkvEngineTest, AudioDeviceMapsOntoTheEnginesAudio) {
  Join();
  pql::fake::TakeCalls();
  engine_.audio_device->Startup("", "");
  // No SelectMic call appears in the list, which shows that the empty name reached the engine as
  // null.
  EXPECT_EQ(Calls({"Stream::Audio::Start audio-out 1 0"}), pql::fake::TakeCalls())
      << "empty names keep the current devices";
  engine_.audio_device->SetSpeaker(true);
  EXPECT_EQ(Calls({"Device::Audio::SetSpeakerMode 0"}), pql::fake::TakeCalls());
  engine_.audio_device->MuteInput(true);
  // Muting does not stop the stream: it is started again with the first flag at 0 where Startup
  // gave 1.
  EXPECT_EQ(Calls({"Stream::Audio::Start audio-out 0 0"}), pql::fake::TakeCalls());

  // A new default microphone: a muted one stays as it is, a live one moves.
  pql::fake::SetStreamState("audio-out", pql::Stream::kStopped);
  // The engine takes the stopped audio-out stream for muted, so the channel returns before Startup
  // and the fake records nothing.
  Listener<pql::Device::Audio::Listener::Interface>()->OnMicDefaultDeviceChanged("Headset", 1);
  EXPECT_TRUE(pql::fake::TakeCalls().empty());
  pql::fake::SetStreamState("audio-out", pql::Stream::kRunning);
  Listener<pql::Device::Audio::Listener::Interface>()->OnMicDefaultDeviceChanged("Headset", 1);
  // Now the name is not empty, so the microphone is selected first and capture is started on it
  // afterwards.
  EXPECT_EQ(Calls({"Device::Audio::SelectMic Headset", "Stream::Audio::Start audio-out 1 0"}),
            pql::fake::TakeCalls());

  // With the channel gone, the devices have no engine.
  engine_.channel.reset();
  // The devices hold the engine weakly, so releasing the channel ended it. Operations now return
  // -1, and queries give false or an empty result; none of them may crash.
  EXPECT_EQ(-1, engine_.audio_device->Startup("", ""));
  EXPECT_EQ(-1, engine_.audio_device->MuteInput(false));
  EXPECT_FALSE(engine_.audio_device->IsInputMuted());
  EXPECT_FALSE(engine_.audio_device->IsSpeaker());
  EXPECT_TRUE(engine_.audio_device->GetAudioPlayDeviceList().empty());
  EXPECT_EQ(-1, engine_.video_device->StartupCamera());
  EXPECT_TRUE(engine_.video_device->GetCameraList().empty());
  EXPECT_EQ("", engine_.video_device->GetCurrentCamera());
}

TEST_F(RkvEngineTest, VideoDeviceStreamsAndRequests) {
  Join();
  pql::fake::TakeCalls();
  EXPECT_EQ(0, engine_.video_device->RequestScreenVideo(42));
  EXPECT_EQ(0, engine_.video_device->RequestCameraVideo(
                   43, IMeetingVideoDevice::kVideoStreamSizeSmall, false));
  // The id shows the kind of stream: the screen of member 42 has the "sub-" prefix, the camera of
  // member 43 does not. The small size asked for arrives as the final 2.
  EXPECT_EQ(Calls({"Stream::Video::Request sub-video-in-42 1 1",
                   "Stream::Video::Request video-in-43 0 2"}),
            pql::fake::TakeCalls());
  // Types 3 and 0 are refused with -1 before the SDK is reached, as the empty call list below
  // confirms.
  EXPECT_EQ(-1, engine_.video_device->StartVideo(static_cast<IMeetingVideoDevice::EVideoType>(3)));
  EXPECT_EQ(-1, engine_.video_device->StopVideo(static_cast<IMeetingVideoDevice::EVideoType>(0)));
  EXPECT_TRUE(pql::fake::TakeCalls().empty());
  engine_.video_device->StartVideo(IMeetingVideoDevice::kVideoTypeScreen);
  // Starting a screen share takes three steps in a fixed order: screen audio on, capture size 1280
  // by 720, then the stream itself under the own screen id.
  EXPECT_EQ(Calls({"Device::Audio::EnableShareScreenAudio 1",
                   "Device::Video::SetCameraCaptureConfig  1280 720 0",
                   "Stream::Video::Start sub-video-out 1"}),
            pql::fake::TakeCalls());
  // Refused while the fake lacks support, and without an SDK call: the list taken below holds a
  // single entry, from the second attempt.
  EXPECT_FALSE(engine_.video_device->EnableLowLight(true));
  pql::fake::SetLowLightSupported(true);
  EXPECT_TRUE(engine_.video_device->EnableLowLight(true));
  EXPECT_EQ(Calls({"Device::Video::EnableLowLight 1"}), pql::fake::TakeCalls());
}

TEST_F(RkvEngineTest, RenderViewsAreSharedPerStreamIdUntilDestroyed) {
  IMeetingVideoRender* render = engine_.render.get();
  QWidget old_place;
  std::shared_ptr<IMeetingVideoRender::VideoRenerView> first = render->CreateRenderView("video-in-5");
  ASSERT_TRUE(first->sdk_view);
  // Gives the view a parent, as a window showing it would, so that the next CreateRenderView has
  // something to detach it from.
  first->sdk_view->setParent(&old_place);
  std::shared_ptr<IMeetingVideoRender::VideoRenerView> second =
      render->CreateRenderView("video-in-5");
  ASSERT_EQ(first->sdk_view.data(), second->sdk_view.data()) << "one view per stream id";
  // The renderer hands out a general widget pointer; the cast relies on this engine's renderer
  // making only RkvRenderView objects.
  auto* view = static_cast<RkvRenderView*>(second->sdk_view.data());
  EXPECT_EQ(nullptr, view->parentWidget()) << "a reused view leaves its old place";
  EXPECT_EQ("video-in-5", view->streamId());
  EXPECT_EQ(2, view->scaleType());

  render->SetViewScaleType("video-in-5", 3);
  EXPECT_EQ(2, view->scaleType()) << "every view keeps scale type 2";
  render->SetMirror("video-in-5", true);
  EXPECT_TRUE(view->mirrorHorizontal());
  // Two requests for the same id left one entry in the list of views.
  EXPECT_EQ(1, zuv::currAllRkvRenderViews().size());

  // The view is still read through the raw pointer on the next line, so this call must clear its
  // id and unlist it without deleting it at once.
  render->DetroyRenderView("video-in-5");
  EXPECT_EQ("", view->streamId());
  EXPECT_TRUE(zuv::currAllRkvRenderViews().isEmpty());
  render->DetroyRenderView("video-in-5");  // only logs
  render->SetMirror("video-in-5", false);  // only logs
  std::shared_ptr<IMeetingVideoRender::VideoRenerView> fresh = render->CreateRenderView("video-in-5");
  EXPECT_TRUE(fresh->sdk_view);
  // The list of views is not part of the fixture, so the new view is removed here and not left to
  // later tests.
  render->DetroyRenderView("video-in-5");
}

TEST(RkvEnginePathsTest, LogFoldersAreOneFolderMadeOnFirstUse) {
  base::ScopedTempDir app_data;
  ASSERT_TRUE(app_data.CreateUniqueTempDir());
  // Must come before the first path call, so that the log folder is made inside the temporary
  // directory and not in the user's real application data.
  ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data.GetPath()));
  const std::string log_dir = rkvengine::EngineLogPath();
  EXPECT_EQ(app_data.GetPath().Append("Lumora/Log/RkvLog").value(), log_dir);
  // Asking for the path is what creates the folder; nothing else in this test makes it.
  EXPECT_TRUE(base::DirectoryExists(base::FilePath(log_dir)));
  EXPECT_EQ(log_dir, rkvengine::RnnLogPath());
  // These two compare text only, so neither the configuration file nor the model has to exist.
  EXPECT_EQ(rkvengine::AssemblyDirPath() + "/drovan-mac.conf", rkvengine::DrovanConfPath());
  EXPECT_EQ(rkvengine::AssemblyDirPath() + "/kzn", rkvengine::KznModelPath1());
}

}  // namespace
}  // namespace imeeting
