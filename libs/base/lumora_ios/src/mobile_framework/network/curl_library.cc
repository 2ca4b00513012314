#include "network/curl_library.h"

#include <dlfcn.h>

#include "base/logging.h"

namespace network {
namespace curl {

namespace {

constexpr char kLibcurlName[] = "libcurl.so.4";

// Resolves |name| in |library| into |function|; false when it is missing.
template <typename Function>
bool Resolve(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

}  // namespace

LibraryLoader::LibraryLoader(const char* soname) : soname_(soname) {}

const Functions* LibraryLoader::Get() {
  std::call_once(once_, &LibraryLoader::Load, this);
  return loaded_ ? &functions_ : nullptr;
}

void LibraryLoader::Load() {
  void* library = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = dlerror();
    LOG(ERROR) << "[network] cannot open " << soname_ << ": " << (error ? error : "unknown error");
    return;
  }
  Functions f = {};
#define LUMORA_RESOLVE_CURL(member)                                   \
  if (!Resolve(library, "curl_" #member, &f.member)) {                \
    LOG(ERROR) << "[network] " << soname_ << " has no curl_" #member; \
    dlclose(library);                                                 \
    return;                                                           \
  }
  LUMORA_RESOLVE_CURL(global_init)
  LUMORA_RESOLVE_CURL(easy_init)
  LUMORA_RESOLVE_CURL(easy_setopt)
  LUMORA_RESOLVE_CURL(easy_getinfo)
  LUMORA_RESOLVE_CURL(easy_perform)
  LUMORA_RESOLVE_CURL(easy_cleanup)
  LUMORA_RESOLVE_CURL(easy_strerror)
  LUMORA_RESOLVE_CURL(multi_init)
  LUMORA_RESOLVE_CURL(multi_setopt)
  LUMORA_RESOLVE_CURL(multi_add_handle)
  LUMORA_RESOLVE_CURL(multi_remove_handle)
  LUMORA_RESOLVE_CURL(multi_assign)
  LUMORA_RESOLVE_CURL(multi_socket_action)
  LUMORA_RESOLVE_CURL(multi_info_read)
  LUMORA_RESOLVE_CURL(multi_cleanup)
  LUMORA_RESOLVE_CURL(share_init)
  LUMORA_RESOLVE_CURL(share_setopt)
  LUMORA_RESOLVE_CURL(share_cleanup)
  LUMORA_RESOLVE_CURL(slist_append)
  LUMORA_RESOLVE_CURL(slist_free_all)
  LUMORA_RESOLVE_CURL(formadd)
  LUMORA_RESOLVE_CURL(formfree)
#undef LUMORA_RESOLVE_CURL
  const CURLcode code = f.global_init(CURL_GLOBAL_ALL);
  if (code != CURLE_OK) {
    LOG(ERROR) << "[network] curl_global_init failed: " << f.easy_strerror(code);
    // Left open: a failed set-up may have started threads of the library.
    return;
  }
  functions_ = f;
  loaded_ = true;
}

const Functions* Library() {
  // Never deleted: transfers may run while the process exits.
  static LibraryLoader* const loader = new LibraryLoader(kLibcurlName);
  return loader->Get();
}

}  // namespace curl
}  // namespace network
