#include "audio/synthetic_audio_backend.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/test/audio_scheduling.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"

namespace audio {
namespace {

StreamOptions Options(uint32_t device, int rate, SampleType type, uint32_t period, bool processing) {
  StreamOptions options;
  options.device_id = device;
  options.format = StreamFormat{rate, type, 1};
  options.period_frames = period;
  options.voice_processing = processing;
  return options;
}

TEST(SyntheticAudioBackendTest, RefusedOpens) {
  SyntheticAudioBackend::Options refusing;
  refusing.voice_processing_status = kStatusUnsupported;
  refusing.input_status = kStatusAccessDenied;
  struct Case {
    const char* name;
    SyntheticAudioBackend::Options backend;
    StreamOptions stream;
    bool input;
    int32_t status;
  } cases[] = {
      {"plain input", {}, Options(1, 16000, SampleType::kInt16, 320, true), true, kStatusOk},
      {"speaker as input", {}, Options(2, 16000, SampleType::kInt16, 320, false), true,
       kStatusNoDevice},
      {"no period", {}, Options(1, 16000, SampleType::kInt16, 0, false), true, kStatusBadFormat},
      {"no rate", {}, Options(2, 0, SampleType::kFloat32, 320, false), false, kStatusBadFormat},
      {"processing refused", refusing, Options(2, 16000, SampleType::kFloat32, 320, true), false,
       kStatusUnsupported},
      {"microphone refused", refusing, Options(1, 48000, SampleType::kFloat32, 960, false), true,
       kStatusAccessDenied},
      {"speaker without processing", refusing, Options(2, 16000, SampleType::kFloat32, 320, false),
       false, kStatusOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyntheticAudioBackend backend(c.backend);
    std::unique_ptr<AudioStream> stream;
    const int32_t status =
        c.input ? backend.OpenInput(c.stream, [](int32_t, const void*, uint32_t) {}, &stream)
                : backend.OpenOutput(c.stream, [](void*, uint32_t) {}, &stream);
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.status == kStatusOk, stream != nullptr);
  }
}

TEST(SyntheticAudioBackendTest, PumpedPeriodsAreCutAndStopEndsThem) {
  SyntheticAudioBackend::Options manual;
  manual.manual = true;
  SyntheticAudioBackend backend(manual);
  std::vector<uint32_t> calls;
  std::vector<int16_t> seen;
  std::unique_ptr<AudioStream> stream;
  ASSERT_EQ(kStatusOk, backend.OpenInput(Options(1, 16000, SampleType::kInt16, 4, false),
                                         [&](int32_t status, const void* data, uint32_t frames) {
                                           EXPECT_EQ(kStatusOk, status);
                                           calls.push_back(frames);
                                           const auto* s = static_cast<const int16_t*>(data);
                                           seen.insert(seen.end(), s, s + frames);
                                         },
                                         &stream));
  const std::vector<int16_t> samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  backend.PumpInput(samples.data(), 10);  // not started: nothing
  EXPECT_TRUE(calls.empty());
  stream->Start();
  backend.PumpInput(samples.data(), 10);
  EXPECT_EQ((std::vector<uint32_t>{4, 4, 2}), calls);
  EXPECT_EQ(samples, seen);
  stream->Stop();
  backend.PumpInput(samples.data(), 10);
  EXPECT_EQ(3u, calls.size());
}

TEST(SyntheticAudioBackendTest, ThreadedStreamsRunEachPeriodUntilStopped) {
  SyntheticAudioBackend backend;
  std::atomic<int> periods{0};
  std::unique_ptr<AudioStream> stream;
  ASSERT_EQ(kStatusOk, backend.OpenOutput(Options(2, 48000, SampleType::kFloat32, 240, false),
                                          [&](void*, uint32_t frames) {
                                            EXPECT_EQ(240u, frames);
                                            ++periods;
                                          },
                                          &stream));
  stream->Start();
  const auto deadline = base::test::DeadlineFromNow();
  while (periods < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stream->Stop();
  const int after_stop = periods;
  EXPECT_GE(after_stop, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(after_stop, periods);
  EXPECT_EQ(0, backend.started_streams());
}

// A threaded stream's periods run on a thread with the scheduling an audio
// thread gets on this machine.
TEST(SyntheticAudioBackendTest, ThreadedStreamsRunOnAnAudioThread) {
  const base::ThreadSchedulingClass granted = base::test::AudioSchedulingGrantedHere();
  SyntheticAudioBackend backend;
  std::atomic<int> periods{0};
  std::atomic<bool> raised{false};
  std::unique_ptr<AudioStream> stream;
  ASSERT_EQ(kStatusOk, backend.OpenOutput(Options(2, 48000, SampleType::kFloat32, 240, false),
                                          [&](void*, uint32_t) {
                                            if (periods++ == 0)
                                              raised = base::test::CurrentThreadHasAudioScheduling(granted);
                                          },
                                          &stream));
  stream->Start();
  const auto deadline = base::test::DeadlineFromNow();
  while (periods == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stream->Stop();
  ASSERT_GT(periods.load(), 0);
  EXPECT_TRUE(raised) << "granted class " << static_cast<int>(granted);
}

}  // namespace
}  // namespace audio
