/*
 * Opens, runs and closes one record stream and one play stream on the backend, and resamples
 * recorded floats when the plain path is in use. setupDevice first refreshes the default devices,
 * because OpenStreams takes ids, rates and period lengths from those fields, then tries both kinds
 * of stream through OpenStreams. use_hal_ and record_format_ say which kind was opened last, and
 * convert and MaxRecordFramesPerCallback depend on them. A device list change is posted to the UI
 * thread and ends in Rebuild, which runs the whole setup again.
 */
#include "logic/voiptalk/voip_impl/voip_common/qaf_audio_device.h"

#include <ctype.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "audio/system_log.h"
#include "base/bind.h"
#include "base/logging.h"
#include "common/lumora_thread.h"

namespace {

constexpr int kPeriodMs = 20;

// The returned pointer belongs to |holder|, which must stay alive and unchanged until the log call
// has used it.
const char* StatusText(int32_t status, std::string* holder) {
  *holder = GetOSStatusString(status);
  return holder->c_str();
}

}  // namespace

void RLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Measuring consumes a va_list, so the first pass works on a copy and |args| is still fresh for
  // the second pass that writes the text.
  va_list measure;
  va_copy(measure, args);
  const int length = format ? vsnprintf(nullptr, 0, format, measure) : -1;
  va_end(measure);
  std::string text = "(null)";
  if (length >= 0) {
    // One byte more than the text for the terminator, which assign then leaves out.
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(args);
  LOG(WARNING) << text;
}

