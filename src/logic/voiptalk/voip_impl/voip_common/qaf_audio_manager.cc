/*
 * Connects the audio device to a data source: it asks for microphone permission, starts and stops
 * the session, and repacks audio between the device's periods and the source's fixed frames.
 * Record and Render are called back from the device's streams and keep their remainders in
 * rec_buff_ and play_buff_, with rb_left_ and pb_left_ counting the bytes that wait there. The
 * source pointers act as gates: they are set after the buffers are ready and cleared before the
 * buffers are freed. Errors from the permission check and from the device reach the source through
 * onAudioDeviceStartError.
 */
#include "logic/voiptalk/voip_impl/voip_common/qaf_audio_manager.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "common/lumora_thread.h"

namespace {

// Permission answers that reach the data source.
constexpr int32_t kErrorMicrophoneRestricted = 1;
constexpr int32_t kErrorMicrophoneDenied = 2;

template <typename T>
void Free(std::vector<T>* buffer) {
  // Swapping with an empty vector gives the memory back, which clear alone need not do.
  // StartSessionWithWorkMode sizes a buffer when it finds it empty, so the next session uses the
  // format set by then.
  std::vector<T>().swap(*buffer);
}

}  // namespace

QafAudioManager* QafAudioManager::sharedInstace() {
  // Kept for the whole process, like the session it stands for.
  static QafAudioManager* const manager =
      new QafAudioManager(std::unique_ptr<QafAudioDevice>(new QafAudioDevice(audio::CreateAudioBackend())),
                          audio::CreateMicrophoneAccess());
  return manager;
}

QafAudioManager::QafAudioManager(std::unique_ptr<QafAudioDevice> device,
                                 std::unique_ptr<audio::MicrophoneAccess> microphone_access)
    : device_(std::move(device)), microphone_access_(std::move(microphone_access)) {
  device_->setDelegate(this);
  device_->setMInputProc(&QafAudioManager::RecordProc, this);
  device_->setMOutputProc(&QafAudioManager::RenderProc, this);
  resample_buf_.assign(kResampleBufferBytes / 2, 0);
}

QafAudioManager::~QafAudioManager() {
  StopSession();
}

void QafAudioManager::SetMicrophoneAccessForTesting(std::unique_ptr<audio::MicrophoneAccess> access) {
  microphone_access_ = std::move(access);
}

int32_t QafAudioManager::setRecDataFormat(int32_t sample_rate, int32_t channels, int32_t duration_ms) {
  in_samplerate_ = sample_rate;
  in_channels_ = channels;
  // Bytes of 16-bit samples for one channel: 20 ms at 16000 is 20 * 16 * 2 = 640.
  in_frame_size_ = duration_ms * (sample_rate / 1000) * 2;
  return 0;
}

int32_t QafAudioManager::setPlayDataFormat(int32_t sample_rate, int32_t channels, int32_t duration_ms) {
  out_samplerate_ = sample_rate;
  out_channels_ = channels;
  out_frame_size_ = duration_ms * (sample_rate / 1000) * 2;
  return 0;
}

// While permission is undecided, true means only that the question was asked; the session starts
// in OnAccessAnswer, and a refusal or failed start is reported through onAudioDeviceStartError.
// The weak pointer drops an answer that comes after the manager is gone.
bool QafAudioManager::startVOIP() {
  switch (microphone_access_->Status()) {
    case audio::MicrophoneAuthorization::kNotDetermined: {
      base::WeakPtr<QafAudioManager> weak_this = AsWeakPtr();
      microphone_access_->RequestAccess([weak_this](bool granted) {
        LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                               base::Bind(&QafAudioManager::OnAccessAnswer, weak_this, granted));
      });
      return true;
    }
    case audio::MicrophoneAuthorization::kRestricted:
      onAudioDeviceStartError(kErrorMicrophoneRestricted);
      return false;
    case audio::MicrophoneAuthorization::kDenied:
      onAudioDeviceStartError(kErrorMicrophoneDenied);
      return false;
    case audio::MicrophoneAuthorization::kAuthorized:
      return StartSessionWithWorkMode(kWorkModeRecordAndPlay);
  }
  return true;
}

