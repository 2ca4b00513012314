/*
 * Wraps dlopen, dlsym and dlclose; failed opens and lookups return null with text from
 * LastError().
 */
#include "base/native_library.h"

#include <dlfcn.h>

namespace base {

namespace {

// dlerror() returns null when no error is pending, as for a symbol whose value is null; |fallback|
// then supplies the text.
std::string LastError(const std::string& fallback) {
  const char* error = dlerror();
  return error ? error : fallback;
}

}  // namespace

NativeLibrary LoadNativeLibrary(const std::string& soname, std::string* error) {
  NativeLibrary library = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library)
    *error = LastError("cannot open " + soname);
  return library;
}

void* GetFunctionPointerFromNativeLibrary(NativeLibrary library,
                                          const char* name,
                                          std::string* error) {
  // Drops any older pending error, so LastError() cannot report it for this lookup.
  dlerror();
  void* address = dlsym(library, name);
  if (!address)
    *error = LastError(std::string("no symbol ") + name);
  return address;
}

void UnloadNativeLibrary(NativeLibrary library) {
  if (library)
    dlclose(library);
}

}  // namespace base
