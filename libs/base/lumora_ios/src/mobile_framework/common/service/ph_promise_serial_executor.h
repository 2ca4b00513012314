// ph::PromiseSerialExecutor<Key>: runs promise-returning tasks one after
// the other per key; tasks of different keys do not wait for each other.
//
//   ph::PromiseSerialExecutor<std::string> serial;   // on a thread with a loop
//   serial.Run("avatar", base::Bind(&Service::UploadAvatar, AsWeakPtr()));
//   serial.Run("avatar", base::Bind(&Service::RefreshProfile, AsWeakPtr()));
//   // RefreshProfile starts once UploadAvatar's promise has settled,
//   // resolved or failed.
//
// A task runs when every earlier task of its key has settled: at once when
// the key is idle, else from a task named "async_resolve_promise" posted
// to the thread that made the executor (or, when that thread had no task
// runner, at once on the thread where the earlier promise settled).
// Destroying the executor cancels what has not started: each such task is
// skipped with the line "PromiseSerialExecutor destruct : <key>", and so is
// the settling of a task that ran but settles after the executor is gone.
//
// Threading: make, use and destroy it on one thread; the tasks' promises
// may settle on any thread.

#ifndef COMMON_SERVICE_PH_PROMISE_SERIAL_EXECUTOR_H_
#define COMMON_SERVICE_PH_PROMISE_SERIAL_EXECUTOR_H_

#include <atomic>
#include <map>
#include <memory>

#include "base/bind.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/macros.h"
#include "base/single_thread_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/service/ph_promise.h"

namespace ph {

template <typename Key>
class PromiseSerialExecutor final {
 public:
  using Task = base::Callback<Promise<>()>;

  PromiseSerialExecutor()
      : alive_(std::make_shared<Alive>(base::ThreadTaskRunnerHandle::IsSet()
                                           ? base::ThreadTaskRunnerHandle::Get()
                                           : nullptr)) {}
  ~PromiseSerialExecutor() { alive_->destroyed.store(true); }

  void Run(const Key& key, const Task& task) {
    auto tail = tails_.find(key);
    Promise<> previous = tail == tails_.end() ? Promise<>::Resolved() : tail->second;
    Promise<> next;
    tails_[key] = next;
    ++alive_->pending;

    std::shared_ptr<Alive> alive = alive_;
    auto start = [alive, key, task, next] {
      if (alive->destroyed.load()) {
        LOG(WARNING) << "PromiseSerialExecutor destruct : " << key;
        return;
      }
      auto settled = [alive, key, next] { Settled(alive, key, next); };
      task.Run().Then(settled, [settled](const std::exception_ptr&) { settled(); });
    };
    previous.Then(start, [start](const std::exception_ptr&) { start(); });
  }

  // Tasks taken and not yet settled.
  int pending_count() const { return alive_->pending.load(); }

 private:
  // Shared with the continuations, which may outlive the executor.
  struct Alive {
    explicit Alive(scoped_refptr<base::SingleThreadTaskRunner> runner)
        : task_runner(std::move(runner)) {}
    const scoped_refptr<base::SingleThreadTaskRunner> task_runner;
    std::atomic<int> pending{0};
    std::atomic<bool> destroyed{false};
  };

  static void ResolveNext(Promise<> next) { next.Resolve(); }

  static void Settled(const std::shared_ptr<Alive>& alive, const Key& key, const Promise<>& next) {
    if (alive->destroyed.load()) {
      LOG(WARNING) << "PromiseSerialExecutor destruct : " << key;
      return;
    }
    --alive->pending;
    if (alive->task_runner) {
      alive->task_runner->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION("async_resolve_promise"),
                                   base::Bind(&ResolveNext, next));
    } else {
      next.Resolve();
    }
  }

  std::shared_ptr<Alive> alive_;
  // The promise that settles when the key's last task has settled.
  std::map<Key, Promise<>> tails_;

  DISALLOW_COPY_AND_ASSIGN(PromiseSerialExecutor);
};

}  // namespace ph

#endif  // COMMON_SERVICE_PH_PROMISE_SERIAL_EXECUTOR_H_
