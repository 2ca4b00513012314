#include "network/http_log_privacy.h"

#include <string.h>

#include <algorithm>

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

bool IsSecretHeaderName(const std::string& name) {
  static const char* const kNames[] = {"HeadHex",       "Cookie",        "Set-Cookie",
                                       "Set-Cookie2",   "Authorization", "Proxy-Authorization"};
  return NameIsOneOf(name, kNames, sizeof(kNames) / sizeof(kNames[0]));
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

// One character of a text as an address reads it: plain (depth 0), or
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

AddressChar ReadAddressChar(const std::string& text, size_t i) {
  if (text[i] == '%') {
    size_t at = i + 1;
    int depth = 1;
    // "%25" before another pair is one more layer of encoding.
    while (text.compare(at, 2, "25") == 0 && IsHexPair(text, at + 2)) {
      at += 2;
      ++depth;
    }
    if (IsHexPair(text, at))
      return {static_cast<char>(HexValue(text[at]) * 16 + HexValue(text[at + 1])), i, at + 2 - i, depth};
  }
  return {text[i], i, 1, 0};
}

// Where an address's authority ends: its path, query or fragment, or the
// end of the address in running text.
bool EndsAuthority(char c) {
  return c == '/' || c == '?' || c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
         c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\';
}

// What may stand before a "//" that starts an address without a scheme.
bool LeadsAddress(char c) {
  return c != '\0' && strchr(" \t\"'<=(,;", c) != nullptr;
}

// |text| with the user part ("user:password@") of every address in it left
// out, plain or percent-encoded: "https://u:pw@h/p" and
// "https%3A%2F%2Fu%3Apw%40h" alike, and "//u:pw@h" where an address may
// start. Characters encoded deeper than the address's own "//" are data.
std::string TextWithoutUserParts(const std::string& text) {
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
    const bool slashes = current.c == '/' && one_back.c == '/' && one_back.depth == current.depth;
    if (!slashes || !((two_back.c == ':' && two_back.depth == current.depth) || LeadsAddress(two_back.c))) {
      two_back = one_back;
      one_back = current;
      continue;
    }
    // The authority, up to its end; its last "@" ends the user part.
    size_t end = i;
    size_t user_end = std::string::npos;
    while (end < text.size()) {
      const AddressChar c = ReadAddressChar(text, end);
      if (c.depth <= current.depth) {
        if (EndsAuthority(c.c))
          break;
        if (c.c == '@')
          user_end = c.at + c.size;
      }
      end = c.at + c.size;
    }
    if (user_end != std::string::npos) {
      out.append(text, copied, i - copied);
      copied = user_end;
    }
    i = end;
    two_back = none;
    one_back = none;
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

// One field's own text, not a secret: an address field's reduced to its
// address, and every query in it cut.
std::string PartForLog(const std::string& name, const std::string& text) {
  return TextForLog(IsAddressHeaderName(name) ? AddressForLog(text) : text);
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
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0)
    return TextForLog(line);
  const std::string name = line.substr(0, colon);
  return name + ":" + HeaderValueForLog(name, line.substr(colon + 1));
}

}  // namespace

bool IsSecretHeaderLine(const std::string& line) {
  const size_t colon = line.find(':');
  return colon != std::string::npos && IsSecretHeaderName(line.substr(0, colon));
}

std::string HeaderValueForLog(const std::string& name, const std::string& value) {
  if (IsSecretHeaderName(name))
    return std::string();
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
  std::string masked;
  masked.reserve(block.size());
  HeaderLinesForLog lines;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find_first_of("\r\n", start);
    if (end == std::string::npos)
      end = block.size();
    masked += lines.Next(block.substr(start, end - start));
    // The line break itself: CRLF, or a lone CR or LF.
    if (end < block.size())
      masked += block[end];
    if (block.compare(end, 2, "\r\n") == 0) {
      masked += '\n';
      ++end;
    }
    start = end + 1;
  }
  return masked;
}

std::string HeaderLineForLog(const std::string& line) {
  if (base::StartsWith(line, ":path:", base::CompareCase::INSENSITIVE_ASCII))
    return TextForLog(line.substr(0, line.find_first_of("?#")));
  size_t target = 0;
  size_t version = 0;
  if (!IsRequestLine(line, &target, &version))
    return FieldLineForLog(line);
  const std::string path = line.substr(target, version - 1 - target);
  return line.substr(0, target) + TextForLog(path.substr(0, path.find_first_of("?#"))) + " " +
         line.substr(version);
}

std::string HeaderLinesForLog::Next(const std::string& line) {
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
        const size_t cut = std::min(line.find('#'), FindQueryMark(line, 0));
        if (cut == std::string::npos)
          return line;
        fold_ = Fold::kHidden;
        return line.substr(0, cut);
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
  return TextWithoutQueries(TextWithoutUserParts(text));
}

std::string InfoLineForLog(const std::string& line) {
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

}  // namespace network
