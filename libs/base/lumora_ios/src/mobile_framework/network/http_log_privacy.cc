#include "network/http_log_privacy.h"

#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/strings/string_util.h"

namespace network {

namespace {

bool NameIsOneOf(const std::string& name, const char* const* names, size_t count) {
  std::string trimmed;
  base::TrimWhitespaceASCII(name, base::TRIM_ALL, &trimmed);
  for (size_t i = 0; i < count; ++i) {
    if (base::EqualsCaseInsensitiveASCII(trimmed, names[i]))
      return true;
  }
  return false;
}

// The words of a field's name in lower case: split where a character is
// no letter or digit, between a small letter and a capital, before the
// last capital of a run followed by a small letter ("XApiKey"), and
// between letters and digits ("Cookie2").
std::vector<std::string> NameWords(const std::string& name) {
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!lower(c) && !upper(c) && !digit(c)) {
      if (!word.empty())
        words.push_back(word);
      word.clear();
      continue;
    }
    if (!word.empty()) {
      const char before = name[i - 1];
      const bool boundary = (lower(before) && upper(c)) ||
                            (upper(before) && upper(c) && i + 1 < name.size() && lower(name[i + 1])) ||
                            (digit(before) != digit(c));
      if (boundary) {
        words.push_back(word);
        word.clear();
      }
    }
    word += upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (!word.empty())
    words.push_back(word);
  return words;
}

// Whether one word of a field's name says the field carries a credential:
// the word itself ("key", "tokens", "passwd", "sig"), a form of
// "authorize" or "authenticate" (not "author" or "authority"), or such a
// word after a qualifier written as one word ("apikey", "authtoken").
bool IsCredentialWord(const std::string& word) {
  static const char* const kWords[] = {
      "auth",     "authn",  "authz",      "token",    "key",      "secret", "password", "passwd",
      "pwd",      "pass",   "passphrase", "passcode", "credential", "cred", "cookie",   "session",
      "sessid",   "sid",    "signature",  "sig",      "sign",     "ticket", "csrf",     "xsrf",
      "otp",      "jwt",    "bearer"};
  static const char* const kQualifiers[] = {"api",    "access", "auth", "refresh", "id",   "client", "private",
                                            "secret", "session", "user", "app",     "csrf", "xsrf",   "set"};
  const auto listed = [](const std::string& text) {
    for (const char* known : kWords) {
      const size_t size = strlen(known);
      if (text == known || (text.size() == size + 1 && text.back() == 's' && text.compare(0, size, known) == 0))
        return true;
    }
    return base::StartsWith(text, "authoriz", base::CompareCase::SENSITIVE) ||
           base::StartsWith(text, "authoris", base::CompareCase::SENSITIVE) ||
           base::StartsWith(text, "authent", base::CompareCase::SENSITIVE);
  };
  if (listed(word) || word == "sessionid" || word == "jsessionid" || word == "phpsessid")
    return true;
  for (const char* qualifier : kQualifiers) {
    const size_t size = strlen(qualifier);
    if (word.size() > size && word.compare(0, size, qualifier) == 0) {
      const std::string rest = word.substr(size);
      if (listed(rest))
        return true;
    }
  }
  return false;
}

// Fields whose name says they carry a credential by one of its words
// ("X-Api-Key", "WWW-Authenticate", "X-Credentials", "X-Api-Sig"), and the
// enciphered CGI head. A word inside another word says nothing ("Monkey",
// "Keyboard-Layout", "X-Author"), nor does a key that a word before it
// names as no secret: a public key or a cache's key ("Public-Key-Pins",
// "Cache-Key"). The authority of an HTTP/2 request is an address, not a
// credential.
bool IsSecretHeaderName(const std::string& name) {
  std::string trimmed;
  base::TrimWhitespaceASCII(name, base::TRIM_ALL, &trimmed);
  const std::string lower = base::ToLowerASCII(trimmed);
  if (lower == "headhex")
    return true;
  if (lower == ":authority")
    return false;
  const std::vector<std::string> words = NameWords(trimmed);
  for (size_t i = 0; i < words.size(); ++i) {
    const bool key = words[i] == "key" || words[i] == "keys";
    if (key && i > 0 && (words[i - 1] == "public" || words[i - 1] == "cache"))
      continue;
    if (IsCredentialWord(words[i]))
      return true;
  }
  return false;
}

// Fields whose value is an authority ("user:password@host:port").
bool IsAuthorityHeaderName(const std::string& name) {
  static const char* const kNames[] = {"Host", ":authority"};
  return NameIsOneOf(name, kNames, sizeof(kNames) / sizeof(kNames[0]));
}

// Whether |text| is a host with an optional port: a name or an address
// literal in brackets, then nothing or a colon and digits only.
bool IsHostAndPort(const std::string& text) {
  size_t port = text.find(':');
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos)
      return false;
    port = close + 1;
    if (port < text.size() && text[port] != ':')
      return false;
  }
  if (port >= text.size())
    return true;
  return text.find_first_not_of("0123456789", port + 1) == std::string::npos;
}

