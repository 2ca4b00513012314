// The same-stack feature pool: how often each stall stack (its feature, one
// number) was seen within a day, kept across runs in "stackfeat.dat" of the
// stall dump folder, so that the stall detector can drop stalls that keep
// coming back.
//
//   CrzFilterStackHandler filter;             // loads or renews the pool
//   if (filter.addStackFeat(feature) > 10) ... // seen too often today
//
// The pool is renewed only when it is loaded and older than a day, so a
// long run keeps counting into the pool it loaded.
//
// A file that is there but cannot be read now is never saved over: the
// run counts in memory, and a save reads the file again (no sooner than
// base::OwnFileRetryPacer allows; the handler's end tries once more) and
// adds the run's counts to the file's.
//
// Threading: one thread (the stall detector's). Each save writes a copy of
// the pool on the handler's own writer thread, so the caller never waits
// for the file; the destructor waits for the saves still queued.

#ifndef VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_FILTER_STACK_HANDLER_H_
#define VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_FILTER_STACK_HANDLER_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "base/files/own_file.h"

class CrzStackFeatPool final : public VigiloBaseModel {
 public:
  // An empty pool made now.
  CrzStackFeatPool();
  // Now, in seconds since 2001-01-01 00:00 UTC.
  static double ReferenceNow();

  uint64_t addStackFeat(uint64_t feature);

  std::map<uint64_t, uint64_t> stackFeatDict;
  double featStackTime = 0;

  std::vector<std::string> classChain() const override;
  void codeFields(VigiloCoder* coder) override;
};

class CrzFilterStackHandler final {
 public:
  // Loads the pool from |path|, the stall dump folder's "stackfeat.dat"
  // when empty.
  explicit CrzFilterStackHandler(const std::string& path = std::string());
  CrzFilterStackHandler(const CrzFilterStackHandler&) = delete;
  CrzFilterStackHandler& operator=(const CrzFilterStackHandler&) = delete;
  ~CrzFilterStackHandler();

  uint64_t addStackFeat(uint64_t feature);
  const CrzStackFeatPool* stackFeatPool() const { return pool_.get(); }

 private:
  void loadStackFeat();
  // Reads the file the load could not: its counts join this run's. False
  // when it still cannot be read.
  bool TakeInTheFile();
  void saveStackFeat();
  // Hands a copy of the pool to the writer thread.
  void QueueSave();
  void WriterLoop();

  std::string path_;
  std::unique_ptr<CrzStackFeatPool> pool_;
  // The file was there but could not be read at load (or, of no use,
  // could not be set aside): it is never saved over until it reads.
  bool keep_file_ = false;
  // Counts were added while the file was kept.
  bool counted_while_kept_ = false;
  base::OwnFileRetryPacer reread_pacer_;

  std::mutex queue_lock_;
  std::condition_variable queue_changed_;
  std::deque<std::string> queued_;
  bool closing_ = false;
  std::thread writer_;
};

#endif  // VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_FILTER_STACK_HANDLER_H_
