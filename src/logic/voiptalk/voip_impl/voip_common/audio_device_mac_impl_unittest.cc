#include "logic/voiptalk/voip_impl/voip_common/audio_device_mac_impl.h"

#include <string.h>

#include <memory>
#include <vector>

#include "audio/synthetic_audio_backend.h"
#include "gtest/gtest.h"

namespace imeeting {
namespace {

class RecordingCallback final : public IAudioDevice::Callback {
 public:
  void OnRecord(const std::vector<uint8_t>& pcm) override { recorded.push_back(pcm); }
  void OnPlay(std::vector<uint8_t>& pcm) override {
    play_sizes.push_back(pcm.size());
    for (size_t i = 0; i < playout.size() && 2 * i + 1 < pcm.size(); ++i) {
      pcm[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(playout[i]) & 0xFF);
      pcm[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(playout[i]) >> 8);
    }
  }
  void OnStartError(int32_t code) override { errors.push_back(code); }

  std::vector<std::vector<uint8_t>> recorded;
  std::vector<size_t> play_sizes;
  std::vector<int16_t> playout;
  std::vector<int32_t> errors;
};

// The bridge on the process's manager, moved onto pumped synthetic devices.
class AudioDeviceMacImplTest : public testing::Test {
 protected:
  void SetUp() override {
    audio::SyntheticAudioBackend::Options options;
    options.manual = true;
    backend_ = std::make_shared<audio::SyntheticAudioBackend>(options);
    manager()->StopSession();
    manager()->audioDevice()->SetBackend(backend_);
    manager()->SetMicrophoneAccessForTesting(audio::CreateMicrophoneAccess());
  }
  void TearDown() override {
    bridge_.Shutdown();
    bridge_.Uinit();
  }
  static QafAudioManager* manager() { return QafAudioManager::sharedInstace(); }
  static YbqAUAudioDataSourceImpl* receiver() { return YbqAUAudioDataSourceImpl::Shared(); }

  std::shared_ptr<audio::SyntheticAudioBackend> backend_;
  AudioDeviceMacImpl bridge_;
  RecordingCallback callback_;
};

TEST_F(AudioDeviceMacImplTest, InitSetsTheFormatsAndTheReceiver) {
  EXPECT_EQ(0, bridge_.Init(48000, 10, &callback_));
  EXPECT_EQ(960, manager()->mInFrameSize());
  EXPECT_EQ(960, manager()->mOutFrameSize());
  EXPECT_EQ(receiver(), manager()->dataSource());
  EXPECT_EQ(&bridge_, receiver()->audio_device_impl());
  EXPECT_EQ(0, bridge_.Startup());
  EXPECT_TRUE(manager()->isRunning());
  EXPECT_EQ(0, bridge_.Shutdown());
  EXPECT_FALSE(manager()->isRunning());
  EXPECT_EQ(nullptr, manager()->dataSource());
  EXPECT_EQ(nullptr, receiver()->audio_device_impl());
  EXPECT_EQ(0, bridge_.sample_rate());
}

TEST_F(AudioDeviceMacImplTest, RecordedFramesReachTheCallbackUntilShutdown) {
  bridge_.Init(16000, 20, &callback_);
  ASSERT_EQ(0, bridge_.Startup());
  std::vector<int16_t> samples(320);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(i * 100 - 16000);
  backend_->PumpInput(samples.data(), 320);
  ASSERT_EQ(1u, callback_.recorded.size());
  EXPECT_EQ(0, memcmp(samples.data(), callback_.recorded[0].data(), 640));

  bridge_.Shutdown();
  const uint8_t frame[640] = {};
  EXPECT_EQ(0, receiver()->AudioDevPutData(frame, sizeof(frame)));
  EXPECT_EQ(1u, callback_.recorded.size());
}

// Playout is asked as floats and filled from 16-bit samples.
TEST_F(AudioDeviceMacImplTest, PlayoutSamplesBecomeFloats) {
  bridge_.Init(16000, 20, &callback_);
  callback_.playout = {-32768, 32767, 16384, 0, -1};
  const struct {
    uint32_t bytes;
    size_t samples;
  } cases[] = {{7, 1}, {20, 5}, {3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<uint8_t> out(c.bytes + 4, 0xAB);
    EXPECT_EQ(0, receiver()->AudioDevGetData(out.data(), c.bytes));
    EXPECT_EQ(2 * c.samples, callback_.play_sizes.back());
    const float expected[] = {-1.0f, 32767.0f / 32768, 0.5f, 0.0f, -1.0f / 32768};
    for (size_t i = 0; i < c.samples; ++i) {
      float value;
      memcpy(&value, out.data() + 4 * i, 4);
      EXPECT_EQ(expected[i], value) << i;
    }
    EXPECT_EQ(0xAB, out[4 * c.samples]) << "nothing written past the samples";
  }
  bridge_.Shutdown();
  std::vector<uint8_t> untouched(8, 0xAB);
  EXPECT_EQ(0, receiver()->AudioDevGetData(untouched.data(), 8));
  EXPECT_EQ(std::vector<uint8_t>(8, 0xAB), untouched);
}

TEST_F(AudioDeviceMacImplTest, BothListsNameEveryDevice) {
  const std::vector<std::string> all = {"Synthetic Microphone", "Synthetic Speaker"};
  EXPECT_EQ(all, bridge_.GetAudioRecordDeviceList());
  EXPECT_EQ(all, bridge_.GetAudioPlayDeviceList());
  EXPECT_EQ(AllAudioDevices(), AudioInputDevices());
  EXPECT_EQ(AllAudioDevices(), AudioOutputDevices());
}

TEST_F(AudioDeviceMacImplTest, ARefusedMicrophoneFailsTheStartAndReachesTheCallback) {
  audio::SyntheticAudioBackend::Options options;
  options.manual = true;
  options.input_status = audio::kStatusAccessDenied;
  manager()->audioDevice()->SetBackend(std::make_shared<audio::SyntheticAudioBackend>(options));
  bridge_.Init(16000, 20, &callback_);
  EXPECT_EQ(-1, bridge_.Startup());
  EXPECT_FALSE(manager()->isRunning());
  EXPECT_EQ(std::vector<int32_t>{audio::kStatusAccessDenied}, callback_.errors);
}

}  // namespace
}  // namespace imeeting