// |authority| from its last "@" on, or nothing when what is left is no
// host and port: a user part cut before its "@" ("user:password"). Its
// leading white space stays.
std::string AuthorityForLog(const std::string& authority) {
  const size_t start = std::min(authority.find_first_not_of(" \t"), authority.size());
  const size_t at = authority.rfind('@');
  const size_t host = at == std::string::npos ? start : at + 1;
  const std::string shown = authority.substr(host);
  std::string trimmed;
  base::TrimWhitespaceASCII(shown, base::TRIM_ALL, &trimmed);
  const std::string lead = authority.substr(0, std::min(start, host));
  return IsHostAndPort(trimmed) ? lead + shown : lead;
}

// Fields whose value is an address: a signed one carries its token in the
// query, and the part before the host may carry a user and password.
bool IsAddressHeaderName(const std::string& name) {
  static const char* const kNames[] = {"Location", "Content-Location", "Referer"};
  return NameIsOneOf(name, kNames, sizeof(kNames) / sizeof(kNames[0]));
}

bool IsSchemeText(const std::string& text) {
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !alpha(text[0]))
    return false;
  for (char c : text) {
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

// Scheme, host and path of |address|; its leading white space stays.
std::string AddressForLog(const std::string& address) {
  const size_t start = address.find_first_not_of(" \t");
  if (start == std::string::npos)
    return address;
  const std::string lead = address.substr(0, start);
  std::string text = address.substr(start);
  // Its query, fragment and path parameters went before, read as the log
  // reader reads them: a "#" here may be a character reference's.
  text = text.substr(0, text.find_first_of(" \t"));
  std::string prefix;
  const size_t scheme_end = text.find("://");
  if (scheme_end != std::string::npos && IsSchemeText(text.substr(0, scheme_end))) {
    prefix = text.substr(0, scheme_end + 3);
    text = text.substr(scheme_end + 3);
  } else if (base::StartsWith(text, "//", base::CompareCase::SENSITIVE)) {
    prefix = "//";
    text = text.substr(2);
  } else {
    return lead + text;  // a path alone
  }
  const size_t path_start = text.find('/');
  std::string authority = text.substr(0, path_start);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos)
    authority = authority.substr(at + 1);
  return lead + prefix + authority + (path_start == std::string::npos ? std::string() : text.substr(path_start));
}

