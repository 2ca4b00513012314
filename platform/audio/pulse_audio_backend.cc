/*
 * Runs audio devices and streams over one libpulse connection whose threaded loop does the server
 * traffic. A caller's query locks the loop, starts an operation and sleeps until a callback has
 * filled a struct on the caller's stack and signalled. Recording and playback instead run on the
 * loop's thread, which calls the stream's procedure with the lock held. Connection is shared by
 * the backend and its streams and is torn down by the last owner. Rates and buffer sizes set by
 * callers sit in maps under a separate mutex, which is not held while waiting for the server.
 */
#include "audio/pulse_audio_backend.h"

#include <string.h>

#include <algorithm>

#include "base/bind.h"
#include "base/debug/tsan_hand_off.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread.h"
#include "base/threading/thread_priority.h"
#include "audio/pulse_library.h"
#include "audio/synthetic_audio_backend.h"

namespace audio {

namespace {

constexpr char kApplicationName[] = "lumora-meeting";

// libpulse's functions; only called once Connect() opened the library.
const pulse::Functions& Pa() {
  std::string unused;
  return *pulse::Library(&unused);
}

int32_t StatusFromError(int error) {
  switch (error) {
    case PA_OK:
      return kStatusOk;
    case PA_ERR_ACCESS:
      return kStatusAccessDenied;
    case PA_ERR_NOENTITY:
      return kStatusNoDevice;
    case PA_ERR_INVALID:
    case PA_ERR_NOTSUPPORTED:
      return kStatusBadFormat;
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
      return kStatusNoServer;
    default:
      return kStatusFailed;
  }
}

// The loop's lock hands our state between the caller and the loop's thread.
// libpulse is not built with ThreadSanitizer, so each side marks taking the
// lock over (TakeOver) and giving it back (HandOver) on the loop itself:
// our callbacks while the loop's thread runs them, the caller around its
// lock and wait calls. Accesses outside the lock are still checked.
class ScopedCallback {
 public:
  explicit ScopedCallback(pa_threaded_mainloop* loop) : loop_(loop) { base::TakeOver(loop_); }
  ~ScopedCallback() { base::HandOver(loop_); }
  ScopedCallback(const ScopedCallback&) = delete;
  ScopedCallback& operator=(const ScopedCallback&) = delete;

 private:
  pa_threaded_mainloop* const loop_;
};

// With the lock held: gives it up until the loop's thread signals.
void WaitForSignal(pa_threaded_mainloop* loop) {
  // The wait gives up the lock while asleep and holds it again on return, so the marks mirror a
  // real unlock and lock. State may have changed by then, so callers test their condition again in
  // a loop.
  base::HandOver(loop);
  Pa().threaded_mainloop_wait(loop);
  base::TakeOver(loop);
}

// Lives on the caller's stack, so the caller must stay in Connection::Wait until the operation
// that writes here has ended.
struct DeviceQuery {
  pa_threaded_mainloop* loop;
  std::vector<PulseAudioBackend::ServerDevice> devices;
};

// Called once per sink, then once more with |eol| set: positive at the end of the list, negative
// on an error such as an unknown index. Both just wake the waiter, so a failed query shows as an
// empty |devices|.
void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* query = static_cast<DeviceQuery*>(userdata);
  ScopedCallback callback(query->loop);
  if (eol || !info) {
    Pa().threaded_mainloop_signal(query->loop, 0);
    return;
  }
  PulseAudioBackend::ServerDevice device;
  device.id = info->index;
  device.server_name = info->name ? info->name : "";
  device.description = info->description ? info->description : device.server_name;
  device.rate = info->sample_spec.rate;
  query->devices.push_back(device);
}

void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* query = static_cast<DeviceQuery*>(userdata);
  ScopedCallback callback(query->loop);
  if (eol || !info) {
    Pa().threaded_mainloop_signal(query->loop, 0);
    return;
  }
  PulseAudioBackend::ServerDevice device;
  // The server numbers sinks and sources separately, so source 3 becomes 0x80000003 and cannot be
  // mistaken for sink 3.
  device.id = info->index | PulseAudioBackend::kSourceBit;
  device.server_name = info->name ? info->name : "";
  device.description = info->description ? info->description : device.server_name;
  device.rate = info->sample_spec.rate;
  device.is_monitor = info->monitor_of_sink != PA_INVALID_INDEX;
  query->devices.push_back(device);
}

