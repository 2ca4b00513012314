/*
 * Builds WAV files in memory from small helpers and uses them at three levels: the parser alone,
 * play() with failing files or a sink, and real playback against a private sound server. The
 * server tests record from the default input while the player sends to the default output, so they
 * judge the sound that arrives and not just the return code. They must keep the Qt event loop
 * turning, since finished streams are released by a timer on the main thread.
 */
#include "ui/base/notice_sound.h"

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "audio/audio_backend.h"
#include "audio/pulse_test_server.h"
#include "gtest/gtest.h"

namespace zuv {
namespace {

void PutLe16(QByteArray* out, uint16_t v) {
  out->append(static_cast<char>(v & 0xff));
  out->append(static_cast<char>(v >> 8));
}

// Low byte first, the order ReadLe32() expects: 16000 is 0x3E80 and becomes 80 3E 00 00.
void PutLe32(QByteArray* out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out->append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The size field leaves out the pad byte: a body of "abc" is written with size 3 but takes 12
// bytes in all, 8 of header, 3 of body and 1 of padding.
QByteArray Chunk(const char* id, const QByteArray& body) {
  QByteArray out(id, 4);
  PutLe32(&out, static_cast<uint32_t>(body.size()));
  out += body;
  if (body.size() & 1)
    out.append('\0');
  return out;
}

QByteArray Format(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
  QByteArray body;
  PutLe16(&body, format);
  PutLe16(&body, channels);
  PutLe32(&body, rate);
  // Bytes per second, then bytes per frame: 16-bit mono at 16000 Hz gives 32000 and 2. ParseWav()
  // reads neither field.
  PutLe32(&body, rate * channels * bits / 8);
  PutLe16(&body, static_cast<uint16_t>(channels * bits / 8));
  PutLe16(&body, bits);
  return Chunk("fmt ", body);
}

QByteArray Samples(const std::vector<int16_t>& samples) {
  QByteArray body;
  for (int16_t s : samples)
    PutLe16(&body, static_cast<uint16_t>(s));
  return body;
}

QByteArray Riff(const QByteArray& chunks) {
  QByteArray out("RIFF");
  // The 4 counts the "WAVE" tag, which lies inside the RIFF size. ParseWav() goes by the real
  // length of the bytes and does not look at this field.
  PutLe32(&out, static_cast<uint32_t>(4 + chunks.size()));
  return out + "WAVE" + chunks;
}

// |seconds| of a |hz| sine at half scale, mono 16 kHz.
QByteArray ToneWav(double hz, double seconds) {
  std::vector<int16_t> samples(static_cast<size_t>(16000 * seconds));
  // The peak of 16000 is about 0.49 of full scale, the level that the recording test measures
  // against.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * hz * i / 16000.0));
  return Riff(Format(1, 1, 16000, 16) + Chunk("data", Samples(samples)));
}

TEST(ParseWavTest, ReadsSixteenBitPcmAndRefusesTheRest) {
  // Five samples are 10 bytes; a stereo frame takes 4, so the parser keeps 8 bytes, and the table
  // expects 4 samples.
  const QByteArray stereo = Samples({1, -1, 2, -2, 3});  // the odd sample is half a frame
  // If the parser forgot the pad byte, it would look for the data chunk one byte early and miss
  // it.
  const QByteArray list = Chunk("LIST", QByteArray("abc"));  // odd: padded
  struct Case {
    const char* what;
    QByteArray bytes;
    bool ok;
    int rate = 0;
    int channels = 0;
    size_t samples = 0;
  } cases[] = {
      {"mono", Riff(Format(1, 1, 16000, 16) + Chunk("data", Samples({5, 6, 7}))), true, 16000, 1, 3},
      {"stereo keeps whole frames", Riff(Format(1, 2, 44100, 16) + Chunk("data", stereo)), true,
       44100, 2, 4},
      {"padded chunk before the data",
       Riff(Format(1, 1, 8000, 16) + list + Chunk("data", Samples({9}))), true, 8000, 1, 1},
      {"eight bits", Riff(Format(1, 1, 16000, 8) + Chunk("data", QByteArray(4, 'x'))), false},
      {"float", Riff(Format(3, 1, 16000, 32) + Chunk("data", QByteArray(8, 'x'))), false},
      {"six channels", Riff(Format(1, 6, 16000, 16) + Chunk("data", QByteArray(12, 'x'))), false},
      {"rate zero", Riff(Format(1, 1, 0, 16) + Chunk("data", QByteArray(2, 'x'))), false},
      {"data first", Riff(Chunk("data", Samples({1})) + Format(1, 1, 16000, 16)), false},
      {"no data", Riff(Format(1, 1, 16000, 16)), false},
      {"not riff", QByteArray("ID3\x03 not a wave at all"), false},
      {"empty", QByteArray(), false},
  };
  // The format fields are compared only for accepted files; a refused one must give a reason
  // instead.
  for (const Case& c : cases) {
    PcmSound sound;
    QString error;
    EXPECT_EQ(c.ok, ParseWav(c.bytes, &sound, &error)) << c.what << ": " << error.toStdString();
    if (c.ok) {
      EXPECT_EQ(c.rate, sound.sample_rate) << c.what;
      EXPECT_EQ(c.channels, sound.channels) << c.what;
      EXPECT_EQ(c.samples, sound.samples.size()) << c.what;
    } else {
      EXPECT_FALSE(error.isEmpty()) << c.what;
    }
  }
}

// A data chunk that claims more bytes than the file holds is damaged: it
// is refused, not read past the end.
TEST(ParseWavTest, AChunkLongerThanTheFileIsRefused) {
  QByteArray bytes = Riff(Format(1, 1, 16000, 16) + Chunk("data", Samples({1, 2, 3, 4})));
  // The data chunk still claims 8 bytes, but only 4 are left.
  bytes.chop(4);
  PcmSound sound;
  QString error;
  EXPECT_FALSE(ParseWav(bytes, &sound, &error));
  EXPECT_TRUE(error.contains("past the end")) << error.toStdString();
}

TEST(NoticeSoundTest, UnreadableAndForeignFilesPlayNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString text = dir.filePath("notes.wav");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // These 11 bytes are fewer than the 12 of a RIFF header, so the length check alone refuses them.
  file.write("not a sound");
  file.close();
  EXPECT_EQ(NoticeSound::kUnreadable, NoticeSound::play(dir.filePath("missing.wav")));
  EXPECT_EQ(NoticeSound::kBadFormat, NoticeSound::play(text));
  EXPECT_EQ(0, NoticeSound::playingCount());
}

TEST(NoticeSoundTest, AScopedSinkTakesTheSoundsAndGivesThemBack) {
  std::vector<QString> outer;
  std::vector<QString> inner;
  {
    NoticeSound::ScopedSink first([&](const QString& path) { outer.push_back(path); });
    NoticeSound::play(":/sound/closecall.wav");
    {
      NoticeSound::ScopedSink second([&](const QString& path) { inner.push_back(path); });
      NoticeSound::play(":/sound/memberchange_enter.wav");
    }
    // The inner sink has gone and put the outer one back, so this sound lands in |outer| again.
    NoticeSound::play(":/sound/msgRemSound.wav");
  }
  EXPECT_EQ((std::vector<QString>{":/sound/closecall.wav", ":/sound/msgRemSound.wav"}), outer);
  EXPECT_EQ((std::vector<QString>{":/sound/memberchange_enter.wav"}), inner);
  // A sink takes the path before any player is involved, so nothing counts as playing.
  EXPECT_EQ(0, NoticeSound::playingCount());
}

// Against a private sound server whose null sink's monitor is the default
// input: what the player sends is heard there.
class NoticeSoundOnServerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start(audio::test::PulseTestServer::Options())) << server_.error();
    ASSERT_TRUE(dir_.isValid());
  }