// One character of a text as an address reads it: plain (depth 0), escaped
// as a JSON string escapes it ("\/", "\u002F") or as an HTML character
// reference ("&#x2F;", "&#64;", "&sol;"; depth 0 too), or percent-encoded
// once or more ("%40", "%2540", ...), spanning |size| bytes of the text
// from |at|.
struct AddressChar {
  char c;
  size_t at;
  size_t size;
  int depth;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool IsHexPair(const std::string& text, size_t at) {
  return at + 1 < text.size() && HexValue(text[at]) >= 0 && HexValue(text[at + 1]) >= 0;
}

// A JSON string's escape at |i| ("\/", "\"", "\n", "\u0040", ...) as the
// character it stands for; false when there is none. A character past
// ASCII reads as a byte that is no mark of an address.
bool ReadEscape(const std::string& text, size_t i, AddressChar* read) {
  if (i + 1 >= text.size())
    return false;
  const char next = text[i + 1];
  static const char kPlain[] = "/\"\\'";
  if (strchr(kPlain, next) != nullptr) {
    *read = {next, i, 2, 0};
    return true;
  }
  if (next == 'n' || next == 'r' || next == 't') {
    *read = {next == 'n' ? '\n' : next == 'r' ? '\r' : '\t', i, 2, 0};
    return true;
  }
  if ((next == 'u' || next == 'U') && IsHexPair(text, i + 2) && IsHexPair(text, i + 4)) {
    const int value = HexValue(text[i + 2]) * 4096 + HexValue(text[i + 3]) * 256 +
                      HexValue(text[i + 4]) * 16 + HexValue(text[i + 5]);
    *read = {value < 0x80 ? static_cast<char>(value) : '\x80', i, 6, 0};
    return true;
  }
  return false;
}

// An HTML character reference at |i| as the character it stands for:
// numeric ("&#47;", "&#x2F;", the ";" optional as browsers read it) or one
// of the named ones an address is written with ("&sol;", "&commat;").
bool ReadEntity(const std::string& text, size_t i, AddressChar* read) {
  if (i + 2 >= text.size())
    return false;
  if (text[i + 1] == '#') {
    size_t at = i + 2;
    const bool hex = text[at] == 'x' || text[at] == 'X';
    if (hex)
      ++at;
    const size_t digits = at;
    long value = 0;
    // Eight digits at most: past that the value is none of an address's
    // marks anyway.
    while (at < text.size() && at - digits < 8) {
      const int digit = HexValue(text[at]);
      if (digit < 0 || (!hex && digit > 9))
        break;
      value = value * (hex ? 16 : 10) + digit;
      ++at;
    }
    if (at == digits)
      return false;
    if (at < text.size() && text[at] == ';')
      ++at;
    *read = {value < 0x80 ? static_cast<char>(value) : '\x80', i, at - i, 0};
    return true;
  }
  static const struct {
    const char* name;
    char c;
  } kNamed[] = {{"sol;", '/'},    {"colon;", ':'}, {"commat;", '@'}, {"quest;", '?'},  {"num;", '#'},
                {"semi;", ';'},   {"equals;", '='}, {"amp;", '&'},   {"percnt;", '%'}, {"quot;", '"'},
                {"apos;", '\''},  {"lt;", '<'},    {"gt;", '>'},     {"bsol;", '\\'},  {"period;", '.'}};
  for (const auto& named : kNamed) {
    const size_t size = strlen(named.name);
    if (text.compare(i + 1, size, named.name) == 0) {
      *read = {named.c, i, size + 1, 0};
      return true;
    }
  }
  return false;
}

constexpr int kDeepestEncoding = 4;

AddressChar ReadAddressChar(const std::string& text, size_t i) {
  AddressChar escaped;
  if (text[i] == '\\' && ReadEscape(text, i, &escaped))
    return escaped;
  if (text[i] == '&' && ReadEntity(text, i, &escaped))
    return escaped;
  if (text[i] == '%') {
    size_t at = i + 1;
    int depth = 1;
    // "%25" before another pair is one more layer of encoding.
    while (text.compare(at, 2, "25") == 0 && IsHexPair(text, at + 2)) {
      at += 2;
      ++depth;
    }
    // Deeper layers read as the deepest told apart: the masking reads the
    // text once for each depth.
    depth = std::min(depth, kDeepestEncoding);
    if (IsHexPair(text, at))
      return {static_cast<char>(HexValue(text[at]) * 16 + HexValue(text[at + 1])), i, at + 2 - i, depth};
  }
  return {text[i], i, 1, 0};
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

// Whether |c| ends an address's authority, as RFC 3986 ends it (its path,
// query or fragment, white space) or the text around it does (a quote, a
// bracket, a line's end). An "@" past it is no user part: it may stand in
// the query ("?email=bob@corp.example").
bool EndsAuthority(char c) {
  return c == '/' || c == '?' || c == '#' || IsSpace(c) || c == '"' || c == '\'' || c == '<' || c == '>' ||
         c == '\r' || c == '\n';
}

// What may stand before a "//" that starts an address without a scheme:
// anything but what a path or a word holds ("a//b" is a path); a
// character past ASCII too. A scheme's colon is told apart by the caller.
bool LeadsAddress(const AddressChar& c) {
  if (c.depth < 0)
    return false;  // nothing read: the text right after an address
  const unsigned char u = static_cast<unsigned char>(c.c);
  if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
    return false;
  return strchr("._~+-%/", c.c) == nullptr || c.c == '\0';
}

// What a user part ("user:password") written without "//" before it may
// hold as the log reads it: RFC 3986's userinfo, less the quotes and
// brackets that stand around it in text.
bool IsUserPartChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("-._~!$&*+,;=:%", c) != nullptr);
}

