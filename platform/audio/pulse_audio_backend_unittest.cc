/*
 * Runs PulseAudioBackend against a private PulseAudio server that the fixture starts and connects
 * to for each of its tests; one further test has no server to reach. Streams call their procedures
 * while the test's own thread polls with WaitFor(), so what they gather crosses over in atomics or
 * under a mutex. Those captured locals are declared before the stream that uses them, so the
 * stream is destroyed first.
 */
#include "audio/pulse_audio_backend.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/pulse_test_server.h"
#include "base/test/audio_scheduling.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"

namespace audio {
namespace {

// Polls |done| for at most base::test::ScaledTimeout() of real time.
template <typename Predicate>
bool WaitFor(Predicate done) {
  const auto deadline = base::test::DeadlineFromNow();
  while (!done()) {
    // Looked at only after done() came out false, so the condition is tried at least once and a
    // result that arrives during the last sleep still counts.
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class PulseAudioBackendTest : public testing::Test {
 protected:
  // The server comes first because its Start() sets PULSE_SERVER, which Connect() needs to find
  // it. A failed ASSERT here keeps the test body from running, so the bodies use backend_ without
  // a null check.
  void SetUp() override {
    ASSERT_TRUE(server_.Start(test::PulseTestServer::Options())) << server_.error();
    std::string error;
    backend_ = PulseAudioBackend::Connect(&error);
    ASSERT_TRUE(backend_) << error;
  }

  // Members are destroyed in reverse order, so backend_ is gone before the server it talks to
  // stops.
  test::PulseTestServer server_;
  std::unique_ptr<PulseAudioBackend> backend_;
};

TEST(PulseAudioBackendWithoutServerTest, ConnectFailsAndTheSyntheticDevicesStandIn) {
  // A socket in a folder that does not exist makes the connection fail even on a machine with a
  // sound server running.
  setenv("PULSE_SERVER", "unix:/nonexistent/lumora-test-socket", 1);
  std::string error;
  EXPECT_FALSE(PulseAudioBackend::Connect(&error));
  EXPECT_NE(std::string::npos, error.find("pa_context_connect")) << error;
  EXPECT_EQ("synthetic", CreateAudioBackend()->Name());
  unsetenv("PULSE_SERVER");
}

TEST_F(PulseAudioBackendTest, DevicesDefaultsRatesAndPeriods) {
  const std::vector<DeviceInfo> devices = backend_->Devices();
  ASSERT_EQ(1u, devices.size()) << "the sink; its monitor is no device of its own";
  EXPECT_EQ(Direction::kOutput, devices[0].direction);

  uint32_t output = 0;
  uint32_t input = 0;
  ASSERT_EQ(kStatusOk, backend_->GetDefaultDevice(Direction::kOutput, &output));
  ASSERT_EQ(kStatusOk, backend_->GetDefaultDevice(Direction::kInput, &input));
  EXPECT_EQ(devices[0].id, output);
  // The default input is the sink's monitor: usable as a source though Devices() leaves it out.
  EXPECT_TRUE(input & PulseAudioBackend::kSourceBit);
  std::string name;
  ASSERT_EQ(kStatusOk, backend_->GetDeviceName(output, &name));
  EXPECT_EQ(devices[0].name, name);

  double rate = 0;
  ASSERT_EQ(kStatusOk, backend_->GetActualSampleRate(input, &rate));
  EXPECT_EQ(44100, rate);
  uint32_t frames = 0;
  ASSERT_EQ(kStatusOk, backend_->GetBufferFrameSize(input, &frames));
  // 20 ms at the sink's 44100 Hz: 44100 / 50 = 882. The 960 set below is 20 ms at 48000.
  EXPECT_EQ(882u, frames);
  ASSERT_EQ(kStatusOk, backend_->SetNominalSampleRate(input, 48000));
  ASSERT_EQ(kStatusOk, backend_->SetBufferFrameSize(input, 960));
  ASSERT_EQ(kStatusOk, backend_->GetActualSampleRate(input, &rate));
  ASSERT_EQ(kStatusOk, backend_->GetBufferFrameSize(input, &frames));
  EXPECT_EQ(48000, rate);
  EXPECT_EQ(960u, frames);

  EXPECT_EQ(kStatusNoDevice, backend_->GetDeviceName(4242, &name));
  EXPECT_EQ(kStatusNoDevice, backend_->SetNominalSampleRate(4242, 48000));
  EXPECT_EQ(kStatusBadFormat, backend_->SetNominalSampleRate(input, 0));
  std::unique_ptr<AudioStream> stream;
  StreamOptions options;
  options.device_id = output;  // a sink cannot record
  options.format = StreamFormat{16000, SampleType::kInt16, 1};
  options.period_frames = 320;
  EXPECT_EQ(kStatusNoDevice,
            backend_->OpenInput(options, [](int32_t, const void*, uint32_t) {}, &stream));
  // Now the device can record, so the zero channel count is what gets refused.
  options.device_id = input;
  options.format.channels = 0;
  EXPECT_EQ(kStatusBadFormat,
            backend_->OpenInput(options, [](int32_t, const void*, uint32_t) {}, &stream));
  EXPECT_FALSE(stream);
}

// A 1000 Hz tone played into the null sink comes back from its monitor,
// converted to 16 kHz by the server, and no period is longer than asked.
TEST_F(PulseAudioBackendTest, AToneGoesOutAndComesBackFromTheMonitor) {
  uint32_t output = 0;
  uint32_t input = 0;
  ASSERT_EQ(kStatusOk, backend_->GetDefaultDevice(Direction::kOutput, &output));
  ASSERT_EQ(kStatusOk, backend_->GetDefaultDevice(Direction::kInput, &input));

  StreamOptions play;
  play.device_id = output;
  play.format = StreamFormat{48000, SampleType::kFloat32, 1};
  play.period_frames = 960;
  play.voice_processing = true;
  // Counts frames across calls so the sine carries on where the last call ended. A cycle is 48
  // frames; a call for, say, 500 frames ends inside one, and starting again at 0 would break the
  // tone.
  uint64_t phase = 0;
  std::unique_ptr<AudioStream> speaker;
  ASSERT_EQ(kStatusOk, backend_->OpenOutput(play,
                                            [&](void* data, uint32_t frames) {
                                              auto* out = static_cast<float*>(data);
                                              for (uint32_t i = 0; i < frames; ++i, ++phase)
                                                out[i] = 0.5f * std::sin(2 * M_PI * 1000 * phase / 48000.0);
                                            },
                                            &speaker));

  StreamOptions record;
  record.device_id = input;
  record.format = StreamFormat{16000, SampleType::kInt16, 1};
  record.period_frames = 320;
  std::mutex lock;
  std::vector<float> recorded;
  std::atomic<uint32_t> longest{0};
  std::unique_ptr<AudioStream> microphone;
  ASSERT_EQ(kStatusOk, backend_->OpenInput(record,
                                           [&](int32_t status, const void* data, uint32_t frames) {
                                             // Returns from this procedure alone; the test itself
                                             // runs on to its own checks.
                                             ASSERT_EQ(kStatusOk, status);
                                             longest = std::max<uint32_t>(longest, frames);
                                             const auto* in = static_cast<const int16_t*>(data);
                                             // push_back may move the storage while Scan() reads
                                             // it on the test's thread.
                                             std::lock_guard<std::mutex> hold(lock);
                                             for (uint32_t i = 0; i < frames; ++i)
                                               recorded.push_back(in[i] / 32768.0f);
                                           },
                                           &microphone));
  ASSERT_EQ(kStatusOk, speaker->Start());
  ASSERT_EQ(kStatusOk, microphone->Start());
  // The tone is played at 0.5, so 0.3 leaves room for loss on the way; 1500 Hz, which was not
  // played, must stay below 0.05.
  test::ToneWatch watch(16000, 1000, 0.3, 1500, 0.05);
  const bool found = WaitFor([&] {
    std::lock_guard<std::mutex> hold(lock);
    return watch.Scan(recorded);
  });
  microphone->Stop();
  speaker->Stop();
  EXPECT_TRUE(found) << watch.Report();
  EXPECT_LE(longest.load(), 320u);
}

// The loop's thread, which serves the streams' periods, runs with the
// scheduling an audio thread gets on this machine.
TEST_F(PulseAudioBackendTest, StreamsAreServedOnAnAudioThread) {
  const base::ThreadSchedulingClass granted = base::test::AudioSchedulingGrantedHere();
  uint32_t output = 0;
  ASSERT_EQ(kStatusOk, backend_->GetDefaultDevice(Direction::kOutput, &output));
  StreamOptions play;
  play.device_id = output;
  play.format = StreamFormat{48000, SampleType::kFloat32, 1};
  play.period_frames = 960;
  std::atomic<int> periods{0};
  std::atomic<bool> raised{false};
  std::unique_ptr<AudioStream> speaker;
  ASSERT_EQ(kStatusOk, backend_->OpenOutput(play,
                                            [&](void* data, uint32_t frames) {
                                              memset(data, 0, frames * sizeof(float));
                                              // The count rises before |raised| is stored, so the
                                              // test reads |raised| after Stop(), not as soon as
                                              // WaitFor() returns.
                                              if (periods++ == 0)
                                                raised = base::test::CurrentThreadHasAudioScheduling(granted);
                                            },
                                            &speaker));
  ASSERT_EQ(kStatusOk, speaker->Start());
  const bool served = WaitFor([&] { return periods > 0; });
  speaker->Stop();
  // Without this a stream that got no period would look like one on the wrong scheduling.
  ASSERT_TRUE(served);
  EXPECT_TRUE(raised) << "granted class " << static_cast<int>(granted);
}

TEST_F(PulseAudioBackendTest, ANewDeviceReachesTheListener) {
  std::atomic<int> changes{0};
  backend_->SetDeviceListListener([&] { ++changes; });
  // The shell inherits PULSE_SERVER, so pactl loads the sink into the private server.
  ASSERT_EQ(0, system("pactl load-module module-null-sink sink_name=second_sink > /dev/null"));
  EXPECT_TRUE(WaitFor([&] { return changes > 0; }));
  EXPECT_EQ(2u, backend_->Devices().size());
  // The listener refers to the local |changes|, which goes before the fixture's backend_ does.
  backend_->SetDeviceListListener(nullptr);
}

}  // namespace
}  // namespace audio