void QafAudioManager::OnAccessAnswer(bool granted) {
  if (granted)
    StartSessionWithWorkMode(kWorkModeRecordAndPlay);
  else
    onAudioDeviceStartError(kErrorMicrophoneDenied);
}

bool QafAudioManager::StartSessionWithWorkMode(int32_t mode) {
  work_mode_ = mode;
  // The device has one engine rate, taken from the record format, and its playback stream runs at
  // that rate too. It must be set before setupDevice, which builds the stream formats from it.
  device_->setMEngineSamplerate(in_samplerate_);
  if (!device_->setupDevice())
    return false;
  // The procedures touch the buffers only once a data source is set below.
  const size_t samples =
      std::max<size_t>(kResampleBufferBytes / 2, device_->MaxRecordFramesPerCallback());
  if (resample_buf_.size() < samples)
    resample_buf_.assign(samples, 0);
  const bool record = mode == kWorkModeRecord || mode == kWorkModeRecordAndPlay;
  const bool play = mode == kWorkModePlay || mode == kWorkModeRecordAndPlay;
  if (record) {
    const size_t bytes = static_cast<size_t>(std::max(in_frame_size_, 0)) * std::max(in_channels_, 1);
    if (rec_buff_.empty())
      rec_buff_.resize(bytes);
    std::fill(rec_buff_.begin(), rec_buff_.end(), 0);
    rb_left_ = 0;
  }
  if (play) {
    // Playback samples are 4-byte floats while out_frame_size_ counts 2 bytes a sample, hence the
    // doubling: 640 becomes 1280.
    const size_t bytes =
        2 * static_cast<size_t>(std::max(out_frame_size_, 0)) * std::max(out_channels_, 1);
    if (play_buff_.empty())
      play_buff_.resize(bytes);
    std::fill(play_buff_.begin(), play_buff_.end(), 0);
    pb_left_ = 0;
  }
  if (record)
    record_ds_.store(data_source_.load());
  if (play)
    play_ds_.store(data_source_.load());
  // Set last; until then Render gives silence even if its source is already there.
  running_.store(true);
  return true;
}

void QafAudioManager::StopSession() {
  // The streams must stop before the buffers their callbacks use are freed. After a failed start
  // there is nothing to stop, since setupDevice cleans up itself.
  if (running_.load())
    device_->teardownDevice();
  record_ds_.store(nullptr);
  play_ds_.store(nullptr);
  Free(&rec_buff_);
  Free(&play_buff_);
  rb_left_ = 0;
  pb_left_ = 0;
  running_.store(false);
  microphone_mute_.store(false);
  work_mode_ = 0;
}

void QafAudioManager::stop() {
  p_printAndClearStatInfo();
  StopSession();
}

void QafAudioManager::p_printAndClearStatInfo() {
  LOG(WARNING) << "AudioRecordCBStat: [continueData:" << stat_record_cb_contiue_data_issue_.load()
               << " recordRender:" << stat_record_cb_render_issue_.load();
  stat_record_cb_contiue_data_issue_.store(0);
  stat_record_cb_render_issue_.store(0);
}

void QafAudioManager::onAudioDeviceStartError(int32_t code) {
  if (YbqAUAudioDataSource* source = dataSource())
    source->onAudioDeviceStartError(code);
}

int QafAudioManager::RecordProc(void* context, int32_t status, const void* data, uint32_t frames) {
  if (!context)
    return 0;
  return static_cast<QafAudioManager*>(context)->Record(status, data, frames);
}

int QafAudioManager::RenderProc(void* context, void* data, uint32_t bytes) {
  if (!context) {
    memset(data, 0, bytes);
    return 0;
  }
  return static_cast<QafAudioManager*>(context)->Render(static_cast<uint8_t*>(data), bytes);
}