// How far the authority of an address read from |from| runs, and what of
// it is a user part.
struct Authority {
  size_t end;        // where its end starts, or the text's end
  size_t user_end;   // past its last "@"; npos when it has none
  bool host_and_port;  // what follows the last "@" reads as one
};

// The authority from |from|, ended by what is encoded no deeper than
// |depth| (the address's own "//"). After its last "@" a host and an
// optional port: an address literal in brackets or a name, then nothing
// or a colon and digits.
Authority ReadAuthority(const std::string& text, size_t from, int depth) {
  Authority read = {text.size(), std::string::npos, true};
  bool host_start = true;
  bool in_literal = false;
  bool after_literal = false;
  bool colon = false;
  bool digits = false;
  // Past the last character at which no "@" had come and what was read
  // was a host and a whole port: a sentence's punctuation after it
  // ("https://h:8443: timeout", "http://h:80, http://g:80") is no
  // password's.
  size_t host_and_port_end = std::string::npos;
  for (size_t at = from; at < text.size();) {
    const AddressChar c = ReadAddressChar(text, at);
    if (c.depth <= depth && EndsAuthority(c.c)) {
      read.end = at;
      break;
    }
    at = c.at + c.size;
    if (c.c == '@') {
      read.user_end = at;
      read.host_and_port = true;
      host_start = true;
      in_literal = after_literal = colon = false;
      continue;
    }
    if (host_start && c.c == '[') {
      in_literal = true;
    } else if (in_literal) {
      if (c.c == ']') {
        in_literal = false;
        after_literal = true;
      }
    } else if (c.c == ':') {
      if (colon)
        read.host_and_port = false;
      colon = true;
      digits = false;
      after_literal = false;
    } else if (colon ? !(c.c >= '0' && c.c <= '9') : after_literal) {
      read.host_and_port = false;
    } else if (colon) {
      digits = true;
    }
    host_start = false;
    if (read.host_and_port && !in_literal && read.user_end == std::string::npos && colon && digits)
      host_and_port_end = at;
  }
  if (in_literal)
    read.host_and_port = false;
  if (!read.host_and_port && read.user_end == std::string::npos &&
      host_and_port_end != std::string::npos &&
      text.find_first_not_of(":,;.!)", host_and_port_end) >= read.end) {
    read.end = host_and_port_end;
    read.host_and_port = true;
  }
  return read;
}

// Where a user part cut before its "@" by white space ends: a folded value
// joined with a space ("https://user:pa ss@h/p") goes on to an "@" in the
// next word, which is the user part's; else at |end|.
size_t CutUserPartEnd(const std::string& text, size_t end, int depth) {
  size_t at = end;
  while (at < text.size() && IsSpace(text[at]))
    ++at;
  if (at == end)
    return end;
  const Authority next = ReadAuthority(text, at, depth);
  return next.user_end == std::string::npos ? end : next.user_end;
}

