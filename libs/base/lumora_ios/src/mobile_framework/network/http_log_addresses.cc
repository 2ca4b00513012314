#include "network/http_log_privacy.h"

#include <algorithm>
#include <string>

#include "network/http_log_text.h"

namespace network {
namespace log_text {
namespace {

// A segment of a path that shows: a word.
bool IsPathWordChar(char c) {
  return IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// What follows an address's path: its query and fragment, as lengths.
std::string QueryAndFragmentForLog(const std::string& rest) {
  std::string shown;
  const size_t hash = rest.find('#');
  if (!rest.empty() && rest[0] == '?')
    shown += "?" + LengthForLog(std::min(hash, rest.size()) - 1);
  if (hash != std::string::npos)
    shown += "#" + LengthForLog(rest.size() - hash - 1);
  return shown;
}

}  // namespace

bool IsSchemeText(const std::string& text) {
  if (text.empty() || text.size() > 32 || !IsLetter(text[0]))
    return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return IsAlnum(c) || c == '+' || c == '-' || c == '.'; });
}

// A host name: labels of letters, digits, "-" and "_", split by dots.
bool IsHostName(const std::string& text) {
  if (text.empty() || text.size() > 253 || text.front() == '.' || text.back() == '.')
    return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return IsAlnum(c) || c == '-' || c == '_' || c == '.'; }) &&
         text.find("..") == std::string::npos;
}

// An address literal in brackets ("[::1]", "[fe80::1%25eth0]").
bool IsBracketedLiteral(const std::string& text) {
  if (text.size() < 4 || text.front() != '[' || text.back() != ']' || text.size() > 64)
    return false;
  return std::all_of(text.begin() + 1, text.end() - 1,
                     [](char c) { return IsHexDigit(c) || c == ':' || c == '.' || c == '%'; });
}

// A host with an optional port ("h.example", "h:8443", "[::1]:443").
bool IsHostAndPort(const std::string& text) {
  size_t host_end = text.size();
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos || !IsBracketedLiteral(text.substr(0, close + 1)))
      return false;
    host_end = close + 1;
  } else {
    host_end = std::min(text.find(':'), text.size());
    if (!IsHostName(text.substr(0, host_end)))
      return false;
  }
  if (host_end == text.size())
    return true;
  const std::string port = text.substr(host_end + 1);
  return text[host_end] == ':' && port.size() <= 5 && AllOf(port, IsDigit);
}

// A path ("/a/b;p=1") as the log shows it: each segment that is a word as
// it is, a segment's parameters after its ";" as their length, and any
// other segment as its length.
std::string PathForLog(const std::string& path) {
  std::string shown;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string segment = path.substr(start, end - start);
    const size_t semi = segment.find(';');
    const std::string word = segment.substr(0, semi);
    if (word.empty() || AllOf(word, IsPathWordChar))
      shown += word;
    else
      shown += LengthForLog(word.size());
    if (semi != std::string::npos)
      shown += ";" + LengthForLog(segment.size() - semi - 1);
    if (end == path.size())
      break;
    shown += "/";
    start = end + 1;
  }
  return shown;
}

// A host and port as the log shows it: without a user part, and as its
// length where what is left is no host and port.
std::string AuthorityForLog(const std::string& authority) {
  if (authority.find_first_of(" \t") != std::string::npos)
    return LengthForLog(authority.size());
  const size_t at = authority.rfind('@');
  const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
  if (host.empty() && at == std::string::npos)
    return std::string();
  return IsHostAndPort(host) ? host : LengthForLog(authority.size());
}

// A path with its query and fragment ("/a/b?q#f").
std::string PathAndRestForLog(const std::string& text) {
  const size_t end = std::min(text.find_first_of("?#"), text.size());
  return PathForLog(text.substr(0, end)) + QueryAndFragmentForLog(text.substr(end));
}

// Whether |word| reads as an address: a scheme and "//", or "//".
bool IsAddress(const std::string& word) {
  const size_t scheme_end = word.find("://");
  if (scheme_end != std::string::npos && scheme_end < 33 && IsSchemeText(word.substr(0, scheme_end)))
    return true;
  return word.compare(0, 2, "//") == 0;
}

// A request target: a path from "/", an address, "*", or an authority
// (CONNECT's "h:443").
std::string TargetForLog(const std::string& target) {
  if (target == "*")
    return target;
  if (!target.empty() && target[0] == '/' && target.compare(0, 2, "//") != 0)
    return PathAndRestForLog(target);
  if (IsAddress(target))
    return AddressForLog(target);
  return AuthorityForLog(target);
}

}  // namespace log_text

std::string AddressForLog(const std::string& address) {
  using namespace log_text;  // NOLINT(build/namespaces): the masking's own helpers
  // White space inside may be a fold's: a user part read across it would
  // show as a host.
  if (address.find_first_of(" \t\r\n") != std::string::npos)
    return LengthForLog(address.size());
  std::string text = address;
  std::string shown;
  const size_t scheme_end = text.find("://");
  size_t at = 0;
  if (scheme_end != std::string::npos && scheme_end < 33 && IsSchemeText(text.substr(0, scheme_end))) {
    shown = text.substr(0, scheme_end + 3);
    at = scheme_end + 3;
  } else if (text.compare(0, 2, "//") == 0) {
    shown = "//";
    at = 2;
  } else if (!text.empty() && text[0] == '/') {
    return PathAndRestForLog(text);
  } else {
    return LengthForLog(text.size());
  }
  const size_t authority_end = std::min(text.find_first_of("/?#", at), text.size());
  const std::string authority = text.substr(at, authority_end - at);
  const std::string host = AuthorityForLog(authority);
  if (host.empty() && !authority.empty())
    return shown + LengthForLog(text.size() - at);
  shown += host;
  return shown + PathAndRestForLog(text.substr(authority_end));
}

}  // namespace network