  QString WriteWav(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed, and its buffer flushed, when |file| goes out of scope, before the caller
    // gets to use the path.
    file.write(bytes);
    return path;
  }

  template <typename Predicate>
  bool PumpUntil(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested before the clock, so success on the last round still counts. A
    // blocking wait would not do here: processEvents() is what lets the player's timer fire and
    // release streams.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  audio::test::PulseTestServer server_;
  QTemporaryDir dir_;
};

TEST_F(NoticeSoundOnServerTest, ASoundReachesTheOutputAndItsStreamIsReleased) {
  std::string error;
  std::shared_ptr<audio::AudioBackend> monitor = audio::CreateAudioBackend();
  // The rest makes sense only on the private server's backend, where the default input carries
  // what is played.
  ASSERT_EQ("pulse", monitor->Name());
  uint32_t input = 0;
  ASSERT_EQ(audio::kStatusOk, monitor->GetDefaultDevice(audio::Direction::kInput, &input));
  audio::StreamOptions record;
  record.device_id = input;
  record.format = audio::StreamFormat{16000, audio::SampleType::kInt16, 1};
  // At 16000 Hz this is 20 ms, the same period the player asks for.
  record.period_frames = 320;
  // Guards |recorded|, which the stream callback appends to while the main thread scans it.
  std::mutex lock;
  std::vector<float> recorded;
  std::unique_ptr<audio::AudioStream> microphone;
  ASSERT_EQ(audio::kStatusOk,
            monitor->OpenInput(record,
                               [&](int32_t status, const void* data, uint32_t frames) {
                                 if (status != audio::kStatusOk)
                                   return;
                                 const auto* in = static_cast<const int16_t*>(data);
                                 std::lock_guard<std::mutex> hold(lock);
                                 for (uint32_t i = 0; i < frames; ++i)
                                   recorded.push_back(in[i] / 32768.0f);
                               },
                               &microphone));
  ASSERT_EQ(audio::kStatusOk, microphone->Start());

  ASSERT_EQ(NoticeSound::kPlaying, NoticeSound::play(WriteWav("tone.wav", ToneWav(1000, 2.0))));
  EXPECT_EQ(1, NoticeSound::playingCount());

  // Some tenth of a second of the recording holds the tone: scanned as it
  // grows, since a busy machine may drop a period now and then.
  size_t scanned = 0;
  double best = 0;
  // A tenth of a second at 16000 Hz, or 100 cycles of the tone. Windows advance by 800 samples, so
  // a stretch of clean tone cut by one window's edge lies further inside the next.
  const size_t window = 1600;
  const bool heard = PumpUntil([&] {
    std::lock_guard<std::mutex> hold(lock);
    // |scanned| outlives each call of the predicate, so a new round goes on where the last one ran
    // out of samples.
    for (; scanned + window <= recorded.size(); scanned += window / 2) {
      const std::vector<float> part(recorded.begin() + scanned, recorded.begin() + scanned + window);
      best = std::max(best, audio::test::GoertzelAmplitude(part, 16000, 1000));
    }
    // Well under the peak of about 0.49 that ToneWav() writes, which leaves room for some loss on
    // the way.
    return best > 0.2;
  });
  EXPECT_TRUE(heard) << "loudest 1000 Hz window: " << best;
  // Once played out, the stream goes.
  EXPECT_TRUE(PumpUntil([] { return NoticeSound::playingCount() == 0; }));
  // The callback holds |lock| and |recorded| by reference, so recording ends while both still
  // exist.
  microphone->Stop();
}

// The player goes with the application while a long sound still plays:
// its streams stop at once instead of holding the exit, and a later sound
// gets a player of its own.
TEST_F(NoticeSoundOnServerTest, ThePlayerStopsWhatStillPlaysWhenItGoes) {
  // One minute of 16-bit mono at 16000 Hz is 1,920,000 bytes, within the limit on file size and
  // far longer than the test needs.
  const QString long_sound = WriteWav("long.wav", ToneWav(440, 60.0));
  ASSERT_EQ(NoticeSound::kPlaying, NoticeSound::play(long_sound));
  ASSERT_EQ(NoticeSound::kPlaying, NoticeSound::play(long_sound));
  EXPECT_EQ(2, NoticeSound::playingCount());
  // The player sits in an unnamed namespace, so it is found by the object name its constructor
  // sets.
  QObject* player = qApp->findChild<QObject*>("lumora-notice-sounds");
  ASSERT_TRUE(player);
  // Does what the application's teardown would do to its child. Both streams are stopped in the
  // destructor, and the destroyed signal then clears the global pointer.
  delete player;
  EXPECT_EQ(0, NoticeSound::playingCount());
  EXPECT_FALSE(qApp->findChild<QObject*>("lumora-notice-sounds"));

  // This needs a new player, as the old pointer was cleared. The 1600 samples last five periods of
  // 320, so the stream is soon due for release.
  ASSERT_EQ(NoticeSound::kPlaying, NoticeSound::play(WriteWav("short.wav", ToneWav(440, 0.1))));
  EXPECT_TRUE(PumpUntil([] { return NoticeSound::playingCount() == 0; }));
}

}  // namespace
}  // namespace zuv
