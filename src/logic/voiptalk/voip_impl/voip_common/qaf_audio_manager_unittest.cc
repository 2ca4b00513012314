/*
 * Drives QafAudioManager through its public calls and its two device procedures and checks what
 * reaches the data source and the speaker. The fixture builds a manager on a synthetic backend
 * with Make, opens a session with Start, then either calls the static procedures through Record
 * and Render or pushes periods through the backend's pumps. Audio moves there when the test moves
 * it, so buffer levels can be checked exactly after each call. The fixture's source outlives each
 * manager a loop makes, so loops clear what they check. The last test runs record and render
 * together against a PulseAudio server, in real time.
 */
#include "logic/voiptalk/voip_impl/voip_common/qaf_audio_manager.h"

#include <string.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/pulse_audio_backend.h"
#include "audio/pulse_test_server.h"
#include "audio/synthetic_audio_backend.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"

namespace {

using audio::MicrophoneAuthorization;
using audio::SyntheticAudioBackend;

// Answers with a fixed status; a request is answered when the test says.
class ScriptedAccess final : public audio::MicrophoneAccess {
 public:
  explicit ScriptedAccess(MicrophoneAuthorization status) : status_(status) {}
  MicrophoneAuthorization Status() override { return status_; }
  // Keeps the callback instead of calling it, so a test can look at the manager while the question
  // is still open and then answer from a thread of its choice.
  void RequestAccess(std::function<void(bool)> answer) override { answers.push_back(answer); }
  std::vector<std::function<void(bool)>> answers;

 private:
  const MicrophoneAuthorization status_;
};

// Records the frames it is given and hands out floats counting up, so the
// order of what the speaker gets can be checked.
class RecordingSource final : public YbqAUAudioDataSource {
 public:
  int32_t AudioDevPutData(const uint8_t* data, uint32_t length) override {
    std::lock_guard<std::mutex> hold(lock);
    frames.emplace_back(data, data + length);
    return 0;
  }
  int32_t AudioDevGetData(uint8_t* data, uint32_t length) override {
    std::lock_guard<std::mutex> hold(lock);
    // Noted before the refusal check, so a refused request still counts in requests.
    requests.push_back(length);
    if (refuse)
      return -1;
    for (uint32_t i = 0; i + 4 <= length; i += 4) {
      // Starts at 1 and rises by 1 per sample across requests. A lost, repeated or swapped sample
      // shows as a wrong number, and no sample handed out equals the 0 of silence.
      const float value = next_value++;
      memcpy(data + i, &value, 4);
    }
    return 0;
  }
  bool canContiuneGetData() override { return true; }
  void onAudioDeviceStartError(int32_t code) override { errors.push_back(code); }

  std::mutex lock;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint32_t> requests;
  std::vector<int32_t> errors;
  float next_value = 1;
  bool refuse = false;
};

class QafAudioManagerTest : public testing::Test {
 protected:
  QafAudioManagerTest() : ui_thread_(LumoraThread::UI, &loop_) {}

  // A manager on pumped synthetic devices at |device_rate|.
  void Make(MicrophoneAuthorization access = MicrophoneAuthorization::kAuthorized,
            double device_rate = 16000, int32_t processing = audio::kStatusOk) {
    SyntheticAudioBackend::Options options;
    options.input_rate = options.output_rate = device_rate;
    // The devices stay at device_rate whatever the engine asks for, so a differing engine rate has
    // to be met by conversion.
    options.rates_settable = false;
    options.voice_processing_status = processing;
    options.manual = true;
    backend_ = std::make_shared<SyntheticAudioBackend>(options);
    auto scripted = std::unique_ptr<ScriptedAccess>(new ScriptedAccess(access));
    // The manager owns the access object after the move below. This plain pointer is taken first
    // and holds only until the next Make replaces the manager.
    access_ = scripted.get();
    manager_.reset(new QafAudioManager(
        std::unique_ptr<QafAudioDevice>(new QafAudioDevice(backend_)), std::move(scripted)));
    manager_->setDataSource(&source_);
  }

