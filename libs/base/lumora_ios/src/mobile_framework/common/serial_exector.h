// SerialExecutor<Key>: runs closures strictly one after another per key,
// where one closure's work may end long after the closure returned (a
// request whose reply comes later). A closure holds a barrier; the next
// closure of its key starts only once the last reference to that barrier
// is gone.
//
//   SerialExecutor<std::string> executor;   // on a thread with a loop
//   scoped_refptr<SerialExecutor<std::string>::SerialBarrier> barrier =
//       executor.MakeBarrier("sync");
//   executor.Push("sync", base::Bind(&Service::SendSync, weak, barrier));
//   // SendSync keeps |barrier| in its reply callback; when that callback
//   // is destroyed, the next closure of "sync" may start.
//
// The release of a barrier is always posted to the thread that made it
// (location "~SerialBarrier"), never run inline, so the next closure starts
// in a later turn of that thread's loop, whichever thread dropped the last
// reference. Destroying the executor drops the queued closures unrun; a
// barrier released afterwards finds no executor and does nothing.
//
// Threading: make, use and destroy the executor on one thread; barriers
// may be released on any thread.

#ifndef COMMON_SERIAL_EXECTOR_H_
#define COMMON_SERIAL_EXECTOR_H_

#include <deque>
#include <map>
#include <utility>

#include "base/bind.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/single_thread_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"

template <typename Key>
class SerialExecutor final {
 public:
  // Names one key's entry; the entry's next closure waits for its last
  // release.
  class SerialBarrier final : public base::RefCountedThreadSafe<SerialBarrier> {
   public:
    SerialBarrier(const Key& key,
                  base::WeakPtr<SerialExecutor> executor,
                  scoped_refptr<base::SingleThreadTaskRunner> task_runner)
        : key_(key), executor_(std::move(executor)), task_runner_(std::move(task_runner)) {}

    SerialBarrier(const SerialBarrier&) = delete;
    SerialBarrier& operator=(const SerialBarrier&) = delete;

   private:
    friend class base::RefCountedThreadSafe<SerialBarrier>;

    ~SerialBarrier() {
      if (!task_runner_) {
        LOG(ERROR) << "SerialBarrier made on a thread without a loop: its key stays blocked";
        return;
      }
      task_runner_->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION("~SerialBarrier"),
                             base::Bind(&SerialExecutor::Release, executor_, key_));
    }

    const Key key_;
    const base::WeakPtr<SerialExecutor> executor_;
    const scoped_refptr<base::SingleThreadTaskRunner> task_runner_;
  };

  SerialExecutor() = default;
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;
  ~SerialExecutor() = default;

  // A new barrier for |key|, released to this thread.
  scoped_refptr<SerialBarrier> MakeBarrier(const Key& key) {
    EntryFor(key);
    return new SerialBarrier(key, weak_factory_.GetWeakPtr(),
                             base::ThreadTaskRunnerHandle::IsSet() ? base::ThreadTaskRunnerHandle::Get()
                                                                   : nullptr);
  }

  // Queues |closure| behind the key's earlier closures.
  void Push(const Key& key, const base::Closure& closure) {
    EntryFor(key).queue.push_back(closure);
    RunNext(key);
  }

  // Starts the key's next closure unless one is running.
  void RunNext(const Key& key) {
    auto found = entries_.find(key);
    if (found == entries_.end())
      return;
    Entry& entry = found->second;
    // A null closure starts nothing: the one behind it goes next.
    while (!entry.running && !entry.queue.empty()) {
      const base::Closure closure = entry.queue.front();
      entry.queue.pop_front();
      if (closure.is_null())
        continue;
      entry.running = true;
      closure.Run();
      return;
    }
  }

  // Closures waiting behind the running one, for tests.
  size_t queued_count(const Key& key) const {
    auto found = entries_.find(key);
    return found == entries_.end() ? 0 : found->second.queue.size();
  }
  bool running(const Key& key) const {
    auto found = entries_.find(key);
    return found != entries_.end() && found->second.running;
  }

 private:
  struct Entry {
    explicit Entry(const Key& key) : key(key) {}
    std::deque<base::Closure> queue;
    const Key key;
    bool running = false;
  };

  Entry& EntryFor(const Key& key) {
    auto found = entries_.find(key);
    if (found == entries_.end())
      found = entries_.emplace(key, Entry(key)).first;
    return found->second;
  }

  void Release(const Key& key) {
    auto found = entries_.find(key);
    if (found == entries_.end())
      return;
    found->second.running = false;
    RunNext(key);
  }

  std::map<Key, Entry> entries_;
  // Last: invalidated first, before the queued closures and their barriers
  // go.
  base::WeakPtrFactory<SerialExecutor> weak_factory_{this};
};

#endif  // COMMON_SERIAL_EXECTOR_H_
