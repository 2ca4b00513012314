// PathService answers "where is X?" for numbered path keys: the executable,
// the user's folders, the temporary directory. Providers compute the
// answers; tests and start-up code may override single keys.
//
//   base::FilePath app_data;
//   if (!base::PathService::Get(base::DIR_APP_DATA, &app_data))
//     LOG(ERROR) << "no application data folder";
//
// The keys of this library are in base_paths.h. Another area registers its
// own provider for its own key range:
//
//   base::PathService::RegisterProvider(&MyProvider, MY_PATH_START, MY_PATH_END);
//
// A provider registered later is asked before the earlier ones. Answers are
// computed on every call (the environment a provider reads may change in
// tests); keys that are costly to compute should be cached by their user.
//
// Thread-safe.

#ifndef BASE_PATH_SERVICE_H_
#define BASE_PATH_SERVICE_H_

#include "base/files/file_path.h"

namespace base {

class PathService final {
 public:
  // Returns true and sets |result| when it knows |key|.
  using ProviderFunc = bool (*)(int key, FilePath* result);

  PathService() = delete;

  // The path for |key|; false when no override or provider has one.
  static bool Get(int key, FilePath* path);

  // Makes |key| answer |path| (made absolute against the current
  // directory), creating the directory when missing. For file keys, use
  // OverrideAndCreateIfNeeded with |create| false.
  static bool Override(int key, const FilePath& path);
  // |is_absolute|: |path| is known to be absolute. |create|: create the
  // directory when missing; failing to create it fails the override.
  static bool OverrideAndCreateIfNeeded(int key, const FilePath& path, bool is_absolute,
                                        bool create);
  // Undoes an override; false when there was none.
  static bool RemoveOverride(int key);

  // Adds a provider for the keys strictly between |key_start| and |key_end|.
  static void RegisterProvider(ProviderFunc provider, int key_start, int key_end);
};

}  // namespace base

#endif  // BASE_PATH_SERVICE_H_