struct DefaultsQuery {
  pa_threaded_mainloop* loop;
  std::string sink;
  std::string source;
};

// A null |info| means that the request failed; the names then stay empty and GetDefaultDevice
// reports no device.
void OnServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
  auto* query = static_cast<DefaultsQuery*>(userdata);
  ScopedCallback callback(query->loop);
  if (info) {
    query->sink = info->default_sink_name ? info->default_sink_name : "";
    query->source = info->default_source_name ? info->default_source_name : "";
  }
  Pa().threaded_mainloop_signal(query->loop, 0);
}

void OnSuccess(pa_stream*, int, void* loop) {
  ScopedCallback callback(static_cast<pa_threaded_mainloop*>(loop));
  Pa().threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// The loop's thread carries the streams' periods; it is raised like any
// audio thread, once, when it first serves a stream.
void RaiseLoopThreadOnce() {
  static thread_local bool raised = false;
  if (!raised) {
    raised = true;
    base::RaiseCurrentThreadForAudio("PulseAudioLoop");
  }
}

}  // namespace

// The loop and the context that runs on it. A stream still open keeps both alive after the backend
// is gone. The last owner must let go without holding the lock, because the destructor joins the
// loop's thread.
struct PulseAudioBackend::Connection {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;

  ~Connection() {
    // Stopping joins the thread, so no callback can run while the context is taken down. The loop
    // is freed last because the context uses its API table. Either pointer may be null when
    // Connect() gave up half way.
    if (loop)
      Pa().threaded_mainloop_stop(loop);
    if (context) {
      Pa().context_disconnect(context);
      Pa().context_unref(context);
    }
    if (loop)
      Pa().threaded_mainloop_free(loop);
  }

  // With the loop's lock held: waits until |op| is done, then drops it.
  void Wait(pa_operation* op) {
    if (!op)
      return;
    // One signal wakes waiters for any reason, stream and context state changes included, so a
    // wake-up need not mean that |op| has finished. Must not run on the loop's thread, which has
    // to stay free to complete |op|.
    while (Pa().operation_get_state(op) == PA_OPERATION_RUNNING)
      WaitForSignal(loop);
    Pa().operation_unref(op);
  }
};

// Locks the loop unless the caller is its own thread (a procedure), which
// holds the lock already.
class ScopedLoopLock {
 public:
  // libpulse forbids locking from the loop's own thread, so |loop_| is null there and the
  // destructor leaves the lock alone too.
  explicit ScopedLoopLock(pa_threaded_mainloop* loop)
      : loop_(Pa().threaded_mainloop_in_thread(loop) ? nullptr : loop) {
    if (loop_) {
      Pa().threaded_mainloop_lock(loop_);
      base::TakeOver(loop_);
    }
  }
  ~ScopedLoopLock() {
    if (loop_) {
      base::HandOver(loop_);
      Pa().threaded_mainloop_unlock(loop_);
    }
  }
  ScopedLoopLock(const ScopedLoopLock&) = delete;
  ScopedLoopLock& operator=(const ScopedLoopLock&) = delete;

 private:
  pa_threaded_mainloop* const loop_;
};

// One record or playback stream. Connect() must succeed before Start(). Stop() destroys the
// libpulse stream for good, so a later Start() returns kStatusFailed. Only the procedure matching
// |direction_| is set; the other is empty.
class PulseAudioBackend::Stream final : public AudioStream {
 public:
  Stream(std::shared_ptr<Connection> connection, Direction direction, const StreamOptions& options,
         InputProc input, OutputProc output)
      : connection_(std::move(connection)),
        direction_(direction),
        options_(options),
        frame_bytes_(options.format.BytesPerFrame()),
        input_(std::move(input)),
        output_(std::move(output)) {}