  // Formats are set before the session starts, because the frame sizes come from them: 16000 Hz,
  // mono, 20 ms gives 640 bytes each way. The mode is passed straight to StartSessionWithWorkMode,
  // which lets a test use values that startVOIP does not choose.
  void Start(int rate = 16000, int mode = QafAudioManager::kWorkModeRecordAndPlay) {
    manager_->setRecDataFormat(rate, 1, 20);
    manager_->setPlayDataFormat(rate, 1, 20);
    ASSERT_TRUE(manager_->StartSessionWithWorkMode(mode));
  }

  // Runs the record procedure as the device does.
  void Record(const std::vector<int16_t>& samples) {
    // The last argument counts frames, not bytes; with one channel that is the number of samples.
    // RenderProc, in contrast, is given bytes.
    EXPECT_EQ(0, QafAudioManager::RecordProc(manager_.get(), 0, samples.data(),
                                             static_cast<uint32_t>(samples.size())));
  }

  std::vector<float> Render(uint32_t bytes) {
    // Filled with -7, a value neither the source nor silence produces, so a sample the procedure
    // leaves unwritten shows up in the comparison.
    std::vector<float> out(bytes / 4, -7.0f);
    EXPECT_EQ(0, QafAudioManager::RenderProc(manager_.get(), out.data(), bytes));
    return out;
  }

  ~QafAudioManagerTest() override {
    if (manager_)
      manager_->StopSession();
  }

  // Members are destroyed in reverse order, so manager_ must stay last: it goes while the source
  // it points to, the backend and the message loop still exist.
  base::MessageLoopForUI loop_;
  LumoraThreadImpl ui_thread_;
  std::shared_ptr<SyntheticAudioBackend> backend_;
  ScriptedAccess* access_ = nullptr;
  RecordingSource source_;
  std::unique_ptr<QafAudioManager> manager_;
};

// Consecutive values let a comparison notice any sample that is dropped, doubled or out of place.
std::vector<int16_t> Ramp(int from, int count) {
  std::vector<int16_t> samples;
  for (int i = 0; i < count; ++i)
    samples.push_back(static_cast<int16_t>(from + i));
  return samples;
}

std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  const auto* at = reinterpret_cast<const uint8_t*>(samples.data());
  return std::vector<uint8_t>(at, at + samples.size() * 2);
}