std::string GetOSStatusString(int32_t status) {
  const uint32_t value = static_cast<uint32_t>(status);
  char code[4];
  for (int i = 0; i < 4; ++i)
    code[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  // One unprintable byte is enough to fall back to the number: -50 is 0xFFFFFFCE, whose first byte
  // 0xFF is no printable character. The cast matters because isprint is undefined for negative
  // char values.
  for (char c : code) {
    if (!isprint(static_cast<unsigned char>(c)))
      return std::to_string(status);
  }
  return "'" + std::string(code, 4) + "'";
}

// Picks a multiple of 8000 near |rate| by thresholds, tested from the highest down, so the order
// of the tests matters. 44100 gives 48000, 22050 fails the first two thresholds and gives 24000,
// and 88200 also ends at 48000. Zero counts as a multiple and comes back as 0.
int ChooseDeviceSampleRate(int rate) {
  if (rate % 8000 == 0)
    return rate;
  if (rate >= 44100)
    return 48000;
  if (rate >= 30000)
    return 32000;
  if (rate >= 20000)
    return 24000;
  if (rate >= 15000)
    return 16000;
  if (rate >= 11000)
    return 12000;
  return 8000;
}

char* GetHWDeviceName(audio::AudioBackend* backend, uint32_t id, bool /*isInput*/, char* buffer,
                      size_t size) {
  // A size of 0 has to leave here, since |size| - 1 below would wrap to a huge length.
  if (!buffer || size == 0)
    return buffer;
  buffer[0] = '\0';
  std::string name;
  if (backend && backend->GetDeviceName(id, &name) == audio::kStatusOk) {
    const size_t length = std::min(name.size(), size - 1);
    memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
  }
  return buffer;
}

QafAudioDevice::QafAudioDevice(std::shared_ptr<audio::AudioBackend> backend)
    : backend_(std::move(backend)) {}

QafAudioDevice::~QafAudioDevice() {
  teardown();
}

// Teardown comes first because the listener must be removed from the backend it was registered
// with, and the open streams came from that one too.
void QafAudioDevice::SetBackend(std::shared_ptr<audio::AudioBackend> backend) {
  teardown();
  backend_ = std::move(backend);
}

// Tries voice processing, plain, voice processing, plain. Success of the first plain attempt does
// not end the sequence: its streams are closed again to give voice processing a second chance, and
// a plain pair is kept only from the fourth step. The delegate hears at most one error, the status
// of that last attempt.
bool QafAudioDevice::setupDevice() {
  RLog("QafAudioDevice: setupDevice");
  updateDefaultDeviceInfo(true);
  updateDefaultDeviceInfo(false);
  if (record_stream_)
    teardown();
  int32_t status = setupProcessIODevice();
  RLog("QafAudioDevice: setupProcessIODevice OK? %d", status == 0 ? 1 : 0);
  if (status == 0)
    return true;
  // A failed OpenStreams can leave the record stream open, for example when the output was refused
  // after the input had opened, so it is closed before the next attempt.
  if (record_stream_)
    teardown();
  status = setupHALDevice();
  RLog("QafAudioDevice: setupHALDevice OK? %d", status == 0 ? 1 : 0);
  if (record_stream_)
    teardown();
  status = setupProcessIODevice();
  RLog("QafAudioDevice: setupProcessIODevice 2nd time OK? %d", status == 0 ? 1 : 0);
  if (status == 0)
    return true;
  if (record_stream_)
    teardown();
  status = setupHALDevice();
  RLog("QafAudioDevice: setupHALDevice 2nd time OK? %d", status == 0 ? 1 : 0);
  if (status != 0) {
    // Nothing half-made stays behind a failed start.
    teardown();
    callDelegateError(status);
    return false;
  }
  return true;
}

// Opens input, then output, and starts them in that order only when both are open. On failure it
// returns the status at once and leaves what it has opened in the members; the caller has to tear
// down.
int32_t QafAudioDevice::OpenStreams(bool voice_processing) {
  std::string text;
  if (!backend_) {
    RLog("QafAudioDevice: Unable to find AudioUnit.");
    return 1;
  }
  audio::StreamOptions record;
  record.device_id = input_device_id_;
  record.voice_processing = voice_processing;
  if (voice_processing) {
    record.format = audio::StreamFormat{engine_samplerate_, audio::SampleType::kInt16, 1};
    // At an engine rate of 16000 this is 16000 * 20 / 1000 = 320 frames. A negative rate is raised
    // to 0 first, so the cast cannot turn it into a huge period.
    record.period_frames = static_cast<uint32_t>(std::max(engine_samplerate_, 0) * kPeriodMs / 1000);
  } else {
    record.format = audio::StreamFormat{static_cast<int>(device_input_sample_rate_),
                                        audio::SampleType::kFloat32, 1};
    record.period_frames = input_buffer_frames_ > 0
                               ? input_buffer_frames_
                               : static_cast<uint32_t>(device_input_sample_rate_ * kPeriodMs / 1000);
  }
  // Stored before any stream starts, because convert reads the format on the I/O thread.
  record_format_ = record.format;
  record_period_frames_ = record.period_frames;
  if (record.format.sample_rate <= 0 || record.period_frames == 0) {
    RLog("QafAudioDevice: Unable to set stream format for input device. (output scope) error: %s",
         StatusText(audio::kStatusBadFormat, &text));
    return audio::kStatusBadFormat;
  }
  // The procedure and its context are copied into the callback, so setMInputProc on an open device
  // takes effect at the next open. The output side below works the same way.
  QafInputProc input = input_proc_;
  void* input_context = input_ref_con_;
  int32_t status = backend_->OpenInput(
      record,
      [input, input_context](int32_t read_status, const void* data, uint32_t frames) {
        if (input)
          input(input_context, read_status, data, frames);
      },
      &record_stream_);
  if (status != 0) {
    RLog(voice_processing ? "QafAudioDevice: Unable to instantiate new AudioUnit. error: %s"
                          : "QafAudioDevice: Unable to instantiate new _recordAudioUnit. error: %s",
         StatusText(status, &text));
    return status;
  }

  audio::StreamOptions play;
  play.device_id = output_device_id_;
  play.voice_processing = voice_processing;
  play.format = audio::StreamFormat{engine_samplerate_, audio::SampleType::kFloat32, 1};
  play.period_frames = static_cast<uint32_t>(std::max(engine_samplerate_, 0) * kPeriodMs / 1000);
  QafOutputProc output = output_proc_;
  void* output_context = output_ref_con_;
  const uint32_t frame_bytes = static_cast<uint32_t>(play.format.BytesPerFrame());
  status = backend_->OpenOutput(
      play,
      [output, output_context, frame_bytes](void* data, uint32_t frames) {
        // The backend counts frames and the procedure counts bytes: 320 mono float frames are 1280
        // bytes. With no procedure set, the buffer is filled with silence.
        if (output)
          output(output_context, data, frames * frame_bytes);
        else
          memset(data, 0, static_cast<size_t>(frames) * frame_bytes);
      },
      &playback_stream_);
  if (status != 0) {
    RLog(voice_processing ? "QafAudioDevice: Unable to set stream format for output device. (input scope) error: %s"
                          : "QafAudioDevice: Unable to instantiate new _playbackAudioUnit. error: %s",
         StatusText(status, &text));
    return status;
  }

  status = record_stream_->Start();
  if (status != 0) {
    RLog(voice_processing ? "QafAudioDevice: Unable to start AudioUnit. error: %s"
                          : "QafAudioDevice: Unable to start _recordAudioUnit. error: %s",
         StatusText(status, &text));
    return status;
  }
  status = playback_stream_->Start();
  if (status != 0) {
    RLog(voice_processing ? "QafAudioDevice: Unable to start AudioUnit. error: %s"
                          : "QafAudioDevice: Unable to start _playbackAudioUnit. error: %s",
         StatusText(status, &text));
    return status;
  }
  return 0;
}

// The flag is set before the streams open, since the record procedure may ask for it as soon as
// they run. The listener holds a weak pointer, so a rebuild still queued when the device is
// destroyed does nothing.
int32_t QafAudioDevice::setupProcessIODevice() {
  use_hal_ = false;
  if (backend_) {
    base::WeakPtr<QafAudioDevice> weak_this = AsWeakPtr();
    backend_->SetDeviceListListener([weak_this] {
      LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                             base::Bind(&QafAudioDevice::Rebuild, weak_this));
    });
    listener_registered_ = true;
  }
  return OpenStreams(true);
}