// |text| with the user part ("user:password@") of every address in it left
// out, in any spelling: "https://u:pw@h/p", "https:\/\/u:pw@h",
// "https:\u002F\u002Fu:pw@h", "https:&#x2F;&#x2F;u:pw@h",
// "https%3A%2F%2Fu%3Apw%40h" and any mix of them, "//u:pw@h" where an
// address may start, an authority cut before its "@" ("https://u:pw"),
// and "u:pw@h" without "//" before it (a proxy as libcurl names it). A
// user part runs to the last "@" before the authority's end. Characters
// encoded deeper than the address's own "//" end no authority. A field
// written without a space after its colon ("From:bob@h") reads as a user
// part too: nothing tells it from "user:password@h".
std::string TextWithoutUserParts(const std::string& text) {
  if (text.find_first_of("@:%&\\") == std::string::npos)
    return text;  // no "@" or ":", plain or encoded
  std::string out;
  size_t copied = 0;
  // Leaves [from, to) out; what is already left out stays so.
  const auto leave_out = [&](size_t from, size_t to) {
    if (from >= copied) {
      out.append(text, copied, from - copied);
      copied = to;
    } else {
      copied = std::max(copied, to);
    }
  };
  const AddressChar none = {'\0', 0, 0, -1};
  // The text's start reads as a space before it.
  AddressChar two_back = none;
  AddressChar one_back = {' ', 0, 0, 0};
  // The characters a user part without "//" may hold read last, from
  // |run_start|, whether a colon is among them, and the first of them in
  // lower case. A user name holds no "=", "&", ";" or ",": one before the
  // colon ends what came before ("url=user:pw@h"). The colon of
  // "mailto:" is an e-mail address's scheme's.
  size_t run_start = 0;
  bool run_has_colon = false;
  std::string run_head;
  size_t i = 0;
  while (i < text.size()) {
    const AddressChar current = ReadAddressChar(text, i);
    i = current.at + current.size;
    if (current.c == '@' && run_has_colon) {
      // It runs on to the last "@" of the run, as in an authority.
      leave_out(run_start, i);
      run_start = i;
    } else if (current.c == ':' && !(!run_has_colon && run_head == "mailto")) {
      run_has_colon = true;
    } else if (current.c == '@' || current.c == ':' || !IsUserPartChar(current.c) ||
               (!run_has_colon && strchr("=&;,", current.c) != nullptr)) {
      run_start = i;
      run_has_colon = false;
      run_head.clear();
    } else if (run_head.size() < 7) {
      run_head += (current.c >= 'A' && current.c <= 'Z') ? static_cast<char>(current.c - 'A' + 'a') : current.c;
    }
    const bool slashes = current.c == '/' && one_back.c == '/' && one_back.depth >= 0;
    if (!slashes || !((two_back.c == ':' && two_back.depth >= 0) || LeadsAddress(two_back))) {
      two_back = one_back;
      one_back = current;
      continue;
    }
    // The authority, up to its end; its last "@" ends the user part. Only
    // what is encoded no deeper than the address's own "//" ends it, but an
    // "@" of any depth may end its user part: one encoded deeper may end
    // that of an address nested in it.
    const int depth = std::max(current.depth, one_back.depth);
    const Authority authority = ReadAuthority(text, i, depth);
    if (authority.user_end != std::string::npos) {
      // The reading goes on from the host.
      leave_out(i, authority.user_end);
      i = authority.user_end;
      two_back = none;
      one_back = none;
      run_start = i;
      run_has_colon = false;
      run_head.clear();
      continue;
    }
    // With no user part, or one cut before its "@", the reading goes on
    // from the authority's start: deeper-encoded text in it may hold an
    // address of its own.
    if (!authority.host_and_port)
      leave_out(i, CutUserPartEnd(text, authority.end, depth));
    two_back = one_back;
    one_back = current;
  }
  if (copied == 0)
    return text;
  if (copied < text.size())
    out.append(text, copied);
  return out;
}

// The name of a parameter ("access_token=", "access_token%3D") that
// starts at |from|, as the log reader reads it; nothing when none does.
std::string ParameterName(const std::string& text, size_t from) {
  std::string name;
  for (size_t at = from; at < text.size();) {
    const AddressChar c = ReadAddressChar(text, at);
    if (c.c == '=')
      return name;
    if (!((c.c >= 'a' && c.c <= 'z') || (c.c >= 'A' && c.c <= 'Z') || (c.c >= '0' && c.c <= '9') || c.c == '_' ||
          c.c == '.' || c.c == '-'))
      break;
    name += c.c;
    at = c.at + c.size;
  }
  return std::string();
}