TEST_F(QafAudioManagerTest, FrameSizes) {
  Make();
  // The rate is cut to whole samples per millisecond before it is multiplied: 44100 / 1000 = 44,
  // times 20 ms = 880 samples, times 2 bytes = 1760, not 1764. For the same reason 999 Hz gives a
  // frame size of 0, and the setters still return 0 for it.
  const struct {
    int rate;
    int ms;
    int bytes;
  } cases[] = {{16000, 20, 640}, {44100, 20, 1760}, {48000, 10, 960}, {8000, 20, 320}, {999, 20, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(0, manager_->setRecDataFormat(c.rate, 1, c.ms));
    EXPECT_EQ(0, manager_->setPlayDataFormat(c.rate, 1, c.ms));
    EXPECT_EQ(c.bytes, manager_->mInFrameSize()) << c.rate;
    EXPECT_EQ(c.bytes, manager_->mOutFrameSize()) << c.rate;
  }
}

// Recorded periods of any length leave as whole 640-byte frames, in order.
TEST_F(QafAudioManagerTest, TheRecordFrameCutter) {
  const struct {
    const char* name;
    std::vector<int> periods;  // samples per render
    // Both lists hold the state after each period: frames delivered so far and bytes still
    // waiting. With periods of 220 samples, 440 bytes wait after the first; the second makes 880,
    // of which 640 leave as a frame and 240 stay.
    std::vector<size_t> frames_after;
    std::vector<int> left_after;
  } cases[] = {
      {"two renders of 440 bytes", {220, 220}, {0, 1}, {440, 240}},
      {"exactly two frames", {640}, {2}, {0}},
      {"a frame and a half, then the other half", {480, 160}, {1, 2}, {320, 0}},
      {"short periods", {100, 100, 100, 100}, {0, 0, 0, 1}, {200, 400, 600, 160}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    source_.frames.clear();
    Make();
    Start();
    std::vector<int16_t> all;
    for (size_t i = 0; i < c.periods.size(); ++i) {
      const std::vector<int16_t> period = Ramp(static_cast<int>(all.size()), c.periods[i]);
      all.insert(all.end(), period.begin(), period.end());
      Record(period);
      EXPECT_EQ(c.frames_after[i], source_.frames.size());
      EXPECT_EQ(c.left_after[i], manager_->mRBLeft());
    }
    std::vector<uint8_t> joined;
    for (const auto& frame : source_.frames) {
      EXPECT_EQ(640u, frame.size());
      joined.insert(joined.end(), frame.begin(), frame.end());
    }
    const std::vector<uint8_t> expected = Bytes(all);
    // Compares only the bytes that left in whole frames. The tail is still in the manager's record
    // buffer and is covered by the mRBLeft check above.
    EXPECT_TRUE(std::equal(joined.begin(), joined.end(), expected.begin()));
  }
}

TEST_F(QafAudioManagerTest, AMutedMicrophoneSendsSilenceAndAFailedReadIsCounted) {
  Make();
  Start();
  manager_->setMMicrophoneMute(true);
  // 320 samples are exactly one 640-byte frame. Muting must not stop the flow: the source still
  // gets its frame, with every byte zero.
  Record(std::vector<int16_t>(320, 1234));
  ASSERT_EQ(1u, source_.frames.size());
  EXPECT_EQ(std::vector<uint8_t>(640, 0), source_.frames[0]);
  // A bad status is reported with no data; the procedure returns -1 and counts it. A null context,
  // tried below, returns 0 instead.
  EXPECT_EQ(-1, QafAudioManager::RecordProc(manager_.get(), audio::kStatusFailed, nullptr, 0));
  EXPECT_EQ(1u, manager_->renderIssueCount());
  EXPECT_EQ(0, QafAudioManager::RecordProc(nullptr, 0, nullptr, 0));
}

// Frames of 640 bytes are asked as 1280 float bytes; what the speaker does
// not take waits for the next call.
TEST_F(QafAudioManagerTest, TheRenderPull) {
  Make();
  Start();
  // One engine frame is 320 samples, which is 640 bytes as 16-bit and 1280 as float. Two requests
  // bring 2560 bytes; the speaker takes 2048 (samples 1 to 512) and 512 bytes (samples 513 to 640)
  // wait.
  std::vector<float> out = Render(2048);
  EXPECT_EQ((std::vector<uint32_t>{1280, 1280}), source_.requests);
  EXPECT_EQ(512, manager_->mPBLeft());
  for (size_t i = 0; i < out.size(); ++i)
    ASSERT_EQ(static_cast<float>(i + 1), out[i]) << i;

  out = Render(256);  // from what waits
  EXPECT_EQ(2u, source_.requests.size());
  EXPECT_EQ(256, manager_->mPBLeft());
  // 256 bytes are 64 floats, so this call plays 513 to 576 without asking the source. The next
  // starts at 577, uses up the 64 waiting samples and adds a fresh frame, 641 to 960.
  EXPECT_EQ(513.0f, out.front());
  out = Render(1536);  // the rest waiting, then one whole frame
  EXPECT_EQ(3u, source_.requests.size());
  EXPECT_EQ(0, manager_->mPBLeft());
  EXPECT_EQ(577.0f, out.front());
  EXPECT_EQ(960.0f, out.back());
}

TEST_F(QafAudioManagerTest, ARefusingSourceLeavesTheRestSilent) {
  Make();
  Start();
  source_.refuse = true;
  const std::vector<float> out = Render(2048);
  // One request, not two: after a refusal the procedure asks no more in this call. All 512 floats
  // must then read 0, which also proves that the -7 filling was overwritten.
  EXPECT_EQ(1u, source_.requests.size());
  EXPECT_EQ(std::vector<float>(512, 0.0f), out);
}

TEST_F(QafAudioManagerTest, PermissionAnswers) {
  const struct {
    MicrophoneAuthorization access;
    bool result;
    bool running;
    std::vector<int32_t> errors;
  } cases[] = {
      {MicrophoneAuthorization::kRestricted, false, false, {1}},
      {MicrophoneAuthorization::kDenied, false, false, {2}},
      {MicrophoneAuthorization::kAuthorized, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.access));
    source_.errors.clear();
    Make(c.access);
    manager_->setRecDataFormat(16000, 1, 20);
    manager_->setPlayDataFormat(16000, 1, 20);
    EXPECT_EQ(c.result, manager_->startVOIP());
    EXPECT_EQ(c.running, manager_->isRunning());
    EXPECT_EQ(c.running ? QafAudioManager::kWorkModeRecordAndPlay : 0, manager_->mWorkMode());
    EXPECT_EQ(c.errors, source_.errors);
    // A running session in record-and-play mode has one input and one output stream; after a
    // refusal neither was started.
    EXPECT_EQ(c.running ? 2 : 0, backend_->started_streams());
  }
}

TEST_F(QafAudioManagerTest, AnAnswerToTheRequestContinuesOnThreadZero) {
  for (bool granted : {true, false}) {
    SCOPED_TRACE(granted);
    source_.errors.clear();
    Make(MicrophoneAuthorization::kNotDetermined);
    manager_->setRecDataFormat(16000, 1, 20);
    // True here means only that the question was put. No session runs until the answer has come
    // and been handled.
    EXPECT_TRUE(manager_->startVOIP());
    ASSERT_EQ(1u, access_->answers.size());
    // Answers from a foreign thread. The join makes sure the answer has been given, yet the
    // manager must not run before the message loop does: the continuation waits there until
    // RunUntilIdle.
    std::thread answering([&] { access_->answers[0](granted); });
    answering.join();
    EXPECT_FALSE(manager_->isRunning());
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(granted, manager_->isRunning());
    // Refusing when asked yields the same code, 2, as an access that was already denied.
    EXPECT_EQ(granted ? std::vector<int32_t>() : std::vector<int32_t>{2}, source_.errors);
  }
}

TEST_F(QafAudioManagerTest, WorkModes) {
  // The modes are separate values, not bits to combine: 3 is not record plus play. A session does
  // start with it, but it has neither buffer, delivers no frame, asks for none and leaves the
  // speaker silent.
  const struct {
    int mode;
    bool record_buffer;
    bool play_buffer;
  } cases[] = {{1, true, false}, {2, false, true}, {4, true, true}, {3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    source_.frames.clear();
    source_.requests.clear();
    // Restarts the count, so the first sample played is 1.0 in each case that plays.
    source_.next_value = 1;
    Make();
    Start(16000, c.mode);
    EXPECT_TRUE(manager_->isRunning());
    EXPECT_EQ(c.mode, manager_->mWorkMode());
    EXPECT_EQ(c.record_buffer, manager_->hasRecordBuffer());
    EXPECT_EQ(c.play_buffer, manager_->hasPlayBuffer());
    std::vector<int16_t> samples(320, 5);
    // 320 samples at 16000 Hz are 20 ms, exactly one engine frame, so a recording mode delivers
    // one frame and a playing mode makes one request.
    backend_->PumpInput(samples.data(), 320);
    std::vector<float> speaker(320, -1.0f);
    backend_->PumpOutput(speaker.data(), 320);
    EXPECT_EQ(c.record_buffer ? 1u : 0u, source_.frames.size());
    EXPECT_EQ(c.play_buffer ? 1u : 0u, source_.requests.size());
    EXPECT_EQ(c.play_buffer ? 1.0f : 0.0f, speaker[0]);
    manager_->StopSession();
    EXPECT_EQ(0, manager_->mWorkMode());
    EXPECT_FALSE(manager_->hasRecordBuffer());
    EXPECT_FALSE(manager_->hasPlayBuffer());
    EXPECT_EQ(0, backend_->started_streams());
  }
}

TEST_F(QafAudioManagerTest, StopPrintsAndClearsTheStatistics) {
  Make();
  Start();
  for (int i = 0; i < 3; ++i)
    backend_->PumpInputFailure(audio::kStatusFailed);
  // Capturing begins after the failures and before stop, since the counters are printed by stop.
  ScopedLogCapture log;
  manager_->stop();
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "AudioRecordCBStat: [continueData:0 recordRender:3"));
  EXPECT_FALSE(manager_->isRunning());
  ScopedLogCapture again;
  manager_->stop();
  // The statistics line is printed even when no session runs, and its zero shows that the first
  // stop cleared the counter.
  EXPECT_TRUE(again.Contains(logging::LOG_WARNING, "AudioRecordCBStat: [continueData:0 recordRender:0"));
}

