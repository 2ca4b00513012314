#include "network/http_log_privacy.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_set>

#include "network/http_log_text.h"

namespace network {
namespace log_text {
namespace {

bool IsLowerLetter(char c) {
  return c >= 'a' && c <= 'z';
}

// A plain word: lower-case letters, words joined by one "-", "_" or "."
// ("reset", "cgi-bin", "log_upload", "index.html").
bool IsPlainWord(const std::string& text) {
  if (text.empty() || !IsLowerLetter(text.front()) || !IsLowerLetter(text.back()))
    return false;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (IsLowerLetter(c))
      continue;
    if ((c != '-' && c != '_' && c != '.') || !IsLowerLetter(text[i - 1]))
      return false;
  }
  return true;
}

// A version: "v" and a number, with parts after dots ("v2", "v1.1").
bool IsVersionWord(const std::string& text) {
  if (text.size() < 2 || text.size() > 12 || text[0] != 'v')
    return false;
  size_t part = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      if (++part > 3)
        return false;
    } else if (text[i] != '.' || part == 0) {
      return false;
    } else {
      part = 0;
    }
  }
  return part > 0;
}

bool IsOwnRouteWord(const std::string& text) {
  static const std::unordered_set<std::string>* const kWords =
      new std::unordered_set<std::string>(std::begin(kOwnRouteWords), std::end(kOwnRouteWords));
  return kWords->count(text) > 0;
}

// The longest segment that shows: a plain word longer is a phrase or a
// value glued together.
constexpr size_t kLongestShownSegment = 64;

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
std::string PathSegmentForLog(const std::string& segment) {
  if (segment.empty() || segment == "." || segment == "..")
    return segment;
  if (segment.size() <= kLongestShownSegment &&
      (IsPlainWord(segment) || IsVersionWord(segment) || IsOwnRouteWord(segment)))
    return segment;
  return LengthForLog(segment.size());
}

std::string PathForLog(const std::string& path) {
  std::string shown;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string segment = path.substr(start, end - start);
    const size_t semi = segment.find(';');
    const std::string word = segment.substr(0, semi);
    shown += PathSegmentForLog(word);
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

// A request target: a path from "/", an address, "*", or, where
// |authority_form| (CONNECT's), a host and port ("h:443"); any other as
// its length, since only CONNECT's target is a host.
std::string TargetForLog(const std::string& target, bool authority_form) {
  if (target == "*")
    return target;
  if (!target.empty() && target[0] == '/' && target.compare(0, 2, "//") != 0)
    return PathAndRestForLog(target);
  if (IsAddress(target))
    return AddressForLog(target);
  return authority_form ? AuthorityForLog(target) : LengthForLog(target.size());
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
