// Observable<Callback>: a set of callbacks kept by a registration key and
// run in key order. Settings stores hand every item they receive to it
// before storing, so a feature module may look at or change the item.
//
//   auto observers = std::make_shared<Observable<ItemCallback>>();
//   observers->Add(kMyModule, base::Bind(&OnItem));
//   observers->Run(item);            // OnItem(item), may change item
//
// Holders keep it in a std::shared_ptr and replace it to drop every
// registration at once.
//
// Threading: its owner's thread.

#ifndef COMMON_UTILITY_OBSERVABLE_H_
#define COMMON_UTILITY_OBSERVABLE_H_

#include <cstdint>
#include <map>
#include <memory>

template <typename Callback>
class Observable : public std::enable_shared_from_this<Observable<Callback>> {
 public:
  using Key = int64_t;

  Observable() = default;
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  // Replaces a callback already registered under |key|.
  void Add(Key key, const Callback& callback) { callbacks_[key] = callback; }
  void Remove(Key key) { callbacks_.erase(key); }
  bool empty() const { return callbacks_.empty(); }

  // Runs a copy of the set, so a callback may add or remove registrations.
  template <typename... Args>
  void Run(Args&... args) const {
    const std::map<Key, Callback> callbacks = callbacks_;
    for (const auto& entry : callbacks) {
      if (!entry.second.is_null())
        entry.second.Run(args...);
    }
  }

 private:
  std::map<Key, Callback> callbacks_;
};

#endif  // COMMON_UTILITY_OBSERVABLE_H_
