/*
 * Stands in for sound hardware with one microphone and one speaker whose rates and buffer sizes
 * live in maps. A started stream is served by its own thread, one period at a time, unless the
 * backend is manual; the Pump calls serve started streams in either mode, on the caller's thread.
 * Backend and streams hold the same Shared through a shared_ptr, so a stream may outlive the
 * backend. One lock guards the device settings, another the started streams and their procedure
 * calls.
 */
#include "audio/synthetic_audio_backend.h"

#include <pthread.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "base/threading/thread_priority.h"

namespace audio {

// |lock| guards the fields up to open_count, |streams_lock| the list of started streams and their
// running_. The code here takes no second lock while holding one, so there is no order to keep.
struct SyntheticAudioBackend::Shared {
  std::mutex lock;
  std::map<uint32_t, double> rates;
  std::map<uint32_t, uint32_t> buffer_frames;
  std::function<void()> listener;
  std::vector<bool> open_log;
  int open_count = 0;

  // Held while a procedure runs, so Stop returns after the last call.
  std::mutex streams_lock;
  // Start() adds a stream and Stop(), which the destructor also calls, takes it out, so these
  // plain pointers do not outlive their streams.
  std::vector<Stream*> started;
};

// Procedures run with streams_lock held, and std::mutex is not recursive, so a procedure must not
// call Start(), Stop(), started_streams() or a Pump method.
class SyntheticAudioBackend::Stream final : public AudioStream {
 public:
  Stream(std::shared_ptr<Shared> shared, Direction direction, const StreamOptions& options,
         InputProc input, OutputProc output, bool manual)
      : shared_(std::move(shared)),
        direction_(direction),
        options_(options),
        input_(std::move(input)),
        output_(std::move(output)),
        manual_(manual),
        scratch_(std::max<uint32_t>(options.period_frames, 1) * options.format.BytesPerFrame()) {}

  ~Stream() override { Stop(); }

  int32_t Start() override {
    std::lock_guard<std::mutex> hold(shared_->streams_lock);
    if (running_)
      return kStatusOk;
    running_ = true;
    shared_->started.push_back(this);
    if (!manual_) {
      // Lets a stopped stream start again; with the old true the new thread would return from its
      // first wait.
      stop_ = false;
      thread_ = std::thread([this] { Run(); });
    }
    return kStatusOk;
  }

  int32_t Stop() override {
    {
      std::lock_guard<std::mutex> hold(shared_->streams_lock);
      if (!running_)
        return kStatusOk;
      running_ = false;
      auto& started = shared_->started;
      started.erase(std::remove(started.begin(), started.end(), this), started.end());
    }
    // Joined with streams_lock released, since Run() takes that lock every period and could
    // otherwise not finish. A manual stream has no thread to join.
    if (thread_.joinable()) {
      {
        // Under the lock, so the change cannot fall between Run()'s look at stop_ and its sleep,
        // where the notify would be lost.
        std::lock_guard<std::mutex> hold(wake_lock_);
        stop_ = true;
      }
      wake_.notify_all();
      thread_.join();
    }
    return kStatusOk;
  }

  Direction direction() const { return direction_; }

  // With streams_lock held.
  void RunInput(int32_t status, const void* data, uint32_t frames) {
    if (status != kStatusOk) {
      input_(status, nullptr, 0);
      return;
    }
    const uint32_t period = std::max<uint32_t>(options_.period_frames, 1);
    const auto* bytes = static_cast<const uint8_t*>(data);
    const int frame_bytes = options_.format.BytesPerFrame();
    // Cuts the data to the stream's period: 1000 frames at a period of 480 arrive as 480, 480 and
    // 40.
    while (frames > 0) {
      const uint32_t now = std::min(frames, period);
      input_(kStatusOk, bytes, now);
      bytes += static_cast<size_t>(now) * frame_bytes;
      frames -= now;
    }
  }

  void RunOutput(void* data, uint32_t frames) {
    const uint32_t period = std::max<uint32_t>(options_.period_frames, 1);
    auto* bytes = static_cast<uint8_t*>(data);
    const int frame_bytes = options_.format.BytesPerFrame();
    while (frames > 0) {
      const uint32_t now = std::min(frames, period);
      output_(bytes, now);
      bytes += static_cast<size_t>(now) * frame_bytes;
      frames -= now;
    }
  }

