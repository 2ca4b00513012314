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

// Fields whose name says they carry a credential, whatever comes before
// the word ("X-Api-Key", "WWW-Authenticate", "Authentication-Info"), and
// the enciphered CGI head. The authority of an HTTP/2 request is an
// address, not a credential.
bool IsSecretHeaderName(const std::string& name) {
  static const char* const kWords[] = {"auth",   "token",   "key",       "secret", "password",
                                       "cookie", "session", "signature", "ticket"};
  std::string trimmed;
  base::TrimWhitespaceASCII(name, base::TRIM_ALL, &trimmed);
  const std::string lower = base::ToLowerASCII(trimmed);
  if (lower == "headhex")
    return true;
  if (lower == ":authority")
    return false;
  for (const char* word : kWords) {
    if (lower.find(word) != std::string::npos)
      return true;
  }
  return false;
}

// Fields whose value is an authority ("user:password@host:port").
bool IsAuthorityHeaderName(const std::string& name) {
  static const char* const kNames[] = {"Host", ":authority"};
  return NameIsOneOf(name, kNames, sizeof(kNames) / sizeof(kNames[0]));
}

// |authority| from its last "@" on; its leading white space stays.
std::string AuthorityForLog(const std::string& authority) {
  const size_t at = authority.rfind('@');
  if (at == std::string::npos)
    return authority;
  const size_t start = authority.find_first_not_of(" \t");
  return authority.substr(0, std::min(start, at)) + authority.substr(at + 1);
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
  text = text.substr(0, text.find_first_of("?# \t"));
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
// as a JSON string escapes it ("\/", "\u002F"; depth 0 too), or
// percent-encoded once or more ("%40", "%2540", ...), spanning |size|
// bytes of the text from |at|.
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

constexpr int kDeepestEncoding = 4;

AddressChar ReadAddressChar(const std::string& text, size_t i) {
  AddressChar escaped;
  if (text[i] == '\\' && ReadEscape(text, i, &escaped))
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

// Whether |c| ends an address's authority, so that no user part runs past
// it: its path, a quote, a bracket, a line's end. A query's or fragment's
// mark does not: a password may hold "?" or "#", and the last "@" tells.
// White space ends it in running text, not in a header value, where a
// folded value joined onto its line has a space inside its address.
bool EndsAuthority(char c, bool header_value) {
  if (c == ' ' || c == '\t')
    return !header_value;
  return c == '/' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\r' || c == '\n';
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

// |text| with the user part ("user:password@") of every address in it left
// out, in any spelling: "https://u:pw@h/p", "https:\/\/u:pw@h",
// "https:\u002F\u002Fu:pw@h", "https%3A%2F%2Fu%3Apw%40h" and any mix of
// them, and "//u:pw@h" where an address may start. A user part runs to the
// last "@" before the authority's end, whatever it holds. Characters
// encoded deeper than the address's own "//" end no authority.
std::string TextWithoutUserParts(const std::string& text, bool header_value) {
  if (text.find('@') == std::string::npos && text.find("40") == std::string::npos)
    return text;  // no "@", plain or encoded
  std::string out;
  size_t copied = 0;
  const AddressChar none = {'\0', 0, 0, -1};
  // The text's start reads as a space before it.
  AddressChar two_back = none;
  AddressChar one_back = {' ', 0, 0, 0};
  size_t i = 0;
  while (i < text.size()) {
    const AddressChar current = ReadAddressChar(text, i);
    i = current.at + current.size;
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
    size_t user_end = std::string::npos;
    for (size_t end = i; end < text.size();) {
      const AddressChar c = ReadAddressChar(text, end);
      if (c.depth <= depth && EndsAuthority(c.c, header_value))
        break;
      if (c.c == '@')
        user_end = c.at + c.size;
      end = c.at + c.size;
    }
    // The reading goes on from the host, or from the authority's start when
    // it has no user part: deeper-encoded text in it may hold an address of
    // its own.
    if (user_end != std::string::npos) {
      out.append(text, copied, i - copied);
      copied = user_end;
      i = user_end;
      two_back = none;
      one_back = none;
    } else {
      two_back = one_back;
      one_back = current;
    }
  }
  if (copied == 0)
    return text;
  out.append(text, copied, std::string::npos);
  return out;
}

// Where the next query of |text| starts, at or after |from|: a "?", or one
// percent-encoded ("%3F", encoded again "%253F", ...); npos when none.
size_t FindQueryMark(const std::string& text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '?')
      return i;
    if (text[i] != '%')
      continue;
    size_t at = i + 1;
    while (text.compare(at, 2, "25") == 0)
      at += 2;
    if (at + 1 < text.size() && text[at] == '3' && (text[at + 1] == 'F' || text[at + 1] == 'f'))
      return i;
  }
  return std::string::npos;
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

// A header value's text with every user part and query left out; its
// white space does not end an address's user part.
std::string ValueTextForLog(const std::string& text) {
  return TextWithoutQueries(TextWithoutUserParts(text, true));
}

// One field's own text, not a secret: an authority without its user part,
// an address field's reduced to its address, and every user part and
// query in it cut. The user parts go first: a password may hold what
// ends an address.
std::string PartForLog(const std::string& name, const std::string& text) {
  const std::string text_without_users = TextWithoutUserParts(text, true);
  if (IsAuthorityHeaderName(name))
    return ValueTextForLog(AuthorityForLog(text_without_users));
  if (IsAddressHeaderName(name))
    return ValueTextForLog(AddressForLog(text_without_users));
  return TextWithoutQueries(text_without_users);
}

// A request target as the log may show it: without a user part (an
// authority's "user:password@" too, as CONNECT names one), its query and
// its fragment.
std::string TargetForLog(const std::string& target) {
  std::string shown = TextWithoutUserParts(target, false);
  if (!shown.empty() && shown[0] != '/' && shown.find("//") == std::string::npos) {
    // No path first and no "//": an authority ("user:pw@h:443").
    const size_t path = std::min(shown.find('/'), shown.size());
    shown = AuthorityForLog(shown.substr(0, path)) + shown.substr(path);
  }
  return TextForLog(shown.substr(0, shown.find_first_of("?#")));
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
// line with its queries cut.
std::string FieldLineForLog(const std::string& line) {
  // A pseudo-field's name starts with a colon of its own (":authority:").
  const size_t colon = line.find(':', line.empty() || line[0] != ':' ? 0 : 1);
  if (colon == std::string::npos || colon == 0 || colon == 1)
    return TextForLog(line);
  const std::string name = line.substr(0, colon);
  return name + ":" + HeaderValueForLog(name, line.substr(colon + 1));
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
// their white space only.
std::vector<std::string> FieldLinesForLog(const std::vector<std::string>& lines) {
  FoldedLines folded;
  std::vector<std::string> logged;
  for (const std::string& line : lines)
    logged.push_back(folded.Next(line));
  if (lines.size() < 2)
    return logged;
  std::string joined;
  std::string each;
  for (const std::string& line : lines) {
    joined += line;
    each += TextWithoutUserParts(line, true);
  }
  if (TextWithoutUserParts(joined, true) == each)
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
  const std::string value = TextWithoutUserParts(unmasked, true);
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
    logged += PartForLog(field, part.substr(0, spaces)) + part.substr(spaces) +
              value.substr(at, colon + 1 - at);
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
  const std::string line = TextWithoutUserParts(unmasked, true);
  if (base::StartsWith(line, ":path:", base::CompareCase::INSENSITIVE_ASCII))
    return line.substr(0, 6) + TargetForLog(line.substr(6));
  size_t target = 0;
  size_t version = 0;
  if (!IsRequestLine(line, &target, &version))
    return FieldLineForLog(line);
  const std::string path = line.substr(target, version - 1 - target);
  return line.substr(0, target) + TargetForLog(path) + " " +
         line.substr(version);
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
  out.reserve(text.size());
  size_t start = 0;
  while (start < text.size()) {
    const size_t mark = FindQueryMark(text, start);
    if (mark == std::string::npos) {
      out.append(text, start, std::string::npos);
      break;
    }
    out.append(text, start, mark - start);
    const size_t end = text.find_first_of(" \t\r\n\"'<>#", mark);
    if (end == std::string::npos)
      break;
    start = end;
  }
  return out;
}

std::string TextForLog(const std::string& text) {
  return TextWithoutQueries(TextWithoutUserParts(text, false));
}

std::string InfoLineForLog(const std::string& unmasked) {
  // User parts go from the whole line first: an address may run over the
  // bracket that seems to open a field.
  const std::string line = TextWithoutUserParts(unmasked, false);
  // The field starts at the first "[" that opens one ("[name:" or
  // "[:pseudo:"); everything after it is the field's, whatever brackets
  // its value holds, up to one closing "]" at the end. A line cut short
  // keeps nothing past the field's start unmasked either.
  for (size_t open = line.find('['); open != std::string::npos; open = line.find('[', open + 1)) {
    if (open + 1 >= line.size())
      break;
    size_t colon = 0;
    const size_t name = line[open + 1] == ':' ? open + 2 : open + 1;
    if (!ReadsAsField(line, name, &colon))
      continue;
    const bool closed = line.back() == ']';
    const std::string field = line.substr(open + 1, line.size() - open - 1 - (closed ? 1 : 0));
    return TextForLog(line.substr(0, open)) + "[" + HeaderLineForLog(field) + (closed ? "]" : "");
  }
  size_t colon = 0;
  if (ReadsAsField(line, 0, &colon))
    return HeaderLineForLog(line);
  return TextForLog(line);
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
