#include "network/http_log_privacy.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/strings/string_util.h"

namespace network {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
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

// ---------------------------------------------------------------------------
// Names of keys in text: the one place the words of a credential still
// serve, for a form's, a JSON object's or a query's keys.

// The words of a key's name in lower case: split where a character is no
// letter or digit, between a small letter and a capital, before the last
// capital of a run followed by a small letter ("XApiKey"), and between
// letters and digits ("Cookie2").
std::vector<std::string> NameWords(const std::string& name) {
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!IsLetter(c) && !IsDigit(c)) {
      if (!word.empty())
        words.push_back(word);
      word.clear();
      continue;
    }
    if (!word.empty()) {
      const char before = name[i - 1];
      const bool boundary = (lower(before) && upper(c)) ||
                            (upper(before) && upper(c) && i + 1 < name.size() && lower(name[i + 1])) ||
                            (IsDigit(before) != IsDigit(c));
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

}  // namespace

// Whether one word of a key's name says its value is a credential: the
// word itself ("key", "tokens", "passwd", "sig", "otp"), a form of
// "authorize" or "authenticate" (not "author" or "authority"), or such a
// word after a qualifier written as one word ("apikey", "devicetoken").
bool IsCredentialWord(const std::string& word) {
  static const char* const kWords[] = {
      "auth",  "authn",  "authz",     "oauth",    "token",      "key",     "secret",   "password",
      "passwd", "pwd",   "pass",      "passphrase", "passcode", "credential", "cred",  "cookie",
      "session", "sessid", "sid",     "signature", "sig",       "sign",    "ticket",   "csrf",
      "xsrf",   "otp",   "totp",      "hotp",     "mfa",        "pin",     "jwt",      "bearer",
      "hmac",   "nonce", "macaroon",  "saml",     "captcha",    "recaptcha"};
  static const char* const kQualifiers[] = {"api",   "access", "auth",  "refresh", "id",     "client", "private",
                                            "secret", "session", "user", "app",     "csrf",   "xsrf",   "set",
                                            "device", "push",  "login", "sso",     "basic",  "proxy",  "sess",
                                            "master", "secure"};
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
    if (word.size() > size && word.compare(0, size, qualifier) == 0 && listed(word.substr(size)))
      return true;
  }
  return false;
}

// Whether a key's name ("client_secret", "X-Amz-Signature", "mfa_code")
// says its value is a credential, by its words. A word inside another
// word says nothing ("monkey", "author"), nor a key a word before it names
// as no secret (a public key, a cache's key), nor a pin of a public key's
// digest ("pin-sha256"). A code is one after a word that says what it
// proves ("invite_code"); an error's code is none.
bool IsCredentialName(const std::string& name) {
  static const char* const kCodeQualifiers[] = {"invite",   "verification", "verify", "confirmation", "confirm",
                                                "activation", "reset",      "recovery", "security",   "sms",
                                                "login",    "one",          "time",   "backup"};
  const std::vector<std::string> words = NameWords(name);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const std::string before = i > 0 ? words[i - 1] : std::string();
    if ((word == "key" || word == "keys") && (before == "public" || before == "cache"))
      continue;
    if (word == "pin" && i + 1 < words.size() && words[i + 1] == "sha")
      continue;
    if (word == "code" || word == "codes") {
      for (const char* qualifier : kCodeQualifiers) {
        if (before == qualifier)
          return true;
      }
      continue;
    }
    // "2fa" reads as a number and a word.
    if (word == "fa" && !before.empty() && IsDigit(before[0]))
      return true;
    if (IsCredentialWord(word))
      return true;
  }
  return false;
}

namespace {

// ---------------------------------------------------------------------------
// Characters as a log reader's eye reads them.

// One character of a text as an address reads it: plain (depth 0), escaped
// as a JSON string or a script escapes it ("\/", "\u002F", "\x2F",
// "\u{2F}", "\\u002F") or as an HTML character reference ("&#x2F;",
// "&#64;", "&sol;"; depth 0 too), or percent-encoded once or more ("%40",
// "%2540", "%u0040", ...), spanning |size| bytes of the text from |at|.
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

// A character past ASCII reads as a byte that is no mark of an address.
char CharOfCodePoint(long value) {
  return value < 0x80 ? static_cast<char>(value) : '\x80';
}

// The escape of a JSON string or a script at |i| ("\/", "\"", "\n",
// "\u0040", "\x40", "\u{40}") as the character it stands for; false when
// there is none.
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
    *read = {CharOfCodePoint(value), i, 6, 0};
    return true;
  }
  if (next == 'x' && IsHexPair(text, i + 2)) {
    *read = {CharOfCodePoint(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3])), i, 4, 0};
    return true;
  }
  if (next == 'u' && i + 2 < text.size() && text[i + 2] == '{') {
    // Six digits at most, as a code point has.
    size_t at = i + 3;
    long value = 0;
    while (at < text.size() && at - (i + 3) < 6 && HexValue(text[at]) >= 0)
      value = value * 16 + HexValue(text[at++]);
    if (at == i + 3 || at >= text.size() || text[at] != '}')
      return false;
    *read = {CharOfCodePoint(value), i, at + 1 - i, 0};
    return true;
  }
  return false;
}

// The most backslashes read as one escaped escape: each level of JSON
// held in JSON doubles them, and four levels are as deep as any encoding
// is read here. A longer run is read as plain escapes of a backslash up
// to its last ones, so that each place looks this far at most: a run of a
// megabyte was scanned to its end from each of its places.
constexpr size_t kLongestEscapedRun = 16;

