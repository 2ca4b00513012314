// The program's side of its picture decoders (lumora-picture-decoder): each
// a process started with posix_spawn (never a fork of this Qt process),
// asked for one picture at a time over a socketpair
// (ui/picture_decoder/picture_wire.h), with the picture's descriptor passed
// beside the request.
//
//   ui::DecoderPool icons(96 << 20, 4);
//   ui::DecodeOutcome outcome = icons.Read(
//       program, request, descriptor, {std::chrono::milliseconds(2000), std::chrono::seconds(16)});
//   if (!outcome.read) ... outcome.reason ...
//
// Memory: once the decoder is ready (its decoders loaded), its data (heap,
// anonymous mappings, thread stacks) is limited with RLIMIT_DATA to what it
// holds then (as it says: it reads its own, with /proc or without) plus
// the pool's bound and what it keeps between pictures (DecoderKeptBytes),
// soft and hard alike, so the decoder cannot raise it: an allocation
// beyond fails inside it, whichever path of whichever decoder makes it.
// Measured alike in plain, ASan and TSan builds (their shadow is mapped
// before the limit is set), so it is the one bound in every build. A
// decoder whose data has not come back to what it held once ready and
// what it may keep (beside the picture it is sending) is ended after its
// picture, so each picture has the whole bound.
//
// Time: what a picture costs is the decoder's own work, its CPU time (user
// and system, the kernel's clock of its process), not the machine's load:
// a reply whose decoder has spent its CPU bound on it ends the decoder
// (SIGKILL, and waitpid on it), and so does a wall-clock backstop several
// times longer, for a decoder stopped or starved. So do a decoder that
// crashes, a reply for another request or out of turn, and one that cannot
// be started: that picture is not read, with the reason, and the next one
// starts a new decoder. A request that never reached its decoder (it had
// ended while idle: it says it has each request at once) is sent once
// more to a new one. The decoder reads the end of its socket and exits
// when this program ends or drops it mid-picture, so none outlives the
// program; a decoder's parent-death signal would come with the end of the
// thread that started it (a worker of a pool), not of the program.
// EndIdle(true) (at the program's exit) kills and reaps the idle ones;
// EndReads() (as the program quits) the busy ones, whose callers then have
// their refusal at once rather than at their picture's bound, until
// ResumeReads().
//
// Threading: a DecoderProcess belongs to one thread at a time; a
// DecoderPool may be called from any thread, by several at once. It runs
// at most its number of decoders; a caller that finds none idle and no
// room for another waits its turn (its time bound starts with its
// decoder), and every decoder that falls idle is kept. Its thread
// "DecoderReaper" kills and reaps an idle decoder that ends, says
// anything or breaks its socket, when it does.

#ifndef UI_PICTURE_DECODER_DECODER_PROCESS_H_
#define UI_PICTURE_DECODER_DECODER_PROCESS_H_

#include <stdint.h>
#include <sys/types.h>

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QImage>

#include "ui/picture_decoder/picture_wire.h"

namespace ui {

using DecoderClock = std::chrono::steady_clock;

// What |pid|'s data (VmData: what RLIMIT_DATA counts) comes to, in bytes;
// -1 where /proc says nothing of it. The kernel counts a block twice while
// it moves it to grow it (mremap counts the new place before it unmaps the
// old), and a look can fall in that moment. Data that grew under the
// process's hard limit cannot stay above it, so what is seen above that
// limit is the moment's double count, and the limit is what it held: a
// decoder that holds more than its limit once the limit is set is not
// used.
int64_t DataHeldBy(pid_t pid);

// What a picture's decoder may take: of its own CPU, and of the wall
// clock (the backstop, for a decoder that is stopped or starved).
struct DecodeTimeBound {
  std::chrono::milliseconds cpu;
  std::chrono::milliseconds backstop;
};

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
  // Of those: the decoder spent its CPU bound, or the backstop passed; the
  // request never reached the decoder (it had ended while idle); the read
  // was ended by the program (DecoderPool::EndReads).
  bool timed_out = false;
  bool not_asked = false;
  bool stopped = false;

  // What the read took in the decoder, for tests and measures: its pid,
  // the growth of its resident peak over what it held before, the
  // highest data size seen while waiting (DataHeldBy) over what it held
  // once ready, and
  // its limit over that (-1 where unknown), and the CPU it spent on the
  // picture.
  pid_t decoder = -1;
  int64_t resident_peak_bytes = -1;
  int64_t data_peak_bytes = -1;
  int64_t data_bound_bytes = -1;
  std::chrono::milliseconds cpu{-1};
};

