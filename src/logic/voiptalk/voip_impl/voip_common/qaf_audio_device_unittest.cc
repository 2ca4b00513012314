/*
 * Runs QafAudioDevice against a synthetic backend whose rates and refusals are chosen per test, so
 * no sound hardware is involved. Tables cover the status text, the rate choice and the order of
 * stream attempts, and the backend's open log and count of started streams show what the device
 * did. The rebuild test supplies its own message loop, since the rebuild is a posted task, and the
 * resampling test feeds convert directly.
 */
#include "logic/voiptalk/voip_impl/voip_common/qaf_audio_device.h"

#include <math.h>

#include <memory>
#include <vector>

#include "audio/pulse_test_server.h"
#include "audio/synthetic_audio_backend.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"

namespace {

using audio::SyntheticAudioBackend;

class RecordingDelegate final : public QafAudioDeviceDelegate {
 public:
  void onAudioDeviceStartError(int32_t code) override { errors.push_back(code); }
  std::vector<int32_t> errors;
};

// Input and output get the same rate. |processing| is the answer to opening voice-processing
// streams and |input| the answer to opening inputs, which lets a test choose the attempt that
// fails.
std::shared_ptr<SyntheticAudioBackend> Backend(double input_rate, bool settable = true,
                                               int32_t processing = audio::kStatusOk,
                                               int32_t input = audio::kStatusOk) {
  SyntheticAudioBackend::Options options;
  options.input_rate = input_rate;
  options.output_rate = input_rate;
  options.rates_settable = settable;
  options.voice_processing_status = processing;
  options.input_status = input;
  options.manual = true;
  return std::make_shared<SyntheticAudioBackend>(options);
}

TEST(QafAudioDeviceTest, StatusText) {
  EXPECT_EQ("'fmt?'", GetOSStatusString(audio::FourCharCode('f', 'm', 't', '?')));
  EXPECT_EQ("'acc!'", GetOSStatusString(audio::kStatusAccessDenied));
  EXPECT_EQ("-50", GetOSStatusString(-50));
  EXPECT_EQ("0", GetOSStatusString(0));
  EXPECT_EQ("1", GetOSStatusString(1));
}

TEST(QafAudioDeviceTest, RateTable) {
  // The pairs 30000 and 29999, and 15000 and 14999, stand on both sides of a threshold, so a
  // changed comparison shows up here.
  const struct {
    int rate;
    int chosen;
  } cases[] = {{44100, 48000}, {22050, 24000}, {11025, 12000}, {8000, 8000},   {16000, 16000},
               {32000, 32000}, {48000, 48000}, {96000, 96000}, {88200, 48000}, {30000, 32000},
               {29999, 24000}, {15000, 16000}, {14999, 12000}, {10999, 8000},  {1, 8000}};
  for (const auto& c : cases)
    EXPECT_EQ(c.chosen, ChooseDeviceSampleRate(c.rate)) << c.rate;
}

TEST(QafAudioDeviceTest, DefaultDevicesAreMovedToAUsableRateWithA20msPeriod) {
  const struct {
    double rate;
    bool settable;
    double kept_rate;
    // Twenty milliseconds at the rate that was kept: 48000 gives 960 frames and 44100 gives 882.
    uint32_t buffer_frames;
  } cases[] = {
      {44100, true, 48000, 960},
      {44100, false, 44100, 882},  // the switch fails: the old rate stays
      {11025, true, 12000, 240},
      {16000, true, 16000, 320},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    QafAudioDevice device(Backend(c.rate, c.settable));
    device.updateDefaultDeviceInfo(true);
    device.updateDefaultDeviceInfo(false);
    EXPECT_EQ(c.kept_rate, device.deviceInputSampleRate());
    EXPECT_EQ(c.kept_rate, device.deviceOutputSampleRate());
    EXPECT_EQ("Synthetic Microphone", device.inputDeviceName());
    EXPECT_EQ("Synthetic Speaker", device.outputDeviceName());
    uint32_t frames = 0;
    device.backend()->GetBufferFrameSize(device.inputDeviceID(), &frames);
    EXPECT_EQ(c.buffer_frames, frames);
  }
}

TEST(QafAudioDeviceTest, TheSetupSequence) {
  const struct {
    const char* name;
    int32_t processing;
    int32_t input;
    bool result;
    bool use_hal;
    // A refused open is logged too. A refused voice-processing attempt therefore adds one entry,
    // because the output is not tried after the input fails, while a plain pair that works adds
    // two.
    std::vector<bool> opens;  // voice processing or not, per stream opened
    std::vector<int32_t> errors;
  } cases[] = {
      {"voice processing", audio::kStatusOk, audio::kStatusOk, true, false, {true, true}, {}},
      // The first plain pair goes again for a second try of voice
      // processing; the plain pair stays only from the last attempt.
      {"plain streams when voice processing is refused", audio::kStatusUnsupported,
       audio::kStatusOk, true, true, {true, false, false, true, false, false}, {}},
      {"all four refused: one error, the last plain attempt's", audio::kStatusUnsupported,
       audio::kStatusAccessDenied, false, true, {true, false, true, false},
       {audio::kStatusAccessDenied}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<SyntheticAudioBackend> backend = Backend(48000, true, c.processing, c.input);
    QafAudioDevice device(backend);
    RecordingDelegate delegate;
    device.setDelegate(&delegate);
    device.setMEngineSamplerate(16000);
    EXPECT_EQ(c.result, device.setupDevice());
    EXPECT_EQ(c.use_hal, device.mUseHAL());
    EXPECT_EQ(c.opens, backend->open_log());
    EXPECT_EQ(c.errors, delegate.errors);
    // A working setup leaves exactly one record and one play stream started; a failed one leaves
    // none.
    EXPECT_EQ(c.result ? 2 : 0, backend->started_streams());
    EXPECT_TRUE(device.teardownDevice());
    EXPECT_EQ(0, backend->started_streams());
  }
}

// The engine rate is never set and stays 0. Voice processing fails on its own record format, but
// the plain record format has the device's 48000, so there the status comes from opening the
// output at rate 0.
TEST(QafAudioDeviceTest, AnEngineRateOfZeroFailsWithABadFormat) {
  std::shared_ptr<SyntheticAudioBackend> backend = Backend(48000);
  QafAudioDevice device(backend);
  RecordingDelegate delegate;
  device.setDelegate(&delegate);
  EXPECT_FALSE(device.setupDevice());
  EXPECT_EQ(std::vector<int32_t>{audio::kStatusBadFormat}, delegate.errors);
  EXPECT_EQ(0, backend->started_streams());
}

TEST(QafAudioDeviceTest, ADeviceListChangeRebuildsTheVoiceProcessingPairOnThreadZero) {
  // The rebuild is posted to LumoraThread::UI, which needs a loop and a thread object on this
  // thread.
  base::MessageLoopForUI loop;
  LumoraThreadImpl ui_thread(LumoraThread::UI, &loop);
  for (bool hal : {false, true}) {
    SCOPED_TRACE(hal ? "plain streams" : "voice processing");
    std::shared_ptr<SyntheticAudioBackend> backend =
        Backend(48000, true, hal ? audio::kStatusUnsupported : audio::kStatusOk);
    QafAudioDevice device(backend);
    device.setMEngineSamplerate(16000);
    ASSERT_TRUE(device.setupDevice());
    const int opens = backend->open_count();
    backend->SimulateDeviceListChange();
    // The listener has only posted a task so far; RunUntilIdle below lets it run.
    EXPECT_EQ(opens, backend->open_count()) << "nothing happens off thread 0";
    base::RunLoop().RunUntilIdle();
    // The rebuild opens a new voice-processing pair, two more streams. Plain streams are left as
    // they are, so the count stands still.
    EXPECT_EQ(hal ? opens : opens + 2, backend->open_count());
    EXPECT_EQ(2, backend->started_streams());
    device.teardownDevice();
  }
}

// The plain path's own conversion: a 1 kHz tone at 44.1 kHz, period by
// period, comes out at 16 kHz with the expected length and still a 1 kHz
// tone (the interpolation carries across periods).
TEST(QafAudioDeviceTest, ConvertResamplesAcrossPeriods) {
  // Fixed rates keep the device at 44100, and refusing voice processing forces the plain path, so
  // convert has real work to do.
  std::shared_ptr<SyntheticAudioBackend> backend = Backend(44100, false, audio::kStatusUnsupported);
  QafAudioDevice device(backend);
  device.setMEngineSamplerate(16000);
  ASSERT_TRUE(device.setupDevice());
  ASSERT_TRUE(device.mUseHAL());
  ASSERT_EQ(44100, device.recordFormat().sample_rate);
  EXPECT_GE(device.MaxRecordFramesPerCallback(), 321u);

  std::vector<float> out;
  // The phase runs on over all periods, so the input is one unbroken tone and a jump at a period
  // edge could come only from convert.
  uint64_t phase = 0;
  for (int period = 0; period < 50; ++period) {
    std::vector<float> source(882);
    for (float& sample : source)
      sample = 0.5f * static_cast<float>(sin(2 * M_PI * 1000 * static_cast<double>(phase++) / 44100));
    std::vector<int16_t> converted(device.MaxRecordFramesPerCallback());
    const uint32_t written =
        device.convert(source.data(), 882, converted.data(), static_cast<uint32_t>(converted.size()));
    // 882 * 16000 / 44100 is 320; one sample either way is allowed for where the carried position
    // falls.
    EXPECT_NEAR(320, static_cast<int>(written), 1);
    for (uint32_t i = 0; i < written; ++i)
      out.push_back(converted[i] / 32768.0f);
  }
  // Fifty periods of 320 samples. The tolerance stays at 2 for the whole run, so an error of one
  // sample in each period would fail.
  EXPECT_NEAR(16000, static_cast<int>(out.size()), 2);
  EXPECT_NEAR(0.5, audio::test::GoertzelAmplitude(out, 16000, 1000), 0.02);
  // Breaks or distortion in the tone would spread energy to other frequencies, and 3000 Hz is
  // checked as one of them.
  EXPECT_LT(audio::test::GoertzelAmplitude(out, 16000, 3000), 0.01);

  // A destination too small is filled, never overrun.
  std::vector<float> source(882, 2.0f);  // clipped to full scale
  // One sample longer than the capacity passed below, so the last element must keep its 0.
  std::vector<int16_t> small(11, 0);
  EXPECT_EQ(10u, device.convert(source.data(), 882, small.data(), 10));
  EXPECT_EQ(32767, small[9]);
  EXPECT_EQ(0, small[10]);
  device.teardownDevice();
}

TEST(QafAudioDeviceTest, DeviceNamesAreCutToTheBuffer) {
  SyntheticAudioBackend backend;
  char name[128];
  EXPECT_STREQ("Synthetic Microphone", GetHWDeviceName(&backend, 1, true, name, sizeof(name)));
  char small[8];
  // Eight bytes hold seven characters and the terminator.
  EXPECT_STREQ("Synthet", GetHWDeviceName(&backend, 2, false, small, sizeof(small)));
  // The id is unknown to the backend, and the text left by the first call must be gone.
  EXPECT_STREQ("", GetHWDeviceName(&backend, 77, true, name, sizeof(name)));
}

}  // namespace
