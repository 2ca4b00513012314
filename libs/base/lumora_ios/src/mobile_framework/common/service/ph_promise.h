// ph::Promise<>: the outcome of asynchronous work that has no value: it
// resolves, or fails with an exception object; continuations wait for it.
//
//   ph::Promise<> Upload() {
//     ph::Promise<> done;
//     Start(base::Bind(&OnUploaded, done));          // later: done.Resolve()
//     return done;                                   //   or done.Reject(UploadError())
//   }
//   Upload().Then([] { Next(); },
//                 [](const std::exception_ptr& error) { Report(error); });
//
// A promise is a handle: copies share one state. It settles once; later
// Resolve() or Reject() calls change nothing and return false.
// Continuations added before it settles run on the settling thread, in the
// order they were added, right after it settles; those added after run at
// once, inside Then().
//
// Threading: any thread; the state is behind a lock, which is not held
// while continuations run.

#ifndef COMMON_SERVICE_PH_PROMISE_H_
#define COMMON_SERVICE_PH_PROMISE_H_

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ph {

template <typename T = void>
class Promise;

template <>
class Promise<void> final {
 public:
  using ResolvedCallback = std::function<void()>;
  using RejectedCallback = std::function<void(const std::exception_ptr&)>;

  // Pending.
  Promise() : state_(std::make_shared<State>()) {}

  static Promise Resolved() {
    Promise promise;
    promise.Resolve();
    return promise;
  }
  static Promise Rejected(std::exception_ptr error) {
    Promise promise;
    promise.Reject(std::move(error));
    return promise;
  }

  bool Resolve() const { return Settle(Outcome::kResolved, nullptr); }
  bool Reject(std::exception_ptr error) const { return Settle(Outcome::kRejected, std::move(error)); }
  // Fails with a copy of |error| (a std::exception or one derived from it).
  template <typename Error>
  bool Reject(const Error& error) const {
    return Reject(std::make_exception_ptr(error));
  }

  // One continuation for each outcome; either may be empty.
  void Then(ResolvedCallback on_resolved, RejectedCallback on_rejected) const {
    Continuation continuation{std::move(on_resolved), std::move(on_rejected)};
    {
      std::lock_guard<std::mutex> hold(state_->lock);
      if (state_->outcome == Outcome::kPending) {
        state_->continuations.push_back(std::move(continuation));
        return;
      }
    }
    Run(continuation);
  }

  bool is_pending() const { return outcome() == Outcome::kPending; }
  bool is_resolved() const { return outcome() == Outcome::kResolved; }
  bool is_rejected() const { return outcome() == Outcome::kRejected; }

 private:
  enum class Outcome { kPending, kResolved, kRejected };

  struct Continuation {
    ResolvedCallback on_resolved;
    RejectedCallback on_rejected;
  };

  struct State {
    std::mutex lock;
    Outcome outcome = Outcome::kPending;
    std::exception_ptr error;
    std::vector<Continuation> continuations;
  };

  Outcome outcome() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->outcome;
  }

  bool Settle(Outcome outcome, std::exception_ptr error) const {
    std::vector<Continuation> waiting;
    {
      std::lock_guard<std::mutex> hold(state_->lock);
      if (state_->outcome != Outcome::kPending)
        return false;
      state_->outcome = outcome;
      state_->error = std::move(error);
      waiting.swap(state_->continuations);
    }
    for (const Continuation& continuation : waiting)
      Run(continuation);
    return true;
  }

  // Only after settling: the outcome and error no longer change.
  void Run(const Continuation& continuation) const {
    if (state_->outcome == Outcome::kResolved) {
      if (continuation.on_resolved)
        continuation.on_resolved();
    } else if (continuation.on_rejected) {
      continuation.on_rejected(state_->error);
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace ph

#endif  // COMMON_SERVICE_PH_PROMISE_H_
