// TypedKeyValueStorage is a small persistent settings store: one JSON file,
// kept by a JsonPrefStore, read into memory when the storage is created and
// written back in batches. Values are addressed by typed keys that carry
// their name and their default:
//
//   const TypedStorageKey<std::string> kBgpResult("kBgpResult", "");
//   const TypedStorageKey<int> kFailCount("fail_count", 0);
//
//   TypedKeyValueStorage storage(dir.Append("httpdns.conf"));
//   storage.SetValue(kBgpResult, SerializeMessageToBase64(bgp));
//   int fails = storage.GetIntValue(kFailCount);   // 0 until set
//   storage.CommitPendingWrite();                  // else written later
//
// File format: one JSON object. A key's name is a member of it (a name
// holding "." is a path of nested objects); text keys hold JSON strings,
// integer keys JSON integers and boolean keys JSON booleans. Protobuf
// messages are kept as text: the Base64 of their serialized bytes.
//
// A missing file gives an empty store that creates the file on its first
// write; a file that is not a JSON object is moved aside (".bad") and the
// store starts empty. A value of the wrong type reads as the key's default.
//
// Threading: not locked; a storage is used on its owner's thread. The file
// is written on client thread 7 (on the owner's thread while 7 does not run).

#ifndef NETWORK_TYPED_KEY_VALUE_STORAGE_H_
#define NETWORK_TYPED_KEY_VALUE_STORAGE_H_

#include <string>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/prefs/pref_store.h"

namespace base {
class JsonPrefStore;
class Value;
}  // namespace base

class TypedStorageKeyBase {
 public:
  explicit TypedStorageKeyBase(const std::string& name) : name_(name) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Exists for T = std::string, int and bool.
template <typename T>
class TypedStorageKey : public TypedStorageKeyBase {
 public:
  TypedStorageKey(const std::string& name, const T& default_value)
      : TypedStorageKeyBase(name), default_value_(default_value) {}
  // A key made on the fly: the default is T's empty value.
  explicit TypedStorageKey(const std::string& name) : TypedStorageKey(name, T()) {}
  virtual ~TypedStorageKey() = default;

  const T& default_value() const { return default_value_; }

 private:
  T default_value_;
};

class TypedKeyValueStorage {
 public:
  // Reads |file_path| at once, on the calling thread; writes go to client
  // thread 7.
  explicit TypedKeyValueStorage(const base::FilePath& file_path);
  TypedKeyValueStorage(const TypedKeyValueStorage&) = delete;
  TypedKeyValueStorage& operator=(const TypedKeyValueStorage&) = delete;
  // Pending changes are written when the pref store goes.
  virtual ~TypedKeyValueStorage();

  // Pref-store observers.
  virtual void AddObserver(base::PrefStore::Observer* observer);
  virtual void RemoveObserver(base::PrefStore::Observer* observer);
  virtual bool HasObservers();

  const base::FilePath& file_path() const { return file_path_; }

  // Setters change the value in memory at once; it reaches the file with
  // the store's next write.
  void SetValue(const TypedStorageKey<std::string>& key, const std::string& value);
  void SetIntValue(const TypedStorageKey<int>& key, int value);
  void SetBoolValue(const TypedStorageKey<bool>& key, bool value);

  // The stored value, or the key's default when absent. A text key reads a
  // stored number or boolean as its JSON text.
  std::string GetValue(const TypedStorageKey<std::string>& key) const;
  int GetIntValue(const TypedStorageKey<int>& key) const;
  bool GetBoolValue(const TypedStorageKey<bool>& key) const;

  // Removes the key's value, when there is one.
  void RemoveValue(const TypedStorageKeyBase& key);

  // Writes pending changes now; |done| (may be null) runs afterwards.
  void CommitPendingWrite(const base::Closure& done = base::Closure());

 private:
  const base::Value* Find(const TypedStorageKeyBase& key) const;

  const base::FilePath file_path_;
  // May outlive the storage briefly while a write is pending.
  scoped_refptr<base::JsonPrefStore> pref_store_;
};

#endif  // NETWORK_TYPED_KEY_VALUE_STORAGE_H_
