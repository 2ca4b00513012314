// A PrefStore holds preference values by name and tells observers when they
// change. Names are dictionary paths: "network.proxy" is the member "proxy"
// of the object "network".
//
//   class Watcher : public base::PrefStore::Observer {
//     void OnPrefValueChanged(const std::string& key) override { ... }
//     void OnInitializationCompleted(bool succeeded) override { ... }
//   };
//   store->AddObserver(&watcher);
//   const base::Value* value = nullptr;
//   if (store->GetValue("network.proxy", &value)) ...
//
// A store and its observers live on one thread; observers must remove
// themselves before they are destroyed.

#ifndef BASE_PREFS_PREF_STORE_H_
#define BASE_PREFS_PREF_STORE_H_

#include <memory>
#include <string>

#include "base/memory/ref_counted.h"

namespace base {

class DictionaryValue;
class Value;

// Stores are shared (the typed storage and a pending write on the writing
// thread may both hold one), hence reference counted.
class PrefStore : public RefCountedThreadSafe<PrefStore> {
 public:
  class Observer {
   public:
    // A value was set, changed or removed.
    virtual void OnPrefValueChanged(const std::string& key) = 0;
    // The store has finished reading its values.
    virtual void OnInitializationCompleted(bool succeeded) = 0;

   protected:
    virtual ~Observer() = default;
  };

  PrefStore() = default;
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  virtual void AddObserver(Observer* /*observer*/) {}
  virtual void RemoveObserver(Observer* /*observer*/) {}
  virtual bool HasObservers() const { return false; }

  // Whether the values have been read and can be trusted.
  virtual bool IsInitializationComplete() const { return true; }

  // The value at |key|, owned by the store; false when there is none.
  // |result| may be null to test for presence.
  virtual bool GetValue(const std::string& key, const Value** result) const = 0;

  // A copy of every value.
  virtual std::unique_ptr<DictionaryValue> GetValues() const = 0;

 protected:
  friend class RefCountedThreadSafe<PrefStore>;
  virtual ~PrefStore() = default;
};

}  // namespace base

#endif  // BASE_PREFS_PREF_STORE_H_
