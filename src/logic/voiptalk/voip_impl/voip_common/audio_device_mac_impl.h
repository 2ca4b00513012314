// The audio bridge on the process's audio manager (QafAudioManager), and
// the receiver that carries the manager's frames to the bridge's callback:
// recorded 16-bit frames as they are, and playout asked as floats, filled
// from 16-bit samples (-32768 gives -1.0).
//
// Threading: see audio_device.h. The receiver lives for the process; only
// its bridge pointer changes, atomically.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_AUDIO_DEVICE_MAC_IMPL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_AUDIO_DEVICE_MAC_IMPL_H_

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "logic/voiptalk/voip_impl/voip_common/audio_device.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_audio_manager.h"

namespace imeeting {

class AudioDeviceMacImpl;

// Every device of the sound system, inputs then outputs, in its order.
std::vector<uint32_t> AllAudioDevices();
// Both hold every device of AllAudioDevices().
std::vector<uint32_t> AudioInputDevices();
std::vector<uint32_t> AudioOutputDevices();

class AudioDeviceMacImpl final : public IAudioDevice {
 public:
  AudioDeviceMacImpl();
  ~AudioDeviceMacImpl();
  AudioDeviceMacImpl(const AudioDeviceMacImpl&) = delete;
  AudioDeviceMacImpl& operator=(const AudioDeviceMacImpl&) = delete;

  // IAudioDevice:
  int Init(int sampleRate, int frameDurationMs, Callback* callback) override;
  int Uinit() override;
  int Startup() override;
  int Shutdown() override;
  std::vector<std::string> GetAudioRecordDeviceList() override;
  std::vector<std::string> GetAudioPlayDeviceList() override;

  // Hand a buffer to the callback when one is set. The receiver calls the
  // callback itself, so nothing here calls these.
  void OnRecordCallback(const std::vector<uint8_t>& pcm);
  void OnPlayCallback(std::vector<uint8_t>& pcm);

  Callback* callback() const { return callback_.load(); }
  int32_t sample_rate() const { return sample_rate_; }
  int32_t frame_duration_ms() const { return frame_duration_ms_; }

 private:
  void Forget();

  int32_t sample_rate_ = 0;
  int32_t frame_duration_ms_ = 0;
  std::atomic<Callback*> callback_{nullptr};
};

class YbqAUAudioDataSourceImpl final : public YbqAUAudioDataSource {
 public:
  // The process's receiver, made at first use.
  static YbqAUAudioDataSourceImpl* Shared();

  void set_audio_device_impl(AudioDeviceMacImpl* device) { audio_device_impl_.store(device); }
  AudioDeviceMacImpl* audio_device_impl() const { return audio_device_impl_.load(); }

  // YbqAUAudioDataSource:
  int32_t AudioDevPutData(const uint8_t* data, uint32_t length) override;
  int32_t AudioDevGetData(uint8_t* data, uint32_t length) override;
  bool canContiuneGetData() override { return true; }
  void onAudioDeviceStartError(int32_t code) override;

 private:
  std::atomic<AudioDeviceMacImpl*> audio_device_impl_{nullptr};
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_AUDIO_DEVICE_MAC_IMPL_H_
