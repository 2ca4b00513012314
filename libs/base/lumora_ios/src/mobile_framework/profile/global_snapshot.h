// GlobalSnapshot: a value that one thread publishes and any thread reads.
// Each reading thread keeps its own copy and the version it copied; it
// takes the lock only when a newer value was published since, so repeated
// reads are lock-free.
//
//   GlobalSnapshot<std::map<std::string, std::string>> options;
//   options.Set(table);                          // any thread
//   const auto* mine = options.Get();            // null until the first Set
//
// A thread's copy lives until that thread copies again (or ends), so a
// pointer from Get stays valid on its thread until its next Get.

#ifndef PROFILE_GLOBAL_SNAPSHOT_H_
#define PROFILE_GLOBAL_SNAPSHOT_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace lumora {

template <typename T>
class GlobalSnapshot {
 public:
  GlobalSnapshot() : id_(NextId()) {}
  GlobalSnapshot(const GlobalSnapshot&) = delete;
  GlobalSnapshot& operator=(const GlobalSnapshot&) = delete;

  void Set(const T& value) {
    std::unique_ptr<T> copy(new T(value));
    std::lock_guard<std::mutex> hold(lock_);
    value_ = std::move(copy);
    version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  // This thread's copy of the latest value, or null before any Set.
  const T* Get() {
    ThreadCopy& mine = ThreadCopies()[id_];
    if (mine.copy && mine.version == version_.load(std::memory_order_acquire))
      return mine.copy.get();
    std::lock_guard<std::mutex> hold(lock_);
    if (!value_)
      return nullptr;
    mine.copy.reset(new T(*value_));
    mine.version = version_.load(std::memory_order_relaxed);
    return mine.copy.get();
  }

  int version() const { return version_.load(std::memory_order_acquire); }

 private:
  struct ThreadCopy {
    int version = 0;
    std::unique_ptr<T> copy;
  };

  // Keyed by a number never reused, so a snapshot built where an old one
  // stood never sees the old one's copies.
  static std::unordered_map<uint64_t, ThreadCopy>& ThreadCopies() {
    thread_local std::unordered_map<uint64_t, ThreadCopy> copies;
    return copies;
  }
  static uint64_t NextId() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
  }

  const uint64_t id_;
  std::atomic<int> version_{0};
  std::unique_ptr<T> value_;
  std::mutex lock_;
};

}  // namespace lumora

#endif  // PROFILE_GLOBAL_SNAPSHOT_H_