class DecoderProcess final {
 public:
  // Starts |program| (an absolute path) and waits until it is ready,
  // within |bound| and until |stop| (-1 for none) can be read; its data is
  // then limited to what it holds plus |memory_bound| bytes and what it
  // keeps. Null, with |why|, when it cannot be started, says it cannot
  // start or is not ready in time (it is then killed and reaped).
  static std::unique_ptr<DecoderProcess> Start(const std::string& program,
                                               int64_t memory_bound,
                                               const DecodeTimeBound& bound,
                                               std::string* why,
                                               int stop = -1);
  // Kills and reaps the decoder.
  ~DecoderProcess();

  DecoderProcess(const DecoderProcess&) = delete;
  DecoderProcess& operator=(const DecoderProcess&) = delete;

  // The picture of |request| (sent with an id of this decoder's) from the file
  // open at |descriptor| (not owned), within |bound|; ended at once, with
  // the decoder, once |stop| (a descriptor, -1 for none) can be read.
  DecodeOutcome Read(const PictureRequest& request, int descriptor, const DecodeTimeBound& bound,
                     int stop = -1);

  // Whether it may read another picture: it is alive, its socket holds
  // nothing, and its data has come back to what it held once ready and
  // what it may keep.
  bool reusable() const { return reusable_; }
  // Whether it has ended or said anything unasked (it may read no more).
  bool Ended() const;
  pid_t pid() const { return pid_; }
  int socket() const { return socket_; }

 private:
  DecoderProcess(pid_t pid, int socket);

  // Kills and reaps it; what became of it.
  std::string End();

  pid_t pid_;
  int socket_;
  clockid_t cpu_clock_ = CLOCK_MONOTONIC;
  uint32_t last_id_ = 0;
  int64_t baseline_data_bytes_ = 0;
  int64_t kept_bytes_ = 0;
  int64_t data_bound_bytes_ = 0;
  bool reusable_ = false;
};

class DecoderPool final {
 public:
  // Decoders whose data may grow by |memory_bound| bytes, at most
  // |most_decoders| of them alive at once.
  DecoderPool(int64_t memory_bound, int most_decoders);
  ~DecoderPool();

  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;

  // The picture of |request| from |descriptor| by an idle decoder, or one
  // started for it from |program| once there is room: the start and the
  // read each within |bound|. An idle decoder that has ended meanwhile
  // (killed from outside) costs no picture: the request goes to a new one.
  DecodeOutcome Read(const std::string& program, const PictureRequest& request, int descriptor,
                     const DecodeTimeBound& bound);

  // Ends the idle decoders and the reaper thread (it starts again with the
  // next idle decoder). With |for_good|, those that fall idle later are
  // ended too.
  void EndIdle(bool for_good = false);
  // Ends the reads being made and their decoders, each refused at once
  // (stopped), and refuses at once every read asked until ResumeReads().
  // A child forked from this process reads as ever.
  void EndReads();
  void ResumeReads();

  // The most decoders that were alive at once (idle, busy, starting or
  // ending), for tests.
  int most_alive_so_far();
  // How many decoders are alive now, and how many reads wait for room
  // for one (at one moment), for tests.
  void CountForTesting(int* alive, int* waiting);

 private:
  // Keeps |process| idle (or ends it, once closed), and wakes the reaper.
  void KeepIdle(std::unique_ptr<DecoderProcess> process);
  // A decoder ended: room for another.
  void Ended();
  // Starts the reaper thread if it is not running; false where it cannot.
  bool StartReaper();
  static void* RunReaper(void* pool);
  void Reap();

  const int64_t memory_bound_;
  const int most_decoders_;
  std::mutex lock_;
  std::condition_variable room_;
  std::vector<std::unique_ptr<DecoderProcess>> idle_;
  int alive_ = 0;
  int most_alive_ = 0;
  int waiting_ = 0;
  // This process's descriptor that its reads wait on beside their
  // decoder's socket (-1 where it could not be made): the pool's own, or
  // one made at its first use in a child forked from its process.
  int StopOfThisProcess();

  // Whether the reads are ended (EndReads), and what the reads in flight
  // wait on: readable while they are, of the process |stop_process_|.
  bool stopping_ = false;
  int stop_ = -1;
  pid_t stop_process_ = -1;
  bool closed_ = false;
  // The reaper, and what wakes it (a new idle decoder, the end).
  int wake_ = -1;
  bool reaper_running_ = false;
  bool reaper_stop_ = false;
  pthread_t reaper_{};
  pid_t reaper_process_ = -1;
};

}  // namespace ui

#endif  // UI_PICTURE_DECODER_DECODER_PROCESS_H_