TEST_F(QafAudioManagerTest, StopSessionWithoutASessionLeavesTheDeviceAlone) {
  Make();
  manager_->setMMicrophoneMute(true);
  manager_->StopSession();
  EXPECT_EQ(0, backend_->open_count());
  // Stopping resets the mute even though no session was running.
  EXPECT_FALSE(manager_->mMicrophoneMute());
}

TEST_F(QafAudioManagerTest, AFailedDeviceStartIsNoSession) {
  SyntheticAudioBackend::Options options;
  options.manual = true;
  // Both ways in are made to fail. Were only voice processing unavailable, the device could still
  // open the plain input, as the plain 8 kHz case of LongPeriodsAreNotCutShort does.
  options.input_status = audio::kStatusAccessDenied;
  options.voice_processing_status = audio::kStatusAccessDenied;
  backend_ = std::make_shared<SyntheticAudioBackend>(options);
  manager_.reset(new QafAudioManager(std::unique_ptr<QafAudioDevice>(new QafAudioDevice(backend_)),
                                     audio::CreateMicrophoneAccess()));
  manager_->setDataSource(&source_);
  manager_->setRecDataFormat(16000, 1, 20);
  EXPECT_FALSE(manager_->startVOIP());
  EXPECT_FALSE(manager_->isRunning());
  // The source hears the device's own status, and hears it once.
  EXPECT_EQ(std::vector<int32_t>{audio::kStatusAccessDenied}, source_.errors);
}

