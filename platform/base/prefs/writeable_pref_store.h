// A PrefStore whose values can be changed.
//
//   store->SetValue("volume", std::make_unique<base::Value>(7),
//                   base::WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
//   store->RemoveValue("volume", base::WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);

#ifndef BASE_PREFS_WRITEABLE_PREF_STORE_H_
#define BASE_PREFS_WRITEABLE_PREF_STORE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/prefs/pref_store.h"

namespace base {

class WriteablePrefStore : public PrefStore {
 public:
  // Bits of the |flags| arguments.
  enum PrefWriteFlags : uint32_t {
    DEFAULT_PREF_WRITE_FLAGS = 0,
  };

  // Stores |value| at |key|. Observers hear of it and the store persists it
  // unless an equal value was already there.
  virtual void SetValue(const std::string& key, std::unique_ptr<Value> value,
                        uint32_t flags) = 0;
  // Removes the value at |key|; observers hear of it when there was one.
  virtual void RemoveValue(const std::string& key, uint32_t flags) = 0;

  // The stored value for changing in place; call ReportValueChanged after.
  virtual bool GetMutableValue(const std::string& key, Value** result) = 0;
  // Tells observers and the persistence that |key| changed in place.
  virtual void ReportValueChanged(const std::string& key, uint32_t flags) = 0;

  // Stores |value| without telling observers; it is still persisted.
  virtual void SetValueSilently(const std::string& key, std::unique_ptr<Value> value,
                                uint32_t flags) = 0;
};

}  // namespace base

#endif  // BASE_PREFS_WRITEABLE_PREF_STORE_H_