 private:
  void Run() {
    pthread_setname_np(pthread_self(), "SyntheticAudio");
    // Stands in for a sound card's thread, which has a deadline every period.
    base::RaiseCurrentThreadForAudio("SyntheticAudio");
    const int rate = std::max(options_.format.sample_rate, 1);
    // 480 frames at 48000 Hz give 10000 microseconds. The product is taken in 64 bits because 4295
    // frames times 1000000 no longer fits 32.
    const auto period = std::chrono::microseconds(
        static_cast<int64_t>(std::max<uint32_t>(options_.period_frames, 1)) * 1000000 / rate);
    auto next = std::chrono::steady_clock::now() + period;
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(wake_lock_);
        if (wake_.wait_until(hold, next, [this] { return stop_; }))
          return;
      }
      // Counted from the last due time, not from now, so lateness does not add up and missed
      // periods are made up without waiting.
      next += period;
      std::lock_guard<std::mutex> hold(shared_->streams_lock);
      // Stop() may have run between the wait and this lock, and no procedure may be called after
      // that.
      if (!running_)
        return;
      // The last period's output may still be in here; clearing it hands every period a silent
      // buffer.
      std::fill(scratch_.begin(), scratch_.end(), 0);
      if (direction_ == Direction::kInput)
        RunInput(kStatusOk, scratch_.data(), options_.period_frames);
      else
        RunOutput(scratch_.data(), options_.period_frames);
    }
  }

  const std::shared_ptr<Shared> shared_;
  const Direction direction_;
  const StreamOptions options_;
  const InputProc input_;
  const OutputProc output_;
  const bool manual_;
  std::vector<uint8_t> scratch_;
  bool running_ = false;  // guarded by shared_->streams_lock
  std::thread thread_;
  std::mutex wake_lock_;
  std::condition_variable wake_;
  bool stop_ = false;
};

SyntheticAudioBackend::SyntheticAudioBackend() : SyntheticAudioBackend(Options()) {}

SyntheticAudioBackend::SyntheticAudioBackend(const Options& options)
    : options_(options), shared_(std::make_shared<Shared>()) {
  shared_->rates[kMicrophoneId] = options.input_rate;
  shared_->rates[kSpeakerId] = options.output_rate;
  // 20 ms of frames: 48000 / 50 = 960. Later rate changes leave this number as it is.
  shared_->buffer_frames[kMicrophoneId] = static_cast<uint32_t>(options.input_rate / 50);
  shared_->buffer_frames[kSpeakerId] = static_cast<uint32_t>(options.output_rate / 50);
}

SyntheticAudioBackend::~SyntheticAudioBackend() = default;

// Holds streams_lock for the whole round, so a Stop() from another thread waits until the input
// streams have had the data.
void SyntheticAudioBackend::PumpInput(const void* data, uint32_t frames) {
  std::lock_guard<std::mutex> hold(shared_->streams_lock);
  for (Stream* stream : shared_->started) {
    if (stream->direction() == Direction::kInput)
      stream->RunInput(kStatusOk, data, frames);
  }
}

void SyntheticAudioBackend::PumpInputFailure(int32_t status) {
  std::lock_guard<std::mutex> hold(shared_->streams_lock);
  for (Stream* stream : shared_->started) {
    if (stream->direction() == Direction::kInput)
      stream->RunInput(status, nullptr, 0);
  }
}

void SyntheticAudioBackend::PumpOutput(void* data, uint32_t frames) {
  std::lock_guard<std::mutex> hold(shared_->streams_lock);
  for (Stream* stream : shared_->started) {
    if (stream->direction() == Direction::kOutput)
      stream->RunOutput(data, frames);
  }
}

// The listener is called on a copy with the lock released, so it may itself use methods that take
// the lock, such as SetDeviceListListener().
void SyntheticAudioBackend::SimulateDeviceListChange() {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    listener = shared_->listener;
  }
  if (listener)
    listener();
}

int SyntheticAudioBackend::open_count() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->open_count;
}

int SyntheticAudioBackend::started_streams() const {
  std::lock_guard<std::mutex> hold(shared_->streams_lock);
  return static_cast<int>(shared_->started.size());
}

