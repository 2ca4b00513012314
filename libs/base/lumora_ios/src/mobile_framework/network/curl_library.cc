#include "network/curl_library.h"

#include <string>

#include "base/logging.h"
#include "base/native_library.h"

namespace network {
namespace curl {

namespace {

constexpr char kLibcurlName[] = "libcurl.so.4";

}  // namespace

LibraryLoader::LibraryLoader(const char* soname) : soname_(soname) {}

const Functions* LibraryLoader::Get() {
  std::call_once(once_, &LibraryLoader::Load, this);
  return loaded_ ? &functions_ : nullptr;
}

void LibraryLoader::Load() {
  std::string error;
  base::NativeLibrary library = base::LoadNativeLibrary(soname_, &error);
  if (!library) {
    LOG(ERROR) << "[network] cannot open libcurl: " << error;
    return;
  }
  Functions f = {};
  // clang-format off
#define LUMORA_RESOLVE_CURL(member)                                          \
  if (!base::ResolveFunction(library, "curl_" #member, &f.member, &error)) { \
    LOG(ERROR) << "[network] unusable " << soname_ << ": " << error;         \
    base::UnloadNativeLibrary(library);                                      \
    return;                                                                  \
  }
  // clang-format on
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
    // Left open: a failed set-up may leave state of the library behind.
    LOG(ERROR) << "[network] curl_global_init failed: " << f.easy_strerror(code);
    return;
  }
  functions_ = f;
  loaded_ = true;
}

const Functions* Library() {
  // Never deleted: transfers may still run while the process exits.
  static LibraryLoader* const loader = new LibraryLoader(kLibcurlName);
  return loader->Get();
}

}  // namespace curl
}  // namespace network