// Periods longer than the 2048 bytes a 20 ms period needs at 48 kHz arrive
// whole: the buffer is sized from the device's longest period.
TEST_F(QafAudioManagerTest, LongPeriodsAreNotCutShort) {
  const struct {
    const char* name;
    double device_rate;
    int32_t processing;
    int engine_rate;
    int period_frames;
  } cases[] = {
      {"voice processing at 96 kHz", 96000, audio::kStatusOk, 96000, 1920},
      {"plain 8 kHz device for a 96 kHz engine", 8000, audio::kStatusUnsupported, 96000, 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    source_.frames.clear();
    Make(MicrophoneAuthorization::kAuthorized, c.device_rate, c.processing);
    manager_->setRecDataFormat(c.engine_rate, 1, 20);
    manager_->setPlayDataFormat(c.engine_rate, 1, 20);
    ASSERT_TRUE(manager_->StartSessionWithWorkMode(QafAudioManager::kWorkModeRecord));
    // Same whole-millisecond arithmetic as the manager's: 96 * 20 * 2 = 3840 bytes, well over the
    // 2048 minimum of the buffer.
    const size_t frame_bytes = static_cast<size_t>(c.engine_rate) / 1000 * 20 * 2;
    EXPECT_GE(manager_->resampleBufferBytes(), frame_bytes);
    // With voice processing the backend is pumped with 16-bit samples already at the engine's
    // rate, so the frame can be compared byte for byte. The plain device takes floats at 8 kHz
    // that are converted to 96 kHz (160 samples become about 1920), so only the frame's size is
    // checked.
    if (c.processing == audio::kStatusOk) {
      backend_->PumpInput(Ramp(0, c.period_frames).data(), c.period_frames);
    } else {
      const std::vector<float> quarter(c.period_frames, 0.25f);
      backend_->PumpInput(quarter.data(), c.period_frames);
      backend_->PumpInput(quarter.data(), c.period_frames);
    }
    ASSERT_GE(source_.frames.size(), 1u);
    EXPECT_EQ(frame_bytes, source_.frames[0].size());
    if (c.processing == audio::kStatusOk) {
      EXPECT_EQ(Bytes(Ramp(0, c.period_frames)), source_.frames[0]);
    }
  }
}

// The whole road on a real sound server: the data source's 440 Hz tone
// goes out through the render procedure to a null sink, comes back from
// its monitor through the record procedure and is found by its frequency.
TEST(QafAudioManagerPulseTest, AToneGoesRoundThroughTheNullSinkMonitor) {
  audio::test::PulseTestServer server;
  ASSERT_TRUE(server.Start(audio::test::PulseTestServer::Options())) << server.error();
  std::string error;
  // Connect is given no server, so the test server has to be up before this call.
  std::shared_ptr<audio::AudioBackend> pulse = audio::PulseAudioBackend::Connect(&error);
  ASSERT_TRUE(pulse) << error;

  class ToneSource final : public YbqAUAudioDataSource {
   public:
    int32_t AudioDevPutData(const uint8_t* data, uint32_t length) override {
      // The test thread scans recorded while frames arrive, hence the lock. phase needs none, as
      // only AudioDevGetData touches it.
      std::lock_guard<std::mutex> hold(lock);
      EXPECT_EQ(640u, length);
      const auto* samples = reinterpret_cast<const int16_t*>(data);
      for (uint32_t i = 0; i < length / 2; ++i)
        recorded.push_back(samples[i] / 32768.0f);
      return 0;
    }
    int32_t AudioDevGetData(uint8_t* data, uint32_t length) override {
      for (uint32_t i = 0; i + 4 <= length; i += 4) {
        // phase runs on across requests, so the sine has no jump at frame borders that would blur
        // its frequency.
        const float value = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * phase++ / 16000.0));
        memcpy(data + i, &value, 4);
      }
      return 0;
    }
    bool canContiuneGetData() override { return true; }
    void onAudioDeviceStartError(int32_t) override {}
    std::mutex lock;
    std::vector<float> recorded;
    uint64_t phase = 0;
  } tone;

  QafAudioManager manager(std::unique_ptr<QafAudioDevice>(new QafAudioDevice(pulse)),
                          audio::CreateMicrophoneAccess());
  manager.setRecDataFormat(16000, 1, 20);
  manager.setPlayDataFormat(16000, 1, 20);
  manager.setDataSource(&tone);
  ASSERT_TRUE(manager.startVOIP());
  // The sink runs at 44100 Hz, which the device moves to 48000.
  EXPECT_EQ(48000, manager.audioDevice()->deviceInputSampleRate());
  // Recorded until one clean half second carries the tone: on a busy
  // machine a late period now and then plays as silence.
  audio::test::ToneWatch watch(16000, 440, 0.3, 1000, 0.05);
  const auto deadline = base::test::DeadlineFromNow();
  bool found = false;
  while (!found && std::chrono::steady_clock::now() < deadline) {
    {
      // Held for the scan only and released before the sleep, so the record procedure can go on
      // appending.
      std::lock_guard<std::mutex> hold(tone.lock);
      found = watch.Scan(tone.recorded);
    }
    if (!found)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The source is detached before the session stops, so the manager no longer points at tone while
  // it shuts down.
  manager.setDataSource(nullptr);
  manager.stop();
  EXPECT_TRUE(found) << watch.Report();
}

}  // namespace
