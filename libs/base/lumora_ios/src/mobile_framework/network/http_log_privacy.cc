#include "network/http_log_privacy.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/strings/string_util.h"

namespace network {

namespace {

// ---------------------------------------------------------------------------
// Characters and the small grammars every road shares.

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsAlnum(char c) {
  return IsLetter(c) || IsDigit(c);
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// What a hidden text shows of itself, added to |out| without a string of
// its own: a block of many short lines adds one for each.
void AppendLengthForLog(size_t size, std::string* out) {
  char digits[24];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size > 0);
  out->push_back('<');
  while (count > 0)
    out->push_back(digits[--count]);
  out->append(" bytes>");
}

// What a hidden text shows of itself.
std::string LengthForLog(size_t size) {
  return "<" + std::to_string(size) + " bytes>";
}

// The white space |text| starts with.
std::string LeadingSpace(const std::string& text) {
  size_t end = 0;
  while (end < text.size() && IsSpace(text[end]))
    ++end;
  return text.substr(0, end);
}

std::string Trimmed(const std::string& text) {
  std::string trimmed;
  base::TrimWhitespaceASCII(text, base::TRIM_ALL, &trimmed);
  return trimmed;
}

bool AllOf(const std::string& text, bool (*take)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), take);
}

// A code: one word of letters, digits, "_", "." and "-", at most 64 bytes
// ("rate_limited", "NoSuchKey", "E1001"). No sentence and no value with a
// separator in it is one.
constexpr size_t kLongestCode = 64;

bool IsCodeChar(char c) {
  return IsAlnum(c) || c == '_' || c == '.' || c == '-';
}

bool IsCode(const std::string& text) {
  return text.size() <= kLongestCode && AllOf(text, IsCodeChar);
}

// A name in a body's structure: an identifier of at most 64 bytes (an XML
// name may hold its namespace's prefix).
bool IsIdentifier(const std::string& text) {
  if (text.empty() || text.size() > kLongestCode || !(IsLetter(text[0]) || text[0] == '_'))
    return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return IsAlnum(c) || c == '_' || c == '-' || c == '.' || c == ':'; });
}

bool IsNumber(const std::string& text) {
  return text.size() <= 20 && AllOf(text, IsDigit);
}

// The names under which a body's string is a status the log shows, where
// it is a code; compared case aside and without "_" and "-".
bool IsStatusName(const std::string& name) {
  static const char* const kNames[] = {"error", "code",      "errcode", "errorcode", "status", "statuscode",
                                       "errno", "result",    "resultcode", "retcode", "ret",  "reason",
                                       "errortype", "requestid", "hostid", "traceid"};
  if (name.size() > 32)
    return false;
  std::string folded;
  for (char c : name) {
    if (c != '_' && c != '-')
      folded += Lower(c);
  }
  for (const char* known : kNames) {
    if (folded == known)
      return true;
  }
  return false;
}

// The reason phrases of HTTP's status codes, as servers and proxies write
// them: the only free text of an error page or a status line that shows.
bool IsReasonPhrase(const std::string& text) {
  static const char* const kPhrases[] = {
      "Continue", "Switching Protocols", "OK", "Created", "Accepted", "Non-Authoritative Information",
      "No Content", "Reset Content", "Partial Content", "Multiple Choices", "Moved Permanently", "Found",
      "Moved Temporarily", "See Other", "Not Modified", "Use Proxy", "Temporary Redirect", "Permanent Redirect",
      "Bad Request", "Unauthorized", "Payment Required", "Forbidden", "Not Found", "Method Not Allowed",
      "Not Acceptable", "Proxy Authentication Required", "Request Timeout", "Request Time-out", "Conflict",
      "Gone", "Length Required", "Precondition Failed", "Content Too Large", "Payload Too Large",
      "Request Entity Too Large", "URI Too Long", "Request-URI Too Large", "Request-URI Too Long",
      "Unsupported Media Type", "Range Not Satisfiable", "Requested Range Not Satisfiable", "Expectation Failed",
      "I'm a teapot", "Misdirected Request", "Unprocessable Content", "Unprocessable Entity", "Locked",
      "Failed Dependency", "Too Early", "Upgrade Required", "Precondition Required", "Too Many Requests",
      "Request Header Fields Too Large", "Request Header Or Cookie Too Large", "Unavailable For Legal Reasons",
      "Internal Server Error", "Not Implemented", "Bad Gateway", "Service Unavailable",
      "Service Temporarily Unavailable", "Gateway Timeout", "Gateway Time-out", "HTTP Version Not Supported",
      "Variant Also Negotiates", "Insufficient Storage", "Loop Detected", "Not Extended",
      "Network Authentication Required", "Connection Established"};
  if (text.size() > 40)
    return false;
  for (const char* phrase : kPhrases) {
    if (base::EqualsCaseInsensitiveASCII(text, phrase))
      return true;
  }
  return false;
}

// A status phrase: a status code, its reason phrase, or both
// ("502 Bad Gateway", "Too Many Requests", "404").
bool IsStatusPhrase(const std::string& text) {
  if (text.size() >= 3 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2])) {
    if (text.size() == 3)
      return true;
    return text[3] == ' ' && IsReasonPhrase(Trimmed(text.substr(4)));
  }
  return IsReasonPhrase(text);
}

// ---------------------------------------------------------------------------
// Addresses.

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

// A segment of a path that shows: a word.
bool IsPathWordChar(char c) {
  return IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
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

// ---------------------------------------------------------------------------
// Field values, each by its field's grammar.

// A word of a token list as it shows: letters, digits and ". _ - / : +"
// (a media type, a date's parts, a version, a product), "*" alone or as
// a media type's part.
bool IsListWord(const std::string& word) {
  if (word.empty() || word.size() > 128 || word.back() == ':')
    return false;
  if (word == "*" || word == "*/*")
    return true;
  // An unsatisfied range's whole length ("bytes */146515").
  if (word.size() > 2 && word.compare(0, 2, "*/") == 0 && AllOf(word.substr(2), IsDigit))
    return true;
  const std::string plain = base::EndsWith(word, "/*", base::CompareCase::SENSITIVE) ? word.substr(0, word.size() - 2)
                                                                                      : word;
  return AllOf(plain, [](char c) { return IsAlnum(c) || c == '.' || c == '_' || c == '-' || c == '/' || c == ':' ||
                                          c == '+'; });
}

// One word of a token list: an address as AddressForLog shows it, a
// word of the list's own as it is, "name=value" with each side judged so,
// a quoted word in its quotes; anything else as its length.
std::string ListWordForLog(const std::string& word) {
  // A weak validator ("W/"65920080-2800"").
  if (word.size() > 4 && word.compare(0, 3, "W/\"") == 0 && word.back() == '"' &&
      IsListWord(word.substr(3, word.size() - 4)))
    return word;
  if (IsAddress(word))
    return AddressForLog(word);
  if (IsListWord(word))
    return word;
  const size_t equals = word.find('=');
  if (equals != std::string::npos && equals > 0) {
    const std::string name = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    if (IsListWord(name) && name.find('/') == std::string::npos) {
      if (value.empty())
        return name + "=";
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
          IsListWord(value.substr(1, value.size() - 2)))
        return name + "=" + value;
      if (IsAddress(value))
        return name + "=" + AddressForLog(value);
      return name + "=" + (IsListWord(value) ? value : LengthForLog(value.size()));
    }
  }
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"' && IsListWord(word.substr(1, word.size() - 2)))
    return word;
  return LengthForLog(word.size());
}

// A token list ("text/html; charset=utf-8", "max-age=0, no-cache", a
// date, "nginx/1.22.1 (Ubuntu)"): split at white space, "," and ";" and
// the brackets of a comment, each word as ListWordForLog shows it. A
// quoted string is one word, its separators inside it.
std::string TokensForLog(const std::string& value, bool parameters_only = false) {
  std::string shown;
  size_t at = 0;
  while (at < value.size()) {
    const char c = value[at];
    if (IsSpace(c) || c == ',' || c == ';' || c == '(' || c == ')') {
      shown += c;
      ++at;
      continue;
    }
    size_t end = at;
    bool quoted = false;
    while (end < value.size()) {
      const char d = value[end];
      if (d == '"') {
        quoted = !quoted;
      } else if (d == '\\' && quoted) {
        ++end;
      } else if (!quoted && (IsSpace(d) || d == ',' || d == ';' || d == '(' || d == ')')) {
        break;
      }
      ++end;
    }
    end = std::min(end, value.size());
    const std::string word = value.substr(at, end - at);
    const std::string word_shown = ListWordForLog(word);
    if (word_shown == LengthForLog(word.size()) || (parameters_only && word.find('=') == std::string::npos)) {
      // What follows a word no grammar of the list takes is judged with
      // it: it may be a field a fold carried in ("Authorization: ...").
      shown += LengthForLog(value.size() - at);
      break;
    }
    shown += word_shown;
    at = end;
  }
  return shown;
}

