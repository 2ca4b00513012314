// libcurl, opened at its first use rather than with the program. Linked
// directly, it and the libraries it needs (Kerberos, LDAP, GnuTLS, SSH,
// RTMP, IDN, ...) are mapped and relocated before main() runs, a large part
// of the program's start-up, for transfers that start only later on the IO
// thread.
//
// Each function below forwards to libcurl's function of the same name
// (curl::EasySetopt to curl_easy_setopt, and so on), with the same
// arguments and results. The first call of any of them opens the library
// ("libcurl.so.4") and runs its global set-up (curl_global_init with
// CURL_GLOBAL_ALL), once per process, whichever thread calls first. When
// the library cannot be opened or set up, that is logged once and every
// call fails as libcurl fails without memory: the init functions give null,
// the others CURLE_FAILED_INIT, CURLM_OUT_OF_MEMORY, CURLSHE_NOMEM or
// CURL_FORMADD_MEMORY, and the clean-up functions do nothing.
//
//   CURL* easy = network::curl::EasyInit();
//   if (!easy)
//     return false;
//   network::curl::EasySetopt(easy, CURLOPT_URL, url.c_str());
//   const CURLcode code = network::curl::EasyPerform(easy);
//   network::curl::EasyCleanup(easy);
//
// Threading: any thread; the handles keep libcurl's own rules.

#ifndef NETWORK_CURL_LIBRARY_H_
#define NETWORK_CURL_LIBRARY_H_

#include <curl/curl.h>

#include <mutex>

namespace network {
namespace curl {

// The functions of libcurl the program calls. decltype names their types
// without referring to the symbols, so nothing links libcurl itself. The
// form functions are deprecated in libcurl; CurlHttpForm still uses them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct Functions {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_setopt) multi_setopt;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_assign) multi_assign;
  decltype(&::curl_multi_socket_action) multi_socket_action;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_share_cleanup) share_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_formadd) formadd;
  decltype(&::curl_formfree) formfree;
};
#pragma GCC diagnostic pop

// Opens a libcurl and resolves its functions on the first Get(), from
// whichever thread, once. The library stays open for the process.
class LibraryLoader {
 public:
  explicit LibraryLoader(const char* soname);
  LibraryLoader(const LibraryLoader&) = delete;
  LibraryLoader& operator=(const LibraryLoader&) = delete;

  // The functions, after curl_global_init(CURL_GLOBAL_ALL) succeeded; null
  // when the library is missing, lacks a function or its set-up failed,
  // which the first call logs.
  const Functions* Get();

 private:
  void Load();

  const char* const soname_;
  std::once_flag once_;
  bool loaded_ = false;
  Functions functions_ = {};
};

// The program's libcurl ("libcurl.so.4"), opened on the first call.
const Functions* Library();

inline CURL* EasyInit() {
  const Functions* f = Library();
  return f ? f->easy_init() : nullptr;
}

// |value| is passed on as it is: a long, a pointer, a function pointer or
// a curl_off_t, as |option| wants.
template <typename T>
CURLcode EasySetopt(CURL* easy, CURLoption option, T value) {
  const Functions* f = Library();
  return f ? f->easy_setopt(easy, option, value) : CURLE_FAILED_INIT;
}

template <typename T>
CURLcode EasyGetinfo(CURL* easy, CURLINFO info, T* out) {
  const Functions* f = Library();
  return f ? f->easy_getinfo(easy, info, out) : CURLE_FAILED_INIT;
}

inline CURLcode EasyPerform(CURL* easy) {
  const Functions* f = Library();
  return f ? f->easy_perform(easy) : CURLE_FAILED_INIT;
}

inline void EasyCleanup(CURL* easy) {
  if (const Functions* f = easy ? Library() : nullptr)
    f->easy_cleanup(easy);
}

inline const char* EasyStrerror(CURLcode code) {
  const Functions* f = Library();
  return f ? f->easy_strerror(code) : "libcurl is not available";
}

inline CURLM* MultiInit() {
  const Functions* f = Library();
  return f ? f->multi_init() : nullptr;
}

template <typename T>
CURLMcode MultiSetopt(CURLM* multi, CURLMoption option, T value) {
  const Functions* f = Library();
  return f ? f->multi_setopt(multi, option, value) : CURLM_OUT_OF_MEMORY;
}

inline CURLMcode MultiAddHandle(CURLM* multi, CURL* easy) {
  const Functions* f = Library();
  return f ? f->multi_add_handle(multi, easy) : CURLM_OUT_OF_MEMORY;
}

inline CURLMcode MultiRemoveHandle(CURLM* multi, CURL* easy) {
  const Functions* f = Library();
  return f ? f->multi_remove_handle(multi, easy) : CURLM_OUT_OF_MEMORY;
}

inline CURLMcode MultiAssign(CURLM* multi, curl_socket_t socket, void* data) {
  const Functions* f = Library();
  return f ? f->multi_assign(multi, socket, data) : CURLM_OUT_OF_MEMORY;
}

inline CURLMcode MultiSocketAction(CURLM* multi, curl_socket_t socket, int mask, int* running) {
  const Functions* f = Library();
  return f ? f->multi_socket_action(multi, socket, mask, running) : CURLM_OUT_OF_MEMORY;
}

inline CURLMsg* MultiInfoRead(CURLM* multi, int* left) {
  const Functions* f = Library();
  if (!f) {
    *left = 0;
    return nullptr;
  }
  return f->multi_info_read(multi, left);
}

inline void MultiCleanup(CURLM* multi) {
  if (const Functions* f = multi ? Library() : nullptr)
    f->multi_cleanup(multi);
}

inline CURLSH* ShareInit() {
  const Functions* f = Library();
  return f ? f->share_init() : nullptr;
}

template <typename T>
CURLSHcode ShareSetopt(CURLSH* share, CURLSHoption option, T value) {
  const Functions* f = Library();
  return f ? f->share_setopt(share, option, value) : CURLSHE_NOMEM;
}

inline void ShareCleanup(CURLSH* share) {
  if (const Functions* f = share ? Library() : nullptr)
    f->share_cleanup(share);
}

// Null when libcurl is missing, as when it has no memory: |list| stays the
// caller's to free.
inline curl_slist* SlistAppend(curl_slist* list, const char* text) {
  const Functions* f = Library();
  return f ? f->slist_append(list, text) : nullptr;
}

inline void SlistFreeAll(curl_slist* list) {
  if (const Functions* f = list ? Library() : nullptr)
    f->slist_free_all(list);
}

// The options and their values as curl_formadd takes them, ending in
// CURLFORM_END.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
template <typename... Args>
CURLFORMcode Formadd(curl_httppost** first, curl_httppost** last, Args... options) {
  const Functions* f = Library();
  return f ? f->formadd(first, last, options...) : CURL_FORMADD_MEMORY;
}

inline void Formfree(curl_httppost* form) {
  if (const Functions* f = form ? Library() : nullptr)
    f->formfree(form);
}
#pragma GCC diagnostic pop

}  // namespace curl
}  // namespace network

#endif  // NETWORK_CURL_LIBRARY_H_
