#include "network/http_log_privacy.h"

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

// A "Name: value" line as HeaderValueForLog shows its value.
std::string FieldLineForLog(const std::string& line) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0)
    return line;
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
  if (IsAddressHeaderName(name))
    return AddressForLog(value);
  return value;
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
    return line.substr(0, line.find_first_of("?#"));
  const size_t target = line.find(' ');
  const size_t version = line.rfind(" HTTP/");
  if (target == std::string::npos || version == std::string::npos || version <= target ||
      line.find(':') < target) {
    return FieldLineForLog(line);
  }
  const std::string path = line.substr(target + 1, version - target - 1);
  return line.substr(0, target + 1) + path.substr(0, path.find_first_of("?#")) +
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
        const size_t cut = line.find_first_of("?#");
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
    if (IsSecretHeaderName(name))
      fold_ = Fold::kHidden;
    else if (IsAddressHeaderName(name))
      // Once anything was cut, what follows belongs to the cut part.
      fold_ = logged == line ? Fold::kAddress : Fold::kHidden;
  }
  return logged;
}

std::string TextWithoutQueries(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (start < text.size()) {
    const size_t mark = text.find('?', start);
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

}  // namespace network