  ~Stream() override { Stop(); }

  int32_t Connect(const std::string& device) {
    pa_sample_spec samples;
    samples.format = options_.format.type == SampleType::kInt16 ? PA_SAMPLE_S16LE : PA_SAMPLE_FLOAT32LE;
    samples.rate = static_cast<uint32_t>(options_.format.sample_rate);
    samples.channels = static_cast<uint8_t>(options_.format.channels);
    // A zero period would leave the splitting loop in OnRead without progress.
    if (!Pa().sample_spec_valid(&samples) || options_.period_frames == 0)
      return kStatusBadFormat;
    const uint32_t period_bytes = options_.period_frames * static_cast<uint32_t>(frame_bytes_);

    ScopedLoopLock hold(connection_->loop);
    pa_proplist* props = Pa().proplist_new();
    if (options_.voice_processing) {
      Pa().proplist_sets(props, PA_PROP_MEDIA_ROLE, "phone");
      Pa().proplist_sets(props, PA_PROP_FILTER_WANT, "echo-cancel");
    }
    stream_ = Pa().stream_new_with_proplist(connection_->context,
                                          direction_ == Direction::kInput ? "record" : "playback",
                                          &samples, nullptr, props);
    Pa().proplist_free(props);
    if (!stream_)
      return StatusFromError(Pa().context_errno(connection_->context));
    Pa().stream_set_state_callback(stream_, &Stream::OnState, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    // Corked means that no audio flows until Start(). ADJUST_LATENCY lets the server tune the
    // device's latency to the sizes asked for here.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    int result;
    if (direction_ == Direction::kInput) {
      attr.fragsize = period_bytes;
      attr.tlength = attr.minreq = static_cast<uint32_t>(-1);
      Pa().stream_set_read_callback(stream_, &Stream::OnRead, this);
      result = Pa().stream_connect_record(stream_, device.c_str(), &attr, flags);
    } else {
      attr.fragsize = static_cast<uint32_t>(-1);
      // Two periods are buffered and refilled one at a time. For 320 frames of mono 16-bit samples
      // at 16000 Hz, a period is 640 bytes and the buffer 1280 bytes, or 40 ms.
      attr.tlength = 2 * period_bytes;
      attr.minreq = period_bytes;
      Pa().stream_set_write_callback(stream_, &Stream::OnWrite, this);
      result =
          Pa().stream_connect_playback(stream_, device.c_str(), &attr, flags, nullptr, nullptr);
    }
    // The error is read as the argument is evaluated, before Release() disconnects the stream and
    // may change it.
    if (result < 0)
      return Release(StatusFromError(Pa().context_errno(connection_->context)));
    // Connecting goes on in the loop's thread and OnState signals each step. The state is tested
    // before the first wait, so an earlier change is not lost.
    for (;;) {
      const pa_stream_state_t state = Pa().stream_get_state(stream_);
      if (state == PA_STREAM_READY)
        return kStatusOk;
      if (!PA_STREAM_IS_GOOD(state))
        return Release(StatusFromError(Pa().context_errno(connection_->context)));
      WaitForSignal(connection_->loop);
    }
  }

  int32_t Start() override { return Cork(false); }

  int32_t Stop() override {
    // Callbacks run with this lock held, so once another thread has it no procedure is running,
    // and Release() removes the callbacks before the lock is let go. Hence no call follows the
    // return.
    ScopedLoopLock hold(connection_->loop);
    Release(kStatusOk);
    return kStatusOk;
  }

 private:
  int32_t Cork(bool cork) {
    ScopedLoopLock hold(connection_->loop);
    if (!stream_)
      return kStatusFailed;
    connection_->Wait(Pa().stream_cork(stream_, cork ? 1 : 0, &OnSuccess, connection_->loop));
    return kStatusOk;
  }

  // With the lock held.
  int32_t Release(int32_t status) {
    if (stream_) {
      // The callbacks carry a bare |this|, so they go before the disconnect, which would otherwise
      // report a state change to an object that may be going away. A second call finds |stream_|
      // null and only hands |status| back.
      Pa().stream_set_state_callback(stream_, nullptr, nullptr);
      Pa().stream_set_read_callback(stream_, nullptr, nullptr);
      Pa().stream_set_write_callback(stream_, nullptr, nullptr);
      Pa().stream_disconnect(stream_);
      Pa().stream_unref(stream_);
      stream_ = nullptr;
    }
    return status;
  }

  static void OnState(pa_stream*, void* self) {
    ScopedCallback callback(static_cast<Stream*>(self)->connection_->loop);
    Pa().threaded_mainloop_signal(static_cast<Stream*>(self)->connection_->loop, 0);
  }

  static void OnRead(pa_stream* stream, size_t, void* userdata) {
    RaiseLoopThreadOnce();
    auto* self = static_cast<Stream*>(userdata);
    ScopedCallback callback(self->connection_->loop);
    while (Pa().stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (Pa().stream_peek(stream, &data, &bytes) < 0) {
        self->input_(StatusFromError(Pa().context_errno(self->connection_->context)), nullptr, 0);
        return;
      }
      // The buffer is empty, so there is no chunk to drop.
      if (bytes == 0)
        return;
      // Null data with a nonzero size is a hole in the recording; it is dropped without calling
      // the procedure.
      if (data) {
        // Server chunks can be far longer than a period; cut them so that
        // no call carries more than the period the caller sized for.
        const auto* at = static_cast<const uint8_t*>(data);
        uint32_t frames = static_cast<uint32_t>(bytes / self->frame_bytes_);
        while (frames > 0) {
          // With a period of 320, a chunk of 800 frames goes out as 320, 320 and 160; the short
          // piece is not held back to fill a period.
          const uint32_t now = std::min(frames, self->options_.period_frames);
          self->input_(kStatusOk, at, now);
          at += static_cast<size_t>(now) * self->frame_bytes_;
          frames -= now;
        }
      }
      // Dropped only after the procedure has returned, since |data| points into libpulse's own
      // buffer.
      Pa().stream_drop(stream);
    }
  }

  static void OnWrite(pa_stream* stream, size_t wanted, void* userdata) {
    RaiseLoopThreadOnce();
    auto* self = static_cast<Stream*>(userdata);
    ScopedCallback callback(self->connection_->loop);
    const size_t period_bytes = static_cast<size_t>(self->options_.period_frames) * self->frame_bytes_;
    // |wanted| is in bytes and may cover several periods: at 640 bytes a period and 2 a frame,
    // 1500 bytes become calls for 320, 320 and 110 frames if libpulse grants each size.
    while (wanted >= static_cast<size_t>(self->frame_bytes_)) {
      size_t bytes = std::min(wanted, period_bytes);
      void* buffer = nullptr;
      // |bytes| goes in as the size hoped for and comes back as the size granted, which can
      // differ; hence the second clamp to a period and the rounding down to whole frames.
      if (Pa().stream_begin_write(stream, &buffer, &bytes) < 0 || !buffer)
        return;
      bytes = std::min(bytes, period_bytes);
      bytes -= bytes % self->frame_bytes_;
      if (bytes == 0) {
        Pa().stream_cancel_write(stream);
        return;
      }
      self->output_(buffer, static_cast<uint32_t>(bytes / self->frame_bytes_));
      if (Pa().stream_write(stream, buffer, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return;
      // The min keeps the unsigned count from wrapping if more was granted than was left.
      wanted -= std::min(wanted, bytes);
    }
  }

  const std::shared_ptr<Connection> connection_;
  const Direction direction_;
  const StreamOptions options_;
  const int frame_bytes_;
  const InputProc input_;
  const OutputProc output_;
  pa_stream* stream_ = nullptr;  // under the loop's lock
};

namespace {

void OnContextState(pa_context*, void* loop) {
  ScopedCallback callback(static_cast<pa_threaded_mainloop*>(loop));
  Pa().threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

}  // namespace

std::unique_ptr<PulseAudioBackend> PulseAudioBackend::Connect(std::string* error) {
  if (!pulse::Library(error))
    return nullptr;
  auto connection = std::make_shared<Connection>();
  connection->loop = Pa().threaded_mainloop_new();
  if (!connection->loop) {
    *error = "pa_threaded_mainloop_new failed";
    return nullptr;
  }
  Pa().threaded_mainloop_set_name(connection->loop, "PulseAudioLoop");
  pa_proplist* props = Pa().proplist_new();
  Pa().proplist_sets(props, PA_PROP_APPLICATION_NAME, kApplicationName);
  connection->context = Pa().context_new_with_proplist(
      Pa().threaded_mainloop_get_api(connection->loop), kApplicationName, props);
  Pa().proplist_free(props);
  if (!connection->context) {
    *error = "pa_context_new failed";
    return nullptr;
  }
  // The loop is not running yet, so the callback can be set and the connect begun without the
  // lock.
  Pa().context_set_state_callback(connection->context, &OnContextState, connection->loop);
  // A null server name means libpulse's default lookup. NOAUTOSPAWN keeps it from launching a
  // daemon, so with none running the caller gets null.
  if (Pa().context_connect(connection->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    *error = std::string("pa_context_connect: ") +
             Pa().strerror(Pa().context_errno(connection->context));
    return nullptr;
  }
  if (Pa().threaded_mainloop_start(connection->loop) < 0) {
    *error = "pa_threaded_mainloop_start failed";
    return nullptr;
  }
  {
    // The inner block makes the lock go before |connection| does: on the failing return it is
    // released first, and only then does the destructor stop the loop.
    ScopedLoopLock hold(connection->loop);
    pa_context_state_t state;
    while ((state = Pa().context_get_state(connection->context)) != PA_CONTEXT_READY &&
           PA_CONTEXT_IS_GOOD(state)) {
      WaitForSignal(connection->loop);
    }
    if (state != PA_CONTEXT_READY) {
      *error = std::string("pa_context_connect: ") +
               Pa().strerror(Pa().context_errno(connection->context));
      return nullptr;
    }
  }
  return std::unique_ptr<PulseAudioBackend>(new PulseAudioBackend(std::move(connection)));
}

PulseAudioBackend::PulseAudioBackend(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)), notify_thread_(new base::Thread("AudioDeviceNotify")) {
  // Started before subscribing, because an event posts to this thread's task runner at once.
  notify_thread_->Start();
  ScopedLoopLock hold(connection_->loop);
  Pa().context_set_subscribe_callback(
      connection_->context,
      [](pa_context* context, pa_subscription_event_type_t event, uint32_t index, void* self) {
        ScopedCallback callback(static_cast<PulseAudioBackend*>(self)->connection_->loop);
        OnSubscription(context, static_cast<int>(event), index, self);
      },
      this);
  connection_->Wait(Pa().context_subscribe(
      connection_->context,
      static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
      [](pa_context*, int, void* loop) {
        ScopedCallback callback(static_cast<pa_threaded_mainloop*>(loop));
        Pa().threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
      },
      connection_->loop));
}

PulseAudioBackend::~PulseAudioBackend() {
  {
    // New events are cut off under the lock before the thread stops. Posted tasks hold an
    // unretained pointer to this object, so none may be posted or still running once the members
    // go.
    ScopedLoopLock hold(connection_->loop);
    Pa().context_set_subscribe_callback(connection_->context, nullptr, nullptr);
  }
  notify_thread_->Stop();
}

void PulseAudioBackend::OnSubscription(pa_context*, int event, uint32_t, void* self) {
  // The bits masked off say whether a sink or a source is concerned. Change events, such as a new
  // volume, are dropped; arrivals and removals reach the listener.
  const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (type != PA_SUBSCRIPTION_EVENT_NEW && type != PA_SUBSCRIPTION_EVENT_REMOVE)
    return;
  // Off the loop's thread: the listener asks the server again.
  auto* backend = static_cast<PulseAudioBackend*>(self);
  backend->notify_thread_->task_runner()->PostTask(
      FROM_HERE, base::Bind(&PulseAudioBackend::NotifyListener, base::Unretained(backend)));
}

void PulseAudioBackend::NotifyListener() {
  std::function<void()> listener;
  {
    // Copied out so that the listener runs without |lock_| and may call back into the backend,
    // even to replace itself. A copy already taken can still run after SetDeviceListListener has
    // put another in place.
    std::lock_guard<std::mutex> hold(lock_);
    listener = listener_;
  }
  if (listener)
    listener();
}

std::vector<DeviceInfo> PulseAudioBackend::Devices() {
  DeviceQuery sources{connection_->loop, {}};
  DeviceQuery sinks{connection_->loop, {}};
  {
    ScopedLoopLock hold(connection_->loop);
    // A query that fails adds no devices, so an empty list can also mean a lost connection.
    connection_->Wait(
        Pa().context_get_source_info_list(connection_->context, &OnSourceInfo, &sources));
    connection_->Wait(Pa().context_get_sink_info_list(connection_->context, &OnSinkInfo, &sinks));
  }
  std::vector<DeviceInfo> devices;
  for (const ServerDevice& source : sources.devices) {
    if (!source.is_monitor)
      devices.push_back(DeviceInfo{source.id, source.description, Direction::kInput});
  }
  for (const ServerDevice& sink : sinks.devices)
    devices.push_back(DeviceInfo{sink.id, sink.description, Direction::kOutput});
  return devices;
}

bool PulseAudioBackend::Lookup(uint32_t id, ServerDevice* device) {
  DeviceQuery query{connection_->loop, {}};
  {
    ScopedLoopLock hold(connection_->loop);
    // The top bit picks the query and is stripped before the server sees the index: 0x80000003
    // asks for source 3.
    if (id & kSourceBit) {
      connection_->Wait(Pa().context_get_source_info_by_index(
          connection_->context, id & ~kSourceBit, &OnSourceInfo, &query));
    } else {
      connection_->Wait(
          Pa().context_get_sink_info_by_index(connection_->context, id, &OnSinkInfo, &query));
    }
  }
  if (query.devices.empty())
    return false;
  *device = query.devices.front();
  return true;
}

int32_t PulseAudioBackend::GetDefaultDevice(Direction direction, uint32_t* id) {
  DefaultsQuery defaults{connection_->loop, {}, {}};
  DeviceQuery query{connection_->loop, {}};
  {
    ScopedLoopLock hold(connection_->loop);
    // The server names its defaults first, then the name is resolved to an index. An empty name
    // skips the second step and ends in kStatusNoDevice. Monitors are not filtered out here,
    // unlike in Devices().
    connection_->Wait(Pa().context_get_server_info(connection_->context, &OnServerInfo, &defaults));
    if (direction == Direction::kInput) {
      if (!defaults.source.empty()) {
        connection_->Wait(Pa().context_get_source_info_by_name(
            connection_->context, defaults.source.c_str(), &OnSourceInfo, &query));
      }
    } else if (!defaults.sink.empty()) {
      connection_->Wait(Pa().context_get_sink_info_by_name(connection_->context,
                                                          defaults.sink.c_str(), &OnSinkInfo, &query));
    }
  }
  if (query.devices.empty())
    return kStatusNoDevice;
  *id = query.devices.front().id;
  return kStatusOk;
}

int32_t PulseAudioBackend::GetDeviceName(uint32_t id, std::string* name) {
  ServerDevice device;
  if (!Lookup(id, &device))
    return kStatusNoDevice;
  *name = device.description;
  return kStatusOk;
}

int32_t PulseAudioBackend::GetActualSampleRate(uint32_t id, double* rate) {
  {
    // A rate set by SetNominalSampleRate wins over the server's. |lock_| is released before
    // Lookup() so that a slow server does not hold up the listener's methods.
    std::lock_guard<std::mutex> hold(lock_);
    auto it = rates_.find(id);
    if (it != rates_.end()) {
      *rate = it->second;
      return kStatusOk;
    }
  }
  ServerDevice device;
  if (!Lookup(id, &device))
    return kStatusNoDevice;
  *rate = device.rate;
  return kStatusOk;
}

int32_t PulseAudioBackend::SetNominalSampleRate(uint32_t id, double rate) {
  if (rate < 1 || rate > PA_RATE_MAX)
    return kStatusBadFormat;
  // The lookup only checks that the device exists; the rate is not sent to the server. It is
  // remembered for GetActualSampleRate, while a stream runs at the rate in its own StreamOptions.
  ServerDevice device;
  if (!Lookup(id, &device))
    return kStatusNoDevice;
  std::lock_guard<std::mutex> hold(lock_);
  rates_[id] = rate;
  return kStatusOk;
}

int32_t PulseAudioBackend::SetBufferFrameSize(uint32_t id, uint32_t frames) {
  if (frames == 0)
    return kStatusBadFormat;
  ServerDevice device;
  if (!Lookup(id, &device))
    return kStatusNoDevice;
  // Read back by GetBufferFrameSize; an open stream keeps the period from its options.
  std::lock_guard<std::mutex> hold(lock_);
  buffer_frames_[id] = frames;
  return kStatusOk;
}

int32_t PulseAudioBackend::GetBufferFrameSize(uint32_t id, uint32_t* frames) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = buffer_frames_.find(id);
    if (it != buffer_frames_.end()) {
      *frames = it->second;
      return kStatusOk;
    }
  }
  // With no size set, the default follows the rate, including one set here: 48000 / 50 = 960
  // frames, 44100 / 50 = 882. A fraction is cut off, so 11025 gives 220.
  double rate = 0;
  const int32_t status = GetActualSampleRate(id, &rate);
  if (status != kStatusOk)
    return status;
  *frames = static_cast<uint32_t>(rate / 50);  // 20 ms
  return kStatusOk;
}

int32_t PulseAudioBackend::OpenInput(const StreamOptions& options, InputProc proc,
                                     std::unique_ptr<AudioStream>* stream) {
  ServerDevice device;
  // An id without the source bit belongs to a sink and is refused before the server is asked.
  if (!(options.device_id & kSourceBit) || !Lookup(options.device_id, &device))
    return kStatusNoDevice;
  std::unique_ptr<Stream> opened(
      new Stream(connection_, Direction::kInput, options, std::move(proc), OutputProc()));
  const int32_t status = opened->Connect(device.server_name);
  // On failure |*stream| is left as it was and |opened| is destroyed along with its procedure.
  if (status == kStatusOk)
    *stream = std::move(opened);
  return status;
}

int32_t PulseAudioBackend::OpenOutput(const StreamOptions& options, OutputProc proc,
                                      std::unique_ptr<AudioStream>* stream) {
  ServerDevice device;
  if ((options.device_id & kSourceBit) || !Lookup(options.device_id, &device))
    return kStatusNoDevice;
  std::unique_ptr<Stream> opened(
      new Stream(connection_, Direction::kOutput, options, InputProc(), std::move(proc)));
  // Connects by the server's name, since libpulse's connect calls take a name and not an index.
  const int32_t status = opened->Connect(device.server_name);
  if (status == kStatusOk)
    *stream = std::move(opened);
  return status;
}

void PulseAudioBackend::SetDeviceListListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> hold(lock_);
  listener_ = std::move(listener);
}

std::shared_ptr<AudioBackend> CreateAudioBackend() {
  std::string error;
  // Any failure in Connect(), be it a missing library or an unreachable server, leads to the
  // synthetic devices, so the caller does not get null.
  if (std::unique_ptr<PulseAudioBackend> pulse = PulseAudioBackend::Connect(&error))
    return std::shared_ptr<AudioBackend>(pulse.release());
  LOG(WARNING) << "audio: no sound server (" << error << "), using the synthetic devices";
  return std::make_shared<SyntheticAudioBackend>();
}

}  // namespace audio