// An escape whose backslash is escaped again, as JSON holding JSON writes
// it ("\\u003F", "\\\/"), read as the escape: the reader's eye undoes both.
bool ReadEscapedEscape(const std::string& text, size_t i, AddressChar* read) {
  size_t last = i;
  while (last + 1 < text.size() && text[last + 1] == '\\' && last - i < kLongestEscapedRun)
    ++last;
  if (last == i || last + 1 >= text.size() || strchr("uUx/", text[last + 1]) == nullptr)
    return false;
  AddressChar escaped;
  if (!ReadEscape(text, last, &escaped))
    return false;
  *read = {escaped.c, i, last - i + escaped.size, 0};
  return true;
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
    *read = {CharOfCodePoint(value), i, at - i, 0};
    return true;
  }
  static const struct {
    const char* name;
    char c;
  } kNamed[] = {{"sol;", '/'},    {"colon;", ':'}, {"commat;", '@'}, {"quest;", '?'},  {"num;", '#'},
                {"semi;", ';'},   {"equals;", '='}, {"amp;", '&'},   {"percnt;", '%'}, {"quot;", '"'},
                {"apos;", '\''},  {"lt;", '<'},    {"gt;", '>'},     {"bsol;", '\\'},  {"period;", '.'}};
  for (const auto& named : kNamed) {
    if (text[i + 1] != named.name[0])
      continue;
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
  if (text[i] == '\\' && (ReadEscapedEscape(text, i, &escaped) || ReadEscape(text, i, &escaped)))
    return escaped;
  if (text[i] == '&' && ReadEntity(text, i, &escaped))
    return escaped;
  if (text[i] == '%') {
    // A script's escape() writes "%u003F".
    if (i + 1 < text.size() && (text[i + 1] == 'u' || text[i + 1] == 'U') && IsHexPair(text, i + 2) &&
        IsHexPair(text, i + 4)) {
      const int value = HexValue(text[i + 2]) * 4096 + HexValue(text[i + 3]) * 256 +
                        HexValue(text[i + 4]) * 16 + HexValue(text[i + 5]);
      return {CharOfCodePoint(value), i, 6, 1};
    }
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

// Whether |c| is a plain character (no escape's or encoding's) among
// |marks|.
bool IsPlainOneOf(const AddressChar& c, const char* marks) {
  return c.size == 1 && c.c != '\0' && strchr(marks, c.c) != nullptr;
}

// Where the word that goes on at |from| ends, as the characters are read
// from there: at plain white space, a quote, "<" or ">", or the text's
// end. An escaped quote ("\"") is data of the word: ending there would
// read the rest from inside the escape.
size_t WordEnd(const std::string& text, size_t from) {
  for (size_t at = from; at < text.size();) {
    const AddressChar c = ReadAddressChar(text, at);
    if (IsPlainOneOf(c, " \t\r\n\"'<>"))
      return at;
    at = c.at + c.size;
  }
  return text.size();
}

// ---------------------------------------------------------------------------
// Addresses: their authorities and user parts.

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
  const std::string lead = authority.substr(0, std::min(start, host));
  return IsHostAndPort(Trimmed(shown)) ? lead + shown : lead;
}

bool IsSchemeText(const std::string& text) {
  if (text.empty() || !IsLetter(text[0]))
    return false;
  for (char c : text) {
    if (!IsLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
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
  if (IsLetter(c.c) || IsDigit(c.c))
    return false;
  return strchr("._~+-%/", c.c) == nullptr || c.c == '\0';
}

// What a user part ("user:password") written without "//" before it may
// hold as the log reads it: RFC 3986's userinfo, less the quotes and
// brackets that stand around it in text.
bool IsUserPartChar(char c) {
  if (IsLetter(c) || IsDigit(c))
    return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '*':
    case '+': case ',': case ';': case '=': case ':': case '%':
      return true;
    default:
      return false;
  }
}

// Schemes whose colon is followed by a person's address, not by a user
// and password: "mailto:bob@h", "sip:alice@h", "xmpp:alice@h".
bool IsPersonsAddressScheme(const std::string& scheme) {
  static const char* const kSchemes[] = {"mailto", "sip", "sips", "xmpp", "im", "pres", "tel"};
  // Read at each colon: most words before one are no scheme's length.
  if (scheme.size() < 2 || scheme.size() > 6)
    return false;
  for (const char* known : kSchemes) {
    if (scheme[0] == known[0] && scheme == known)
      return true;
  }
  return false;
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
    } else if (colon ? !IsDigit(c.c) : after_literal) {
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

// Whether |c| ends a word as WordEnd reads it; |depth| is unused.
bool EndsWord(const AddressChar& c, int) {
  if (c.size != 1)
    return false;
  switch (c.c) {
    case ' ': case '\t': case '\r': case '\n': case '"': case '\'': case '<': case '>':
      return true;
    default:
      return false;
  }
}

// Where what goes on at places read in the text's order (a word, a
// value) next meets a character |ends| holds for, each stretch read once:
// places inside one stretch (a user part cut by a "?" in each of many
// addresses of one long word, a key inside a hidden value) share its end.
// The places are read as one reading of the text from its start reads
// them, so that a stretch read from an earlier place holds the same
// characters.
class ReadingEnds final {
 public:
  using Ends = bool (*)(const AddressChar& c, int depth);

  ReadingEnds(const std::string& text, Ends ends, int depth) : text_(text), ends_(ends), depth_(depth) {}

  size_t From(size_t from) {
    if (from >= read_from_ && from <= end_ && known_)
      return end_;
    // A place before the stretch read last reads on to it, or ends before.
    size_t at = from;
    while (at < text_.size() && !(known_ && at >= read_from_ && at <= end_)) {
      const AddressChar c = ReadAddressChar(text_, at);
      if (ends_(c, depth_)) {
        end_ = at;
        break;
      }
      at = c.at + c.size;
    }
    if (at >= text_.size())
      end_ = text_.size();
    read_from_ = from;
    known_ = true;
    return end_;
  }

 private:
  const std::string& text_;
  const Ends ends_;
  const int depth_;
  // Nothing between read_from_ and end_ ends the stretch; end_ does.
  bool known_ = false;
  size_t read_from_ = 0;
  size_t end_ = 0;
};

// Where a user part cut before its "@" ends. Cut by a "?" or "#" (a
// password may hold one), what follows to the address's end is the
// password's rest ("https://u:pw#rest@h" shows "https://"). Cut by white
// space, a folded value joined with a space ("https://user:pa ss@h/p")
// goes on to an "@" in the next word, which is the user part's. Else at
// |end|.
size_t CutUserPartEnd(const std::string& text, size_t end, int depth, ReadingEnds* word_ends) {
  if (end < text.size()) {
    const char mark = ReadAddressChar(text, end).c;
    if (mark == '?' || mark == '#')
      return word_ends->From(end);
  }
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
  // "mailto:" or "sip:" is its scheme's.
  size_t run_start = 0;
  bool run_has_colon = false;
  std::string run_head;
  ReadingEnds word_ends(text, EndsWord, 0);
  size_t i = 0;
  while (i < text.size()) {
    const AddressChar current = ReadAddressChar(text, i);
    i = current.at + current.size;
    if (current.c == '@' && run_has_colon) {
      // It runs on to the last "@" of the run, as in an authority.
      leave_out(run_start, i);
      run_start = i;
    } else if (current.c == ':' && !(!run_has_colon && IsPersonsAddressScheme(run_head))) {
      run_has_colon = true;
    } else if (current.c == '@' || current.c == ':' || !IsUserPartChar(current.c) ||
               (!run_has_colon &&
                (current.c == '=' || current.c == '&' || current.c == ';' || current.c == ','))) {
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
      leave_out(i, CutUserPartEnd(text, authority.end, depth, &word_ends));
    two_back = one_back;
    one_back = current;
  }
  if (copied == 0)
    return text;
  if (copied < text.size())
    out.append(text, copied);
  return out;
}

// ---------------------------------------------------------------------------
// Queries and the values of keys named for a credential.

bool IsKeyChar(char c) {
  return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '-';
}

// The name of a parameter ("access_token=", "access_token%3D") that
// starts at |from|, as the log reader reads it; nothing when none does.
std::string ParameterName(const std::string& text, size_t from) {
  std::string name;
  for (size_t at = from; at < text.size();) {
    const AddressChar c = ReadAddressChar(text, at);
    if (c.c == '=')
      return name;
    if (!IsKeyChar(c.c))
      break;
    name += c.c;
    at = c.at + c.size;
  }
  return std::string();
}

bool IsQuote(const AddressChar& c) {
  return c.c == '"' || c.c == '\'';
}

// Where the quoted value whose opening quote is spelled |quote| and ends
// at |from| ends: at the next quote spelled so that is not escaped; the
// text's end when there is none. A plain double quote is escaped by an
// odd run of backslashes before it; one escaped itself (JSON inside a
// JSON string, "\"") closes where its run, its own backslash with it, is
// one more than a multiple of four.
size_t QuotedValueEnd(const std::string& text, size_t from, const std::string& quote) {
  for (size_t at = text.find(quote, from); at != std::string::npos; at = text.find(quote, at + 1)) {
    if (quote != "\"" && quote != "\\\"")
      return at;
    const size_t mark = at + quote.size() - 1;
    size_t run = 0;
    while (run < mark && text[mark - run - 1] == '\\')
      ++run;
    if (quote == "\"" ? run % 2 == 0 : run % 4 == 1)
      return at;
  }
  return text.size();
}

// The ends of the unquoted values of keys, by their kind: a form's at an
// "&" no deeper than its "=" (|depth|), a JSON object's at a plain "," or
// bracket too, both where their word ends; a "Name: value" line's at the
// line's end or where a quote or a tag around it ends it; an element's
// text at the next tag.
bool EndsFormValue(const AddressChar& c, int depth) {
  return (c.c == '&' && c.depth <= depth) || EndsWord(c, depth);
}

bool EndsJsonValue(const AddressChar& c, int depth) {
  return EndsFormValue(c, depth) || IsPlainOneOf(c, ",}]");
}

bool EndsLineValue(const AddressChar& c, int) {
  return c.c == '\r' || c.c == '\n' || IsPlainOneOf(c, "\"'<>");
}

bool EndsElementText(const AddressChar& c, int) {
  return c.c == '<';
}

// The longest spelling of a quote that opens a value: a longer one (a
// quote percent-encoded over and over) reads as a bare value's start, so
// that the spellings whose ends are looked for are few.
constexpr size_t kLongestQuote = 12;

// Where the quoted values of keys end, each closing quote looked for once
// for each spelling: a key inside a hidden value is read on its own, and
// its value may close where the hidden one does.
class QuotedValueEnds final {
 public:
  explicit QuotedValueEnds(const std::string& text) : text_(text) {}

  size_t From(size_t from, const std::string& quote) {
    for (Known& known : known_) {
      if (known.quote != quote)
        continue;
      if (from < known.from || from > known.end)
        known = {quote, from, QuotedValueEnd(text_, from, quote)};
      return known.end;
    }
    known_.push_back({quote, from, QuotedValueEnd(text_, from, quote)});
    return known_.back().end;
  }

 private:
  struct Known {
    std::string quote;
    size_t from;
    size_t end;  // the closing quote of a value opened anywhere from |from|
  };
  const std::string& text_;
  std::vector<Known> known_;
};

// Whether keys are named for a credential, as IsCredentialName judges
// them. No word of one is shorter than three letters: the short keys of
// addresses and of text ("a:", "u:p") cost no reading of their words; and
// a key judged last is not judged again (a form's keys come again and
// again).
class CredentialKeys final {
 public:
  bool Names(const std::string& key) {
    if (key.size() < 3)
      return false;
    if (key != last_) {
      last_ = key;
      last_names_ = IsCredentialName(key);
    }
    return last_names_;
  }

 private:
  std::string last_;
  bool last_names_ = false;
};

// |text| with the value of every key named for a credential shown as its
// length: a form's or query's ("client_secret=abc&", "password%3Dabc"), a
// JSON object's ("{"access_token":"abc"}", "{\"pin\":1234}"), a "Name:
// value" line's or pair's ("Authorization: Basic abc", "token: abc") and
// an element's text ("<Password>abc</Password>"). A quoted value keeps
// its quotes. The reading goes on inside a hidden value: a key there is
// judged on its own, and where its value runs past the hidden one, what
// both hide shows as one length.
std::string TextWithoutCredentialValues(const std::string& text) {
  if (text.find_first_of("=:%&\\<") == std::string::npos)
    return text;
  std::string out;
  size_t copied = 0;
  // The part hidden last, still growing while a value that starts inside
  // it runs on past it.
  size_t hidden_start = std::string::npos;
  size_t hidden_end = 0;
  const auto flush = [&]() {
    if (hidden_start == std::string::npos)
      return;
    out.append(text, copied, hidden_start - copied);
    out += LengthForLog(hidden_end - hidden_start);
    copied = hidden_end;
    hidden_start = std::string::npos;
  };
  const auto hide_part = [&](size_t start, size_t end) {
    if (end <= start)
      return;
    if (hidden_start != std::string::npos && start < hidden_end) {
      hidden_end = std::max(hidden_end, end);
      return;
    }
    flush();
    hidden_start = start;
    hidden_end = end;
  };
  CredentialKeys credential_keys;
  QuotedValueEnds quoted_ends(text);
  std::vector<ReadingEnds> form_ends;
  std::vector<ReadingEnds> json_ends;
  for (int depth = 0; depth <= kDeepestEncoding; ++depth) {
    form_ends.emplace_back(text, EndsFormValue, depth);
    json_ends.emplace_back(text, EndsJsonValue, depth);
  }
  ReadingEnds line_ends(text, EndsLineValue, 0);
  ReadingEnds element_ends(text, EndsElementText, 0);
  enum class Kind { kForm, kJson, kLine };
  // A value from |value_start|: quoted, up to its closing quote; else up
  // to what ends a value of its kind.
  const auto hide = [&](size_t value_start, Kind kind, int depth) {
    size_t from = value_start;
    if (kind != Kind::kForm) {
      while (from < text.size() && IsSpace(text[from]))
        ++from;
    }
    if (from >= text.size())
      return;
    const AddressChar first = ReadAddressChar(text, from);
    if (IsQuote(first) && first.size <= kLongestQuote) {
      const size_t start = first.at + first.size;
      hide_part(start, quoted_ends.From(start, text.substr(first.at, first.size)));
      return;
    }
    depth = std::min(std::max(depth, 0), kDeepestEncoding);
    ReadingEnds& ends = kind == Kind::kForm ? form_ends[depth] : kind == Kind::kJson ? json_ends[depth] : line_ends;
    hide_part(from, ends.From(from));
  };
  // The key characters read last, and the quote right before them; a key
  // a quote closed, waiting for its colon; an element's name, waiting for
  // the ">" that ends its tag.
  std::string key;
  std::string key_quote;
  std::string quote_before;
  std::string json_key;
  bool after_tag_open = false;
  bool key_names_element = false;
  std::string element;
  char last = '\0';
  for (size_t i = 0; i < text.size();) {
    const AddressChar c = ReadAddressChar(text, i);
    i = c.at + c.size;
    const char before = last;
    last = c.c;
    if (IsKeyChar(c.c)) {
      if (key.empty()) {
        key_quote = quote_before;
        key_names_element = after_tag_open;
      }
      after_tag_open = false;
      key += c.c;
      json_key.clear();
      quote_before.clear();
      continue;
    }
    // A namespace's prefix ("<s:Password>") goes before the name.
    const bool prefix = key_names_element && c.c == ':';
    if (key_names_element)
      element = key;
    key_names_element = false;
    after_tag_open = c.c == '<' || prefix;
    if (c.c == '<') {
      element.clear();
    } else if (c.c == '>') {
      if (before != '/' && credential_keys.Names(element))
        hide_part(i, element_ends.From(i));
      element.clear();
    }
    if (c.c == '=' && !key.empty()) {
      if (credential_keys.Names(key))
        hide(i, Kind::kForm, c.depth);
    } else if (IsQuote(c) && !key.empty() && key_quote == text.substr(c.at, c.size)) {
      json_key = key;
      key.clear();
      quote_before.clear();
      continue;
    } else if (c.c == ':' && !json_key.empty()) {
      if (credential_keys.Names(json_key))
        hide(i, Kind::kJson, c.depth);
    } else if (c.c == ':' && !key.empty()) {
      if (credential_keys.Names(key))
        hide(i, Kind::kLine, c.depth);
    } else if (IsSpace(c.c) && !json_key.empty()) {
      continue;  // "key" : value
    }
    key.clear();
    json_key.clear();
    quote_before = IsQuote(c) ? text.substr(c.at, c.size) : std::string();
  }
  flush();
  if (copied == 0)
    return text;
  out.append(text, copied);
  return out;
}

// |text| without its queries, as TextWithoutQueries cuts them; with
// |every_fragment| without any fragment either, as an address field or
// a request target shows none.
std::string CutQueries(const std::string& text, bool every_fragment) {
  if (text.find_first_of("?#;%&\\") == std::string::npos)
    return text;
  std::string out;
  size_t copied = 0;
  // What the word read so far holds: a "/", a "//", and whether the part
  // of it after its last "=" starts with "/" (a path).
  bool slashes = false;
  bool path = false;
  bool part_start = true;
  char last = '\0';
  // Whether the word goes on after "url=", where a page or a Refresh
  // field names the address the client goes to: a key there (a file
  // share's) rides in the fragment, which no server is sent. The key
  // characters read last, as far as they may spell "url".
  bool redirect = false;
  std::string key;
  for (size_t i = 0; i < text.size();) {
    const AddressChar c = ReadAddressChar(text, i);
    i = c.at + c.size;
    // A "#" before a parameter is a fragment's even where no address
    // stands before it, and a ";" before one in an address, or before one
    // named for a credential anywhere (";jsessionid="), a path
    // parameter's. Before anything else they are a path's or a
    // sentence's.
    bool mark = c.c == '?';
    if (c.c == '#' || c.c == ';') {
      const std::string parameter = ParameterName(text, i);
      mark = (c.c == '#' && every_fragment) ||
             (!parameter.empty() && (c.c == '#' || slashes || path || IsCredentialName(parameter)));
    }
    if (mark) {
      // To the address's end: a fragment goes with its query.
      out.append(text, copied, c.at - copied);
      copied = WordEnd(text, c.at);
      i = copied;
    } else if (c.c == '#' && (redirect || (IsPlainOneOf(c, "#") && (slashes || path)))) {
      // An address's fragment shows as its length: no server is sent one,
      // so a log never needs it, and a file share's key rides there.
      const size_t end = WordEnd(text, i);
      if (end > i) {
        out.append(text, copied, i - copied);
        out += LengthForLog(end - i);
        copied = end;
        i = end;
      }
    }
    if (mark || (c.depth == 0 && c.c != '\0' && strchr(" \t\r\n\"'<>()[]{}", c.c) != nullptr)) {
      slashes = path = false;
      part_start = true;
      last = '\0';
      redirect = false;
      key.clear();
      continue;
    }
    if (c.c == '=')
      redirect = redirect || base::EqualsCaseInsensitiveASCII(key, "url");
    if (IsKeyChar(c.c) && key.size() < 4)
      key += c.c;
    else
      key = IsKeyChar(c.c) ? "...." : "";
    if (c.c == '=') {
      part_start = true;
      path = false;
    } else {
      if (part_start)
        path = c.c == '/';
      part_start = false;
    }
    if (c.c == '/')
      slashes = slashes || last == '/';
    last = c.c;
  }
  if (copied == 0)
    return text;
  out.append(text, copied);
  return out;
}

}  // namespace

std::string TextWithoutQueries(const std::string& text) {
  return CutQueries(text, false);
}

std::string TextForLog(const std::string& text) {
  // User parts first: a password may hold what reads as a query's mark.
  return TextWithoutCredentialValues(TextWithoutQueries(TextWithoutUserParts(text)));
}

namespace {

// ---------------------------------------------------------------------------
// Header lines.

// A request target as the log may show it: without a user part (an
// authority's "user:password@" too, as CONNECT names one), its query, its
// fragment and its path parameters.
std::string TargetForLog(const std::string& target) {
  std::string shown = TextWithoutUserParts(target);
  // No slash or escape in any spelling: an authority ("user:pw@h:443").
  if (shown.find_first_of("/\\%&") == std::string::npos)
    shown = AuthorityForLog(shown);
  return TextForLog(CutQueries(shown, true));
}

// A field name: the token characters of RFC 9110.
bool IsTokenChar(char c) {
  return IsLetter(c) || IsDigit(c) || (c != '\0' && strchr("!#$%&'*+-.^_`|~", c) != nullptr);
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
  const bool versioned = tail.size() >= 6 && tail.compare(0, 5, "HTTP/") == 0 && IsDigit(tail[5]) &&
                         (tail.size() == 6 || (tail.size() == 8 && tail[6] == '.' && IsDigit(tail[7])));
  if (!versioned)
    return false;
  *target = target_start;
  *version = target_end + 1;
  return true;
}

// Whether |line| is a status line: "HTTP/" with a version, a space and
// three digits, then nothing or a space and its reason.
bool IsStatusLine(const std::string& line) {
  if (line.compare(0, 5, "HTTP/") != 0 || line.size() < 10 || !IsDigit(line[5]))
    return false;
  size_t at = 6;
  if (line[at] == '.') {
    if (!IsDigit(line[at + 1]))
      return false;
    at += 2;
  }
  if (at + 4 > line.size() || line[at] != ' ' || !IsDigit(line[at + 1]) || !IsDigit(line[at + 2]) ||
      !IsDigit(line[at + 3]))
    return false;
  return at + 4 == line.size() || line[at + 4] == ' ';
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
  const std::string lead = LeadingSpace(line);
  const std::string text = line.substr(lead.size());
  size_t target = 0;
  size_t version = 0;
  if (IsRequestLine(text, &target, &version) || IsStatusLine(text))
    return false;
  const size_t colon = text.find(':', text.empty() || text[0] != ':' ? 0 : 1);
  if (colon == std::string::npos)
    return false;
  *field = {lead, text.substr(0, colon), text.substr(colon + 1)};
  return true;
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// A line of a header block that is no field's: a request line with its
// target masked as a target, a status line and any other text as text.
// A line break inside starts a line a reader takes for a field.
std::string OtherLineForLog(const std::string& line) {
  if (HasLineBreak(line))
    return MaskSecretHeaderLines(line);
  const std::string lead = LeadingSpace(line);
  const std::string text = line.substr(lead.size());
  size_t target = 0;
  size_t version = 0;
  if (!IsRequestLine(text, &target, &version))
    return lead + TextForLog(text);
  const std::string path = text.substr(target, version - 1 - target);
  return lead + TextForLog(text.substr(0, target)) + TargetForLog(path) + " " + text.substr(version);
}

const HarmlessField* HarmlessFieldNamed(const std::string& name) {
  for (const HarmlessField& field : kHarmlessFields) {
    if (base::EqualsCaseInsensitiveASCII(name, field.name))
      return &field;
  }
  return nullptr;
}

// What an authentication challenge's token68 ("Negotiate YIIC...==") and
// a parameter's name may hold.
bool IsToken68Char(char c) {
  return IsLetter(c) || IsDigit(c) || (c != '\0' && strchr("-._~+/", c) != nullptr);
}

// The schemes of authentication a challenge names, as registered: a word
// that is none of them may be a token68 a fold split off.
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

// An authentication challenge (RFC 9110: "Bearer realm="api",
// error="invalid_token", error_description="..."", challenges and
// parameters separated by commas) as the log shows it, in one pass: a
// known scheme, and the values of "realm" and "error", masked as text;
// any other parameter's value as its length in its quotes; a token68 and
// anything past what reads as a challenge as its length.
std::string ChallengeForLog(const std::string& value) {
  std::string shown;
  size_t at = 0;
  // Right after a scheme a token68 may stand, which a parameter's name
  // does not end.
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
      break;  // no challenge's: the rest shows its length
    const std::string word = value.substr(at, word_end - at);
    size_t equals = word_end;
    while (equals < value.size() && IsSpace(value[equals]))
      ++equals;
    size_t value_start = equals + 1;
    while (value_start < value.size() && IsSpace(value[value_start]))
      ++value_start;
    const bool parameter = equals < value.size() && value[equals] == '=' && value_start < value.size() &&
                           value[value_start] != '=' && value[value_start] != ',' &&
                           word.find('/') == std::string::npos;
    if (!parameter) {
      // A token68 with its padding, or a scheme.
      size_t end = word_end;
      while (end < value.size() && value[end] == '=')
        ++end;
      const bool scheme = !after_scheme && end == word_end && IsKnownAuthScheme(word);
      shown += scheme ? word : LengthForLog(end - at);
      after_scheme = scheme;
      at = end;
      continue;
    }
    // A parameter: a quoted string (its escapes skipped) or a token.
    size_t end = value_start;
    if (value[value_start] == '"') {
      end = value_start + 1;
      while (end < value.size() && value[end] != '"')
        end += value[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, value.size());
    } else {
      while (end < value.size() && IsToken68Char(value[end]))
        ++end;
    }
    if (end == value_start)
      break;
    shown += value.substr(at, value_start - at);
    const std::string parameter_value = value.substr(value_start, end - value_start);
    if (base::EqualsCaseInsensitiveASCII(word, "realm") || base::EqualsCaseInsensitiveASCII(word, "error")) {
      shown += TextForLog(parameter_value);
    } else if (parameter_value[0] == '"') {
      const bool closed = parameter_value.size() > 1 && parameter_value.back() == '"';
      shown += "\"" + LengthForLog(parameter_value.size() - (closed ? 2 : 1)) + (closed ? "\"" : "");
    } else {
      shown += LengthForLog(parameter_value.size());
    }
    after_scheme = false;
    at = end;
  }
  if (at < value.size())
    shown += LengthForLog(value.size() - at);
  return shown;
}

// The value of a field on the harmless list as its entry shows it. User
// parts go first: a password may hold what ends an address. A line break
// inside starts a line a reader takes for a fold, or for a field of its
// own.
std::string ListedValueForLog(const HarmlessField& field, const std::string& value) {
  if (HasLineBreak(value)) {
    const std::string named = std::string(field.name) + ":";
    return MaskSecretHeaderLines(named + value).substr(named.size());
  }
  switch (field.shown) {
    case LoggedValue::kText:
      break;
    case LoggedValue::kAddress:
      return TextForLog(AddressForLog(CutQueries(TextWithoutUserParts(value), true)));
    case LoggedValue::kAuthority:
      return TextForLog(AuthorityForLog(TextWithoutUserParts(value)));
    case LoggedValue::kTarget:
      return TargetForLog(value);
    case LoggedValue::kChallenge:
      return ChallengeForLog(value);
  }
  return TextForLog(value);
}

std::string CommonStart(const std::string& a, const std::string& b) {
  const auto differ = std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin());
  return std::string(a.begin(), differ.first);
}

// The lines of one field (its line and its folds, each line after the
// first a fold) as the log shows them, from |head| on; the index of the
// line after them: a fold that reads as a field of its own is judged as
// one, with the folds after it.
size_t LogField(const std::vector<std::string>& lines, size_t head, std::vector<std::string>* logged) {
  FieldLine field;
  if (!ReadFieldLine(lines[head], &field)) {
    logged->push_back(OtherLineForLog(lines[head]));
    return head + 1;
  }
  const size_t end = lines.size();
  const std::string named = field.lead + FieldNameForLog(field.name) + ":";
  const HarmlessField* listed = HarmlessFieldNamed(field.name);
  if (!listed) {
    // The value's length as a recipient joins its folds, with a space.
    size_t length = Trimmed(field.value).size();
    for (size_t i = head + 1; i < end; ++i) {
      const size_t text = Trimmed(lines[i]).size();
      if (text > 0)
        length += (length > 0 ? 1 : 0) + text;
    }
    logged->push_back(named + LeadingSpace(field.value) + LengthForLog(length));
    for (size_t i = head + 1; i < end; ++i)
      logged->push_back(LeadingSpace(lines[i]));
    return end;
  }
  const std::string shown = ListedValueForLog(*listed, field.value);
  logged->push_back(named + shown);
  // What follows an address is none of it.
  bool hidden = listed->shown == LoggedValue::kAddress || listed->shown == LoggedValue::kAuthority ||
                shown != field.value;
  for (size_t i = head + 1; i < end; ++i) {
    const std::string lead = LeadingSpace(lines[i]);
    const std::string text = lines[i].substr(lead.size());
    if (hidden) {
      logged->push_back(lead);
      continue;
    }
    FieldLine inner;
    if (ReadFieldLine(text, &inner))
      return i;
    const std::string fold = ListedValueForLog(*listed, text);
    logged->push_back(lead + fold);
    // Once anything was cut, what follows belongs to the cut part.
    hidden = fold != text;
  }
  return end;
}

// One line, with no folds, as the log shows it.
std::string LineForLog(const std::string& line) {
  std::vector<std::string> logged;
  LogField({line}, 0, &logged);
  return logged.front();
}

// |lines|' first line with the text of its folds joined onto it without
// their white space, as a reader joins an address a fold split.
std::string JoinedFolds(const std::vector<std::string>& lines) {
  std::string joined = lines.front();
  for (size_t i = 1; i < lines.size(); ++i)
    joined += lines[i].substr(LeadingSpace(lines[i]).size());
  return joined;
}

// Whether a user part runs over the folds of |lines|: joined, their text
// loses another user part than its lines do one by one.
bool UserPartRunsOverFolds(const std::vector<std::string>& lines) {
  std::string each;
  for (const std::string& line : lines)
    each += TextWithoutUserParts(line.substr(LeadingSpace(line).size()));
  const std::string joined = JoinedFolds(lines);
  return TextWithoutUserParts(joined.substr(LeadingSpace(joined).size())) != each;
}

// One field's lines as the log shows them, a line for each. Where a user
// part runs over the folds (a field off the list hides it anyway), the
// first line shows only what it and the joined line both show, and the
// folds their white space.
std::vector<std::string> FieldLinesForLog(const std::vector<std::string>& lines) {
  std::vector<std::string> logged;
  if (lines.empty())
    return logged;
  FieldLine field;
  const bool unlisted = ReadFieldLine(lines.front(), &field) && !HarmlessFieldNamed(field.name);
  if (lines.size() > 1 && !unlisted && UserPartRunsOverFolds(lines)) {
    logged.push_back(CommonStart(LineForLog(lines.front()), LineForLog(JoinedFolds(lines))));
    for (size_t i = 1; i < lines.size(); ++i)
      logged.push_back(LeadingSpace(lines[i]));
    return logged;
  }
  for (size_t head = 0; head < lines.size();)
    head = LogField(lines, head, &logged);
  return logged;
}

// ---------------------------------------------------------------------------
// libcurl's own account.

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

bool IsHexDigit(char c) {
  return HexValue(c) >= 0;
}

// Whether |line| reads whole as libcurl's |format| (kLibcurlMessages). One
// pass: plain text compares byte for byte; a number takes its digits (a
// "-" before them), a pointer "0x" and hex digits or "(nil)"; a text ends
// where the plain text after it next stands, or with the line when the
// format ends there or at another conversion. Nothing is tried twice.
bool ReadsAsLibcurlMessage(const std::string& line, const char* format) {
  size_t at = 0;
  size_t f = 0;
  while (format[f] != '\0') {
    if (format[f] != '%' || format[f + 1] == '%') {
      const size_t skip = format[f] == '%' ? 2 : 1;
      if (at >= line.size() || line[at] != format[f])
        return false;
      ++at;
      f += skip;
      continue;
    }
    size_t size = 0;
    const char kind = ReadConversion(format, f, &size);
    f += size;
    if (kind == 'd' || kind == 'x') {
      if (kind == 'd' && at < line.size() && line[at] == '-')
        ++at;
      const size_t digits = at;
      while (at < line.size() && (kind == 'd' ? IsDigit(line[at]) : IsHexDigit(line[at])))
        ++at;
      if (at == digits)
        return false;
      continue;
    }
    if (kind == 'p') {
      if (line.compare(at, 5, "(nil)") == 0) {
        at += 5;
        continue;
      }
      if (line.compare(at, 2, "0x") != 0)
        return false;
      at += 2;
      const size_t digits = at;
      while (at < line.size() && IsHexDigit(line[at]))
        ++at;
      if (at == digits)
        return false;
      continue;
    }
    // A text: up to the plain text that follows it in the format.
    size_t text_end = f;
    while (format[text_end] != '\0' && format[text_end] != '%')
      ++text_end;
    const std::string next(format + f, text_end - f);
    if (next.empty()) {
      // A text right before another conversion has no end to find: no
      // message has one.
      if (format[f] != '\0')
        return false;
      at = line.size();
      continue;
    }
    if (format[text_end] == '\0') {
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
  }
  return at == line.size();
}

bool IsLibcurlMessage(const std::string& line) {
  for (const char* format : kLibcurlMessages) {
    if (ReadsAsLibcurlMessage(line, format))
      return true;
  }
  return false;
}

// A host the program pins to an address, as libcurl tells it ("Added
// h:443:127.0.0.1 to DNS cache"); the cookie engine's "Added cookie"
// lines end otherwise.
bool IsPinnedHostLine(const std::string& line) {
  return base::StartsWith(line, "Added ", base::CompareCase::SENSITIVE) &&
         base::EndsWith(line, " to DNS cache", base::CompareCase::SENSITIVE) && line.find('"') == std::string::npos;
}

// How libcurl tells a request's field ("h2h3 [name: value]"; "[HTTP/2]
// [1] [name: value]" in later versions).
const char* const kFieldInfoLines[] = {"h2h3 [", "[HTTP/2] ["};

// A field libcurl tells in brackets: from the first bracket that holds a
// colon before it closes ("[name:", "[:pseudo:"; not "[HTTP/2]" or "[1]")
// to the line's end, whatever brackets its value holds, up to one closing
// "]" at the end. A line cut short keeps nothing past the field's start
// unmasked either.
std::string BracketedFieldLineForLog(const std::string& unmasked) {
  const bool closed = !unmasked.empty() && unmasked.back() == ']';
  const std::string close = closed ? "]" : "";
  // User parts go from the whole line first: an address may run over the
  // bracket that seems to open a field.
  const std::string line = TextWithoutUserParts(unmasked.substr(0, unmasked.size() - close.size()));
  // One reading: the first "[" not closed before a colon comes.
  size_t open = std::string::npos;
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '[' && open == std::string::npos) {
      open = at;
    } else if (line[at] == ']') {
      open = std::string::npos;
    } else if (line[at] == ':' && open != std::string::npos) {
      return TextForLog(line.substr(0, open)) + "[" + HeaderLineForLog(line.substr(open + 1)) + close;
    }
  }
  return TextForLog(line) + close;
}

}  // namespace

std::string FieldNameForLog(const std::string& name) {
  const size_t start = !name.empty() && name[0] == ':' ? 1 : 0;
  const bool plain = name.size() > start && std::all_of(name.begin() + start, name.end(), IsKeyChar);
  return plain ? name : LengthForLog(name.size());
}

std::string HeaderValueForLog(const std::string& name, const std::string& value) {
  const HarmlessField* listed = HarmlessFieldNamed(name);
  if (!listed)
    return LeadingSpace(value) + LengthForLog(Trimmed(value).size());
  return ListedValueForLog(*listed, value);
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

std::string HeaderLineForLog(const std::string& line) {
  return FieldLinesForLog({line}).front();
}

std::vector<std::string> HeaderLinesForLog::Next(const std::string& line) {
  const bool fold = !line.empty() && IsSpace(line[0]);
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

std::string InfoLineForLog(const std::string& line) {
  const std::string lead = LeadingSpace(line);
  const std::string text = line.substr(lead.size());
  for (const char* shape : kFieldInfoLines) {
    if (base::StartsWith(text, shape, base::CompareCase::SENSITIVE))
      return lead + BracketedFieldLineForLog(text);
  }
  for (const char* shape : kKnownInfoLines) {
    if (base::StartsWith(text, shape, base::CompareCase::SENSITIVE))
      return lead + TextForLog(text);
  }
  if (IsPinnedHostLine(text) || IsLibcurlMessage(text))
    return lead + TextForLog(text);
  if (text.empty())
    return line;
  // Its first word, when it is a short one of letters only with a space
  // after it: a word of libcurl's, not a value or a name glued to one.
  size_t word = 0;
  while (word < text.size() && IsLetter(text[word]))
    ++word;
  if (word > 24 || word >= text.size() || text[word] != ' ')
    word = 0;
  return lead + text.substr(0, word) + (word > 0 ? " " : "") + LengthForLog(text.size() - word);
}

std::string RawReplyForLog(const std::string& reply) {
  // The head runs to its first empty line after a line of text, past that
  // line's break: empty lines before its status line are none of a page's
  // (a peer may send a stray one). A line breaks as in
  // MaskSecretHeaderLines (CRLF, a lone CR or LF).
  size_t start = 0;
  bool text_before = false;
  while (start < reply.size()) {
    const size_t end = reply.find_first_of("\r\n", start);
    if (end == std::string::npos)
      break;
    const size_t after = reply.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    if (end == start && text_before)
      return MaskSecretHeaderLines(reply.substr(0, after)) + TextForLog(reply.substr(after));
    text_before = text_before || end > start;
    start = after;
  }
  return MaskSecretHeaderLines(reply);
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
