/*
 * Maps typed keys onto a JSON pref store: setters wrap the value in a base::Value of the matching
 * type, and getters look it up through Find() and check its type on the way out. The store is
 * filled in the constructor, so getters work at once, and a missing or unsuitable value yields the
 * key's default.
 */
#include "network/typed_key_value_storage.h"

#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/prefs/json_pref_store.h"
#include "base/values.h"
#include "common/lumora_thread.h"

namespace {
constexpr uint32_t kNoFlags = base::WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS;
}  // namespace

TypedKeyValueStorage::TypedKeyValueStorage(const base::FilePath& file_path)
    : file_path_(file_path),
      pref_store_(new base::JsonPrefStore(
          file_path, LumoraThread::GetTaskRunnerForThread(LumoraThread::IO))) {
  // The outcome is the pref store's to report; a bad file gives an empty store.
  pref_store_->ReadPrefs();
}

TypedKeyValueStorage::~TypedKeyValueStorage() = default;

// Observers register with the pref store, which can briefly outlive this object, so destroying the
// storage does not by itself unregister them.
void TypedKeyValueStorage::AddObserver(base::PrefStore::Observer* observer) {
  pref_store_->AddObserver(observer);
}

void TypedKeyValueStorage::RemoveObserver(base::PrefStore::Observer* observer) {
  pref_store_->RemoveObserver(observer);
}

bool TypedKeyValueStorage::HasObservers() {
  return pref_store_->HasObservers();
}

void TypedKeyValueStorage::SetValue(const TypedStorageKey<std::string>& key,
                                    const std::string& value) {
  pref_store_->SetValue(key.name(), std::make_unique<base::Value>(value), kNoFlags);
}

void TypedKeyValueStorage::SetIntValue(const TypedStorageKey<int>& key, int value) {
  pref_store_->SetValue(key.name(), std::make_unique<base::Value>(value), kNoFlags);
}

void TypedKeyValueStorage::SetBoolValue(const TypedStorageKey<bool>& key, bool value) {
  pref_store_->SetValue(key.name(), std::make_unique<base::Value>(value), kNoFlags);
}

// The returned pointer is borrowed from the store. Use it at once and do not keep it across a set
// or a removal of the key.
const base::Value* TypedKeyValueStorage::Find(const TypedStorageKeyBase& key) const {
  const base::Value* value = nullptr;
  if (!pref_store_->GetValue(key.name(), &value))
    return nullptr;
  return value;
}

std::string TypedKeyValueStorage::GetValue(const TypedStorageKey<std::string>& key) const {
  const base::Value* value = Find(key);
  if (!value)
    return key.default_value();
  std::string text;
  if (value->GetAsString(&text))
    return text;
  // Turns other types into JSON text: a stored 5 reads as "5", true as "true". An explicit null is
  // excluded, or it would read as the text "null" instead of the default.
  if (value->GetType() != base::Value::Type::NONE && base::JSONWriter::Write(*value, &text))
    return text;
  LOG(WARNING) << "storage " << file_path_.value() << ": \"" << key.name()
               << "\" does not hold text";
  return key.default_value();
}

int TypedKeyValueStorage::GetIntValue(const TypedStorageKey<int>& key) const {
  const base::Value* value = Find(key);
  int number = 0;
  // No conversion: a stored "3" or 3.5 logs a warning and gives the default. An absent key gives
  // the default silently.
  if (value && value->GetType() == base::Value::Type::INTEGER && value->GetAsInteger(&number))
    return number;
  if (value) {
    LOG(WARNING) << "storage " << file_path_.value() << ": \"" << key.name()
                 << "\" does not hold an integer";
  }
  return key.default_value();
}

bool TypedKeyValueStorage::GetBoolValue(const TypedStorageKey<bool>& key) const {
  const base::Value* value = Find(key);
  bool flag = false;
  // Accepts JSON booleans only, so a stored 1 does not read as true.
  if (value && value->GetAsBoolean(&flag))
    return flag;
  if (value) {
    LOG(WARNING) << "storage " << file_path_.value() << ": \"" << key.name()
                 << "\" does not hold a boolean";
  }
  return key.default_value();
}

// Takes the untyped base, so a key of any value type fits. Later reads return the key's default.
void TypedKeyValueStorage::RemoveValue(const TypedStorageKeyBase& key) {
  pref_store_->RemoveValue(key.name(), kNoFlags);
}

void TypedKeyValueStorage::CommitPendingWrite(const base::Closure& done) {
  pref_store_->CommitPendingWrite(done);
}
