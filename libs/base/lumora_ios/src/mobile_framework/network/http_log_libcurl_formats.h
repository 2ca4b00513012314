// The libcurl format table of the log masking: how the lines of libcurl's
// own account start, and its messages whole, as the libcurl the program
// links writes them. InfoLineForLog (http_log_privacy.h) shows a line of
// libcurl by these formats only; http_log_libcurl_lines.cc reads them.
//
// Each table's size is written beside it, so that its users (a fuzz
// target's choice among them) know it; its definition in
// http_log_libcurl_formats.cc checks that every entry is filled.

#ifndef NETWORK_HTTP_LOG_LIBCURL_FORMATS_H_
#define NETWORK_HTTP_LOG_LIBCURL_FORMATS_H_

#include <stddef.h>

namespace network {

inline constexpr size_t kKnownInfoLineCount = 52;

// How the lines of libcurl's account the program reads start (after the
// white space some have before them).
extern const char* const kKnownInfoLines[kKnownInfoLineCount];

inline constexpr size_t kLibcurlMessageCount = 189;

// libcurl's messages of what went wrong and what it did about it, whole,
// as the libcurl of Debian 12 (7.88.1) writes them on the roads the
// program takes (HTTP/1 and HTTP/2 over TCP and TLS, HTTP and SOCKS
// proxies, redirects, timeouts): its failf() and infof() formats as its
// library holds them, and the texts of its error codes. A conversion
// stands for what libcurl writes there: a number ("%ld", "%u", "%03d";
// "%p" a pointer) or any text ("%s", "%.*s"), which shows word by word
// where each word reads as something harmless (InfoLineForLog).
// Each starts with plain text. None whose text may carry a value a
// server or the program set: the cookie engine's, authentication's, a
// request's fields, the .netrc file's.
extern const char* const kLibcurlMessages[kLibcurlMessageCount];

}  // namespace network

#endif  // NETWORK_HTTP_LOG_LIBCURL_FORMATS_H_