int32_t QafAudioDevice::setupHALDevice() {
  RLog("QafAudioDevice: setupHALDevice");
  use_hal_ = true;
  // The interpolation state belongs to one recording; kept over, the first samples of the new
  // stream would be blended with the end of the old one.
  convert_position_ = 0;
  convert_previous_ = 0;
  char line[160];
  snprintf(line, sizeof(line), "QafAudioDevice device record samplerate: %f, engine play samplerate: %d",
           device_input_sample_rate_, engine_samplerate_);
  audio::WriteSystemLog(line);
  return OpenStreams(false);
}

// Removes the listener, then stops and releases the record stream and after it the playback
// stream. A stream that fails to stop is kept and ends the call with false, so isRunning stays
// true when that is the record stream. With nothing open it returns true.
bool QafAudioDevice::teardown() {
  std::string text;
  if (backend_ && listener_registered_) {
    backend_->SetDeviceListListener(nullptr);
    listener_registered_ = false;
  }
  if (record_stream_) {
    const int32_t status = record_stream_->Stop();
    if (status != 0) {
      RLog("QafAudioDevice: unable to stop _recordAudioUnit. error: %s", StatusText(status, &text));
      return false;
    }
    record_stream_.reset();
  }
  if (playback_stream_) {
    const int32_t status = playback_stream_->Stop();
    if (status != 0) {
      RLog("QafAudioDevice: unable to stop _playbackAudioUnit. error: %s", StatusText(status, &text));
      return false;
    }
    playback_stream_.reset();
  }
  RLog("QafAudioDevice: teardown finished.");
  return true;
}

uint32_t QafAudioDevice::convert(const float* source, uint32_t frames, int16_t* destination,
                                 uint32_t capacity) {
  if (!source || frames == 0 || record_format_.sample_rate <= 0 || engine_samplerate_ <= 0)
    return 0;
  // Input samples per output sample: from 44100 to 16000 the step is 2.75625. A period of 882
  // samples then gives 320 outputs, at positions 0 to 879.24, and the next position, 882, carries
  // over as 0.
  const double step = static_cast<double>(record_format_.sample_rate) / engine_samplerate_;
  const double last = static_cast<double>(frames) - 1;
  double position = convert_position_;
  uint32_t written = 0;
  while (written < capacity && position <= last) {
    // A carried position lies between -1 and 0 when the next output falls between two periods.
    // floor makes its index -1, where a plain cast would give 0, so the blend runs from the
    // previous period's last sample to source[0].
    const double floor_position = floor(position);
    const int64_t index = static_cast<int64_t>(floor_position);
    const double fraction = position - floor_position;
    const float a = index < 0 ? convert_previous_ : source[index];
    const float b = index + 1 < static_cast<int64_t>(frames) ? source[index + 1] : a;
    const double value = std::max(-1.0, std::min(1.0, a + (b - a) * fraction));
    destination[written++] = static_cast<int16_t>(lrint(value * 32767));
    position += step;
  }
  // Samples beyond |capacity| are dropped rather than written past it.
  convert_position_ = std::max(position - frames, -1.0);
  convert_previous_ = source[frames - 1];
  return written;
}

