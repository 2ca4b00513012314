/*
 * Drives the audio device through a real channel, with a fake engine on one side and synthetic
 * sound devices on the other. Sound moves only when a test pumps the backend, and posted room
 * callbacks arrive only when the test runs the message loop, so each step can be checked on its
 * own. Join must come before anything that expects sound, because it creates the fake engine and
 * opens the channel. The audio manager is shared by the whole process, so the fixture resets it
 * before and after each test.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_audio_device_lumora_impl.h"

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/synthetic_audio_backend.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voip_impl/imeeting/join_config_builder.h"
#include "logic/voiptalk/voip_impl/imeeting/meeting_factory.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/fake_live_con_engine.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_channel_lumora_impl.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_audio_manager.h"
#include "meeting_voipsdk_cgi.pb.h"

namespace imeeting {
namespace {

using test::FakeLiveConEngine;
using test::FakeLiveConEngineMaker;

// Writes volumes and start errors into one list, as "7 100" or "start error 2", so a test checks
// content, order and count in a single comparison. Both callbacks also check that they run on the
// UI thread.
class RecordingRoom final : public IMeetingAudioDevice::ICallback {
 public:
  void OnRecvAudio(uint64_t) override {}
  void OnAudioVolumeUpdate(uint64_t member_id, int volume) override {
    EXPECT_TRUE(LumoraThread::CurrentlyOn(LumoraThread::UI));
    log.push_back(std::to_string(member_id) + " " + std::to_string(volume));
  }
  void OnAudioRecordDevicesChanged(const std::vector<std::string>&) override {}
  void OnAudioPlayDevicesChanged(const std::vector<std::string>&) override {}
  void OnAudioDeviceStartError(int code) override {
    EXPECT_TRUE(LumoraThread::CurrentlyOn(LumoraThread::UI));
    log.push_back("start error " + std::to_string(code));
  }
  std::vector<std::string> log;
};

// Reports a fixed authorization and refuses a request at once, inside the call, so no test waits
// for a system prompt.
class ScriptedAccess final : public audio::MicrophoneAccess {
 public:
  explicit ScriptedAccess(audio::MicrophoneAuthorization status) : status_(status) {}
  audio::MicrophoneAuthorization Status() override { return status_; }
  void RequestAccess(std::function<void(bool)> answer) override { answer(false); }

 private:
  const audio::MicrophoneAuthorization status_;
};

// The family audio device over a recording engine and the process's audio
// manager on pumped synthetic devices.
class MeetingAudioDeviceLumoraImplTest : public testing::Test {
 protected:
  MeetingAudioDeviceLumoraImplTest()
      : ui_thread_(LumoraThread::UI, &loop_),
        engine_(IMeetingFactory::CreateMeetingEngine(kMeetingTypeLumora)) {
    audio::SyntheticAudioBackend::Options options;
    options.manual = true;
    backend_ = std::make_shared<audio::SyntheticAudioBackend>(options);
    // A session left by an earlier test is stopped before its backend is replaced.
    manager()->StopSession();
    manager()->audioDevice()->SetBackend(backend_);
    // Puts the default access back, since the refusal test leaves its scripted one in the shared
    // manager.
    manager()->SetMicrophoneAccessForTesting(audio::CreateMicrophoneAccess());
    audio()->SetCallback(&room_);
  }

  ~MeetingAudioDeviceLumoraImplTest() override {
    // The session ends while the device still exists. The device and channel go next, then the
    // engine slot is emptied. Emptying engine_ here matters because room_ is declared after it and
    // would otherwise be destroyed first, while the device still holds its pointer.
    audio()->Shutdown();
    engine_ = MeetingEngine();
    MeetingChannelLumoraImpl::ResetEngineForTesting();
    manager()->StopSession();
  }

  static QafAudioManager* manager() { return QafAudioManager::sharedInstace(); }
  MeetingAudioDeviceLumoraImpl* audio() {
    return static_cast<MeetingAudioDeviceLumoraImpl*>(engine_.audio_device.get());
  }
  MeetingChannelLumoraImpl* channel() { return static_cast<MeetingChannelLumoraImpl*>(engine_.channel.get()); }

  // Startup comes first because it creates the engine that Join opens. The returned fake is the
  // one the maker made last, so a test can script it and read what reached it.
  std::shared_ptr<FakeLiveConEngine> Join() {
    EXPECT_EQ(0, channel()->Startup(nullptr));
    meeting::voipsdk::cgi::pb::SCEnterVoiceRoomResp reply;
    reply.set_roomid(77);
    reply.add_members()->set_memberid(3);
    IMeetingChannel::QdxJoinConfig config = MakeQdxJoinConfig(reply);
    config.own_member_id = 3;
    EXPECT_EQ(0, channel()->Join(config));
    return maker_.last();
  }

  base::MessageLoopForUI loop_;
  LumoraThreadImpl ui_thread_;
  FakeLiveConEngineMaker maker_;
  MeetingEngine engine_;
  std::shared_ptr<audio::SyntheticAudioBackend> backend_;
  RecordingRoom room_;
};

TEST_F(MeetingAudioDeviceLumoraImplTest, TheMicrophoneStartsOnlyOnceTheChannelIsOpen) {
  EXPECT_TRUE(audio()->IsInputMuted());
  EXPECT_EQ(0, audio()->MuteInput(false));  // before Join: nothing starts
  EXPECT_FALSE(audio()->started());
  EXPECT_FALSE(audio()->IsInputMuted());
  EXPECT_FALSE(manager()->isRunning());

  std::shared_ptr<FakeLiveConEngine> engine = Join();
  // Set before the unmute, because the device asks for the format at the moment it starts the
  // bridge.
  engine->SetAudioFormat(48000, 10);
  EXPECT_EQ(0, audio()->MuteInput(false));
  EXPECT_TRUE(audio()->started());
  EXPECT_TRUE(manager()->isRunning());
  // 48000 samples a second over 10 ms are 480 samples, at two bytes each 960 bytes.
  EXPECT_EQ(960, manager()->mInFrameSize());
  // A single entry: the unmute before Join found no open engine to resume.
  EXPECT_EQ(std::vector<bool>{false}, engine->pause_calls());

  EXPECT_EQ(0, audio()->Shutdown());
  EXPECT_FALSE(manager()->isRunning());
  EXPECT_FALSE(audio()->started());
}

TEST_F(MeetingAudioDeviceLumoraImplTest, AnEngineWithoutAFormatStartsNothing) {
  std::shared_ptr<FakeLiveConEngine> engine = Join();
  // One value that is not positive is enough to refuse the format, even with a valid frame length
  // beside it.
  engine->SetAudioFormat(0, 20);
  EXPECT_EQ(0, audio()->Startup("", ""));
  EXPECT_FALSE(audio()->started());
  EXPECT_EQ(0, backend_->open_count());
}

TEST_F(MeetingAudioDeviceLumoraImplTest, RecordedFramesGoToTheEngineAndPlayoutComesFromIt) {
  std::shared_ptr<FakeLiveConEngine> engine = Join();
  ASSERT_EQ(0, audio()->Startup("", ""));
  ASSERT_TRUE(audio()->started());
  std::vector<int16_t> samples(320);
  // A rising ramp, so lost, repeated or reordered samples would show in the comparison.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(i);
  backend_->PumpInput(samples.data(), 320);
  const std::vector<std::vector<uint8_t>> sent = engine->sent_audio();
  ASSERT_EQ(1u, sent.size());
  ASSERT_EQ(640u, sent[0].size());
  EXPECT_EQ(0, memcmp(samples.data(), sent[0].data(), 640));

  engine->SetPlayoutSample(-16384);
  // Filled with 1.0 beforehand, so a sample that playout skipped would stand out. The engine's
  // -16384 becomes -16384 / 32768 = -0.5.
  std::vector<float> speaker(320, 1.0f);
  backend_->PumpOutput(speaker.data(), 320);
  EXPECT_EQ(std::vector<float>(320, -0.5f), speaker);

  // A closed channel sends nothing and plays silence.
  channel()->Leave();
  // The device itself is still started here; it is the channel's open flag that stops the sound.
  backend_->PumpInput(samples.data(), 320);
  backend_->PumpOutput(speaker.data(), 320);
  EXPECT_EQ(1u, engine->sent_audio().size());
  EXPECT_EQ(std::vector<float>(320, 0.0f), speaker);
}

TEST_F(MeetingAudioDeviceLumoraImplTest, VoiceActivityIsReportedAs100Or0OncePerChange) {
  std::shared_ptr<FakeLiveConEngine> engine = Join();
  ASSERT_EQ(0, audio()->Startup("", ""));
  // OnPlay asks for the activity of the ids stored by this call; Join alone stores none.
  ASSERT_EQ(0, channel()->OnMemberChanged({3, 7}, 1));
  std::vector<float> speaker(320);
  // The log grows over the steps. The last one moves the level from 2 to 0, which is a change
  // although both mean volume 0, hence the second "7 0".
  const struct {
    int activity_of_7;
    std::vector<std::string> log;
  } steps[] = {
      {0, {}},
      {1, {"7 100"}},
      {1, {"7 100"}},
      {2, {"7 100", "7 0"}},  // anything but 1 is silence
      {0, {"7 100", "7 0", "7 0"}},
  };
  for (const auto& step : steps) {
    engine->SetVoiceActivity(7, step.activity_of_7);
    // The second pump repeats the same level and must add nothing, even though the first report is
    // still waiting in the loop.
    backend_->PumpOutput(speaker.data(), 320);
    backend_->PumpOutput(speaker.data(), 320);
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(step.log, room_.log) << step.activity_of_7;
  }
}

// In each case the start fails twice, once in Startup and once in the unmute, so the room gets the
// same error two times.
TEST_F(MeetingAudioDeviceLumoraImplTest, ARefusedMicrophoneStaysMutedAndTellsTheRoom) {
  const struct {
    const char* name;
    audio::MicrophoneAuthorization access;
    int32_t input_status;
    std::string error;
  } cases[] = {
      {"restricted", audio::MicrophoneAuthorization::kRestricted, audio::kStatusOk, "start error 1"},
      {"denied", audio::MicrophoneAuthorization::kDenied, audio::kStatusOk, "start error 2"},
      {"no device", audio::MicrophoneAuthorization::kAuthorized, audio::kStatusNoDevice,
       "start error " + std::to_string(audio::kStatusNoDevice)},
  };
  std::shared_ptr<FakeLiveConEngine> engine = Join();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    room_.log.clear();
    audio::SyntheticAudioBackend::Options options;
    options.manual = true;
    options.input_status = c.input_status;
    manager()->audioDevice()->SetBackend(std::make_shared<audio::SyntheticAudioBackend>(options));
    manager()->SetMicrophoneAccessForTesting(
        std::unique_ptr<audio::MicrophoneAccess>(new ScriptedAccess(c.access)));
    EXPECT_EQ(0, audio()->Startup("", ""));
    // Sets the muted state directly, so the check after the failed unmute does not depend on the
    // start error, which is still waiting in the loop.
    audio()->MuteInput(true);
    EXPECT_EQ(-1, audio()->MuteInput(false));
    EXPECT_TRUE(audio()->IsInputMuted());
    EXPECT_FALSE(audio()->started());
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ((std::vector<std::string>{c.error, c.error}), room_.log);
  }
  // Only the mutes reached the engine, never a resume.
  EXPECT_EQ(std::vector<bool>(3, true), engine->pause_calls());
}

TEST_F(MeetingAudioDeviceLumoraImplTest, TheDeviceListsAreTheBridges) {
  // The synthetic backend's two devices appear in both lists, whatever their direction.
  const std::vector<std::string> all = {"Synthetic Microphone", "Synthetic Speaker"};
  EXPECT_EQ(all, audio()->GetAudioRecordDeviceList());
  EXPECT_EQ(all, audio()->GetAudioPlayDeviceList());
}

}  // namespace
}  // namespace imeeting