std::vector<bool> SyntheticAudioBackend::open_log() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->open_log;
}

std::vector<DeviceInfo> SyntheticAudioBackend::Devices() {
  return {DeviceInfo{kMicrophoneId, "Synthetic Microphone", Direction::kInput},
          DeviceInfo{kSpeakerId, "Synthetic Speaker", Direction::kOutput}};
}

int32_t SyntheticAudioBackend::GetDefaultDevice(Direction direction, uint32_t* id) {
  *id = direction == Direction::kInput ? kMicrophoneId : kSpeakerId;
  return kStatusOk;
}

int32_t SyntheticAudioBackend::GetDeviceName(uint32_t id, std::string* name) {
  for (const DeviceInfo& device : Devices()) {
    if (device.id == id) {
      *name = device.name;
      return kStatusOk;
    }
  }
  return kStatusNoDevice;
}

int32_t SyntheticAudioBackend::GetActualSampleRate(uint32_t id, double* rate) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  auto it = shared_->rates.find(id);
  if (it == shared_->rates.end())
    return kStatusNoDevice;
  *rate = it->second;
  return kStatusOk;
}

int32_t SyntheticAudioBackend::SetNominalSampleRate(uint32_t id, double rate) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  auto it = shared_->rates.find(id);
  if (it == shared_->rates.end())
    return kStatusNoDevice;
  // Checked after the id, so an unknown device gives kStatusNoDevice even when rates cannot be
  // set.
  if (!options_.rates_settable || rate <= 0)
    return kStatusUnsupported;
  it->second = rate;
  return kStatusOk;
}

int32_t SyntheticAudioBackend::SetBufferFrameSize(uint32_t id, uint32_t frames) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  auto it = shared_->buffer_frames.find(id);
  if (it == shared_->buffer_frames.end())
    return kStatusNoDevice;
  if (frames == 0)
    return kStatusUnsupported;
  it->second = frames;
  return kStatusOk;
}

int32_t SyntheticAudioBackend::GetBufferFrameSize(uint32_t id, uint32_t* frames) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  auto it = shared_->buffer_frames.find(id);
  if (it == shared_->buffer_frames.end())
    return kStatusNoDevice;
  *frames = it->second;
  return kStatusOk;
}

int32_t SyntheticAudioBackend::CheckOpen(const StreamOptions& options, Direction direction) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  // Counted and logged before the checks, so refused opens show up in open_count() and open_log()
  // too.
  ++shared_->open_count;
  shared_->open_log.push_back(options.voice_processing);
  const uint32_t expected = direction == Direction::kInput ? kMicrophoneId : kSpeakerId;
  if (options.device_id != expected)
    return kStatusNoDevice;
  if (options.format.sample_rate <= 0 || options.format.channels <= 0 || options.period_frames == 0)
    return kStatusBadFormat;
  // Comes before the input check: an input opened with voice processing reports
  // voice_processing_status when both are set to fail.
  if (options.voice_processing && options_.voice_processing_status != kStatusOk)
    return options_.voice_processing_status;
  if (direction == Direction::kInput && options_.input_status != kStatusOk)
    return options_.input_status;
  return kStatusOk;
}

int32_t SyntheticAudioBackend::OpenInput(const StreamOptions& options, InputProc proc,
                                         std::unique_ptr<AudioStream>* stream) {
  // A refused open leaves |stream| untouched; an accepted one is silent until Start().
  const int32_t status = CheckOpen(options, Direction::kInput);
  if (status != kStatusOk)
    return status;
  stream->reset(new Stream(shared_, Direction::kInput, options, std::move(proc), OutputProc(),
                           options_.manual));
  return kStatusOk;
}

int32_t SyntheticAudioBackend::OpenOutput(const StreamOptions& options, OutputProc proc,
                                          std::unique_ptr<AudioStream>* stream) {
  const int32_t status = CheckOpen(options, Direction::kOutput);
  if (status != kStatusOk)
    return status;
  stream->reset(new Stream(shared_, Direction::kOutput, options, InputProc(), std::move(proc),
                           options_.manual));
  return kStatusOk;
}

// A SimulateDeviceListChange() already past its copy can still call the old listener after this
// returns.
void SyntheticAudioBackend::SetDeviceListListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  shared_->listener = std::move(listener);
}

}  // namespace audio
