/*
 * Joins a callback to the process's audio manager through one shared receiver. Init sets the
 * formats and links manager, receiver, bridge and callback; Forget undoes the links for both Uinit
 * and Shutdown. For each buffer the receiver looks up the bridge and then its callback, so sound
 * flows only while both are set. Device lists come straight from the sound backend and need no
 * Init.
 */
#include "logic/voiptalk/voip_impl/voip_common/audio_device_mac_impl.h"

#include <string.h>

#include <algorithm>

#include "base/logging.h"

namespace imeeting {

namespace {

audio::AudioBackend* SoundSystem() {
  return QafAudioManager::sharedInstace()->audioDevice()->backend().get();
}

std::vector<std::string> DeviceNames(const std::vector<uint32_t>& ids, bool is_input) {
  std::vector<std::string> names;
  for (uint32_t id : ids) {
    // Zeroed so that a lookup that writes nothing gives an empty name; the result keeps one entry
    // per id, in the same order.
    char name[128] = {0};
    GetHWDeviceName(SoundSystem(), id, is_input, name, sizeof(name));
    names.push_back(name);
  }
  return names;
}

}  // namespace

std::vector<uint32_t> AllAudioDevices() {
  std::vector<uint32_t> ids;
  if (audio::AudioBackend* backend = SoundSystem()) {
    for (const audio::DeviceInfo& device : backend->Devices())
      ids.push_back(device.id);
  }
  return ids;
}

std::vector<uint32_t> AudioInputDevices() {
  return AllAudioDevices();
}

std::vector<uint32_t> AudioOutputDevices() {
  return AllAudioDevices();
}

AudioDeviceMacImpl::AudioDeviceMacImpl() = default;

// Shuts down only while the receiver still points here. If another bridge has since run Init,
// stopping the shared manager would cut off that bridge's sound.
AudioDeviceMacImpl::~AudioDeviceMacImpl() {
  // A receiver left pointing here would call into freed memory.
  if (YbqAUAudioDataSourceImpl::Shared()->audio_device_impl() == this)
    Shutdown();
}

int AudioDeviceMacImpl::Init(int sampleRate, int frameDurationMs, Callback* callback) {
  sample_rate_ = sampleRate;
  frame_duration_ms_ = frameDurationMs;
  QafAudioManager* manager = QafAudioManager::sharedInstace();
  // One channel: 16000 Hz and 20 ms mean 320 samples, or 640 bytes of 16-bit sound, per frame.
  manager->setRecDataFormat(sampleRate, 1, frameDurationMs);
  manager->setPlayDataFormat(sampleRate, 1, frameDurationMs);
  YbqAUAudioDataSourceImpl* receiver = YbqAUAudioDataSourceImpl::Shared();
  receiver->set_audio_device_impl(this);
  manager->setDataSource(receiver);
  // Stored last: until then a buffer that reaches this bridge finds no callback, so recorded sound
  // is dropped and playout gets silence.
  callback_.store(callback);
  return 0;
}

void AudioDeviceMacImpl::Forget() {
  sample_rate_ = 0;
  frame_duration_ms_ = 0;
  YbqAUAudioDataSourceImpl* receiver = YbqAUAudioDataSourceImpl::Shared();
  if (receiver->audio_device_impl() == this)
    receiver->set_audio_device_impl(nullptr);
  QafAudioManager::sharedInstace()->setDataSource(nullptr);
  callback_.store(nullptr);
}

int AudioDeviceMacImpl::Uinit() {
  Forget();
  return 0;
}

int AudioDeviceMacImpl::Startup() {
  // A refused start is also told through OnStartError; the result lets the
  // caller keep the microphone off at once.
  return QafAudioManager::sharedInstace()->startVOIP() ? 0 : -1;
}

// Links are cut before the manager stops, so buffers that arrive during the stop find no callback.
// Init is needed again before another Startup, since the callback is gone.
int AudioDeviceMacImpl::Shutdown() {
  Forget();
  QafAudioManager::sharedInstace()->stop();
  return 0;
}

void AudioDeviceMacImpl::OnRecordCallback(const std::vector<uint8_t>& pcm) {
  if (Callback* target = callback())
    target->OnRecord(pcm);
}

void AudioDeviceMacImpl::OnPlayCallback(std::vector<uint8_t>& pcm) {
  if (Callback* target = callback())
    target->OnPlay(pcm);
}

// Record and play lists cover the same ids; only the direction passed to the name lookup differs.
std::vector<std::string> AudioDeviceMacImpl::GetAudioRecordDeviceList() {
  return DeviceNames(AudioInputDevices(), true);
}

std::vector<std::string> AudioDeviceMacImpl::GetAudioPlayDeviceList() {
  return DeviceNames(AudioOutputDevices(), false);
}

// Never deleted, so a pointer the manager keeps stays valid to the end of the process.
YbqAUAudioDataSourceImpl* YbqAUAudioDataSourceImpl::Shared() {
  static YbqAUAudioDataSourceImpl* const receiver = new YbqAUAudioDataSourceImpl();
  return receiver;
}

int32_t YbqAUAudioDataSourceImpl::AudioDevPutData(const uint8_t* data, uint32_t length) {
  AudioDeviceMacImpl* device = audio_device_impl();
  if (!device)
    return 0;
  const std::vector<uint8_t> frame(data, data + length);
  if (IAudioDevice::Callback* callback = device->callback())
    callback->OnRecord(frame);
  return 0;
}

int32_t YbqAUAudioDataSourceImpl::AudioDevGetData(uint8_t* data, uint32_t length) {
  AudioDeviceMacImpl* device = audio_device_impl();
  if (!device)
    return 0;
  // The length counts bytes of 4-byte floats, while the callback fills 2-byte samples: 1280 bytes
  // asked give 320 samples and a 640-byte buffer.
  const uint32_t count = length / 4;
  // Starts as zeros, so a missing callback plays silence. The loop below reads the full size, so
  // OnPlay must not shrink the buffer.
  std::vector<uint8_t> pcm(2 * static_cast<size_t>(count), 0);
  if (IAudioDevice::Callback* callback = device->callback())
    callback->OnPlay(pcm);
  for (uint32_t i = 0; i < count; ++i) {
    // Low byte first: 0x00, 0x80 joins to 0x8000, which is -32768 and gives -1.0; 0xFF, 0x7F is
    // 32767 and gives about 0.99997.
    const int16_t sample = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
    const float value = std::max(-1.0f, std::min(1.0f, sample / 32768.0f));
    // Copied bytewise because a byte pointer promises no float alignment.
    memcpy(data + 4 * static_cast<size_t>(i), &value, sizeof(value));
  }
  return 0;
}

void YbqAUAudioDataSourceImpl::onAudioDeviceStartError(int32_t code) {
  // Logged before the bridge is looked up, so a failure with no bridge set still leaves a trace.
  LOG(WARNING) << "onAudioDeviceStartError code:" << code;
  AudioDeviceMacImpl* device = audio_device_impl();
  if (!device)
    return;
  if (IAudioDevice::Callback* callback = device->callback())
    callback->OnStartError(code);
}

}  // namespace imeeting