// A field name: the token characters of RFC 9110.
bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// Whether |text| from |at| reads as the start of a field, "Name:" with
// optional white space before the colon; |colon| is where that is.
bool ReadsAsField(const std::string& text, size_t at, size_t* colon) {
  size_t end = at;
  while (end < text.size() && IsTokenChar(text[end]))
    ++end;
  if (end == at)
    return false;
  const size_t mark = text.find_first_not_of(" \t", end);
  if (mark == std::string::npos || text[mark] != ':')
    return false;
  *colon = mark;
  return true;
}

// A header value's text with every user part, query, fragment and path
// parameter left out.
std::string ValueTextForLog(const std::string& text) {
  return TextWithoutQueries(TextWithoutUserParts(text));
}

// One field's own text, not a secret: an authority without its user part,
// an address field's reduced to its address, and every user part and
// query in it cut. The user parts go first: a password may hold what
// ends an address.
std::string PartForLog(const std::string& name, const std::string& text) {
  const std::string text_without_users = TextWithoutUserParts(text);
  if (IsAuthorityHeaderName(name))
    return ValueTextForLog(AuthorityForLog(text_without_users));
  if (IsAddressHeaderName(name))
    return ValueTextForLog(AddressForLog(TextWithoutQueries(text_without_users)));
  return TextWithoutQueries(text_without_users);
}

// A request target as the log may show it: without a user part (an
// authority's "user:password@" too, as CONNECT names one), its query, its
// fragment and its path parameters.
std::string TargetForLog(const std::string& target) {
  std::string shown = TextWithoutUserParts(target);
  // No slash or escape in any spelling: an authority ("user:pw@h:443").
  if (shown.find_first_of("/\\%&") == std::string::npos)
    shown = AuthorityForLog(shown);
  return TextForLog(shown);
}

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
  const std::string tail = line.substr(target_end + 1);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const bool versioned = tail.size() >= 6 && tail.compare(0, 5, "HTTP/") == 0 && digit(tail[5]) &&
                         (tail.size() == 6 || (tail.size() == 8 && tail[6] == '.' && digit(tail[7])));
  if (!versioned)
    return false;
  *target = target_start;
  *version = target_end + 1;
  return true;
}

// A "Name: value" line as HeaderValueForLog shows its value; any other
// line, one whose name is no token too, as TextForLog shows it.
std::string FieldLineForLog(const std::string& line) {
  // A pseudo-field's name starts with a colon of its own (":authority:").
  size_t colon = 0;
  if (!ReadsAsField(line, line.empty() || line[0] != ':' ? 0 : 1, &colon) || colon < 2)
    return TextForLog(line);
  // A name may hold what reads as an address's query or fragment mark.
  const std::string name = line.substr(0, colon);
  return TextForLog(name) + ":" + HeaderValueForLog(name, line.substr(colon + 1));
}

// The lines of one field as the log may show them, one by one: the
// field's line as HeaderLineForLog shows it, and each folded line
// (obs-fold: it starts with a space or a tab) with the field it continues,
// so nothing of a secret's value and nothing past an address's path.
class FoldedLines final {
 public:
  std::string Next(const std::string& line) {
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      const size_t text = line.find_first_not_of(" \t");
      switch (fold_) {
        case Fold::kShown:
          // Shown whole only when it would be shown on its own too: a block
          // may start with an indented line, and a plain field's fold may
          // read as a secret field of its own.
          if (text == std::string::npos)
            return line;
          return line.substr(0, text) + Next(line.substr(text));
        case Fold::kHidden:
          return line.substr(0, text);
        case Fold::kAddress: {
          const std::string shown = ValueTextForLog(line);
          if (shown != line)
            fold_ = Fold::kHidden;
          return shown;
        }
      }
    }
    const std::string logged = HeaderLineForLog(line);
    const size_t colon = line.find(':');
    fold_ = Fold::kShown;
    if (colon != std::string::npos && colon > 0) {
      const std::string name = line.substr(0, colon);
      if (IsSecretHeaderName(name) || logged != line)
        // Once anything was cut, what follows belongs to the cut part.
        fold_ = Fold::kHidden;
      else if (IsAddressHeaderName(name))
        fold_ = Fold::kAddress;
    }
    return logged;
  }

 private:
  enum class Fold { kShown, kHidden, kAddress };
  Fold fold_ = Fold::kShown;
};

