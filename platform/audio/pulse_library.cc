/*
 * Loads libpulse at run time and fills a table with its functions, all or nothing. Library() calls
 * OpenLibrary() through std::call_once, and the first call's outcome, table or error text, serves
 * the later ones.
 */
#include "audio/pulse_library.h"

#include <mutex>

#include "base/native_library.h"

namespace audio {
namespace pulse {

namespace {

constexpr char kLibpulseName[] = "libpulse.so.0";

}  // namespace

const Functions* OpenLibrary(const std::string& soname, Functions* functions, std::string* error) {
  base::NativeLibrary library = base::LoadNativeLibrary(soname, error);
  if (!library)
    return nullptr;
  // Filled apart from |functions|, which stays untouched when a name is missing.
  Functions f = {};
#define LUMORA_PULSE_RESOLVE(name)                                          \
  if (!base::ResolveFunction(library, "pa_" #name, &f.name, error)) {       \
    base::UnloadNativeLibrary(library);                                     \
    return nullptr;                                                         \
  }
  LUMORA_PULSE_FUNCTIONS(LUMORA_PULSE_RESOLVE)
#undef LUMORA_PULSE_RESOLVE
  *functions = f;
  return functions;
}

const Functions* Library(std::string* error) {
  // Never deleted: streams may still call into it while the process exits.
  static Functions* const functions = new Functions();
  static std::string* const load_error = new std::string();
  static std::once_flag once;
  static const Functions* loaded = nullptr;
  // Callers that arrive meanwhile wait here, so |loaded| and |load_error| can be read below
  // without a lock.
  std::call_once(once, [] {
    std::string why;
    loaded = OpenLibrary(kLibpulseName, functions, &why);
    if (!loaded)
      *load_error = "libpulse: " + why;
  });
  if (!loaded)
    *error = *load_error;
  return loaded;
}

}  // namespace pulse
}  // namespace audio
