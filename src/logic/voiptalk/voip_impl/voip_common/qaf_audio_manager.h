// The meeting's audio session: asks whether the microphone may be used,
// sets up the audio device (QafAudioDevice) at the engine's rate and runs
// its two procedures. The record procedure cuts the recorded signal into
// frames of exactly one engine frame for the data source; the render
// procedure asks the data source for float frames and fills the speaker.
// Failed reads are counted and printed when the session stops.
//
//   QafAudioManager* manager = QafAudioManager::sharedInstace();
//   manager->setRecDataFormat(16000, 1, 20);    // 640-byte frames
//   manager->setPlayDataFormat(16000, 1, 20);
//   manager->setDataSource(receiver);
//   manager->startVOIP();                       // false: refused or no device
//   ...
//   manager->setDataSource(nullptr);
//   manager->stop();
//
// Start errors reach the data source's onAudioDeviceStartError: 1 the
// microphone is restricted, 2 denied or refused when asked, any other value
// the device's status of the last failed set-up.
//
// Threading: startVOIP, StartSessionWithWorkMode, stop and StopSession on
// one thread (the family audio device's, client thread 0); a permission
// answer continues on client thread 0. The procedures run on the sound
// system's I/O thread; StopSession stops them before it frees the buffers.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_AUDIO_MANAGER_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_AUDIO_MANAGER_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "audio/microphone_access.h"
#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_audio_device.h"

class YbqAUAudioDataSource {
 public:
  // One recorded frame of 16-bit samples.
  virtual int32_t AudioDevPutData(const uint8_t* data, uint32_t length) = 0;
  // Fill |length| bytes of 32-bit float samples; 0 when given.
  virtual int32_t AudioDevGetData(uint8_t* data, uint32_t length) = 0;
  virtual bool canContiuneGetData() = 0;
  virtual void onAudioDeviceStartError(int32_t code) = 0;

 protected:
  ~YbqAUAudioDataSource() = default;
};

class QafAudioManager final : public QafAudioDeviceDelegate,
                              public base::SupportsWeakPtr<QafAudioManager> {
 public:
  enum WorkMode : int32_t {
    kWorkModeRecord = 1,
    kWorkModePlay = 2,
    kWorkModeRecordAndPlay = 4,
  };
  // The record buffer holds at least this much, more when the device's
  // periods are longer.
  static constexpr uint32_t kResampleBufferBytes = 2048;

  // The process's manager, on the sound system found at first use.
  static QafAudioManager* sharedInstace();

  QafAudioManager(std::unique_ptr<QafAudioDevice> device,
                  std::unique_ptr<audio::MicrophoneAccess> microphone_access);
  ~QafAudioManager();
  QafAudioManager(const QafAudioManager&) = delete;
  QafAudioManager& operator=(const QafAudioManager&) = delete;

  int32_t setRecDataFormat(int32_t sample_rate, int32_t channels, int32_t duration_ms);
  int32_t setPlayDataFormat(int32_t sample_rate, int32_t channels, int32_t duration_ms);
  void setDataSource(YbqAUAudioDataSource* source) { data_source_.store(source); }
  YbqAUAudioDataSource* dataSource() const { return data_source_.load(); }

  bool startVOIP();
  bool StartSessionWithWorkMode(int32_t mode);
  void StopSession();
  void stop();
  bool isRunning() const { return running_.load(); }

  bool mMicrophoneMute() const { return microphone_mute_.load(); }
  void setMMicrophoneMute(bool mute) { microphone_mute_.store(mute); }
  uint32_t mAudioCategoryBeforeVoip() const { return audio_category_before_voip_; }
  void setMAudioCategoryBeforeVoip(uint32_t category) { audio_category_before_voip_ = category; }

  // QafAudioDeviceDelegate:
  void onAudioDeviceStartError(int32_t code) override;

  // The device's procedures; |context| is the manager.
  static int RecordProc(void* context, int32_t status, const void* data, uint32_t frames);
  static int RenderProc(void* context, void* data, uint32_t bytes);

  QafAudioDevice* audioDevice() { return device_.get(); }
  // Tests: swaps the microphone-access answer.
  void SetMicrophoneAccessForTesting(std::unique_ptr<audio::MicrophoneAccess> access);
  int32_t mWorkMode() const { return work_mode_; }
  int32_t mInFrameSize() const { return in_frame_size_; }
  int32_t mOutFrameSize() const { return out_frame_size_; }
  int32_t mRBLeft() const { return rb_left_; }
  int32_t mPBLeft() const { return pb_left_; }
  size_t resampleBufferBytes() const { return resample_buf_.size() * 2; }
  bool hasRecordBuffer() const { return !rec_buff_.empty(); }
  bool hasPlayBuffer() const { return !play_buff_.empty(); }
  uint64_t renderIssueCount() const { return stat_record_cb_render_issue_.load(); }

 private:
  void OnAccessAnswer(bool granted);
  void p_printAndClearStatInfo();
  int Record(int32_t status, const void* data, uint32_t frames);
  int Render(uint8_t* data, uint32_t bytes);

  std::unique_ptr<QafAudioDevice> device_;
  std::unique_ptr<audio::MicrophoneAccess> microphone_access_;

  // The running session.
  std::atomic<YbqAUAudioDataSource*> record_ds_{nullptr};
  std::atomic<YbqAUAudioDataSource*> play_ds_{nullptr};
  std::atomic<bool> running_{false};

  int32_t work_mode_ = 0;
  int32_t in_samplerate_ = 0;
  int32_t in_channels_ = 0;
  int32_t in_frame_size_ = 0;
  int32_t out_channels_ = 0;
  int32_t out_samplerate_ = 0;
  int32_t out_frame_size_ = 0;
  std::vector<uint8_t> rec_buff_;
  int32_t rb_left_ = 0;
  std::vector<uint8_t> play_buff_;
  int32_t pb_left_ = 0;
  std::vector<int16_t> resample_buf_;
  std::atomic<uint64_t> stat_record_cb_contiue_data_issue_{0};
  std::atomic<uint64_t> stat_record_cb_render_issue_{0};
  std::atomic<bool> microphone_mute_{false};
  std::atomic<YbqAUAudioDataSource*> data_source_{nullptr};
  uint32_t audio_category_before_voip_ = 0;
};

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QAF_AUDIO_MANAGER_H_
