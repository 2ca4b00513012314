// The program's side of its picture decoders (lumora-picture-decoder): each
// a process started with posix_spawn (never a fork of this Qt process),
// asked for one picture at a time over a socketpair
// (ui/picture_decoder/picture_wire.h), with the picture's descriptor passed
// beside the request.
//
//   ui::DecoderPool icons(96 << 20);
//   ui::DecodeOutcome outcome =
//       icons.Read(program, request, descriptor, std::chrono::milliseconds(2000));
//   if (!outcome.read) ... outcome.reason ...
//
// Memory: once the decoder is ready (its decoders loaded), its data (heap,
// anonymous mappings, thread stacks) is limited with RLIMIT_DATA to what it
// holds then plus the pool's bound, soft and hard alike, so the decoder
// cannot raise it: an allocation beyond fails inside it, whichever path of
// whichever decoder makes it. Measured alike in plain, ASan and TSan
// builds (their shadow is mapped before the limit is set), so it is the one
// bound in every build. A decoder whose data has not come back to what it
// held once ready (beside the picture it is sending) is ended after its
// picture, so each picture has the whole bound.
//
// Time: a reply not read by the deadline ends the decoder (SIGKILL, and
// waitpid on it), as does a decoder that crashes, answers out of turn or
// cannot be started: that picture is not read, with the reason, and the
// next one starts a new decoder. The decoder reads the end of its socket
// and exits when this program ends or drops it mid-picture, so none
// outlives the program; a decoder's parent-death signal would come with
// the end of the thread that started it (a worker of a pool), not of the
// program. EndIdle(true) (at the program's exit) kills and reaps the idle
// ones.
//
// Threading: a DecoderProcess belongs to one thread at a time; a
// DecoderPool may be called from any thread, by several at once: a caller
// that finds no idle decoder starts its own, so none waits for another's
// picture, and of those that fall idle only one is kept.

#ifndef UI_PICTURE_DECODER_DECODER_PROCESS_H_
#define UI_PICTURE_DECODER_DECODER_PROCESS_H_

#include <stdint.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <QImage>

#include "ui/picture_decoder/picture_wire.h"

namespace ui {

using DecoderClock = std::chrono::steady_clock;

struct DecodeOutcome {
  // Whether |image| is the picture, of the size asked for.
  bool read = false;
  QImage image;
  // Why it is not: the decoder's reason, or what became of the decoder.
  std::string reason;
  // The picture was not read because the decoder failed it (it could not
  // be started, crashed, was killed, took too long or broke the wire), not
  // because its decoder found it unreadable.
  bool decoder_failed = false;
  // Of those: the reply did not come by the deadline; the request never
  // reached the decoder (it had ended while idle).
  bool timed_out = false;
  bool not_asked = false;

  // What the read took in the decoder, for tests and measures: its pid,
  // the growth of its resident peak over what it held before, the
  // highest data size seen while waiting over what it held once ready, and
  // its limit over that (-1 where unknown).
  pid_t decoder = -1;
  int64_t resident_peak_bytes = -1;
  int64_t data_peak_bytes = -1;
  int64_t data_bound_bytes = -1;
};

class DecoderProcess final {
 public:
  // Starts |program| and waits until it is ready, or |deadline|; its data
  // is then limited to what it holds plus |memory_bound| bytes. Null, with
  // |why|, when it cannot be started or is not ready in time (it is then
  // killed and reaped).
  static std::unique_ptr<DecoderProcess> Start(const std::string& program,
                                               int64_t memory_bound,
                                               DecoderClock::time_point deadline,
                                               std::string* why);
  // Kills and reaps the decoder.
  ~DecoderProcess();

  DecoderProcess(const DecoderProcess&) = delete;
  DecoderProcess& operator=(const DecoderProcess&) = delete;

  // The picture of |request| from the file open at |descriptor| (not
  // owned), by |deadline|.
  DecodeOutcome Read(const PictureRequest& request, int descriptor,
                     DecoderClock::time_point deadline);

  // Whether it may read another picture: it is alive, and its data has
  // come back to what it held once ready.
  bool reusable() const { return reusable_; }
  pid_t pid() const { return pid_; }

 private:
  DecoderProcess(pid_t pid, int socket);

  // Kills and reaps it; what became of it.
  std::string End();

  pid_t pid_;
  int socket_;
  int64_t baseline_data_bytes_ = 0;
  int64_t data_bound_bytes_ = 0;
  bool reusable_ = false;
};

class DecoderPool final {
 public:
  explicit DecoderPool(int64_t memory_bound);
  ~DecoderPool();

  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;

  // The picture of |request| from |descriptor| by an idle decoder, or one
  // started for it from |program|: the start and the read each within
  // |time_bound|. An idle decoder that has ended meanwhile (killed from
  // outside) costs no picture: a new one is started in its place.
  DecodeOutcome Read(const std::string& program, const PictureRequest& request, int descriptor,
                     std::chrono::milliseconds time_bound);

  // Ends the idle decoder. With |for_good|, those that fall idle later are
  // ended too.
  void EndIdle(bool for_good = false);

 private:
  const int64_t memory_bound_;
  std::mutex lock_;
  std::unique_ptr<DecoderProcess> idle_;
  bool closed_ = false;
};

}  // namespace ui

#endif  // UI_PICTURE_DECODER_DECODER_PROCESS_H_