// One id ("a1b2-c3", a base64 id with its padding; no "name=value").
bool IsId(const std::string& value) {
  if (value.size() > 128)
    return false;
  const size_t padding = value.find_last_not_of('=');
  if (padding == std::string::npos || value.size() - padding > 3)
    return false;
  return AllOf(value.substr(0, padding + 1),
               [](char c) { return IsCodeChar(c) || c == '+' || c == '/' || c == ':' || c == '|'; });
}

std::string IdForLog(const std::string& value, bool (*is_id)(const std::string&)) {
  return is_id(value) ? value : LengthForLog(value.size());
}

bool IsHexId(const std::string& value) {
  return value.size() <= 32 && AllOf(value, IsHexDigit);
}

bool IsTraceParent(const std::string& value) {
  static const size_t kParts[] = {2, 32, 16, 2};
  size_t at = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (value.size() < at + kParts[i] || !std::all_of(value.begin() + at, value.begin() + at + kParts[i], IsHexDigit))
      return false;
    at += kParts[i];
    if (i < 3) {
      if (at >= value.size() || value[at] != '-')
        return false;
      ++at;
    }
  }
  return at == value.size();
}

// "105445aa7843bc8bf206b12000100000/1;o=1".
bool IsCloudTrace(const std::string& value) {
  const size_t slash = value.find('/');
  if (slash == std::string::npos || !IsHexId(value.substr(0, slash)))
    return false;
  const std::string rest = value.substr(slash + 1);
  const size_t semi = rest.find(';');
  if (!IsNumber(rest.substr(0, semi)))
    return false;
  return semi == std::string::npos || rest.substr(semi) == ";o=0" || rest.substr(semi) == ";o=1";
}

// A trace header's own parts ("Root=1-5759e988-bd862e3fe1be46a994272793;
// Parent=53995c3f42cd8ad8;Sampled=1"): an id of its own grammar each; any
// other part (a vendor's, "CalledFrom=") as its length.
std::string TraceHeaderForLog(const std::string& value) {
  std::string shown;
  size_t start = 0;
  while (start <= value.size()) {
    const size_t end = std::min(value.find(';', start), value.size());
    const std::string part = value.substr(start, end - start);
    const size_t equals = part.find('=');
    const std::string name = part.substr(0, equals);
    const std::string id = equals == std::string::npos ? std::string() : part.substr(equals + 1);
    const bool own = (name == "Root" || name == "Self") ? AllOf(id, [](char c) { return IsHexDigit(c) || c == '-'; })
                     : name == "Parent"                 ? IsHexId(id)
                     : name == "Sampled"                ? (id == "0" || id == "1" || id == "?")
                                                        : false;
    shown += own ? part : LengthForLog(part.size());
    if (end == value.size())
      break;
    shown += ";";
    start = end + 1;
  }
  return shown;
}

// A Link field ("<https://h/p?page=2>; rel="next", <...>; rel="prev""):
// each address in its brackets as AddressForLog shows it, its parameters
// as a token list's words; the rest from what is neither as its length.
std::string LinkForLog(const std::string& value) {
  std::string shown;
  size_t at = 0;
  while (at < value.size()) {
    if (value[at] != '<') {
      size_t end = at;
      while (end < value.size() && value[end] != '<') {
        if (value[end] == '"') {
          const size_t close = value.find('"', end + 1);
          end = close == std::string::npos ? value.size() : close;
        }
        ++end;
      }
      shown += TokensForLog(value.substr(at, std::min(end, value.size()) - at), true);
      at = std::min(end, value.size());
      continue;
    }
    const size_t close = value.find('>', at);
    if (close == std::string::npos) {
      shown += LengthForLog(value.size() - at);
      break;
    }
    const std::string address = value.substr(at + 1, close - at - 1);
    shown += "<" + (address.empty() || address[0] == '/' ? PathAndRestForLog(address) : AddressForLog(address)) + ">";
    at = close + 1;
  }
  return shown;
}

// A Refresh field ("5; url=https://h/p"): its delay and the address.
std::string RefreshForLog(const std::string& value) {
  size_t at = 0;
  while (at < value.size() && IsDigit(value[at]))
    ++at;
  const std::string delay = value.substr(0, at);
  if (at == value.size())
    return delay.empty() ? LengthForLog(0) : delay;
  size_t url = at;
  while (url < value.size() && (IsSpace(value[url]) || value[url] == ';' || value[url] == ','))
    ++url;
  std::string shown = value.substr(0, url);
  if (value.size() - url > 4 && base::EqualsCaseInsensitiveASCII(value.substr(url, 4), "url=")) {
    shown += value.substr(url, 4);
    url += 4;
  }
  // The address to the end; with white space in it, where it ends is
  // unknown and all of it shows its length.
  const std::string address = value.substr(url);
  if (address.size() >= 2 && (address.front() == '\'' || address.front() == '"') && address.back() == address.front())
    shown += address.front() + AddressForLog(address.substr(1, address.size() - 2)) + address.front();
  else if (!address.empty() && address[0] == '/' && address.compare(0, 2, "//") != 0 &&
           address.find_first_of(" \t") == std::string::npos)
    shown += PathAndRestForLog(address);
  else
    shown += AddressForLog(address);
  return shown;
}

// What an authentication challenge's token68 ("Negotiate YIIC...==") and
// a parameter's name may hold.
bool IsToken68Char(char c) {
  return IsAlnum(c) || (c != '\0' && strchr("-._~+/", c) != nullptr);
}

