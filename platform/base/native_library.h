// Shared libraries opened at run time, for the ones only some of the
// program's roads need: linked directly, a library and everything it needs
// are mapped and relocated before main() runs, whether or not the process
// ever calls it.
//
//   std::string error;
//   base::NativeLibrary library = base::LoadNativeLibrary("libfoo.so.1", &error);
//   decltype(&::foo_open) foo_open = nullptr;
//   if (!library || !base::ResolveFunction(library, "foo_open", &foo_open, &error))
//     LOG(ERROR) << error;
//
// A library stays open for the rest of the process: its functions may run
// on any thread until exit.

#ifndef BASE_NATIVE_LIBRARY_H_
#define BASE_NATIVE_LIBRARY_H_

#include <string>

namespace base {

using NativeLibrary = void*;

// Opens |soname| with all its symbols bound now, kept out of the global
// symbol scope; null with |error| set when it cannot be opened.
NativeLibrary LoadNativeLibrary(const std::string& soname, std::string* error);

// The address of |name| in |library|; null with |error| set when missing.
void* GetFunctionPointerFromNativeLibrary(NativeLibrary library,
                                          const char* name,
                                          std::string* error);

// Sets |*function| to |name| in |library|; false with |error| set when it
// is missing.
template <typename Function>
bool ResolveFunction(NativeLibrary library, const char* name, Function* function,
                     std::string* error) {
  *function = reinterpret_cast<Function>(GetFunctionPointerFromNativeLibrary(library, name, error));
  return *function != nullptr;
}

// Closes a library none of whose functions is in use any more.
void UnloadNativeLibrary(NativeLibrary library);

}  // namespace base

#endif  // BASE_NATIVE_LIBRARY_H_
