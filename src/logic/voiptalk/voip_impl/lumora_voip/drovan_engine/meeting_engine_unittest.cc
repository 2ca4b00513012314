/*
 * Tests the meeting engine and its adapters against a fake of the AV SDK that turns SDK calls into
 * text lines. A test drives the engine or an adapter, then compares what pql::fake::TakeCalls
 * returns with the lines it expects. Callbacks travel the other way and land as text in a
 * recording callback, which is compared the same way. Both recorders are emptied when read, so a
 * step sees just what happened since the last read, and the order of steps within a test matters.
 * The engine tests go through Open and Close, while the adapter tests call the listener methods
 * directly, with no engine.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_engine.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "av_sdk/av_sdk.h"
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_engine_adapters.h"

namespace MultiMediaComponent {
namespace {

using Calls = std::vector<std::string>;

// Every callback as one text line.
class RecordingEngineCallback final : public IMeetingEngineCallback {
 public:
  void WriteLog(const std::string& line) override { logs.push_back(line); }
  void OnOpenSuccess() override { Add("OnOpenSuccess"); }
  void OnError(int code) override { Add("OnError " + std::to_string(code)); }
  void OnRecvAudio(uint64_t member) override { Add("OnRecvAudio " + std::to_string(member)); }
  // The id is appended as a C string, so it must not be null. For a camera of member 8 the
  // recorded line is "OnRecvVideo video-in-8 8 0", with the screen flag last.
  void OnRecvVideo(const char* id, uint64_t member, bool screen) override {
    Add(std::string("OnRecvVideo ") + id + " " + std::to_string(member) + " " + Flag(screen));
  }
  void OnVideoStoped(const char* id, uint64_t member, bool screen) override {
    Add(std::string("OnVideoStoped ") + id + " " + std::to_string(member) + " " + Flag(screen));
  }
  void OnVideoStreamUpdate(uint64_t member, const std::string& id, int state) override {
    Add("OnVideoStreamUpdate " + std::to_string(member) + " " + id + " " + std::to_string(state));
  }
  void OnAudioStreamUpdate(uint64_t member, int state) override {
    Add("OnAudioStreamUpdate " + std::to_string(member) + " " + std::to_string(state));
  }
  void OnAudioVolumeUpdate(uint64_t member, int volume) override {
    Add("OnAudioVolumeUpdate " + std::to_string(member) + " " + std::to_string(volume));
  }
  void OnNetworkState(uint64_t member, int state) override {
    Add("OnNetworkState " + std::to_string(member) + " " + std::to_string(state));
  }
  void OnAddMic(const char* name, bool added) override {
    Add(std::string("OnAddMic ") + name + " " + Flag(added));
  }
  void OnAddSpeaker(const char* name, bool added) override {
    Add(std::string("OnAddSpeaker ") + name + " " + Flag(added));
  }
  void OnAddCamera(const char* name, bool added) override {
    Add(std::string("OnAddCamera ") + name + " " + Flag(added));
  }
  void OnAddMonitor(const char* name, bool added) override {
    Add(std::string("OnAddMonitor ") + name + " " + Flag(added));
  }
  void OnMicDefaultDeviceChanged(const char* name, int kind) override {
    Add(std::string("OnMicDefaultDeviceChanged ") + name + " " + std::to_string(kind));
  }
  void OnTips(const char* text) override { Add(std::string("OnTips ") + text); }
  void OnEngineStatus(int code) override { Add("OnEngineStatus " + std::to_string(code)); }

  // Swapping with an empty vector returns the events and clears the record in one step, so a later
  // comparison doesn't see them again. Log lines are left alone.
  Calls Take() {
    Calls taken;
    taken.swap(events);
    return taken;
  }

  Calls events;
  // Kept apart from events so that exact comparisons of callbacks don't depend on log wording.
  // Take does not clear it, so tests look at the last line or clear it themselves first.
  Calls logs;

 private:
  static std::string Flag(bool value) { return value ? "1" : "0"; }
  void Add(const std::string& event) { events.push_back(event); }
};

// Shared setup for the engine and adapter tests. The fake SDK is reached through free functions,
// so its state belongs to the process and not to a test; it is reset both before and after a test
// to keep device lists, stream states and recorded calls from leaking into the next one.
class MeetingEngineTest : public testing::Test {
 protected:
  void SetUp() override { pql::fake::Reset(); }
  void TearDown() override { pql::fake::Reset(); }

  // Opens |engine| with user 77 and drops the calls made so far.
  void Open(IMeetingEngine* engine) {
    const uint8_t token[] = {1, 2, 3};
    // The 3 after the token is its length in bytes and has to follow the array's size. User 77 is
    // the member number that later shows up in callbacks about the user's own streams.
    engine->Open(&callback_, 11, 77, 99, token, 3, 1, "open-id", true, "https://access",
                 "app", "info", "/conf", "/models", 0x5);
    pql::fake::TakeCalls();
    callback_.Take();
  }

  // Matches a whole recorded line, arguments included, and not a part of one. A call that takes
  // arguments is found only when they are spelled out too.
  static bool Has(const Calls& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  // A fixture member outlives the engines declared in a test body, so the callback is still valid
  // while their destructors run.
  RecordingEngineCallback callback_;
};

// The SDK may be started by Startup or, if that was not called, by Open. Both paths are checked
// for a single start, and the expected lists also fix that the configuration calls come before
// Context::StartUp.
TEST_F(MeetingEngineTest, StartsTheSdkOnceWhateverStartsIt) {
  IMeetingEngine engine;
  // Drops whatever constructing the engine recorded, so the next list holds Startup's calls alone.
  pql::fake::TakeCalls();
  EXPECT_EQ(0, engine.Startup("/logs", "/rnn"));
  EXPECT_EQ(Calls({"Context::SetVexilLogPath /logs", "Context::SetVexilRnnPath /rnn",
                   "Context::SetSwitch 14 1", "Context::SetWorkerMode 1", "Context::StartUp"}),
            pql::fake::TakeCalls());
  EXPECT_EQ(0, engine.Startup("/logs", "/rnn"));
  EXPECT_TRUE(pql::fake::TakeCalls().empty()) << "a second Startup calls nothing";

  Open(&engine);
  // A static setting, made before the second engine exists. It still turns up in that engine's
  // Join line below.
  IMeetingEngine::SetApplicationIdentifier("1234567890");
  const uint8_t token[] = {1};
  engine.Open(&callback_, 11, 77, 99, token, 1, 1, "o", false, "u", "a", "i", "/c", "/m", 0);
  EXPECT_FALSE(Has(pql::fake::TakeCalls(), "Context::StartUp")) << "already started";
  engine.Close();

  // This engine never had Startup called, so Open has to do the starting itself.
  IMeetingEngine fresh;
  pql::fake::TakeCalls();
  fresh.Open(&callback_, 11, 77, 99, token, 1, 2, "o", true, "u", "a", "i", "/c", "/m", 7);
  const Calls calls = pql::fake::TakeCalls();
  // The Join line follows Open's arguments: 11, 77 and 99, then the application identifier, token
  // length 1, the 2, "o", the flag as 1, and "u", "a", "i". The closing 1 150 1000 are not
  // arguments of this Open; the engine adds them. The config path, model path and feature switches
  // go to the Context before it starts, and the speaker is enabled after the join.
  EXPECT_EQ(Calls({"Context::SetTavoConfigPath /c", "Context::SetVexilFeatureSwitches 7",
                   "Context::SetSwitch 14 1", "Context::SetKznPath /m",
                   "Context::SetWorkerMode 1", "Context::StartUp",
                   "Channel::Join 11 77 99 1234567890 1 2 o 1 u a i 1 150 1000",
                   "Device::Audio::EnableSpeaker 1"}),
            calls);
  IMeetingEngine::SetApplicationIdentifier("0000000000");
}

// Follows the listener registrations through a rejected Open, a failed join, a repeated Open,
// Close and destruction. The listener lists are static and hold the adapters of whichever engine
// is open, so a leftover entry would point to an adapter its engine has already deleted.
TEST_F(MeetingEngineTest, OpenRegistersTheAdaptersAndCloseTakesThemAway) {
  IMeetingEngine engine;
  // Without a callback, Open returns -1 before it joins or registers a listener.
  EXPECT_EQ(-1, engine.Open(nullptr, 1, 2, 3, nullptr, 0, 0, "", false, "", "", "", "", "", 0));
  EXPECT_FALSE(engine.joined());
  EXPECT_TRUE(pql::ListenerList<pql::Channel::Listener::Interface>::Listeners().empty());

  // The SDK's own join result comes back from Open unchanged. The adapters stay registered even
  // so, which is why joined() is true and the counts below are 1.
  pql::fake::SetJoinResult(-17);
  const uint8_t token[] = {9};
  EXPECT_EQ(-17,
            engine.Open(&callback_, 1, 2, 3, token, 1, 0, "", false, "", "", "", "", "", 0));
  EXPECT_TRUE(engine.joined()) << "a refused join still counts, so Close cleans up";
  EXPECT_EQ(1u, pql::ListenerList<pql::Channel::Listener::Interface>::Listeners().size());
  EXPECT_EQ(1u, pql::ListenerList<pql::Stream::Network::Listener::Interface>::Listeners().size());
  EXPECT_EQ(1u, pql::ListenerList<pql::Context::Listener::Interface>::Listeners().size());
  // A second Open replaces the adapters instead of leaving deleted ones
  // registered.
  engine.Open(&callback_, 1, 2, 3, token, 1, 0, "", false, "", "", "", "", "", 0);
  EXPECT_EQ(1u, pql::ListenerList<pql::Stream::Audio::Listener::Interface>::Listeners().size());
  pql::fake::TakeCalls();

  EXPECT_EQ(0, engine.Close());
  // The channel is left before the SDK context shuts down, and status 8 is reported once for the
  // whole Close.
  EXPECT_EQ(Calls({"Channel::Leave", "Context::ShutDown"}), pql::fake::TakeCalls());
  EXPECT_EQ(Calls({"OnEngineStatus 8"}), callback_.Take());
  EXPECT_TRUE(pql::ListenerList<pql::Channel::Listener::Interface>::Listeners().empty());
  EXPECT_TRUE(pql::ListenerList<pql::Device::Video::Listener::Interface>::Listeners().empty());
  EXPECT_FALSE(engine.started());

  // An engine destroyed while open takes its adapters with it.
  {
    IMeetingEngine open_engine;
    open_engine.Open(&callback_, 1, 2, 3, token, 1, 0, "", false, "", "", "", "", "", 0);
  }
  EXPECT_TRUE(pql::ListenerList<pql::Stream::Video::Listener::Interface>::Listeners().empty());
  callback_.Take();

  // Close before any Open leaves nothing and reports nothing.
  IMeetingEngine unopened;
  pql::fake::TakeCalls();
  unopened.Close();
  // With nothing joined there is no Channel::Leave, but the context is shut down all the same.
  EXPECT_EQ(Calls({"Context::ShutDown"}), pql::fake::TakeCalls());
  EXPECT_TRUE(callback_.Take().empty());
}

TEST_F(MeetingEngineTest, AudioAndVideoCallsOnTheFixedStreams) {
  IMeetingEngine engine;
  Open(&engine);
  // StopAudio looks at the stream's state first. A stopped stream gives 0 and no SDK call; a
  // running one gets a Start call whose first flag is 0, which is how the SDK is told to stop.
  pql::fake::SetStreamState("audio-out", pql::Stream::kStopped);
  EXPECT_EQ(0, engine.StopAudio());
  EXPECT_TRUE(pql::fake::TakeCalls().empty()) << "a stopped stream is not stopped again";
  EXPECT_TRUE(engine.IsMute());
  pql::fake::SetStreamState("audio-out", pql::Stream::kRunning);
  engine.StopAudio();
  EXPECT_EQ(Calls({"Stream::Audio::Start audio-out 0 0"}), pql::fake::TakeCalls());

  engine.PauseOrResumeAudio(true);
  EXPECT_EQ(Calls({"Stream::Audio::Start audio-out 0 0"}), pql::fake::TakeCalls());
  EXPECT_EQ("MeetingEngine PauseOrResumeAudio isPause: 1 ret:0", callback_.logs.back());

  // The microphone is selected before the stream starts. The null second name selects no device,
  // so just two calls are expected.
  engine.StartAudio("Mic A", nullptr);
  EXPECT_EQ(Calls({"Device::Audio::SelectMic Mic A", "Stream::Audio::Start audio-out 1 0"}),
            pql::fake::TakeCalls());

  engine.RequestVideo(123, 1, true, true);
  // Members in the first list are requested with 1 and those in the second with 0, so one call can
  // both add and drop streams. The screen flag in RequestVideo above picks the "sub-video-in-"
  // prefix, while WatchVideo uses "video-in-".
  engine.WatchVideo({5}, {6}, false);
  EXPECT_EQ(Calls({"Stream::Video::Request sub-video-in-123 1 1",
                   "Stream::Video::Request video-in-5 1 2",
                   "Stream::Video::Request video-in-6 0 2"}),
            pql::fake::TakeCalls());

  pql::fake::SetFaceBeautySupported(true);
  engine.SetFaceBeautyLevel(5);
  // Level 5 reaches the SDK as 1285, which is 5 * 256 + 5. Without support no SDK call is made,
  // yet the log line is still written.
  EXPECT_EQ(Calls({"Device::Video::SetFaceBeautyLevel 1285"}), pql::fake::TakeCalls());
  pql::fake::SetFaceBeautySupported(false);
  engine.SetFaceBeautyLevel(5);
  EXPECT_TRUE(pql::fake::TakeCalls().empty());
  EXPECT_EQ("MeetingEngine SetFaceBeautyLevel : 5", callback_.logs.back());

  pql::fake::SetMonitorList({"DISPLAY_1"});
  engine.StopVideo("sub-video-out");
  // The monitor preview goes off before the screen stream is stopped.
  EXPECT_EQ(Calls({"Device::Video::PreviewMonitor  0", "Stream::Video::Start sub-video-out 0"}),
            pql::fake::TakeCalls());
}

TEST_F(MeetingEngineTest, SelectScreenPicksTheMonitorByNameOrDisplayPrefix) {
  IMeetingEngine engine;
  // An exact name wins over the "DISPLAY_" prefix even when the prefixed monitor comes earlier:
  // "B" picks "B" and not "DISPLAY_B". With no exact match "2" becomes "DISPLAY_2". If neither
  // form is found, or the wanted name is empty, the first monitor is taken, so "1" on {"Left",
  // "Right"} gives "Left".
  struct Case {
    std::vector<std::string> monitors;
    const char* wanted;
    const char* selected;
  } const cases[] = {
      {{"DISPLAY_1", "DISPLAY_2"}, "1", "DISPLAY_1"},
      {{"DISPLAY_1", "DISPLAY_2"}, "2", "DISPLAY_2"},
      {{"Left", "Right"}, "1", "Left"},
      {{"Left", "Right"}, "", "Left"},
      {{"DISPLAY_B", "B", "DISPLAY_C"}, "B", "B"},
  };
  for (const Case& c : cases) {
    pql::fake::SetMonitorList(c.monitors);
    pql::fake::TakeCalls();
    EXPECT_EQ(0, engine.SelectScreen(0, c.wanted));
    EXPECT_EQ(Calls({std::string("Device::Video::SelectMonitor ") + c.selected}),
              pql::fake::TakeCalls())
        << c.wanted;
  }
  // There is no first monitor to fall back on, so the result is -1. A nonzero window id selects
  // the window without needing a monitor, and the single expected call also shows that the failed
  // attempt selected nothing.
  pql::fake::SetMonitorList({});
  EXPECT_EQ(-1, engine.SelectScreen(0, "1"));
  engine.SelectScreen(4242, "");
  EXPECT_EQ(Calls({"Device::Video::SelectWindow 4242"}), pql::fake::TakeCalls());
}

TEST_F(MeetingEngineTest, CameraSidesByName) {
  // Names are matched by a word for the side, in English without regard to case or in Chinese. A
  // name with neither word belongs to no side, so both flags are false for it.
  struct Case {
    const char* name;
    bool front;
    bool back;
  } const cases[] = {
      {"FaceTime FRONT Camera", true, false}, {"Back Camera", false, true},
      {"前置摄像头", true, false},              {"后置摄像头", false, true},
      {"正面", true, false},                    {"背面", false, true},
      {"USB Video Device", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.front, CameraNameMatchesSide(c.name, true)) << c.name;
    EXPECT_EQ(c.back, CameraNameMatchesSide(c.name, false)) << c.name;
  }

  IMeetingEngine engine;
  Open(&engine);
  pql::fake::SetCameraList({"USB Video Device", "Integrated Webcam"});
  // With no camera for the wanted side the call fails and keeps its hands off the current device;
  // it does not fall back to another camera.
  EXPECT_EQ(-1, engine.SetFrontOrBackCamera(true));
  EXPECT_EQ(-1, engine.SetFrontOrBackCamera(false));
  EXPECT_TRUE(pql::fake::TakeCalls().empty()) << "nothing selected";

  pql::fake::SetCameraList({"USB Video Device", "Front Cam", "front two"});
  EXPECT_EQ(0, engine.SetFrontOrBackCamera(true));
  // Both "Front Cam" and "front two" match, and the first in list order is taken. It is selected
  // before its preview starts, and then reported under the user's own number 77 with the screen
  // flag 0.
  EXPECT_EQ(Calls({"Device::Video::Select Front Cam", "Device::Video::Preview Front Cam 1"}),
            pql::fake::TakeCalls());
  EXPECT_EQ(Calls({"OnRecvVideo Front Cam 77 0"}), callback_.Take());
  EXPECT_TRUE(engine.IsFrontCamera());
}

// The log sink is a static function handed to the SDK, so it has to cope with being called when no
// engine exists. Level 6 is the highest that passes and 7 is dropped.
TEST_F(MeetingEngineTest, LogSinkDropsHighLevelsAndLinesWithoutAnEngine) {
  const char text[] = "sdk says hello and more";
  {
    IMeetingEngine engine;
    Open(&engine);
    ASSERT_EQ(&IMeetingEngine::WritePqlLog, pql::fake::ExternalLog());
    // Opening may have logged lines of its own; clearing them lets the count below cover the
    // sink's output alone.
    callback_.logs.clear();
    IMeetingEngine::WritePqlLog(7, text, 8);
    EXPECT_TRUE(callback_.logs.empty()) << "level 7 is dropped";
    // The length 8 covers exactly "sdk says", so the sink must stop there and not read on to the
    // terminating zero.
    IMeetingEngine::WritePqlLog(6, text, 8);
    // ASSERT ends the test here if no line came, since logs[0] on an empty vector would be
    // undefined behaviour.
    ASSERT_EQ(1u, callback_.logs.size());
    const std::string& line = callback_.logs[0];
    EXPECT_NE(std::string::npos, line.find(" PqlLog sdk says"));
    EXPECT_EQ(std::string::npos, line.find("hello")) << "only |length| bytes are taken";
    engine.Close();
  }
  EXPECT_EQ(nullptr, pql::fake::ExternalLog()) << "the destructor removes the sink";
  EXPECT_EQ(0, IMeetingEngine::WritePqlLog(1, text, 4)) << "no engine: dropped";
}

TEST_F(MeetingEngineTest, DeviceListsByType) {
  IMeetingEngine engine;
  pql::fake::SetMicList({"m1"});
  pql::fake::SetSpeakerList({"s1", "s2"});
  pql::fake::SetCameraList({"c1"});
  pql::fake::SetMonitorList({"d1"});
  // An unknown type such as 9 leaves the list as it was. A known type replaces the contents, so
  // "kept" is gone after the speakers are read and the speakers are gone after the monitors.
  std::vector<std::string> list = {"kept"};
  engine.GetDeviceList(9, &list);
  EXPECT_EQ(std::vector<std::string>({"kept"}), list);
  engine.GetDeviceList(IMeetingEngine::kSpeakers, &list);
  EXPECT_EQ(std::vector<std::string>({"s1", "s2"}), list);
  engine.GetDeviceList(IMeetingEngine::kMonitors, &list);
  EXPECT_EQ(std::vector<std::string>({"d1"}), list);
}

// Adds nothing to the fixture; the separate name groups the adapter tests in a suite of their own.
class MeetingEngineAdaptersTest : public MeetingEngineTest {};

TEST_F(MeetingEngineAdaptersTest, AudioOfUnlistedMembersIsHeldBackUntilListed) {
  MeetingAudioAdapter audio(&callback_);
  audio.OnDownAudioStream("audio-in-5", 5, true);
  // The stream of an unlisted member is started and at once stopped again, and the callback hears
  // nothing. Once MemberChanged lists the member, the stream is started again and OnRecvAudio
  // follows.
  EXPECT_EQ(Calls({"Stream::Audio::Start audio-in-5 1 0", "Stream::Audio::Start audio-in-5 0 0"}),
            pql::fake::TakeCalls());
  EXPECT_TRUE(callback_.Take().empty());
  EXPECT_EQ("MeetingEngine OnDownAudioStream forbidden stream:audio-in-5 uin:5",
            callback_.logs.back());

  audio.MemberChanged({4, 5});
  EXPECT_EQ(Calls({"Stream::Audio::Start audio-in-5 1 0"}), pql::fake::TakeCalls());
  EXPECT_EQ(Calls({"OnRecvAudio 5"}), callback_.Take());
  audio.MemberChanged({5, 4});
  EXPECT_TRUE(callback_.Take().empty()) << "released once";

  // With false as the last argument the stream is still started, but OnRecvAudio is not sent, even
  // for a listed member.
  audio.OnDownAudioStream("audio-in-5", 5, false);
  EXPECT_EQ(Calls({"Stream::Audio::Start audio-in-5 1 0"}), pql::fake::TakeCalls());
  EXPECT_TRUE(callback_.Take().empty());
  audio.OnDownAudioStream("audio-in-4", 4, true);
  EXPECT_EQ(Calls({"OnRecvAudio 4"}), callback_.Take());

  // For the own stream "audio-out", state 2 adds engine status 2 and state 1 adds engine status 3.
  // The null stream id after them produces no event.
  audio.OnAudioStreamUpdate("audio-out", 77, 2, 0);
  audio.OnAudioStreamUpdate("audio-out", 77, 1, 0);
  audio.OnDownAudioStream(nullptr, 4, true);
  EXPECT_EQ(Calls({"OnAudioStreamUpdate 77 2", "OnEngineStatus 2", "OnAudioStreamUpdate 77 1",
                   "OnEngineStatus 3"}),
            callback_.Take());
}

TEST_F(MeetingEngineAdaptersTest, VideoHoldsBackOneStreamPerMemberAndTellsScreensApart) {
  MeetingVideoAdapter video(&callback_);
  // Held-back video is kept by member and not by stream, so the second stream of member 8 takes
  // the place of the first. Once listed, the member's streams are reported straight away, as the
  // second half shows.
  video.OnDownVideoStream("video-in-8", 8, true);
  video.OnDownVideoStream("sub-video-in-8", 8, true);
  EXPECT_TRUE(pql::fake::TakeCalls().empty()) << "video is neither requested nor stopped here";
  video.MemberChanged({8});
  EXPECT_EQ(Calls({"OnRecvVideo sub-video-in-8 8 1"}), callback_.Take())
      << "the later held-back stream replaced the camera";

  video.OnDownVideoStream("sub-video-in-8", 8, true);
  video.OnDownVideoStream("video-in-8", 8, true);
  // The false flag yields no event, so just the two streams before it appear.
  video.OnDownVideoStream("video-in-8", 8, false);
  EXPECT_EQ(Calls({"OnRecvVideo sub-video-in-8 8 1", "OnRecvVideo video-in-8 8 0"}),
            callback_.Take());
}

TEST_F(MeetingEngineAdaptersTest, OwnCameraAndScreenStatesDriveThePreview) {
  MeetingVideoAdapter video(&callback_);
  // The adapter names the own camera and monitor by what is selected in the SDK, so they are
  // selected here first and those calls are dropped.
  pql::Device::Video::Select("Cam");
  pql::Device::Video::SelectMonitor("DISPLAY_1");
  pql::fake::TakeCalls();

  video.OnVideoStreamUpdate("video-out", 77, 2);
  // A start is reported with the device name and a stop with the stream id: "Cam" here,
  // "video-out" below. Receivers can't pair the two by that string. The camera preview follows the
  // state, on at 2 and off at 1.
  EXPECT_EQ(Calls({"OnRecvVideo Cam 77 0", "OnEngineStatus 4"}), callback_.Take());
  EXPECT_EQ(Calls({"Device::Video::Preview Cam 1"}), pql::fake::TakeCalls());
  video.OnVideoStreamUpdate("video-out", 77, 1);
  EXPECT_EQ(Calls({"OnVideoStoped video-out 77 0", "OnEngineStatus 5"}), callback_.Take());
  EXPECT_EQ(Calls({"Device::Video::Preview Cam 0"}), pql::fake::TakeCalls());

  video.OnVideoStreamUpdate("sub-video-out", 77, 2);
  EXPECT_EQ(Calls({"OnRecvVideo DISPLAY_1 77 1", "OnEngineStatus 6"}), callback_.Take());
  video.OnVideoStreamUpdate("sub-video-out", 77, 1);
  EXPECT_EQ(Calls({"OnVideoStoped sub-video-out 77 1", "OnEngineStatus 7"}), callback_.Take());

  // For another member's stream, state 1 sends OnVideoStoped and then the plain update, while
  // state 3 sends just the update. The own streams above send no OnVideoStreamUpdate.
  video.OnVideoStreamUpdate("video-in-9", 9, 1);
  video.OnVideoStreamUpdate("video-in-9", 9, 3);
  EXPECT_EQ(Calls({"OnVideoStoped video-in-9 9 0", "OnVideoStreamUpdate 9 video-in-9 1",
                   "OnVideoStreamUpdate 9 video-in-9 3"}),
            callback_.Take());
}

TEST_F(MeetingEngineAdaptersTest, NetworkLevelsChannelAndDeviceEvents) {
  MeetingNetworkAdapter network(&callback_);
  network.SetSelfUin(77);
  struct Case {
    int rtt;
    // The expected values fit whole hundreds of rtt held between 1 and 5: 250 gives 2, 99 is
    // raised to 1, 599 gives 5 and 5000 is cut to 5.
    int level;
  } const levels[] = {{0, 1}, {99, 1}, {100, 1}, {199, 1}, {250, 2}, {599, 5}, {600, 5}, {5000, 5}};
  for (const Case& c : levels)
    EXPECT_EQ(c.level, MeetingNetworkAdapter::RttLevel(c.rtt)) << c.rtt;
  // An rtt has no member of its own, so it is reported under the uin set above. The state of
  // member 4's "video-in-4" is not passed on, which leaves two equal lines, one from the rtt and
  // one from "audio-out".
  network.OnNetRtt(250);
  network.OnNetworkState("video-in-4", 4, 3);
  network.OnNetworkState("audio-out", 77, 2);
  EXPECT_EQ(Calls({"OnNetworkState 77 2", "OnNetworkState 77 2"}), callback_.Take());

  MeetingChannelAdapter channel(&callback_);
  channel.OnConnected("room");
  channel.OnDisconnected("room", 1003, "gone");
  EXPECT_EQ(Calls({"OnOpenSuccess", "OnEngineStatus 1", "OnError 1003"}), callback_.Take());

  MeetingAudioDeviceAdapter audio_device(&callback_);
  EXPECT_EQ(0, audio_device.GetSpeakerMode());
  // The new default speaker is selected in the SDK at once, and kind 4 gives speaker mode 3.
  audio_device.OnSpeakerDefaultDeviceChanged("Headset", 4);
  EXPECT_EQ(3, audio_device.GetSpeakerMode());
  EXPECT_EQ(Calls({"Device::Audio::SelectSpeaker Headset"}), pql::fake::TakeCalls());

  MeetingVideoDeviceAdapter video_device(&callback_);
  video_device.OnAddCamera("back cam", true);
  video_device.OnAddCamera("Front cam", true);
  video_device.OnAddCamera("my front cam", true);
  EXPECT_EQ("back cam", video_device.GetCameraId(false));
  // Here case counts, unlike in CameraNameMatchesSide: "Front cam" is passed over and "my front
  // cam" is found. Removing a camera makes its side empty again.
  EXPECT_EQ("my front cam", video_device.GetCameraId(true)) << "compared as written";
  video_device.OnAddCamera("back cam", false);
  EXPECT_EQ("", video_device.GetCameraId(false));
}

}  // namespace
}  // namespace MultiMediaComponent