bool IsTokenChar(char c) {
  return IsAlnum(c) || (c != '\0' && strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// The schemes of authentication a challenge names, as registered.
bool IsKnownAuthScheme(const std::string& word) {
  static const char* const kSchemes[] = {"Basic", "Bearer", "Digest", "DPoP", "HOBA", "Mutual", "Negotiate",
                                         "NTLM", "OAuth", "SCRAM-SHA-1", "SCRAM-SHA-256", "vapid", "PrivateToken",
                                         "Concealed", "Kerberos", "AWS4-HMAC-SHA256"};
  for (const char* scheme : kSchemes) {
    if (base::EqualsCaseInsensitiveASCII(word, scheme))
      return true;
  }
  return false;
}

// The parameters of a challenge whose names show; of these only "realm"'s
// value and an "error" that is a code show.
bool IsKnownChallengeParameter(const std::string& name) {
  static const char* const kNames[] = {"realm", "error", "error_description", "error_uri", "scope", "charset",
                                       "algorithm", "qop", "nonce", "opaque", "stale", "domain", "userhash",
                                       "resource_metadata", "max_age"};
  for (const char* known : kNames) {
    if (base::EqualsCaseInsensitiveASCII(name, known))
      return true;
  }
  return false;
}

// A realm's text as it shows: a short name of letters, digits, spaces and
// ". _ -".
bool IsRealmText(const std::string& text) {
  return text.size() <= kLongestCode &&
         AllOf(text, [](char c) { return IsAlnum(c) || c == ' ' || c == '.' || c == '_' || c == '-'; });
}

// An authentication challenge (RFC 9110: "Bearer realm="api",
// error="invalid_token"", challenges and parameters separated by
// commas) in one pass: a known scheme; a token68 after it, whatever it
// holds, as its length; a known parameter's name, with the value of
// "realm" and an "error" that is a code; any other parameter, and
// anything that reads as no challenge's, as its length.
std::string ChallengeForLog(const std::string& value) {
  std::string shown;
  size_t at = 0;
  bool after_scheme = false;
  while (at < value.size()) {
    const char c = value[at];
    if (IsSpace(c) || c == ',') {
      shown += c;
      if (c == ',')
        after_scheme = false;
      ++at;
      continue;
    }
    size_t word_end = at;
    while (word_end < value.size() && IsToken68Char(value[word_end]))
      ++word_end;
    if (word_end == at)
      break;
    const std::string word = value.substr(at, word_end - at);
    size_t equals = word_end;
    while (equals < value.size() && IsSpace(value[equals]))
      ++equals;
    const bool has_equals = equals < value.size() && value[equals] == '=';
    if (!has_equals || after_scheme) {
      if (!after_scheme && !has_equals && IsKnownAuthScheme(word)) {
        shown += word;
        after_scheme = true;
        at = word_end;
        continue;
      }
      if (after_scheme) {
        // Right after a scheme: a token68 runs to its padding and the
        // next comma or the end; what reads as a parameter may be one (a
        // token68 with "=" and a word after it): only a known name reads
        // as a parameter.
        size_t end = word_end;
        while (end < value.size() && value[end] == '=')
          ++end;
        size_t next = end;
        while (next < value.size() && IsSpace(value[next]))
          ++next;
        if (next >= value.size() || value[next] == ',' || !IsKnownChallengeParameter(word) || !has_equals) {
          // The token68, and a parameter after it with no comma between
          // them reads as part of it.
          if (next < value.size() && value[next] != ',')
            next = std::min(value.find(',', next), value.size());
          shown += LengthForLog(next - at);
          at = next;
          after_scheme = false;
          continue;
        }
      } else {
        break;
      }
    }
    after_scheme = false;
    // A parameter: its name, "=", a quoted string (its escapes skipped)
    // or a token.
    size_t value_start = equals + 1;
    while (value_start < value.size() && IsSpace(value[value_start]))
      ++value_start;
    size_t end = value_start;
    bool quoted = false;
    if (value_start < value.size() && value[value_start] == '"') {
      quoted = true;
      end = value_start + 1;
      while (end < value.size() && value[end] != '"')
        end += value[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, value.size());
    } else {
      while (end < value.size() && IsTokenChar(value[end]))
        ++end;
    }
    // White space around its "=" makes a parameter read as a token68 too
    // ("realm= x"): where the readings differ, nothing of it shows.
    const bool spaced = equals > word_end || value_start > equals + 1;
    if (!IsKnownChallengeParameter(word) || end == value_start || spaced) {
      shown += LengthForLog(end - at);
      at = end;
      continue;
    }
    const std::string raw = value.substr(value_start, end - value_start);
    const bool closed = quoted && raw.size() >= 2 && raw.back() == '"';
    const std::string text = quoted ? raw.substr(1, raw.size() - (closed ? 2 : 1)) : raw;
    shown += word + "=";
    const bool shows = (base::EqualsCaseInsensitiveASCII(word, "realm") && IsRealmText(text)) ||
                       (base::EqualsCaseInsensitiveASCII(word, "error") && IsCode(text));
    const std::string inner = shows ? text : LengthForLog(text.size());
    shown += quoted ? "\"" + inner + (closed ? "\"" : "") : inner;
    at = end;
  }
  if (at < value.size())
    shown += LengthForLog(value.size() - at);
  return shown;
}

const HarmlessField* HarmlessFieldNamed(const std::string& name) {
  // The list by lower-case name, made once: a block of many fields looks
  // each name up in one step.
  static const std::unordered_map<std::string, const HarmlessField*>* const kByName = [] {
    auto* by_name = new std::unordered_map<std::string, const HarmlessField*>();
    for (const HarmlessField& field : kHarmlessFields)
      by_name->emplace(base::ToLowerASCII(field.name), &field);
    return by_name;
  }();
  if (name.empty() || name.size() > 64)
    return nullptr;
  const auto found = kByName->find(base::ToLowerASCII(name));
  return found == kByName->end() ? nullptr : found->second;
}

// The trimmed value of a field on the harmless list as its grammar reads
// it.
std::string ListedValueForLog(const HarmlessField& field, const std::string& value) {
  if (value.size() > kLongestShownValue)
    return LengthForLog(value.size());
  switch (field.shown) {
    case LoggedValue::kTokens:
      return TokensForLog(value);
    case LoggedValue::kId:
      return IdForLog(value, IsId);
    case LoggedValue::kHexId:
      return IdForLog(value, IsHexId);
    case LoggedValue::kTraceParent:
      return IdForLog(value, IsTraceParent);
    case LoggedValue::kCloudTrace:
      return IdForLog(value, IsCloudTrace);
    case LoggedValue::kTraceHeader:
      return TraceHeaderForLog(value);
    case LoggedValue::kAddress:
      // One address; with anything after it (a fold joined, text glued on)
      // where it ends is unknown, and all of it shows its length.
      if (value.find_first_of(" \t") != std::string::npos)
        return LengthForLog(value.size());
      return !value.empty() && value[0] == '/' && value.compare(0, 2, "//") != 0 ? PathAndRestForLog(value)
                                                                                  : AddressForLog(value);
    case LoggedValue::kAuthority:
      return AuthorityForLog(value);
    case LoggedValue::kTarget:
      return TargetForLog(value);
    case LoggedValue::kLink:
      return LinkForLog(value);
    case LoggedValue::kRefresh:
      return RefreshForLog(value);
    case LoggedValue::kChallenge:
      return ChallengeForLog(value);
  }
  return LengthForLog(value.size());
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// |value| of the field |name| with its leading white space, by the list.
std::string ValueForLog(const std::string& name, const std::string& value) {
  const std::string lead = LeadingSpace(value);
  const std::string trimmed = Trimmed(value);
  const HarmlessField* listed = HarmlessFieldNamed(name);
  if (!listed)
    return lead + LengthForLog(trimmed.size());
  return lead + ListedValueForLog(*listed, trimmed);
}

// ---------------------------------------------------------------------------
// Header lines.

// Whether |line| is a request line and nothing else: a method (a token),
// one space, a target (no white space; not starting with a colon, which
// would make the line a field with a space before its colon), one space
// and "HTTP/" with a version ("1.1", "2"). |target| and |version| are
// where those start.
bool IsRequestLine(const std::string& line, size_t* target, size_t* version) {
  size_t method_end = 0;
  while (method_end < line.size() && IsTokenChar(line[method_end]))
    ++method_end;
  if (method_end == 0 || method_end >= line.size() || line[method_end] != ' ')
    return false;
  const size_t target_start = method_end + 1;
  const size_t target_end = line.find(' ', target_start);
  if (target_end == std::string::npos || target_end == target_start || line[target_start] == ':')
    return false;
  for (size_t i = target_start; i < target_end; ++i) {
    if (static_cast<unsigned char>(line[i]) < 0x21)
      return false;
  }
  const size_t tail = target_end + 1;
  const size_t tail_size = line.size() - tail;
  const bool versioned = tail_size >= 6 && line.compare(tail, 5, "HTTP/") == 0 && IsDigit(line[tail + 5]) &&
                         (tail_size == 6 || (tail_size == 8 && line[tail + 6] == '.' && IsDigit(line[tail + 7])));
  if (!versioned)
    return false;
  *target = target_start;
  *version = target_end + 1;
  return true;
}

// Where a status line's reason starts ("HTTP/1.1 404 Not Found": "HTTP/"
// with a version, a space and three digits, then nothing or a space and
// its reason); npos when |line| is none.
size_t StatusLineReason(const std::string& line) {
  if (line.compare(0, 5, "HTTP/") != 0 || line.size() < 10 || !IsDigit(line[5]))
    return std::string::npos;
  size_t at = 6;
  if (line[at] == '.') {
    if (!IsDigit(line[at + 1]))
      return std::string::npos;
    at += 2;
  }
  if (at + 4 > line.size() || line[at] != ' ' || !IsDigit(line[at + 1]) || !IsDigit(line[at + 2]) ||
      !IsDigit(line[at + 3]))
    return std::string::npos;
  if (at + 4 == line.size())
    return at + 4;
  return line[at + 4] == ' ' ? at + 5 : std::string::npos;
}

// A status line with its reason where it is a known one.
std::string StatusLineForLog(const std::string& line, size_t reason) {
  const std::string phrase = line.substr(reason);
  if (phrase.empty() || IsReasonPhrase(phrase))
    return line;
  return line.substr(0, reason) + LengthForLog(phrase.size());
}

// A line of a header block read as a field: the white space before it,
// its name (what comes before its first colon, past a pseudo-field's own
// leading one) and its value (what follows that colon).
struct FieldLine {
  std::string lead;
  std::string name;
  std::string value;
};

// Whether |line| is a field's: it holds a colon and is no request line
// or status line.
bool ReadFieldLine(const std::string& line, FieldLine* field) {
  if (line.find(':') == std::string::npos)
    return false;
  const std::string lead = LeadingSpace(line);
  const std::string text = line.substr(lead.size());
  size_t target = 0;
  size_t version = 0;
  if (IsRequestLine(text, &target, &version) || StatusLineReason(text) != std::string::npos)
    return false;
  const size_t colon = text.find(':', text.empty() || text[0] != ':' ? 0 : 1);
  if (colon == std::string::npos)
    return false;
  *field = {lead, text.substr(0, colon), text.substr(colon + 1)};
  return true;
}

// HTTP's methods: any other token before a request line's target may be
// anything a peer wrote.
bool IsKnownMethod(const std::string& method) {
  static const char* const kMethods[] = {"GET",     "HEAD",  "POST",  "PUT",      "DELETE", "CONNECT",
                                         "OPTIONS", "TRACE", "PATCH", "PROPFIND", "MKCOL",  "PRI"};
  for (const char* known : kMethods) {
    if (method == known)
      return true;
  }
  return false;
}

// A line of a header block that is no field's: a request line with its
// target shown as a target, a status line with a known reason, any other
// text as its length.
std::string OtherLineForLog(const std::string& line) {
  // Most such lines are neither request nor status line, which need a
  // space or "HTTP/": their length, without copying them.
  size_t lead_size = 0;
  while (lead_size < line.size() && IsSpace(line[lead_size]))
    ++lead_size;
  if (lead_size < line.size() && line.find(' ', lead_size) == std::string::npos &&
      line.compare(lead_size, 5, "HTTP/") != 0)
    return line.substr(0, lead_size) + LengthForLog(line.size() - lead_size);
  const std::string lead = line.substr(0, lead_size);
  const std::string text = line.substr(lead.size());
  if (text.empty())
    return line;
  size_t target = 0;
  size_t version = 0;
  if (IsRequestLine(text, &target, &version)) {
    const std::string method = text.substr(0, target - 1);
    const std::string path = text.substr(target, version - 1 - target);
    return lead + (IsKnownMethod(method) ? method : LengthForLog(method.size())) + " " + TargetForLog(path) + " " +
           text.substr(version);
  }
  const size_t reason = StatusLineReason(text);
  if (reason != std::string::npos)
    return lead + StatusLineForLog(text, reason);
  return lead + LengthForLog(text.size());
}

// A field's value with its folds' text joined by a space, as a recipient
// joins them, up to kLongestShownValue; past that only its length counts.
class JoinedValue final {
 public:
  void Add(const std::string& text, size_t from, size_t to) {
    while (from < to && (IsSpace(text[from]) || text[from] == '\r' || text[from] == '\n'))
      ++from;
    while (to > from && (IsSpace(text[to - 1]) || text[to - 1] == '\r' || text[to - 1] == '\n'))
      --to;
    if (to == from)
      return;
    const size_t added = (length_ > 0 ? 1 : 0) + (to - from);
    if (length_ == joined_.size() && length_ + added <= kLongestShownValue + 1) {
      if (length_ > 0)
        joined_ += ' ';
      joined_.append(text, from, to - from);
    } else {
      joined_.clear();
    }
    length_ += added;
  }
  void Add(const std::string& text) { Add(text, 0, text.size()); }
  // The joined text, or nothing when it grew past the bound.
  const std::string& text() const { return joined_; }
  size_t length() const { return length_; }
  bool whole() const { return length_ == joined_.size(); }

 private:
  std::string joined_;
  size_t length_ = 0;
};

// A field's first line as the log shows it, its value read with its folds
// joined.
std::string FieldFirstLineForLog(const FieldLine& field, const std::string& joined, size_t length) {
  const std::string named = field.lead + FieldNameForLog(field.name) + ":" + LeadingSpace(field.value);
  const HarmlessField* listed = HarmlessFieldNamed(field.name);
  if (!listed || joined.size() != length)
    return named + LengthForLog(length);
  return named + ListedValueForLog(*listed, joined);
}

// One line, with no folds, as the log shows it; a line break inside
// starts a line of its own.
std::string LineForLog(const std::string& line);

// ---------------------------------------------------------------------------
// libcurl's own account.

// The words of libcurl's own formats and of the system's and the TLS
// library's error texts that its lines quote: a line's variable part
// shows a word of these.
bool IsLibcurlWord(const std::string& word) {
  static const std::vector<std::string>* const kWords = [] {
    auto* words = new std::vector<std::string>;
    const auto add = [words](const char* text) {
      std::string word;
      bool conversion = false;
      for (const char* c = text;; ++c) {
        if (*c != '\0' && IsLetter(*c)) {
          if (word.empty())
            conversion = c > text && *(c - 1) == '%';
          word += Lower(*c);
          continue;
        }
        if (word.size() > 1 && !conversion)
          words->push_back(word);
        word.clear();
        if (*c == '\0')
          break;
      }
    };
    for (const char* format : kLibcurlMessages)
      add(format);
    for (const char* start : kKnownInfoLines)
      add(start);
    // The rest of the lines kKnownInfoLines start, the system's error
    // texts (strerror) and the TLS library's reasons libcurl quotes.
    add("port left intact server accepted offers using with established via set tunnel response after ms "
        "milliseconds seconds bytes received sent out of total socket no such file or directory connection refused "
        "reset by peer network is unreachable no route to host timed out broken pipe address already in use cannot "
        "assign requested not available operation now in progress resource temporarily unavailable permission denied "
        "protocol family supported name service unknown temporary failure resolution try again success ok "
        "certificate verify failed unable get local issuer self signed chain expired has not yet valid wrong version "
        "number unexpected eof while reading alert handshake failure decryption bad record mac internal error "
        "routines unsupported illegal parameter unknown ca revoked hostname mismatch match target common name "
        "alternative names subject alt matched none ok insecure verification expire start date issuer stale zero "
        "length http https proxy ipv ipv pipelining multiplexing stream id upload completely sent off done left "
        "intact closed connect connected trying dead reusing existing re using new session ticket ticket resumed "
        "ssl tls handshake client hello server hello encrypted extensions finished change cipher spec key exchange "
        "alpn offers accepted server did not agree to a protocol "
        // The words of the lines libcurl writes on ordinary transfers.
        "signed continuing anyway result matched matches cert problem even if we wanted content unencoding "
        "incorrect header check couldn underlying notify newsession easy handle removing remaining outstanding "
        "read data failure writing output destination on uses default request granted confirmed syscall write "
        "error connect "
        // A certificate's dates.
        "jan feb mar apr may jun jul aug sep oct nov dec mon tue wed thu fri sat sun gmt utc");
    std::sort(words->begin(), words->end());
    return words;
  }();
  std::string lower;
  for (char c : word) {
    if (!IsLetter(c))
      return false;
    lower += Lower(c);
  }
  return std::binary_search(kWords->begin(), kWords->end(), lower);
}

bool IsIpv4(const std::string& text) {
  int parts = 0;
  size_t start = 0;
  while (true) {
    const size_t end = std::min(text.find('.', start), text.size());
    const std::string part = text.substr(start, end - start);
    if (part.empty() || part.size() > 3 || !AllOf(part, IsDigit))
      return false;
    ++parts;
    if (end == text.size())
      break;
    start = end + 1;
  }
  return parts == 4;
}

bool IsIpv6(const std::string& text) {
  return text.size() >= 2 && text.size() <= 45 && text.find(':') != std::string::npos &&
         AllOf(text, [](char c) { return IsHexDigit(c) || c == ':' || c == '.' || c == '%'; });
}

// A host name with a dot in it whose last label is no number, or
// "localhost": a single word might be anything.
bool IsDottedHostName(const std::string& text) {
  if (text == "localhost")
    return true;
  const size_t dot = text.rfind('.');
  return IsHostName(text) && dot != std::string::npos && dot + 1 < text.size() && IsLetter(text[dot + 1]);
}

// The parts of a cipher's name ("TLS_AES_256_GCM_SHA384",
// "ECDHE-RSA-AES128-GCM-SHA256").
bool IsCipherName(const std::string& text) {
  static const char* const kParts[] = {"TLS",   "AES",    "AES128", "AES256", "128",      "256",  "GCM",
                                       "CCM",   "8",      "SHA",    "SHA256", "SHA384",   "CBC",  "ECDHE",
                                       "DHE",   "RSA",    "ECDSA",  "PSK",    "CHACHA20", "POLY1305", "WITH",
                                       "X25519", "X448",  "SECP256R1", "SECP384R1", "PRIME256V1"};
  if (text.empty() || text.size() > 64)
    return false;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find_first_of("_-", start), text.size());
    const std::string part = text.substr(start, end - start);
    bool known = false;
    for (const char* known_part : kParts)
      known = known || part == known_part;
    if (!known)
      return false;
    if (end == text.size())
      break;
    start = end + 1;
  }
  return true;
}

bool IsHttp2ErrorName(const std::string& text) {
  static const char* const kNames[] = {
      "NO_ERROR",      "PROTOCOL_ERROR",    "INTERNAL_ERROR",    "FLOW_CONTROL_ERROR", "SETTINGS_TIMEOUT",
      "STREAM_CLOSED", "FRAME_SIZE_ERROR",  "REFUSED_STREAM",    "CANCEL",             "COMPRESSION_ERROR",
      "CONNECT_ERROR", "ENHANCE_YOUR_CALM", "INADEQUATE_SECURITY", "HTTP_1_1_REQUIRED"};
  for (const char* name : kNames) {
    if (text == name)
      return true;
  }
  return false;
}

bool IsProtocolName(const std::string& text) {
  // Names compare case aside: the TLS library writes "sslv3" and "SSLv3".
  static const char* const kNames[] = {"h2", "h3", "h2c", "http/1.1", "http/1.0", "HTTP/1.1", "HTTP/1.0", "HTTP/2",
                                       "HTTP/3", "HTTP/0.9", "TLSv1", "TLSv1.0", "TLSv1.1", "TLSv1.2", "TLSv1.3",
                                       "SSLv2", "SSLv3", "TLS", "SSL", "HTTP2", "IPv4", "IPv6", "OpenSSL",
                                       // The environment's proxy variables libcurl names.
                                       "http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                                       "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};
  for (const char* name : kNames) {
    if (strcasecmp(text.c_str(), name) == 0)
      return true;
  }
  return false;
}

// Whether one word of a libcurl line's variable part, its punctuation
// taken off, is something harmless whose grammar is known.
// A word of libcurl's own or the TLS library's names joined by "_" or "-",
// or with an English ending ("SSL_ERROR_SYSCALL", "self-signed",
// "Couldn't", "cert's"): every part a harmless word.
bool IsJoinedHarmlessWords(const std::string& word) {
  if (word.find_first_of("_-'") == std::string::npos)
    return false;
  size_t start = 0;
  while (start <= word.size()) {
    const size_t end = std::min(word.find_first_of("_-'", start), word.size());
    const std::string part = word.substr(start, end - start);
    const bool ending = start > 0 && word[start - 1] == '\'' && (part == "t" || part == "s");
    if (part.empty() || (!ending && (part.find_first_of("_-'") != std::string::npos ||
                                     !(IsLibcurlWord(part) || IsProtocolName(part) || IsNumber(part)))))
      return false;
    if (end == word.size())
      break;
    start = end + 1;
  }
  return true;
}

bool IsHarmlessWord(const std::string& word) {
  if (word.empty() || std::none_of(word.begin(), word.end(), IsAlnum))
    return word.size() <= 8;
  if (word == "a" || word == "A" || IsJoinedHarmlessWords(word))
    return true;
  // A certificate's subject or issuer named by its host ("CN=localhost").
  if (word.compare(0, 3, "CN=") == 0 && IsDottedHostName(word.substr(3)))
    return true;
  if (IsNumber(word) || IsLibcurlWord(word) || IsProtocolName(word) || IsIpv4(word) || IsIpv6(word) ||
      IsDottedHostName(word) || IsCipherName(word) || IsHttp2ErrorName(word))
    return true;
  // A number with a unit or a sign ("-1", "0x1f", "1.5", "443ms").
  if (word[0] == '-' && IsNumber(word.substr(1)))
    return true;
  if (word.size() > 2 && word.size() <= 18 && word.compare(0, 2, "0x") == 0 && AllOf(word.substr(2), IsHexDigit))
    return true;
  if (AllOf(word, [](char c) { return IsDigit(c) || c == '.'; }) && word.size() <= 20)
    return true;
  // A connection's or stream's number ("#0"), a version ("OpenSSL/3.0.11").
  if (word[0] == '#' && IsNumber(word.substr(1)))
    return true;
  const size_t slash = word.find('/');
  if (slash != std::string::npos && IsProtocolName(word.substr(0, slash)) &&
      AllOf(word.substr(slash + 1), [](char c) { return IsAlnum(c) || c == '.'; }))
    return true;
  // A host or an address and a port ("h.example:443", "127.0.0.1:443",
  // "[::1]:443"), an error code of the TLS library ("error:0A000086:SSL").
  const size_t colon = word.rfind(':');
  if (colon != std::string::npos && colon > 0 && word[0] != '[') {
    const std::string host = word.substr(0, colon);
    const std::string port = word.substr(colon + 1);
    if (IsNumber(port) && (IsIpv4(host) || IsDottedHostName(host) || IsHostName(host)) && host.find(':') == std::string::npos)
      return true;
  }
  if (word[0] == '[' && IsHostAndPort(word))
    return true;
  if (word.find(':') != std::string::npos) {
    size_t start = 0;
    while (start <= word.size()) {
      const size_t end = std::min(word.find(':', start), word.size());
      const std::string part = word.substr(start, end - start);
      if (!part.empty() && !IsLibcurlWord(part) && !IsProtocolName(part) && !AllOf(part, IsHexDigit))
        return false;
      if (end == word.size())
        break;
      start = end + 1;
    }
    return true;
  }
  return false;
}

// One word of a variable part as it shows: an address as AddressForLog
// shows it, a harmless word as it is, with the punctuation a sentence puts
// around it; any other as its length.
std::string VariableWordForLog(const std::string& word) {
  size_t start = 0;
  size_t end = word.size();
  while (start < end && strchr("([<'\"", word[start]) != nullptr)
    ++start;
  // A trailing colon too ("host:", "(2):"): a port would have digits
  // after it; a function's "()".
  while (end > start && strchr(")]>'\",.;:!?(", word[end - 1]) != nullptr)
    --end;
  // An address and port in brackets ("[::1]:443") keeps its bracket.
  if (start == 1 && word[0] == '[' && IsHostAndPort(word.substr(0, end)))
    start = 0;
  // "(#0)" and "..." keep what they are.
  const std::string core = word.substr(start, end - start);
  std::string shown;
  const size_t at = core.rfind('@');
  if (IsAddress(core))
    shown = AddressForLog(core);
  else if (at != std::string::npos && core.find('/') == std::string::npos && IsHostAndPort(core.substr(at + 1)))
    shown = core.substr(at + 1);  // a proxy as libcurl names it: "user:password@host:port"
  else if (IsHarmlessWord(core))
    shown = core;
  else
    shown = LengthForLog(core.size());
  return word.substr(0, start) + shown + word.substr(end);
}

// A variable part of a libcurl line, word by word: white space as it is.
std::string VariableForLog(const std::string& text) {
  std::string shown;
  size_t at = 0;
  while (at < text.size()) {
    if (IsSpace(text[at]) || text[at] == ',') {
      shown += text[at++];
      continue;
    }
    size_t end = at;
    while (end < text.size() && !IsSpace(text[end]) && text[end] != ',')
      ++end;
    shown += VariableWordForLog(text.substr(at, end - at));
    at = end;
  }
  return shown;
}

// The conversion of a printf() format at |at| ("%ld", "%03d", "%.*s"):
// how many bytes it spans and what it stands for, a number ('d', 'x' for
// hex digits, 'p' for a pointer) or a text ('s'). '%' for "%%".
char ReadConversion(const char* format, size_t at, size_t* size) {
  size_t end = at + 1;
  while (format[end] != '\0' && strchr("0123456789.*-+ #lhzjt", format[end]) != nullptr)
    ++end;
  const char kind = format[end];
  *size = end + (kind != '\0' ? 1 : 0) - at;
  switch (kind) {
    case 'd':
    case 'i':
    case 'u':
      return 'd';
    case 'x':
    case 'X':
      return 'x';
    case 'p':
      return 'p';
    case '%':
      return '%';
    default:
      return 's';
  }
}

// |line| read whole as libcurl's |format| (kLibcurlMessages), shown with
// its plain text and numbers as they are and each text conversion's part
// as VariableForLog shows it; false when it reads otherwise. One pass:
// plain text compares byte for byte; a number takes its digits (a "-"
// before them), a pointer "0x" and hex digits or "(nil)"; a text ends
// where the plain text after it next stands, or with the line when the
// format ends there or at another conversion. Nothing is tried twice.
bool ReadLibcurlMessage(const std::string& line, const char* format, std::string* shown) {
  size_t at = 0;
  size_t f = 0;
  std::string out;
  while (format[f] != '\0') {
    if (format[f] != '%' || format[f + 1] == '%') {
      const size_t skip = format[f] == '%' ? 2 : 1;
      if (at >= line.size() || line[at] != format[f])
        return false;
      out += line[at];
      ++at;
      f += skip;
      continue;
    }
    size_t size = 0;
    const char kind = ReadConversion(format, f, &size);
    f += size;
    const size_t from = at;
    if (kind == 'd' || kind == 'x') {
      if (kind == 'd' && at < line.size() && line[at] == '-')
        ++at;
      const size_t digits = at;
      while (at < line.size() && (kind == 'd' ? IsDigit(line[at]) : IsHexDigit(line[at])))
        ++at;
      if (at == digits)
        return false;
      out.append(line, from, at - from);
      continue;
    }
    if (kind == 'p') {
      if (line.compare(at, 5, "(nil)") == 0) {
        at += 5;
      } else {
        if (line.compare(at, 2, "0x") != 0)
          return false;
        at += 2;
        const size_t digits = at;
        while (at < line.size() && IsHexDigit(line[at]))
          ++at;
        if (at == digits)
          return false;
      }
      out.append(line, from, at - from);
      continue;
    }
    // A text: up to the plain text that follows it in the format.
    size_t text_end = f;
    while (format[text_end] != '\0' && format[text_end] != '%')
      ++text_end;
    const std::string next(format + f, text_end - f);
    if (next.empty()) {
      if (format[f] != '\0')
        return false;
      at = line.size();
    } else if (format[text_end] == '\0') {
      // The message's last words end the line.
      if (line.size() < at + next.size() || line.compare(line.size() - next.size(), next.size(), next) != 0)
        return false;
      at = line.size() - next.size();
    } else {
      const size_t found = line.find(next, at);
      if (found == std::string::npos)
        return false;
      at = found;
    }
    out += VariableForLog(line.substr(from, at - from));
  }
  if (at != line.size())
    return false;
  *shown = std::move(out);
  return true;
}

// A host the program pins to an address, as libcurl tells it ("Added
// h:443:127.0.0.1 to DNS cache").
bool ReadPinnedHostLine(const std::string& line, std::string* shown) {
  static const char kStart[] = "Added ";
  static const char kEnd[] = " to DNS cache";
  if (!base::StartsWith(line, kStart, base::CompareCase::SENSITIVE) ||
      !base::EndsWith(line, kEnd, base::CompareCase::SENSITIVE) || line.size() < strlen(kStart) + strlen(kEnd))
    return false;
  const std::string entry = line.substr(strlen(kStart), line.size() - strlen(kStart) - strlen(kEnd));
  const size_t first = entry.find(':');
  const size_t second = first == std::string::npos ? std::string::npos : entry.find(':', first + 1);
  if (second == std::string::npos)
    return false;
  const std::string host = entry.substr(0, first);
  const std::string port = entry.substr(first + 1, second - first - 1);
  const std::string address = entry.substr(second + 1);
  const bool harmless = IsHostName(host) && IsNumber(port) &&
                        (IsIpv4(address) || IsIpv6(address) || IsBracketedLiteral(address));
  *shown = kStart + (harmless ? entry : LengthForLog(entry.size())) + kEnd;
  return true;
}

// How libcurl tells a request's field ("h2h3 [name: value]"; "[HTTP/2]
// [1] [name: value]" in later versions).
const char* const kFieldInfoLines[] = {"h2h3 [", "[HTTP/2] ["};

// A field libcurl tells in brackets: the words before the first bracket
// that holds a colon before it closes ("[name:", "[:pseudo:"; not
// "[HTTP/2]" or "[1]") as a variable part, the field from there to the
// line's end as HeaderLineForLog shows it, up to one closing "]" at the
// end.
std::string BracketedFieldLineForLog(const std::string& text, size_t shape) {
  const bool closed = !text.empty() && text.back() == ']';
  const std::string close = closed ? "]" : "";
  const std::string line = text.substr(0, text.size() - close.size());
  // The shape's own words show; the bracket it ends with opens the field.
  const std::string known = line.substr(0, shape - 1);
  size_t open = std::string::npos;
  for (size_t at = shape - 1; at < line.size(); ++at) {
    if (line[at] == '[' && open == std::string::npos) {
      open = at;
    } else if (line[at] == ']') {
      open = std::string::npos;
    } else if (line[at] == ':' && open != std::string::npos && at > open + 1) {
      return known + VariableForLog(line.substr(known.size(), open - known.size())) + "[" +
             HeaderLineForLog(line.substr(open + 1)) + close;
    }
  }
  return known + VariableForLog(line.substr(known.size())) + close;
}

// ---------------------------------------------------------------------------
// Bodies.

// What a body's structure shows, cut at kLongestShownBody.
class Shown final {
 public:
  void Add(const std::string& text) {
    if (full_)
      return;
    if (out_.size() + text.size() > kLongestShownBody) {
      out_ += "...";
      full_ = true;
      return;
    }
    out_ += text;
  }
  bool full() const { return full_; }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
  bool full_ = false;
};

constexpr int kDeepestStructure = 32;

// A JSON text read from its start, as far as kLongestReadBody: a syntax
// error makes it no JSON; a text cut by the read's end, the shown
// structure's or a nesting past kDeepestStructure is JSON as far as read.
class JsonReader final {
 public:
  JsonReader(const std::string& text, size_t end, Shown* shown) : text_(text), end_(end), shown_(shown) {}

  // Whether the text is JSON as far as it was read.
  bool Read() {
    Space();
    if (!Value(std::string(), 0))
      return false;
    if (stop_)
      return true;
    Space();
    return at_ >= end_;
  }

 private:
  void Space() {
    while (at_ < end_ && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  // A string from its opening quote; |plain| when it holds no escape.
  bool String(std::string* value, size_t* length, bool* plain) {
    ++at_;
    const size_t start = at_;
    *plain = true;
    while (at_ < end_) {
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        *length = at_ - start;
        if (*plain && *length <= kLongestCode)
          *value = text_.substr(start, *length);
        ++at_;
        return true;
      }
      if (c < 0x20)
        return false;
      if (c == '\\') {
        *plain = false;
        ++at_;
      }
      ++at_;
    }
    stop_ = true;
    return true;
  }

  bool Value(const std::string& key, int depth) {
    if (at_ >= end_ || shown_->full()) {
      stop_ = true;
      return true;
    }
    if (depth > kDeepestStructure) {
      shown_->Add("...");
      stop_ = true;
      return true;
    }
    const char c = text_[at_];
    if (c == '{' || c == '[')
      return Container(key, depth);
    if (c == '"') {
      std::string value;
      size_t length = 0;
      bool plain = false;
      if (!String(&value, &length, &plain))
        return false;
      if (stop_) {
        shown_->Add("<string>...");
        return true;
      }
      shown_->Add(plain && IsStatusName(key) && IsCode(value) ? "\"" + value + "\""
                                                               : "<string " + std::to_string(length) + ">");
      return true;
    }
    if (c == '-' || IsDigit(c))
      return Number();
    static const char* const kLiterals[] = {"true", "false", "null"};
    for (const char* literal : kLiterals) {
      const size_t size = strlen(literal);
      if (text_.compare(at_, size, literal) == 0 && at_ + size <= end_) {
        shown_->Add(literal);
        at_ += size;
        return true;
      }
    }
    if (end_ - at_ < 5 && end_ < text_.size()) {
      stop_ = true;  // a literal cut by the read's end
      return true;
    }
    return false;
  }

  bool Number() {
    const size_t start = at_;
    if (text_[at_] == '-')
      ++at_;
    const auto digits = [this] {
      const size_t from = at_;
      while (at_ < end_ && IsDigit(text_[at_]))
        ++at_;
      return at_ > from;
    };
    if (!digits())
      return false;
    if (at_ < end_ && text_[at_] == '.') {
      ++at_;
      if (!digits())
        return false;
    }
    if (at_ < end_ && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < end_ && (text_[at_] == '+' || text_[at_] == '-'))
        ++at_;
      if (!digits())
        return false;
    }
    const size_t size = at_ - start;
    shown_->Add(size <= 32 ? text_.substr(start, size) : "<number " + std::to_string(size) + ">");
    if (at_ >= end_)
      stop_ = true;
    return true;
  }

  bool Container(const std::string& key, int depth) {
    const bool object = text_[at_] == '{';
    const char close = object ? '}' : ']';
    shown_->Add(std::string(1, text_[at_]));
    ++at_;
    Space();
    if (at_ < end_ && text_[at_] == close) {
      shown_->Add(std::string(1, close));
      ++at_;
      return true;
    }
    while (true) {
      Space();
      if (at_ >= end_ || shown_->full()) {
        stop_ = true;
        return true;
      }
      std::string element_key = key;
      if (object) {
        if (text_[at_] != '"')
          return false;
        std::string name;
        size_t length = 0;
        bool plain = false;
        if (!String(&name, &length, &plain))
          return false;
        if (stop_)
          return true;
        shown_->Add(plain && IsIdentifier(name) ? "\"" + name + "\"" : "<name " + std::to_string(length) + ">");
        element_key = plain ? name : std::string();
        Space();
        if (at_ >= end_) {
          stop_ = true;
          return true;
        }
        if (text_[at_] != ':')
          return false;
        shown_->Add(":");
        ++at_;
        Space();
      }
      if (!Value(element_key, depth + 1))
        return false;
      if (stop_)
        return true;
      Space();
      if (at_ >= end_) {
        stop_ = true;
        return true;
      }
      if (text_[at_] == ',') {
        shown_->Add(",");
        ++at_;
        continue;
      }
      if (text_[at_] != close)
        return false;
      shown_->Add(std::string(1, close));
      ++at_;
      return true;
    }
  }

  const std::string& text_;
  const size_t end_;
  Shown* const shown_;
  size_t at_ = 0;
  bool stop_ = false;
};

bool IsXmlNameChar(char c) {
  return IsAlnum(c) || c == '_' || c == '-' || c == '.' || c == ':';
}

// An XML document read from its start, as far as kLongestReadBody: its
// elements' and attributes' names, each text and attribute value as its
// length, and a code as it is where its element or attribute has a
// status name; declarations, comments and doctypes leave nothing. A tag
// that does not read as one makes it no XML.
bool ReadXml(const std::string& text, size_t end, Shown* shown) {
  std::vector<std::string> open;
  size_t depth = 0;
  size_t at = 0;
  const auto name_for_log = [](const std::string& name) {
    return IsIdentifier(name) ? name : LengthForLog(name.size());
  };
  while (at < end && !shown->full()) {
    if (text[at] != '<') {
      const size_t stop = std::min(text.find('<', at), end);
      const std::string raw = text.substr(at, stop - at);
      const std::string trimmed = Trimmed(raw);
      if (!trimmed.empty()) {
        const bool code = depth > 0 && depth <= open.size() && IsStatusName(open[depth - 1]) && IsCode(trimmed) &&
                          stop < end;
        shown->Add(code ? trimmed : "<text " + std::to_string(trimmed.size()) + ">");
      }
      at = stop;
      continue;
    }
    const auto skip_to = [&](const char* mark) {
      const size_t found = text.find(mark, at);
      if (found == std::string::npos || found + strlen(mark) > end)
        return false;
      at = found + strlen(mark);
      return true;
    };
    if (text.compare(at, 9, "<![CDATA[") == 0) {
      const size_t start = at + 9;
      if (!skip_to("]]>")) {
        shown->Add("<cdata>...");
        return true;
      }
      shown->Add("<cdata " + std::to_string(at - 3 - start) + ">");
      continue;
    }
    if (text.compare(at, 2, "<?") == 0 || text.compare(at, 4, "<!--") == 0 || text.compare(at, 2, "<!") == 0) {
      const char* mark = text.compare(at, 2, "<?") == 0 ? "?>" : text.compare(at, 4, "<!--") == 0 ? "-->" : ">";
      if (!skip_to(mark))
        return true;
      continue;
    }
    const bool closing = text.compare(at, 2, "</") == 0;
    size_t name_end = at + (closing ? 2 : 1);
    const size_t name_start = name_end;
    while (name_end < end && IsXmlNameChar(text[name_end]))
      ++name_end;
    if (name_end >= end)
      return true;  // cut by the read's end
    const std::string name = text.substr(name_start, name_end - name_start);
    if (name.empty())
      return false;
    at = name_end;
    if (closing) {
      while (at < end && (IsSpace(text[at]) || text[at] == '\n' || text[at] == '\r'))
        ++at;
      if (at >= end)
        return true;
      if (text[at] != '>')
        return false;
      ++at;
      shown->Add("</" + name_for_log(name) + ">");
      if (depth > 0)
        --depth;
      if (open.size() > depth)
        open.resize(depth);
      continue;
    }
    std::string tag = "<" + name_for_log(name);
    bool self_closing = false;
    while (true) {
      while (at < end && (IsSpace(text[at]) || text[at] == '\n' || text[at] == '\r'))
        ++at;
      if (at >= end) {
        shown->Add(tag);
        return true;
      }
      if (text[at] == '>') {
        ++at;
        break;
      }
      if (text.compare(at, 2, "/>") == 0) {
        at += 2;
        self_closing = true;
        break;
      }
      size_t attribute_end = at;
      while (attribute_end < end && IsXmlNameChar(text[attribute_end]))
        ++attribute_end;
      const std::string attribute = text.substr(at, attribute_end - at);
      if (attribute.empty())
        return false;
      at = attribute_end;
      while (at < end && IsSpace(text[at]))
        ++at;
      if (at >= end) {
        shown->Add(tag);
        return true;
      }
      if (text[at] != '=') {
        tag += " " + name_for_log(attribute);  // an HTML page's bare attribute
        continue;
      }
      ++at;
      while (at < end && IsSpace(text[at]))
        ++at;
      if (at >= end) {
        shown->Add(tag);
        return true;
      }
      const char quote = text[at];
      size_t value_end = 0;
      size_t value_start = at;
      if (quote == '"' || quote == '\'') {
        value_start = at + 1;
        value_end = text.find(quote, value_start);
        if (value_end == std::string::npos || value_end >= end) {
          shown->Add(tag + " " + name_for_log(attribute) + "=<string>...");
          return true;
        }
        at = value_end + 1;
      } else {
        value_end = at;
        while (value_end < end && !IsSpace(text[value_end]) && text[value_end] != '>')
          ++value_end;
        at = value_end;
      }
      const std::string value = text.substr(value_start, value_end - value_start);
      tag += " " + name_for_log(attribute) + "=" +
             (IsStatusName(attribute) && IsCode(value) ? "\"" + value + "\""
                                                       : "<string " + std::to_string(value.size()) + ">");
    }
    shown->Add(tag + (self_closing ? "/>" : ">"));
    if (!self_closing) {
      ++depth;
      if (open.size() < static_cast<size_t>(kDeepestStructure) && open.size() + 1 == depth)
        open.push_back(name);
    }
  }
  return true;
}

// |text| from |at| on in lower case, as far as |end|.
std::string LowerCase(const std::string& text, size_t end) {
  std::string lower = text.substr(0, end);
  for (char& c : lower)
    c = Lower(c);
  return lower;
}

// An HTML page's title where it is a status phrase.
std::string HtmlTitleForLog(const std::string& text, size_t end) {
  const std::string lower = LowerCase(text, end);
  const size_t open = lower.find("<title");
  if (open == std::string::npos)
    return std::string();
  const size_t start = lower.find('>', open);
  if (start == std::string::npos)
    return std::string();
  const size_t close = lower.find("</title", start);
  if (close == std::string::npos)
    return std::string();
  const std::string title = Trimmed(text.substr(start + 1, close - start - 1));
  return IsStatusPhrase(title) ? ": <title>" + title + "</title>" : std::string();
}

bool IsFormKeyChar(char c) {
  return IsAlnum(c) || c == '_' || c == '.' || c == '-' || c == '%' || c == '[' || c == ']' || c == '*';
}

// A form's text ("a=1&b=2"): no white space, each part a key and "=".
bool ReadForm(const std::string& text, size_t end, Shown* shown) {
  if (end == 0)
    return false;
  size_t at = 0;
  std::string out;
  while (at < end) {
    const size_t part_end = std::min(text.find('&', at), end);
    const std::string part = text.substr(at, part_end - at);
    const size_t equals = part.find('=');
    if (equals == std::string::npos || equals == 0)
      return false;
    const std::string key = part.substr(0, equals);
    const std::string value = part.substr(equals + 1);
    if (!std::all_of(key.begin(), key.end(), IsFormKeyChar) ||
        std::any_of(value.begin(), value.end(), [](char c) {
          return static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '<' || c == '>' || c == '{';
        }))
      return false;
    if (!out.empty())
      out += "&";
    out += (IsIdentifier(key) ? key : LengthForLog(key.size())) + "=";
    const bool whole = part_end < end || end == text.size();
    out += IsStatusName(key) && IsCode(value) && whole ? value : LengthForLog(value.size());
    at = part_end + 1;
  }
  shown->Add(out);
  return true;
}

// Whether the first |end| bytes of |text| hold a byte that no text does: a
// control character but the line breaks and tabs, or a NUL.
bool IsBinary(const std::string& text, size_t end) {
  for (size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F)
      return true;
  }
  return false;
}

