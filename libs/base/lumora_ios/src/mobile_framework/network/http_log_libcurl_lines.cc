#include "network/http_log_privacy.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/strings/string_util.h"
#include "network/http_log_libcurl_formats.h"
#include "network/http_log_text.h"

namespace network {
namespace log_text {
namespace {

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
    // A comma inside an address is its own: what follows it ("//host")
    // is no address of its own.
    size_t word_end = end;
    while (word_end < text.size() && !IsSpace(text[word_end]))
      ++word_end;
    if (word_end > end && IsAddress(text.substr(at, word_end - at)))
      end = word_end;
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

}  // namespace

}  // namespace log_text

std::string log_text::InfoLineShown(const std::string& line) {
  using namespace log_text;  // NOLINT(build/namespaces): the masking's own helpers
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

}  // namespace network
