#include "common/utility/url_util.h"

#include <limits>

namespace {

struct SchemePort {
  const char* scheme;
  int port;
};

constexpr SchemePort kDefaultPorts[] = {
    {"http", 80},   {"https", 443}, {"imap", 143}, {"imaps", 993},
    {"pop3", 110},  {"pop3s", 995}, {"smtp", 25},  {"smtps", 465},
};

// Reads the leading decimal digits of |text| into |value| (0 when there are
// none; saturating at INT_MAX). True only when the whole text is a decimal
// number that fits in an int.
bool ParsePort(const std::string& text, int* value) {
  constexpr int kMax = std::numeric_limits<int>::max();
  *value = 0;
  bool overflow = false;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    if (overflow || *value > (kMax - digit) / 10) {
      overflow = true;
      *value = kMax;
      continue;
    }
    *value = *value * 10 + digit;
  }
  return !text.empty() && i == text.size() && !overflow;
}

}  // namespace

int GetDefaultPortForScheme(const std::string& scheme) {
  for (const SchemePort& entry : kDefaultPorts) {
    if (scheme == entry.scheme)
      return entry.port;
  }
  return 0;
}

void ParseUrl(const std::string& url,
              std::string& host,
              int& port,
              std::string& scheme,
              std::string& path) {
  host.clear();
  scheme.clear();
  path.clear();
  port = 0;
  if (url.empty())
    return;

  const size_t separator = url.find("://");
  if (separator == std::string::npos)
    return;
  scheme = url.substr(0, separator);
  port = GetDefaultPortForScheme(scheme);

  const size_t host_start = separator + 3;
  const size_t slash = url.find('/', host_start);
  if (slash == std::string::npos) {
    host = url.substr(host_start);
  } else {
    host = url.substr(host_start, slash - host_start);
    path = url.substr(slash);
  }

  // "[::1]" alone is an address, not an address and a port.
  if (!host.empty() && host.front() == '[' && host.back() == ']')
    return;
  const size_t colon = host.rfind(':');
  if (colon == std::string::npos)
    return;
  if (!ParsePort(host.substr(colon + 1), &port))
    return;
  host.erase(colon);
}

std::string UrlForLog(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) {
    // Not an address; a file id or nothing at all. Cut anything that
    // looks like a query all the same.
    return url.substr(0, url.find_first_of("?#"));
  }
  const size_t host_start = scheme_end + 3;
  const size_t rest = url.find_first_of("/?#", host_start);
  std::string authority = url.substr(host_start, rest == std::string::npos ? std::string::npos
                                                                            : rest - host_start);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos)
    authority = authority.substr(at + 1);
  std::string path;
  if (rest != std::string::npos && url[rest] == '/') {
    const size_t path_end = url.find_first_of("?#", rest);
    path = url.substr(rest, path_end == std::string::npos ? std::string::npos : path_end - rest);
  }
  return url.substr(0, host_start) + authority + path;
}