int QafAudioManager::Record(int32_t status, const void* data, uint32_t frames) {
  if (status != 0 || !data) {
    LOG(WARNING) << "QafAudioDevice: AudioUnitRender error:" << status;
    ++stat_record_cb_render_issue_;
    return -1;
  }
  YbqAUAudioDataSource* const source = record_ds_.load();
  const uint32_t frame_size = in_frame_size_ > 0 ? static_cast<uint32_t>(in_frame_size_) : 0;
  // The source is null until the session has prepared the buffers, so periods that arrive earlier
  // are dropped.
  if (!source || frame_size == 0 || rec_buff_.size() < frame_size)
    return 0;
  int16_t* const samples = resample_buf_.data();
  const uint32_t capacity = static_cast<uint32_t>(resample_buf_.size());
  uint32_t count;
  if (device_->mUseHAL()) {
    count = device_->convert(static_cast<const float*>(data), frames, samples, capacity);
  } else {
    // Periods never exceed the buffer (sized from the device's longest);
    // a longer one would lose its end, not overrun.
    count = std::min(frames, capacity);
    memcpy(samples, data, static_cast<size_t>(count) * 2);
  }
  const uint32_t bytes = 2 * count;
  // Muting sends zeros instead of nothing, so the source keeps getting frames at the usual pace.
  if (microphone_mute_.load())
    memset(samples, 0, bytes);

  const auto* from = reinterpret_cast<const uint8_t*>(samples);
  uint8_t* const pending = rec_buff_.data();
  const uint32_t left = static_cast<uint32_t>(rb_left_);
  // Cuts periods of any length into frames of frame_size bytes. With 640-byte frames and 600-byte
  // periods, the first call stores 600; the second adds 40 to complete a frame and stores the
  // other 560. After every pass rb_left_ is below frame_size, so the subtraction below cannot
  // wrap.
  if (left + bytes < frame_size) {
    memcpy(pending + left, from, bytes);
    rb_left_ = static_cast<int32_t>(left + bytes);
    return 0;
  }
  uint32_t offset = 0;
  if (left > 0) {
    offset = frame_size - left;
    memcpy(pending + left, from, offset);
    source->AudioDevPutData(pending, frame_size);
  }
  while (bytes - offset >= frame_size) {
    // The source gets a pointer into a buffer that the next period overwrites.
    source->AudioDevPutData(from + offset, frame_size);
    offset += frame_size;
  }
  memcpy(pending, from + offset, bytes - offset);
  rb_left_ = static_cast<int32_t>(bytes - offset);
  return 0;
}

int QafAudioManager::Render(uint8_t* data, uint32_t bytes) {
  // Silence goes in first, so whatever an early return or a failing source leaves unfilled is
  // quiet.
  memset(data, 0, bytes);
  YbqAUAudioDataSource* const source = play_ds_.load();
  if (!source || !running_.load())
    return 0;
  const uint32_t chunk = out_frame_size_ > 0 ? 2 * static_cast<uint32_t>(out_frame_size_) : 0;
  if (chunk == 0 || play_buff_.size() < chunk)
    return 0;
  uint8_t* const kept = play_buff_.data();
  uint32_t done = 0;
  const uint32_t waiting = static_cast<uint32_t>(pb_left_);
  if (waiting > 0) {
    // With 1280-byte chunks and 1000-byte requests, the fifth request finds 1120 bytes waiting,
    // takes 1000, moves the other 120 to the front and does not ask the source.
    if (waiting >= bytes) {
      memcpy(data, kept, bytes);
      memmove(kept, kept + bytes, waiting - bytes);
      pb_left_ = static_cast<int32_t>(waiting - bytes);
      return 0;
    }
    memcpy(data, kept, waiting);
    pb_left_ = 0;
    done = waiting;
  }
  while (done < bytes) {
    const uint32_t wanted = bytes - done;
    // A whole chunk fits, so it goes straight to the output without passing through play_buff_.
    if (wanted >= chunk) {
      if (source->AudioDevGetData(data + done, chunk) != 0)
        break;
      done += chunk;
      continue;
    }
    // The source delivers whole chunks, so a shorter rest is cut from one fetched into play_buff_.
    // If 720 bytes are wanted of 1280, 560 stay for the next call. When the fetch fails, pb_left_
    // is still 0 and nothing stale is played later.
    if (source->AudioDevGetData(kept, chunk) != 0)
      break;
    memcpy(data + done, kept, wanted);
    memmove(kept, kept + wanted, chunk - wanted);
    pb_left_ = static_cast<int32_t>(chunk - wanted);
    break;
  }
  return 0;
}
