// The meeting window's short notice sounds (a member joining, the call
// ending), played from the resource set on the sound system's default
// output.
//
//   zuv::NoticeSound::play(":/sound/memberchange_enter.wav");
//
// Each sound plays on a stream of its own. A stream that has played out is
// released on the main thread; the player, a child of the application
// object, stops whatever still plays when it goes, so quitting right after
// a sound (the farewell sound before the process ends) never waits on it.
// Qt's QSound could not promise that: its sample loader thread can be left
// waiting while the application tears its children down, and the process
// then hangs at exit.
//
// Threading: the Qt main thread. A stream's procedure runs on the sound
// system's I/O thread and touches only its own sound's samples.

#ifndef UI_BASE_NOTICE_SOUND_H_
#define UI_BASE_NOTICE_SOUND_H_

#include <stdint.h>

#include <functional>
#include <vector>

#include <QByteArray>
#include <QString>

namespace zuv {

// 16-bit PCM samples, interleaved.
struct PcmSound {
  int sample_rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
};

// Reads a RIFF/WAVE file of 16-bit PCM with one or two channels. False,
// with |error| saying why, for anything else or a damaged file.
bool ParseWav(const QByteArray& bytes, PcmSound* sound, QString* error);

class NoticeSound final {
 public:
  enum Result : int {
    kPlaying = 0,
    kUnreadable = -1,   // no such file, or too large for a notice sound
    kBadFormat = -2,    // not a WAVE of 16-bit PCM
    kNoOutput = -3,     // the sound system has no output or refused the stream
    kNoApplication = -4,
  };

  // Starts |path| (":/..." or a file). The result says why nothing plays;
  // a failure is also logged.
  static int play(const QString& path);

  // Sounds go to |sink| instead of the sound system while this lives (tests).
  class ScopedSink final {
   public:
    explicit ScopedSink(std::function<void(const QString&)> sink);
    ~ScopedSink();
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

   private:
    std::function<void(const QString&)> previous_;
  };

  // How many sounds are playing now (tests).
  static int playingCount();
};

}  // namespace zuv

#endif  // UI_BASE_NOTICE_SOUND_H_
