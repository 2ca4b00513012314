/*
 * Loads a WAV file, checks and decodes it, and plays it on an output stream of its own. play()
 * hands the path to a sink if one is set; otherwise it reads the file, runs ParseWav() and passes
 * the samples to a Player that is created on first use as a child of the application. The stream's
 * callback copies samples out and raises an atomic flag at the end, and a timer on the main thread
 * then stops and frees the stream. The player and the sink are globals without a lock.
 */
#include "ui/base/notice_sound.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QTimer>

#include "audio/audio_backend.h"
#include "base/logging.h"

namespace zuv {
namespace {

// Notice sounds last a second or two; anything far larger is no notice.
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
// Played-out streams are released this often.
constexpr int kReapIntervalMs = 100;

// Built byte by byte, so neither alignment nor the host's byte order matters: 80 3E 00 00 gives
// 0x3E80, which is 16000. The unsigned cast keeps bytes above 0x7F from being sign-extended.
uint32_t ReadLe32(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint16_t ReadLe16(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// One sound on its way out: the I/O thread moves |position| on, the main
// thread reads |finished|.
struct Playback {
  PcmSound sound;
  size_t position = 0;  // in samples; the I/O thread's alone
  std::atomic<bool> finished{false};
  // Declared last and so destroyed first, while the samples its callback reads still exist.
  std::unique_ptr<audio::AudioStream> stream;
};

void Fill(Playback* playback, int16_t* out, uint32_t frames) {
  // With 500 mono samples and calls of 320 frames, the first call copies 320, the second copies
  // 180 and adds 140 zeros, and the third copies none and sets |finished|.
  const size_t wanted = static_cast<size_t>(frames) * playback->sound.channels;
  const size_t left = playback->sound.samples.size() - playback->position;
  const size_t copied = std::min(wanted, left);
  memcpy(out, playback->sound.samples.data() + playback->position, copied * sizeof(int16_t));
  std::fill(out + copied, out + wanted, int16_t{0});
  playback->position += copied;
  // One period of silence after the end lets the last samples reach the
  // speaker before the stream goes.
  if (copied == 0)
    playback->finished.store(true, std::memory_order_release);
}

class Player final : public QObject {
 public:
  explicit Player(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("lumora-notice-sounds"));
    reaper_.setInterval(kReapIntervalMs);
    connect(&reaper_, &QTimer::timeout, this, [this] { Reap(); });
  }

  // Stops every stream (each Stop returns after its last procedure call)
  // before the backend goes.
  ~Player() override {
    for (auto& playback : playing_)
      playback->stream->Stop();
    playing_.clear();
  }

  int Play(const QString& path, PcmSound sound) {
    // A fresh connection while nothing plays follows a sound server that
    // came, went or moved since the last notice.
    if (playing_.empty())
      backend_ = audio::CreateAudioBackend();
    uint32_t device = 0;
    int32_t status = backend_->GetDefaultDevice(audio::Direction::kOutput, &device);
    auto playback = std::make_unique<Playback>();
    playback->sound = std::move(sound);
    audio::StreamOptions options;
    options.device_id = device;
    options.format = audio::StreamFormat{playback->sound.sample_rate, audio::SampleType::kInt16,
                                         playback->sound.channels};
    // At 44100 Hz this is 882 frames, at 16000 Hz it is 320.
    options.period_frames = static_cast<uint32_t>(playback->sound.sample_rate / 50);  // 20 ms
    // The callback keeps this pointer. It stays good when the unique_ptr moves into the list,
    // since the Playback itself does not move.
    Playback* raw = playback.get();
    if (status == audio::kStatusOk) {
      status = backend_->OpenOutput(
          options,
          [raw](void* data, uint32_t frames) { Fill(raw, static_cast<int16_t*>(data), frames); },
          &playback->stream);
    }
    if (status == audio::kStatusOk)
      status = playback->stream->Start();
    // The first failing step skips the later ones and its status ends up here. The Playback was
    // not listed yet, so returning frees it along with any stream it holds.
    if (status != audio::kStatusOk) {
      LOG(ERROR) << "[NoticeSound::play] no output for " << path.toStdString() << " status:"
                 << status;
      return NoticeSound::kNoOutput;
    }
    playing_.push_back(std::move(playback));
    reaper_.start();
    return NoticeSound::kPlaying;
  }

  int Count() const { return static_cast<int>(playing_.size()); }

 private:
  void Reap() {
    for (auto it = playing_.begin(); it != playing_.end();) {
      // The acquire load pairs with the release store in Fill(). Stopping is left to this thread,
      // so the callback never has to end its own stream.
      if ((*it)->finished.load(std::memory_order_acquire)) {
        (*it)->stream->Stop();
        it = playing_.erase(it);
      } else {
        ++it;
      }
    }
    // No timer ticks while nothing plays; Play() starts it again.
    if (playing_.empty())
      reaper_.stop();
  }

  std::shared_ptr<audio::AudioBackend> backend_;
  std::list<std::unique_ptr<Playback>> playing_;
  QTimer reaper_;
};

Player* g_player = nullptr;
std::function<void(const QString&)> g_sink;

Player* PlayerForApplication() {
  if (!g_player) {
    g_player = new Player(QCoreApplication::instance());
    // The signal comes from the QObject destructor, after ~Player() has stopped the streams.
    // Clearing the pointer makes playingCount() report 0 and lets the next sound create a new
    // player.
    QObject::connect(g_player, &QObject::destroyed, [] { g_player = nullptr; });
  }
  return g_player;
}

}  // namespace

// Walks the chunks up to the first data chunk and ignores what follows it. |samples| is written
// only on success, but the rate and channel count may already be set when a later chunk makes it
// return false.
bool ParseWav(const QByteArray& bytes, PcmSound* sound, QString* error) {
  const char* data = bytes.constData();
  const size_t size = static_cast<size_t>(bytes.size());
  if (size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0) {
    *error = QStringLiteral("not a RIFF/WAVE file");
    return false;
  }
  bool have_format = false;
  size_t offset = 12;
  // |offset| must not exceed |size| here, or the unsigned subtraction would wrap to a huge value.
  while (size - offset >= 8) {
    const char* chunk = data + offset;
    const size_t chunk_size = ReadLe32(chunk + 4);
    const size_t body = offset + 8;
    // Comparing with the bytes that remain, rather than adding the claimed size to an offset,
    // keeps a huge claim from overflowing.
    if (chunk_size > size - body) {
      *error = QStringLiteral("chunk '%1' runs past the end of the file")
                   .arg(QString::fromLatin1(chunk, 4));
      return false;
    }
    if (memcmp(chunk, "fmt ", 4) == 0) {
      if (chunk_size < 16) {
        *error = QStringLiteral("format chunk too short");
        return false;
      }
      const uint16_t format = ReadLe16(data + body);
      const uint16_t channels = ReadLe16(data + body + 2);
      const uint32_t rate = ReadLe32(data + body + 4);
      const uint16_t bits = ReadLe16(data + body + 14);
      if (format != 1 || bits != 16) {
        *error = QStringLiteral("format %1 with %2 bits; only 16-bit PCM plays").arg(format).arg(bits);
        return false;
      }
      // These limits also keep later arithmetic sound: the frame size cannot be zero, and the
      // lowest rate still gives a period of 160 frames.
      if (channels < 1 || channels > 2 || rate < 8000 || rate > 192000) {
        *error = QStringLiteral("%1 channels at %2 Hz").arg(channels).arg(rate);
        return false;
      }
      sound->channels = channels;
      sound->sample_rate = static_cast<int>(rate);
      have_format = true;
    } else if (memcmp(chunk, "data", 4) == 0) {
      if (!have_format) {
        *error = QStringLiteral("data before the format chunk");
        return false;
      }
      const size_t frame_bytes = 2u * static_cast<size_t>(sound->channels);
      // Drops a trailing partial frame: 10 bytes of stereo have frames of 4 bytes, so 8 bytes and
      // 4 samples remain.
      const size_t usable = chunk_size - chunk_size % frame_bytes;
      sound->samples.resize(usable / 2);
      for (size_t i = 0; i < sound->samples.size(); ++i)
        sound->samples[i] = static_cast<int16_t>(ReadLe16(data + body + 2 * i));
      return true;
    }
    // Chunks are padded to an even size.
    offset = body + chunk_size + (chunk_size & 1);
    // An odd last chunk without its pad byte puts |offset| one past the end.
    if (offset > size)
      break;
  }
  *error = have_format ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk");
  return false;
}

int NoticeSound::play(const QString& path) {
  // Tested before anything else, so a sink needs neither an application object nor an existing
  // file.
  if (g_sink) {
    g_sink(path);
    return kPlaying;
  }
  if (!QCoreApplication::instance()) {
    LOG(ERROR) << "[NoticeSound::play] no application for " << path.toStdString();
    return kNoApplication;
  }
  QFile file(path);
  // The size is checked before readAll(), so an oversized file is never loaded into memory.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
    LOG(ERROR) << "[NoticeSound::play] cannot read " << path.toStdString();
    return kUnreadable;
  }
  PcmSound sound;
  QString error;
  if (!ParseWav(file.readAll(), &sound, &error)) {
    LOG(ERROR) << "[NoticeSound::play] " << path.toStdString() << ": " << error.toStdString();
    return kBadFormat;
  }
  if (sound.samples.empty())
    return kPlaying;  // nothing to hear
  return PlayerForApplication()->Play(path, std::move(sound));
}

// Each sink keeps the one it replaced, so scopes must end in the reverse order of their creation.
NoticeSound::ScopedSink::ScopedSink(std::function<void(const QString&)> sink)
    : previous_(std::move(g_sink)) {
  g_sink = std::move(sink);
}

NoticeSound::ScopedSink::~ScopedSink() {
  g_sink = std::move(previous_);
}

int NoticeSound::playingCount() {
  return g_player ? g_player->Count() : 0;
}

}  // namespace zuv