// One field's line and its folds as the log may show them, a line for
// each. Where a user part runs over a fold ("https://user:pa" and
// " ss@h/p"), the field shows joined on its first line and its folds by
// their white space only. The folds join without their white space: a
// fold may stand anywhere inside an address, and white space ends one.
std::vector<std::string> FieldLinesForLog(const std::vector<std::string>& lines) {
  FoldedLines folded;
  std::vector<std::string> logged;
  for (const std::string& line : lines)
    logged.push_back(folded.Next(line));
  if (lines.size() < 2)
    return logged;
  std::string joined = lines[0];
  std::string each = TextWithoutUserParts(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string text = lines[i].substr(std::min(lines[i].find_first_not_of(" \t"), lines[i].size()));
    joined += text;
    each += TextWithoutUserParts(text);
  }
  if (TextWithoutUserParts(joined) == each)
    return logged;
  const size_t text = joined.find_first_not_of(" \t");
  logged[0] = joined.substr(0, text) + HeaderLineForLog(joined.substr(text));
  for (size_t i = 1; i < lines.size(); ++i)
    logged[i] = lines[i].substr(0, lines[i].find_first_not_of(" \t"));
  return logged;
}

}  // namespace

bool IsSecretHeaderLine(const std::string& line) {
  const size_t colon = line.find(':');
  return colon != std::string::npos && IsSecretHeaderName(line.substr(0, colon));
}

std::string HeaderValueForLog(const std::string& name, const std::string& unmasked) {
  if (IsSecretHeaderName(name))
    return std::string();
  // User parts go from the whole value first: one may run over what reads
  // as the start of another field.
  const std::string value = TextWithoutUserParts(unmasked);
  // A folded line joined onto the value before it may read as a field of
  // its own ("ok Set-Cookie: sid=..."): from there on the text is judged
  // as that field.
  std::string logged;
  std::string field = name;
  size_t start = 0;
  for (size_t at = 1; at < value.size(); ++at) {
    size_t colon = 0;
    if ((value[at - 1] != ' ' && value[at - 1] != '\t') || !ReadsAsField(value, at, &colon))
      continue;
    const std::string inner = value.substr(at, colon - at);
    if (!IsSecretHeaderName(inner) && !IsAddressHeaderName(inner))
      continue;
    // The white space before the inner name stays; an address would drop it.
    const std::string part = value.substr(start, at - start);
    const size_t spaces = part.find_last_not_of(" \t") + 1;
    logged += PartForLog(field, part.substr(0, spaces)) + part.substr(spaces) + TextForLog(inner) + ":";
    if (IsSecretHeaderName(inner))
      return logged;
    field = inner;
    start = colon + 1;
    at = colon;
  }
  return logged + PartForLog(field, value.substr(start));
}

std::string MaskSecretHeaderLines(const std::string& block) {
  // The lines with the break after each: CRLF, a lone CR or LF, or none.
  std::vector<std::string> breaks;
  std::vector<std::string> logged;
  HeaderLinesForLog lines;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find_first_of("\r\n", start);
    if (end == std::string::npos)
      end = block.size();
    for (std::string& line : lines.Next(block.substr(start, end - start)))
      logged.push_back(std::move(line));
    const size_t after = block.compare(end, 2, "\r\n") == 0 ? end + 2 : std::min(end + 1, block.size());
    breaks.push_back(block.substr(end, after - end));
    start = after;
  }
  for (std::string& line : lines.Flush())
    logged.push_back(std::move(line));
  std::string masked;
  masked.reserve(block.size());
  for (size_t i = 0; i < logged.size() && i < breaks.size(); ++i)
    masked += logged[i] + breaks[i];
  return masked;
}

std::string HeaderLineForLog(const std::string& unmasked) {
  // User parts go from the whole line first: an address may stand where a
  // field's name would ("//user:password@host").
  const std::string line = TextWithoutUserParts(unmasked);
  if (base::StartsWith(line, ":path:", base::CompareCase::INSENSITIVE_ASCII))
    return line.substr(0, 6) + TargetForLog(line.substr(6));
  size_t target = 0;
  size_t version = 0;
  if (!IsRequestLine(line, &target, &version))
    return FieldLineForLog(line);
  const std::string path = line.substr(target, version - 1 - target);
  return TextForLog(line.substr(0, target)) + TargetForLog(path) + " " + line.substr(version);
}

