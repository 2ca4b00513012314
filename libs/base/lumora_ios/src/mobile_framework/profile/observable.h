// Observable<Callback>: a set of callbacks keyed by the name of the module
// that registered them. Running it calls each callback in key order with
// the same argument; a callback taking a non-const reference may change
// the value before the next one sees it.
//
//   auto observers = std::make_shared<Observable<base::Callback<void(Item&)>>>();
//   observers->Add("stars", base::Bind(&StarModule::OnItem, weak));
//   observers->Run(item);
//
// Adding under a key that is taken replaces that callback. The set is held
// by shared pointer, so an owner can drop every registration at once by
// replacing it with a new one.
//
// Threading: not locked; used on its owner's thread.

#ifndef PROFILE_OBSERVABLE_H_
#define PROFILE_OBSERVABLE_H_

#include <map>
#include <memory>
#include <string>

namespace lumora {

template <typename Callback>
class Observable : public std::enable_shared_from_this<Observable<Callback>> {
 public:
  Observable() = default;
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  void Add(const std::string& key, const Callback& callback) { callbacks_[key] = callback; }
  void Remove(const std::string& key) { callbacks_.erase(key); }
  bool empty() const { return callbacks_.empty(); }

  template <typename Value>
  void Run(Value& value) const {
    // A copy, so a callback may add or remove registrations.
    const std::map<std::string, Callback> callbacks = callbacks_;
    for (const auto& entry : callbacks) {
      if (!entry.second.is_null())
        entry.second.Run(value);
    }
  }

 private:
  std::map<std::string, Callback> callbacks_;
};

}  // namespace lumora

#endif  // PROFILE_OBSERVABLE_H_
