// The meeting's microphone and speaker on the sound system (audio/). It
// prefers a voice-processing pair of streams that record engine-rate
// 16-bit samples and play engine-rate floats, converted by the sound
// system; it falls back to plain streams at the device's own rate, whose
// recorded floats it converts itself (convert). It keeps the default
// devices at a multiple of 8000 Hz with a 20 ms period, and rebuilds
// itself on client thread 0 when devices come or go.
//
//   QafAudioDevice device(audio::CreateAudioBackend());
//   device.setDelegate(manager);
//   device.setMEngineSamplerate(16000);
//   device.setMInputProc(&RecordProc, manager);
//   device.setMOutputProc(&RenderProc, manager);
//   if (device.setupDevice()) ... ;   // procedures run on the I/O thread
//   device.teardownDevice();
//
// Threading: setupDevice, teardown and the rebuild on one thread at a time
// (the audio manager's caller; client thread 0 for the rebuild). The
// procedures and convert on the backend's I/O thread.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_AUDIO_DEVICE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_AUDIO_DEVICE_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>

#include "audio/audio_backend.h"
#include "base/memory/weak_ptr.h"

class QafAudioDeviceDelegate {
 public:
  virtual void onAudioDeviceStartError(int32_t code) = 0;

 protected:
  ~QafAudioDeviceDelegate() = default;
};

// One recorded period: |status| 0 and |frames| frames at |data| in
// recordFormat(), or a failed read. Returns 0 or -1.
using QafInputProc = int (*)(void* ref_con, int32_t status, const void* data, uint32_t frames);
// Fill |bytes| bytes of engine-rate float samples at |data|.
using QafOutputProc = int (*)(void* ref_con, void* data, uint32_t bytes);

// Writes |format| like printf as one WARNING line; "(null)" when it cannot
// be formed.
void RLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// 'fmt?' when all four bytes from the top are printable, else the number.
std::string GetOSStatusString(int32_t status);
// The rate a default device is switched to: itself when a multiple of 8000.
int ChooseDeviceSampleRate(int rate);
// |id|'s name, cut to |size| - 1 bytes and terminated; empty when unknown.
char* GetHWDeviceName(audio::AudioBackend* backend, uint32_t id, bool isInput, char* buffer,
                      size_t size);

class QafAudioDevice final : public base::SupportsWeakPtr<QafAudioDevice> {
 public:
  explicit QafAudioDevice(std::shared_ptr<audio::AudioBackend> backend);
  ~QafAudioDevice();
  QafAudioDevice(const QafAudioDevice&) = delete;
  QafAudioDevice& operator=(const QafAudioDevice&) = delete;

  // While torn down only.
  void SetBackend(std::shared_ptr<audio::AudioBackend> backend);
  const std::shared_ptr<audio::AudioBackend>& backend() const { return backend_; }

  bool setupDevice();
  bool teardown();
  bool teardownDevice() { return teardown(); }
  int32_t setupProcessIODevice();
  int32_t setupHALDevice();
  // Converts |frames| recorded floats to engine-rate 16-bit samples at
  // |destination| (room for |capacity| samples); the number written.
  uint32_t convert(const float* source, uint32_t frames, int16_t* destination, uint32_t capacity);
  void updateDefaultDeviceInfo(bool isInput);
  void handleDeviceChange();
  void callDelegateError(int32_t code);

  // The most 16-bit engine samples one record period can give.
  uint32_t MaxRecordFramesPerCallback() const;
  bool isRunning() const { return record_stream_ != nullptr; }

  const audio::StreamFormat& recordFormat() const { return record_format_; }
  bool mUseHAL() const { return use_hal_; }
  int32_t mEngineSamplerate() const { return engine_samplerate_; }
  void setMEngineSamplerate(int32_t rate) { engine_samplerate_ = rate; }
  void setMInputProc(QafInputProc proc, void* ref_con) {
    input_proc_ = proc;
    input_ref_con_ = ref_con;
  }
  void setMOutputProc(QafOutputProc proc, void* ref_con) {
    output_proc_ = proc;
    output_ref_con_ = ref_con;
  }
  void setDelegate(QafAudioDeviceDelegate* delegate) { delegate_ = delegate; }

  uint32_t inputDeviceID() const { return input_device_id_; }
  uint32_t outputDeviceID() const { return output_device_id_; }
  const std::string& inputDeviceName() const { return input_device_name_; }
  const std::string& outputDeviceName() const { return output_device_name_; }
  double deviceInputSampleRate() const { return device_input_sample_rate_; }
  double deviceOutputSampleRate() const { return device_output_sample_rate_; }

 private:
  int32_t OpenStreams(bool voice_processing);
  void OnDeviceListChanged();
  // Rebuild on thread 0.
  void Rebuild();

  std::shared_ptr<audio::AudioBackend> backend_;
  // The voice-processing pair (record and play), or the plain record
  // stream with the plain playback stream.
  std::unique_ptr<audio::AudioStream> record_stream_;
  std::unique_ptr<audio::AudioStream> playback_stream_;
  bool listener_registered_ = false;
  audio::StreamFormat record_format_;
  uint32_t record_period_frames_ = 0;

  // Linear-interpolation state of convert, carried between periods.
  double convert_position_ = 0;
  float convert_previous_ = 0;

  uint32_t input_device_id_ = 0;
  uint32_t output_device_id_ = 0;
  std::string input_device_name_;
  std::string output_device_name_;
  double device_input_sample_rate_ = 0;
  double device_output_sample_rate_ = 0;
  uint32_t input_buffer_frames_ = 0;
  uint32_t output_buffer_frames_ = 0;
  bool use_hal_ = false;
  int32_t engine_samplerate_ = 0;
  QafInputProc input_proc_ = nullptr;
  void* input_ref_con_ = nullptr;
  QafOutputProc output_proc_ = nullptr;
  void* output_ref_con_ = nullptr;
  QafAudioDeviceDelegate* delegate_ = nullptr;
};

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_AUDIO_DEVICE_H_
