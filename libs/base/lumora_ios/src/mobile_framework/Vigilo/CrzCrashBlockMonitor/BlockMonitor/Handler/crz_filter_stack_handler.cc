/*
 * Counts how often each stack feature has been seen and keeps the counts in a file, so that they
 * carry over between runs for up to a day. The constructor loads the pool; addStackFeat raises a
 * count and queues the whole encoded pool, which a writer thread puts on disk in order. While an
 * existing file cannot be read, keep_file_ holds saves back until TakeInTheFile has merged its
 * counts. The destructor lets the writer empty the queue before it returns.
 */
#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_filter_stack_handler.h"

#include <sys/stat.h>
#include <time.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "base/time/time.h"

namespace {

// 2001-01-01 00:00 UTC in seconds since 1970.
constexpr double kReferenceEpoch = 978307200.0;
// One day, measured from featStackTime, which counting does not renew.
constexpr double kPoolLifetime = 86400.0;

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

CrzStackFeatPool::CrzStackFeatPool() : featStackTime(ReferenceNow()) {}

// Uses the wall clock because the value is stored and compared in later runs, where a monotonic
// time could not be.
double CrzStackFeatPool::ReferenceNow() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - kReferenceEpoch;
}

uint64_t CrzStackFeatPool::addStackFeat(uint64_t feature) {
  // A new feature starts from 0, so its first call returns 1.
  return ++stackFeatDict[feature];
}

std::vector<std::string> CrzStackFeatPool::classChain() const {
  return {"CrzStackFeatPool", "VigiloBaseModel"};
}

// Serves both directions: the texts are built from the members, passed to the coder, then parsed
// back into the members. Counts of 2 for feature 7 and 1 for feature 9 become "7:2,9:1". When
// encoding, the parse restores the same map, and the time rounded to six decimals.
void CrzStackFeatPool::codeFields(VigiloCoder* coder) {
  // The map as "feature:count" pairs separated by ",", the time as text.
  std::string dict;
  for (const auto& entry : stackFeatDict) {
    if (!dict.empty())
      dict += ',';
    dict += std::to_string(entry.first) + ':' + std::to_string(entry.second);
  }
  char time_text[64];
  snprintf(time_text, sizeof(time_text), "%.6f", featStackTime);
  std::string time = time_text;
  coder->codeText("stack_feat", &dict);
  coder->codeText("stack_feat_time", &time);
  // Decoding: rebuild both from what the coder left.
  std::map<uint64_t, uint64_t> decoded;
  std::stringstream pairs(dict);
  std::string pair;
  while (std::getline(pairs, pair, ',')) {
    const size_t colon = pair.find(':');
    if (colon == std::string::npos)
      continue;
    // If a feature appears twice in the text, the later pair wins.
    decoded[strtoull(pair.c_str(), nullptr, 10)] = strtoull(pair.c_str() + colon + 1, nullptr, 10);
  }
  stackFeatDict = std::move(decoded);
  featStackTime = strtod(time.c_str(), nullptr);
}

CrzFilterStackHandler::CrzFilterStackHandler(const std::string& path)
    : path_(path.empty() ? CrzCrashBlockFileHandler::getStackFeatFilePath() : path) {
  writer_ = std::thread(&CrzFilterStackHandler::WriterLoop, this);
  loadStackFeat();
}

CrzFilterStackHandler::~CrzFilterStackHandler() {
  // The run's counts of its last seconds are not left to the pace.
  if (keep_file_ && counted_while_kept_ && TakeInTheFile())
    QueueSave();
  {
    // Set under the lock so that the writer cannot miss it between testing its condition and going
    // to sleep.
    std::lock_guard<std::mutex> hold(queue_lock_);
    closing_ = true;
  }
  queue_changed_.notify_all();
  writer_.join();
}

void CrzFilterStackHandler::loadStackFeat() {
  if (FileExists(path_)) {
    std::unique_ptr<CrzStackFeatPool> pool(new CrzStackFeatPool());
    bool unreadable_now = false;
    const bool readable = pool->unarchiveFromFile(path_, &unreadable_now);
    if (unreadable_now) {
      // Counted afresh in memory; the file keeps its counts, which the
      // first save that finds it readable again takes in.
      VIGILO_LOG(kVigiloLogError) << "stack features " << path_ << " not saved over until it reads";
      keep_file_ = true;
      reread_pacer_.Tried(base::TimeTicks::Now());
      pool_.reset(new CrzStackFeatPool());
      return;
    }
    // A pool that does not decode or is over a day old is replaced, and the empty one is queued at
    // once to overwrite the file.
    if (!readable || CrzStackFeatPool::ReferenceNow() - pool->featStackTime > kPoolLifetime) {
      pool_.reset(new CrzStackFeatPool());
      saveStackFeat();
    } else {
      pool_ = std::move(pool);
    }
    return;
  }
  pool_.reset(new CrzStackFeatPool());
  saveStackFeat();
}

void CrzFilterStackHandler::saveStackFeat() {
  if (!pool_)
    pool_.reset(new CrzStackFeatPool());
  if (keep_file_) {
    // Tells the destructor that there are counts worth one last attempt to merge.
    counted_while_kept_ = true;
    // A share that is down is not asked at every stall.
    if (!reread_pacer_.MayTryNow(base::TimeTicks::Now()) || !TakeInTheFile())
      return;
  }
  QueueSave();
}

void CrzFilterStackHandler::QueueSave() {
  // Encoded on the calling thread, so the writer works on its own string and never touches pool_.
  // Each archive holds the full state, so the last one written is the one that matters.
  std::string archive = pool_->encodeArchive();
  {
    std::lock_guard<std::mutex> hold(queue_lock_);
    queued_.push_back(std::move(archive));
  }
  queue_changed_.notify_all();
}

bool CrzFilterStackHandler::TakeInTheFile() {
  CrzStackFeatPool stored;
  bool unreadable_now = false;
  const bool readable = stored.unarchiveFromFile(path_, &unreadable_now);
  if (unreadable_now)
    return false;
  // Cleared once the file has given a definite answer, usable or not; this also keeps its counts
  // from being added twice.
  keep_file_ = false;
  if (!readable || CrzStackFeatPool::ReferenceNow() - stored.featStackTime > kPoolLifetime)
    return true;  // nothing of use, or a pool this run would have renewed
  // Sums both sides: 3 in the file and 2 counted since give 5.
  for (const auto& entry : stored.stackFeatDict)
    pool_->stackFeatDict[entry.first] += entry.second;
  // Keeps the stored time, so merging does not lengthen the pool's day.
  pool_->featStackTime = stored.featStackTime;
  VIGILO_LOG(kVigiloLogInfo) << "stack features " << path_ << " read again, counts taken in";
  return true;
}

uint64_t CrzFilterStackHandler::addStackFeat(uint64_t feature) {
  if (!pool_)
    return 1;
  // Taken before the save, so counts that the save merges from the file show up only from the next
  // call.
  const uint64_t count = pool_->addStackFeat(feature);
  saveStackFeat();
  return count;
}

void CrzFilterStackHandler::WriterLoop() {
  std::unique_lock<std::mutex> hold(queue_lock_);
  for (;;) {
    queue_changed_.wait(hold, [this] { return closing_ || !queued_.empty(); });
    // Woken with an empty queue means closing; archives still queued at that point are written
    // first.
    if (queued_.empty())
      return;
    std::string archive = std::move(queued_.front());
    queued_.pop_front();
    // Released during the write so that a slow disk does not block QueueSave.
    hold.unlock();
    VigiloWriteFileAtomically(path_, archive);
    hold.lock();
  }
}
