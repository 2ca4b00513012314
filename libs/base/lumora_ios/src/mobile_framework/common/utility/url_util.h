// Splits a URL into the parts the connection code needs:
//
//   std::string host, scheme, path;
//   int port = 0;
//   ParseUrl("https://h:8443/a?b=1", host, port, scheme, path);
//   // scheme "https", host "h", port 8443, path "/a?b=1"
//
// This is not a general URL parser: the scheme is whatever precedes the first
// "://", the port defaults by scheme (case-sensitive), a bracketed IPv6 host
// keeps its brackets, and a port text that is not a whole decimal number stays
// part of the host. Stateless; any thread.

#ifndef COMMON_UTILITY_URL_UTIL_H_
#define COMMON_UTILITY_URL_UTIL_H_

#include <string>

// 80 "http", 443 "https", 143 "imap", 993 "imaps", 110 "pop3", 995 "pop3s",
// 25 "smtp", 465 "smtps"; 0 for any other scheme.
int GetDefaultPortForScheme(const std::string& scheme);

// Without "://" every output is empty and |port| is 0. The path starts at the
// first "/" after the host and keeps query and fragment.
void ParseUrl(const std::string& url,
              std::string& host,
              int& port,
              std::string& scheme,
              std::string& path);

// The scheme, host, port and path of |url|: what a log line may show of a
// transfer address. Query, fragment and user information are left out:
// signed addresses carry their tokens there. A text without "://" (a file
// id) is cut at its first "?" or "#" all the same.
//
//   UrlForLog("https://u:p@h:8/f/1.bin?sig=X")   // "https://h:8/f/1.bin"
std::string UrlForLog(const std::string& url);

#endif  // COMMON_UTILITY_URL_UTIL_H_