// Voice-processing periods arrive at the engine rate and need no conversion. For plain streams the
// extra sample covers an output carried over from the period before: 882 frames from 44100 to
// 16000 give at least 321.
uint32_t QafAudioDevice::MaxRecordFramesPerCallback() const {
  if (!use_hal_ || record_format_.sample_rate <= 0)
    return record_period_frames_;
  const double ratio = static_cast<double>(engine_samplerate_) / record_format_.sample_rate;
  return static_cast<uint32_t>(ceil(record_period_frames_ * ratio)) + 1;
}

void QafAudioDevice::updateDefaultDeviceInfo(bool isInput) {
  if (!backend_)
    return;
  const audio::Direction direction = isInput ? audio::Direction::kInput : audio::Direction::kOutput;
  uint32_t id = 0;
  int32_t status = backend_->GetDefaultDevice(direction, &id);
  // Without a default device the fields keep their former values.
  if (status != 0) {
    std::string text;
    RLog("updateDefaultDeviceInfo => isInput:%d, no default device: %s", isInput ? 1 : 0,
         StatusText(status, &text));
    return;
  }
  char name[128] = {0};
  GetHWDeviceName(backend_.get(), id, isInput, name, sizeof(name));
  double rate = 0;
  backend_->GetActualSampleRate(id, &rate);
  const int truncated = static_cast<int>(rate);
  // 44100 leaves 4100 and is switched to 48000. If the device refuses, |rate| still holds the old
  // value and the setup goes on with it.
  if (truncated % 8000 != 0) {
    const double chosen = ChooseDeviceSampleRate(truncated);
    RLog("updateDefaultDeviceInfo => isInput:%d, reset samplerate: old:%f, new:%f", isInput ? 1 : 0,
         rate, chosen);
    if (backend_->SetNominalSampleRate(id, chosen) != 0) {
      RLog("updateDefaultDeviceInfo =>isInput:%d, failed to set new samplerate: new %f, use old: %f",
           isInput ? 1 : 0, chosen, rate);
    } else {
      backend_->GetActualSampleRate(id, &rate);
      RLog("updateDefaultDeviceInfo => isInput:%d, current new samplerate: %f", isInput ? 1 : 0, rate);
    }
  }
  const uint32_t frames = static_cast<uint32_t>(rate * kPeriodMs / 1000);
  status = backend_->SetBufferFrameSize(id, frames);
  RLog("updateDefaultDeviceInfo => isInput:%d, set buf size, ret:%d", isInput ? 1 : 0, status);
  // The size is read back and that value is kept, so the record period follows what the backend
  // reports, not what was asked for.
  uint32_t buffer_frames = frames;
  backend_->GetBufferFrameSize(id, &buffer_frames);
  if (isInput) {
    input_device_id_ = id;
    input_device_name_ = name;
    device_input_sample_rate_ = rate;
    input_buffer_frames_ = buffer_frames;
  } else {
    output_device_id_ = id;
    output_device_name_ = name;
    device_output_sample_rate_ = rate;
    output_buffer_frames_ = buffer_frames;
  }
  RLog("updateDefaultDeviceInfo => isInput:%d deviceID:%d deviceName:%s samplerate:%f, bufSize:%d",
       isInput ? 1 : 0, static_cast<int>(id), name, rate, static_cast<int>(buffer_frames));
}

void QafAudioDevice::handleDeviceChange() {
  Rebuild();
}

// Does nothing when no record stream is open. The full setup may end on plain streams, and later
// device changes are then ignored.
void QafAudioDevice::Rebuild() {
  // Only the voice-processing pair follows device changes.
  if (!record_stream_ || use_hal_)
    return;
  teardown();
  setupDevice();
}

void QafAudioDevice::callDelegateError(int32_t code) {
  if (delegate_)
    delegate_->onAudioDeviceStartError(code);
}