std::string KindAndLength(const char* kind, size_t size) {
  return std::string(kind) + ", " + std::to_string(size) + " bytes";
}

bool StartsCaseAside(const std::string& text, size_t at, const char* start) {
  const size_t size = strlen(start);
  return text.size() >= at + size && base::EqualsCaseInsensitiveASCII(text.substr(at, size), start);
}

}  // namespace

std::string FieldNameForLog(const std::string& name) {
  const size_t start = !name.empty() && name[0] == ':' ? 1 : 0;
  const bool plain = name.size() > start && name.size() <= 256 &&
                     std::all_of(name.begin() + start, name.end(), [](char c) { return IsCodeChar(c); });
  return plain ? name : LengthForLog(name.size());
}

std::string HeaderValueForLog(const std::string& name, const std::string& value) {
  if (HasLineBreak(value)) {
    const std::string named = FieldNameForLog(name) == name ? name + ":" : std::string("X:");
    const std::string masked = MaskSecretHeaderLines(named + value);
    return masked.substr(std::min(masked.find(':') + 1, masked.size()));
  }
  return ValueForLog(name, value);
}

std::string AddressForLog(const std::string& address) {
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

std::string MaskSecretHeaderLines(const std::string& block) {
  std::string masked;
  masked.reserve(std::min<size_t>(block.size(), kLongestShownValue) + 16);
  // The lines break at CRLF, a lone CR or LF. One field at a time: its
  // first line, then its folds, read twice: once for the joined value,
  // then for the folds' white space.
  // Plain loops: a block of short lines costs a few steps a byte.
  const auto line_end = [&block](size_t from) {
    while (from < block.size() && block[from] != '\r' && block[from] != '\n')
      ++from;
    return from;
  };
  const auto after_break = [&block](size_t end) {
    if (end + 1 < block.size() && block[end] == '\r' && block[end + 1] == '\n')
      return end + 2;
    return std::min(end + 1, block.size());
  };
  size_t start = 0;
  while (start < block.size()) {
    const size_t end = line_end(start);
    size_t next = after_break(end);
    // A line with no colon and no space after its lead is neither a field
    // nor a request or status line: its lead and length (an empty one as
    // it is), without copying it.
    size_t lead = start;
    while (lead < end && IsSpace(block[lead]))
      ++lead;
    size_t word_end = lead;
    while (word_end < end && block[word_end] != ':' && block[word_end] != ' ')
      ++word_end;
    if (word_end == end && (lead == end || block[lead] != 'H' || block.compare(lead, 5, "HTTP/") != 0)) {
      masked.append(block, start, lead - start);
      if (lead < end)
        AppendLengthForLog(end - lead, &masked);
      masked.append(block, end, next - end);
      start = next;
      continue;
    }
    const std::string line = block.substr(start, end - start);
    const std::string first_break = block.substr(end, next - end);
    FieldLine field;
    if (!ReadFieldLine(line, &field)) {
      masked += OtherLineForLog(line);
      masked += first_break;
      start = next;
      continue;
    }
    JoinedValue joined;
    joined.Add(field.value);
    const size_t folds = next;
    while (next < block.size() && IsSpace(block[next])) {
      const size_t fold_end = line_end(next);
      joined.Add(block, next, fold_end);
      next = after_break(fold_end);
    }
    masked += FieldFirstLineForLog(field, joined.text(), joined.length()) + first_break;
    for (size_t fold = folds; fold < next;) {
      const size_t fold_end = line_end(fold);
      size_t lead = fold;
      while (lead < fold_end && IsSpace(block[lead]))
        ++lead;
      masked.append(block, fold, lead - fold);
      const size_t after = after_break(fold_end);
      masked.append(block, fold_end, after - fold_end);
      fold = after;
    }
    start = next;
  }
  return masked;
}

namespace {

std::string LineForLog(const std::string& line) {
  if (HasLineBreak(line))
    return MaskSecretHeaderLines(line);
  FieldLine field;
  if (!ReadFieldLine(line, &field))
    return OtherLineForLog(line);
  JoinedValue joined;
  joined.Add(field.value);
  return FieldFirstLineForLog(field, joined.text(), joined.length());
}

}  // namespace

std::string HeaderLineForLog(const std::string& line) {
  return LineForLog(line);
}

std::vector<std::string> HeaderLinesForLog::Next(const std::string& line) {
  const bool fold = !line.empty() && IsSpace(line[0]);
  if (fold && pending_) {
    JoinedValue joined;
    joined.Add(line);
    if (joined.length() > 0) {
      const size_t added = (joined_length_ > 0 ? 1 : 0) + joined.length();
      if (joined_length_ == joined_.size() && joined_length_ + added <= kLongestShownValue + 1)
        joined_ += (joined_length_ > 0 ? " " : "") + joined.text();
      else
        joined_.clear();
      joined_length_ += added;
    }
    fold_leads_.push_back(LeadingSpace(line));
    return std::vector<std::string>();
  }
  std::vector<std::string> ready = Flush();
  FieldLine field;
  if (HasLineBreak(line) || !ReadFieldLine(line, &field)) {
    ready.push_back(LineForLog(line));
    return ready;
  }
  JoinedValue joined;
  joined.Add(field.value);
  pending_ = true;
  first_ = line;
  joined_ = joined.text();
  joined_length_ = joined.length();
  return ready;
}

std::vector<std::string> HeaderLinesForLog::Flush() {
  std::vector<std::string> ready;
  if (!pending_)
    return ready;
  FieldLine field;
  ReadFieldLine(first_, &field);
  ready.push_back(FieldFirstLineForLog(field, joined_, joined_length_));
  for (std::string& lead : fold_leads_)
    ready.push_back(std::move(lead));
  pending_ = false;
  first_.clear();
  joined_.clear();
  joined_length_ = 0;
  fold_leads_.clear();
  return ready;
}

std::string InfoLineForLog(const std::string& line) {
  // A line longer than any of libcurl's is read no further: its length.
  if (line.size() > 2 * kLongestShownValue)
    return LengthForLog(line.size());
  const std::string lead = LeadingSpace(line);
  const std::string text = line.substr(lead.size());
  if (text.empty())
    return line;
  if (text.size() > kLongestShownValue)
    return lead + LengthForLog(text.size());
  for (const char* shape : kFieldInfoLines) {
    if (base::StartsWith(text, shape, base::CompareCase::SENSITIVE))
      return lead + BracketedFieldLineForLog(text, strlen(shape));
  }
  std::string shown;
  if (ReadPinnedHostLine(text, &shown))
    return lead + shown;
  for (const char* format : kLibcurlMessages) {
    if (ReadLibcurlMessage(text, format, &shown))
      return lead + shown;
  }
  for (const char* shape : kKnownInfoLines) {
    if (base::StartsWith(text, shape, base::CompareCase::SENSITIVE)) {
      const size_t size = strlen(shape);
      return lead + text.substr(0, size) + VariableForLog(text.substr(size));
    }
  }
  // Its first word, when it is a short one of letters only with a space
  // after it: a word of libcurl's, not a value or a name glued to one.
  size_t word = 0;
  while (word < text.size() && IsLetter(text[word]))
    ++word;
  if (word > 24 || word >= text.size() || text[word] != ' ')
    word = 0;
  return lead + text.substr(0, word) + (word > 0 ? " " : "") + LengthForLog(text.size() - word);
}

namespace {

// The body that runs from |from| to |data|'s end, read as far as
// kLongestReadBody.
std::string BodyFromForLog(const std::string& data, size_t from) {
  const size_t size = data.size() - from;
  if (size == 0)
    return "empty";
  const size_t read = std::min(size, kLongestReadBody);
  size_t at = from;
  // A byte order mark and white space before the text.
  if (data.compare(at, 3, "\xEF\xBB\xBF") == 0)
    at += 3;
  const size_t end = from + read;
  while (at < end && (IsSpace(data[at]) || data[at] == '\r' || data[at] == '\n'))
    ++at;
  const std::string text = data.substr(at, end - std::min(at, end));
  if (IsBinary(text, text.size()))
    return KindAndLength("binary", size);
  const bool whole = end == data.size();
  Shown shown;
  if (!text.empty() && (text[0] == '{' || text[0] == '[')) {
    JsonReader reader(text, text.size(), &shown);
    if (reader.Read())
      return KindAndLength("JSON", size) + ": " + shown.text();
    return KindAndLength("text", size);
  }
  if (!text.empty() && text[0] == '<') {
    const bool html = StartsCaseAside(text, 0, "<!doctype html") || StartsCaseAside(text, 0, "<html") ||
                      StartsCaseAside(text, 0, "<head") || StartsCaseAside(text, 0, "<body") ||
                      (StartsCaseAside(text, 0, "<!--") && LowerCase(text, text.size()).find("<html") != std::string::npos);
    if (html)
      return KindAndLength("HTML", size) + HtmlTitleForLog(text, text.size());
    if (ReadXml(text, text.size(), &shown))
      return KindAndLength("XML", size) + (shown.text().empty() ? std::string() : ": " + shown.text());
    return KindAndLength("text", size);
  }
  if (text.compare(0, 2, "--") == 0)
    return KindAndLength("multipart", size);
  if (ReadForm(text, text.size(), &shown))
    return KindAndLength("form", size) + ": " + shown.text();
  // A text's only line where it is a status phrase ("Bad Gateway").
  const std::string line = Trimmed(text);
  if (whole && line.find_first_of("\r\n") == std::string::npos && IsStatusPhrase(line))
    return KindAndLength("text", size) + ": " + line;
  return KindAndLength("text", size);
}

}  // namespace

std::string RawReplyForLog(const std::string& reply) {
  // Lines are looked for only within the head's bound: a reply of any
  // size with no line break costs what is shown of it.
  const size_t bound = std::min(reply.size(), kLongestShownHead + 1);
  const auto line_end = [&reply, bound](size_t from) {
    return static_cast<size_t>(
        std::find_if(reply.begin() + std::min(from, bound), reply.begin() + bound,
                     [](char c) { return c == '\r' || c == '\n'; }) -
        reply.begin());
  };
  const auto after_break = [&reply](size_t end) {
    return reply.compare(end, 2, "\r\n") == 0 ? end + 2 : std::min(end + 1, reply.size());
  };
  // Empty lines before the status line are the head's (a peer may send a
  // stray one), and count towards its bound.
  size_t start = 0;
  while (start < bound && (reply[start] == '\r' || reply[start] == '\n'))
    ++start;
  const size_t first_end = line_end(start);
  if (start == reply.size() || first_end > kLongestShownHead ||
      StatusLineReason(reply.substr(start, first_end - start)) == std::string::npos)
    return BodyForLog(reply);
  // The head runs to its first empty line, past that line's break, read as
  // far as kLongestShownHead: a line that runs past it shows its length
  // with the rest.
  size_t at = first_end;
  size_t head_end = std::string::npos;
  size_t cut = std::string::npos;
  while (true) {
    const size_t after = after_break(at);
    if (after >= reply.size())
      break;
    if (reply[after] == '\r' || reply[after] == '\n') {
      head_end = after_break(after);
      break;
    }
    const size_t next_end = line_end(after);
    if (next_end > kLongestShownHead) {
      cut = after;
      break;
    }
    at = next_end;
  }
  const std::string lead = reply.substr(0, start);
  if (cut != std::string::npos)
    return lead + MaskSecretHeaderLines(reply.substr(start, cut - start)) + LengthForLog(reply.size() - cut);
  if (head_end == std::string::npos)
    return lead + MaskSecretHeaderLines(reply.substr(start));
  return lead + MaskSecretHeaderLines(reply.substr(start, head_end - start)) + BodyFromForLog(reply, head_end);
}

std::string BodyForLog(const std::string& body) {
  return BodyFromForLog(body, 0);
}

}  // namespace network