std::vector<std::string> HeaderLinesForLog::Next(const std::string& line) {
  const bool fold = !line.empty() && (line[0] == ' ' || line[0] == '\t');
  if (fold && !field_.empty()) {
    field_.push_back(line);
    return std::vector<std::string>();
  }
  std::vector<std::string> ready = Flush();
  field_.push_back(line);
  return ready;
}

std::vector<std::string> HeaderLinesForLog::Flush() {
  std::vector<std::string> ready = FieldLinesForLog(field_);
  field_.clear();
  return ready;
}

std::string TextWithoutQueries(const std::string& text) {
  std::string out;
  size_t copied = 0;
  // What the word read so far holds: a "/", a "//", and whether the part
  // of it after its last "=" starts with "/" (a path).
  bool slash = false;
  bool slashes = false;
  bool path = false;
  bool part_start = true;
  char last = '\0';
  for (size_t i = 0; i < text.size();) {
    const AddressChar c = ReadAddressChar(text, i);
    i = c.at + c.size;
    // A "#" before a parameter is a fragment's even where no address
    // stands before it, and a ";" before one named for a credential
    // (";jsessionid=") a path parameter's.
    const bool mark = c.c == '?' || (c.c == '#' && (slash || !ParameterName(text, i).empty())) ||
                      (c.c == ';' && (slashes || path || IsSecretHeaderName(ParameterName(text, i))));
    if (mark) {
      // To the address's end: a fragment goes with its query.
      out.append(text, copied, c.at - copied);
      copied = std::min(text.find_first_of(" \t\r\n\"'<>", c.at), text.size());
      i = copied;
    }
    if (mark || (c.depth == 0 && c.c != '\0' && strchr(" \t\r\n\"'<>()[]{}", c.c) != nullptr)) {
      slash = slashes = path = false;
      part_start = true;
      last = '\0';
      continue;
    }
    if (c.c == '=') {
      part_start = true;
      path = false;
    } else {
      if (part_start)
        path = c.c == '/';
      part_start = false;
    }
    if (c.c == '/') {
      slashes = slashes || last == '/';
      slash = true;
    }
    last = c.c;
  }
  if (copied == 0)
    return text;
  out.append(text, copied);
  return out;
}

std::string TextForLog(const std::string& text) {
  return TextWithoutQueries(TextWithoutUserParts(text));
}

std::string InfoLineForLog(const std::string& unmasked) {
  // A line that reads as a field is one, whatever brackets its value holds.
  size_t colon = 0;
  if (ReadsAsField(unmasked, 0, &colon))
    return HeaderLineForLog(unmasked);
  // The bracket that closes a field libcurl tells ends its text: a user
  // part cut before its "@" ends there too. User parts go from the whole
  // line first: an address may run over the bracket that seems to open a
  // field.
  const bool closed = !unmasked.empty() && unmasked.back() == ']';
  const std::string close = closed ? "]" : "";
  const std::string line = TextWithoutUserParts(unmasked.substr(0, unmasked.size() - close.size()));
  // The field starts at the first "[" that opens one ("[name:" or
  // "[:pseudo:"); everything after it is the field's, whatever brackets
  // its value holds, up to one closing "]" at the end. A line cut short
  // keeps nothing past the field's start unmasked either.
  for (size_t open = line.find('['); open != std::string::npos; open = line.find('[', open + 1)) {
    if (open + 1 >= line.size())
      break;
    const size_t name = line[open + 1] == ':' ? open + 2 : open + 1;
    if (!ReadsAsField(line, name, &colon))
      continue;
    return TextForLog(line.substr(0, open)) + "[" + HeaderLineForLog(line.substr(open + 1)) + close;
  }
  return TextForLog(line) + close;
}

std::string BodyForLog(const std::string& body) {
  // Masked over the whole body first, so that the cut cannot split an
  // address before its end is seen.
  const std::string head = TextForLog(body).substr(0, 200);
  const bool ascii = std::all_of(head.begin(), head.end(), [](char c) {
    return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t';
  });
  return ascii ? head : base::Base64Encode(head);
}

}  // namespace network
