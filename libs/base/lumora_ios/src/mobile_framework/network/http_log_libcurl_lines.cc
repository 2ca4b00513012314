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
        "error connect negotiated "
        // The authentication schemes libcurl names.
        "basic digest ntlm negotiate bearer "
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
                                       "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY",
                                       // The schemes libcurl knows ("Protocol "ftp" not supported").
                                       "dict", "file", "ftp", "ftps", "gopher", "gophers", "http", "https", "imap",
                                       "imaps", "ldap", "ldaps", "mqtt", "pop3", "pop3s", "rtmp", "rtmpe", "rtmps",
                                       "rtmpt", "rtmpte", "rtmpts", "rtsp", "scp", "sftp", "smb", "smbs", "smtp",
                                       "smtps", "telnet", "tftp", "ws", "wss"};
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

// |hosts| tells whether a host alone (a name, "localhost", an IPv4
// address; a certificate's subject named by one) shows: in a slot of a
// format, where libcurl's own words around it say what it is, but not in
// a line of no format, where any word may stand ("Found bundle for host:
// 1 [alice.example]"). A host with its port shows in both: it names the
// end a line tells of ("in connection to h.example:443").
bool IsHarmlessWord(const std::string& word, bool hosts) {
  if (word.empty() || std::none_of(word.begin(), word.end(), IsAlnum))
    return word.size() <= 8;
  if (word == "a" || word == "A" || IsJoinedHarmlessWords(word))
    return true;
  if (!hosts && (IsDottedHostName(word) || IsIpv4(word)))
    return false;
  // A certificate's subject or issuer named by its host ("CN=localhost").
  if (hosts && word.compare(0, 3, "CN=") == 0 &&
      (IsDottedHostName(word.substr(3)) || (word.compare(3, 2, "*.") == 0 && IsDottedHostName(word.substr(5)))))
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

// Whether |text| holds a line break, a NUL or another control byte but a
// tab: none of libcurl's own texts does, and the log shows none of a
// slot's, so that no line of it breaks where a peer chose.
bool HasControlByte(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
  });
}

// One word of a variable part as it shows: an address as AddressForLog
// shows it, a harmless word as it is (a host alone only where |hosts|,
// IsHarmlessWord), with the punctuation a sentence puts around it; any
// other, and one with a control byte, as its length.
std::string VariableWordForLog(const std::string& word, bool hosts) {
  if (HasControlByte(word))
    return LengthForLog(word.size());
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
  else if (at != std::string::npos && core.find('/') == std::string::npos && IsHostAndPort(core.substr(at + 1)) &&
           (hosts || core.find(':', at) != std::string::npos))
    shown = core.substr(at + 1);  // a proxy as libcurl names it: "user:password@host:port"
  else if (IsHarmlessWord(core, hosts))
    shown = core;
  else
    shown = LengthForLog(core.size());
  return word.substr(0, start) + shown + word.substr(end);
}

// A variable part of a libcurl line, word by word: white space as it is;
// a host alone only where |hosts| (VariableWordForLog).
std::string VariableForLog(const std::string& text, bool hosts) {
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
    shown += VariableWordForLog(text.substr(at, end - at), hosts);
    at = end;
  }
  return shown;
}

// The conversion of a printf() format at |at| ("%ld", "%03d", "%.*s"):
// how many bytes it spans, its width ("%02x": 2, else 0) and what it
// stands for, a number ('d', 'x' for hex digits, 'p' for a pointer) or a
// text ('s', "%c" too). '%' for "%%".
char ReadConversion(const char* format, size_t at, size_t* size, size_t* width) {
  size_t end = at + 1;
  *width = 0;
  bool precision = false;
  while (format[end] != '\0' && strchr("0123456789.*-+ #lhzjt", format[end]) != nullptr) {
    precision = precision || format[end] == '.';
    if (IsDigit(format[end]) && !precision)
      *width = *width * 10 + (format[end] - '0');
    ++end;
  }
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

bool IsHostOrLiteral(const std::string& text) {
  return IsHostName(text) || IsIpv6(text) || IsBracketedLiteral(text);
}

// An IP address, bare, in brackets or with a port.
bool IsIpAddress(const std::string& text) {
  if (IsIpv4(text) || IsIpv6(text) || IsBracketedLiteral(text))
    return true;
  if (!text.empty() && text[0] == '[')
    return IsHostAndPort(text);
  const size_t colon = text.rfind(':');
  return colon != std::string::npos && IsIpv4(text.substr(0, colon)) && IsHostAndPort(text);
}

// A proxy or an address where libcurl names one: an address as
// AddressForLog shows it, a host and port without the user part before
// them ("alice:pw@proxy.example:3128"), any other text as its length.
std::string UrlSlotForLog(const std::string& text) {
  if (IsAddress(text))
    return AddressForLog(text);
  const size_t at = text.rfind('@');
  const std::string host = at == std::string::npos ? text : text.substr(at + 1);
  if (text.find('/') == std::string::npos && IsHostAndPort(host))
    return host;
  return LengthForLog(text.size());
}

// |text|, which libcurl wrote at a conversion of the kind |slot|, as the
// log shows it. |field| is the text of the last kFieldName slot before;
// |own_words| a kOwnWords slot's list.
std::string SlotForLog(LibcurlSlot slot, const std::string& text, const std::string& field,
                       const char* own_words) {
  const auto shown_if = [&text](bool harmless) { return harmless ? text : LengthForLog(text.size()); };
  // Words show one by one, each with a control byte as its length.
  if (slot != LibcurlSlot::kWords && HasControlByte(text))
    return LengthForLog(text.size());
  switch (slot) {
    case LibcurlSlot::kWords:
      return VariableForLog(text, true);
    case LibcurlSlot::kHost:
      return shown_if(IsHostOrLiteral(text));
    case LibcurlSlot::kDomain:
      return shown_if(IsHostOrLiteral(text) || (text.compare(0, 2, "*.") == 0 && IsHostName(text.substr(2))) ||
                      (text.compare(0, 1, ".") == 0 && IsHostName(text.substr(1))));
    case LibcurlSlot::kAddress:
      return shown_if(IsListOf(text, IsIpAddress));
    case LibcurlSlot::kProtocol:
      return shown_if(IsListOf(text, IsProtocolName));
    case LibcurlSlot::kUrl:
      return UrlSlotForLog(text);
    case LibcurlSlot::kFileName:
      // The file libcurl reads when the program names none.
      return shown_if(text == ".netrc" || text == "_netrc");
    case LibcurlSlot::kFieldName:
      return FieldNameForLog(text);
    case LibcurlSlot::kFieldValue:
      return HeaderValueForLog(field, text);
    case LibcurlSlot::kOwnWords:
      return shown_if(IsLibcurlOwnWord(own_words, text));
    case LibcurlSlot::kNone:
    case LibcurlSlot::kNumber:
    case LibcurlSlot::kHidden:
      break;
  }
  return text.empty() ? text : LengthForLog(text.size());
}

// One part of a libcurl format as a line is read by it: its own text, a
// number, a pointer, or a text (texts that follow each other at once
// ("%s%s") are one, of their kind where they share one, else hidden).
struct FormatPart {
  enum Kind { kPlain, kDecimal, kHex, kPointer, kText } kind;
  std::string plain;                      // kPlain
  size_t width = 0;                       // kDecimal, kHex: most digits, where another conversion follows at once
  LibcurlSlot slot = LibcurlSlot::kNone;  // kText
  const char* own_words = nullptr;        // kText of kOwnWords
};

// |message|'s parts after the white space it starts with, which is the
// line's lead.
std::vector<FormatPart> FormatParts(const LibcurlFormat& message) {
  const char* const format = message.text;
  std::vector<FormatPart> parts;
  size_t f = 0;
  while (IsSpace(format[f]))
    ++f;
  size_t slot = 0;
  while (format[f] != '\0') {
    if (format[f] != '%' || format[f + 1] == '%') {
      if (parts.empty() || parts.back().kind != FormatPart::kPlain)
        parts.push_back({FormatPart::kPlain, std::string()});
      parts.back().plain += format[f];
      f += format[f] == '%' ? 2 : 1;
      continue;
    }
    size_t size = 0;
    size_t width = 0;
    const char kind = ReadConversion(format, f, &size, &width);
    f += size;
    const char* const own_words = slot < kMostLibcurlSlots ? message.own_words[slot] : nullptr;
    const LibcurlSlot slot_kind = slot < kMostLibcurlSlots ? message.kinds[slot++] : LibcurlSlot::kHidden;
    if (kind == 'd' || kind == 'x') {
      parts.push_back({kind == 'd' ? FormatPart::kDecimal : FormatPart::kHex, std::string()});
      parts.back().width = format[f] == '%' ? width : 0;
    } else if (kind == 'p') {
      parts.push_back({FormatPart::kPointer, std::string()});
    } else if (!parts.empty() && parts.back().kind == FormatPart::kText) {
      // Two lists of libcurl's own words joined are no list of either.
      if (parts.back().slot != slot_kind || slot_kind == LibcurlSlot::kOwnWords)
        parts.back().slot = LibcurlSlot::kHidden;
    } else {
      parts.push_back({FormatPart::kText, std::string()});
      parts.back().slot = slot_kind;
      parts.back().own_words = own_words;
    }
  }
  return parts;
}

// |parts| with each number and pointer read as a text that may be
// anything (a hidden one), joined with a text beside it: the format's own
// words alone, wherever its conversions stand.
std::vector<FormatPart> NumbersAsText(const std::vector<FormatPart>& parts) {
  std::vector<FormatPart> shape;
  for (const FormatPart& part : parts) {
    if (part.kind == FormatPart::kPlain) {
      shape.push_back(part);
      continue;
    }
    if (!shape.empty() && shape.back().kind == FormatPart::kText) {
      shape.back().slot = LibcurlSlot::kHidden;
      shape.back().own_words = nullptr;
      continue;
    }
    shape.push_back({FormatPart::kText, std::string()});
    shape.back().slot = part.kind == FormatPart::kText ? part.slot : LibcurlSlot::kHidden;
    shape.back().own_words = part.kind == FormatPart::kText ? part.own_words : nullptr;
  }
  return shape;
}

// Where a number or a pointer that starts at |at| ends (a sign, or the
// space of "% ld", before a decimal's digits; "0x" and hex digits or
// "(nil)" for a pointer), or npos where none starts there. |digits| and
// |hex| tell where the run of digits, and of hex digits, from each byte
// ends.
size_t NumberEnd(const std::string& line, const FormatPart& part, size_t at, const std::vector<size_t>& digits,
                 const std::vector<size_t>& hex) {
  if (part.kind == FormatPart::kPointer) {
    if (line.compare(at, 5, "(nil)") == 0)
      return at + 5;
    if (line.compare(at, 2, "0x") != 0 || hex[at + 2] == at + 2)
      return std::string::npos;
    return hex[at + 2];
  }
  if (part.kind == FormatPart::kDecimal && at < line.size() &&
      (line[at] == '-' || line[at] == '+' || line[at] == ' '))
    ++at;
  size_t end = part.kind == FormatPart::kDecimal ? digits[at] : hex[at];
  if (part.width > 0)
    end = std::min(end, at + part.width);
  return end == at ? std::string::npos : end;
}

// Where the parts of a format can start in a line: at each of |at|, or,
// after a text, anywhere from |from| on.
struct PartStarts {
  bool anywhere = false;
  size_t from = 0;
  std::vector<size_t> at;  // ascending
};

// Whether a slot of |kind| may hold a secret or a user's data: a reading
// of the line as another format shows none of its bytes.
bool MayHoldASecret(LibcurlSlot kind) {
  return kind == LibcurlSlot::kHidden || kind == LibcurlSlot::kFileName || kind == LibcurlSlot::kUrl ||
         kind == LibcurlSlot::kFieldValue;
}

// Bytes |from| to |to| of a line.
using LineSpan = std::pair<size_t, size_t>;

// A line read as one of libcurl's formats: what it shows, how many bytes
// of the format's own text it matched, the line's bytes it shows other
// than as a length (and of those, the ones it shows as a number or a
// slot's text, not as the format's own), those it takes for a slot that
// may hold a secret, and those it takes for a slot of libcurl's own words
// that hold none of them: libcurl never writes such a text there, which
// may be anything.
struct LibcurlReading {
  std::string shown;
  size_t plain = 0;
  std::vector<LineSpan> shown_spans;
  std::vector<LineSpan> value_spans;
  std::vector<LineSpan> secret_spans;
  std::vector<LineSpan> foreign_spans;
};

bool Overlap(const std::vector<LineSpan>& some, const std::vector<LineSpan>& others) {
  for (const LineSpan& one : some) {
    for (const LineSpan& other : others) {
      if (one.first < other.second && other.first < one.second)
        return true;
    }
  }
  return false;
}

// |line| read whole as the libcurl format of |parts| (FormatParts), in
// |reading|: its plain text and numbers as they are and each text's part
// as its slot's kind shows it (SlotForLog); false when it reads otherwise.
// The white space a format starts with is the line's lead, which the
// caller took off. Plain text compares byte for byte; a number takes all
// its digits (no more than its width where another conversion follows at
// once); a text ends where the plain text after it stands. Every way the
// line reads as the format is found, part by part, forth and back: where a
// text holds the plain text after it ("a=\"x\" for domain y" in a cookie's
// value), a part's bounds differ between them, and the line from the last
// bound all of them share to the next shows its length, so that no part of
// a hidden text shows as the text beside it. Each part reads the line
// once; a plain text's places are found by std::string::find.
bool ReadLibcurlMessage(const std::string& line, const std::vector<FormatPart>& parts,
                        const std::vector<size_t>& digits, const std::vector<size_t>& hex,
                        LibcurlReading* reading) {
  // Most formats differ from the line in their first words.
  if (parts.empty() ||
      (parts[0].kind == FormatPart::kPlain && line.compare(0, parts[0].plain.size(), parts[0].plain) != 0))
    return false;
  // Forth: where each part can start, read from the line's start.
  std::vector<PartStarts> starts(parts.size() + 1);
  starts[0].at.push_back(0);
  for (size_t i = 0; i < parts.size(); ++i) {
    const FormatPart& part = parts[i];
    const PartStarts& here = starts[i];
    PartStarts& next = starts[i + 1];
    if (part.kind == FormatPart::kText) {
      next.anywhere = true;
      next.from = here.at.front();
    } else if (part.kind == FormatPart::kPlain && here.anywhere) {
      for (size_t at = line.find(part.plain, here.from); at != std::string::npos; at = line.find(part.plain, at + 1))
        next.at.push_back(at + part.plain.size());
    } else if (here.anywhere) {
      return false;  // a number right after a text: no format of the table has one
    } else {
      for (size_t at : here.at) {
        const size_t end = part.kind == FormatPart::kPlain
                               ? (line.compare(at, part.plain.size(), part.plain) == 0 ? at + part.plain.size()
                                                                                       : std::string::npos)
                               : NumberEnd(line, part, at, digits, hex);
        // Numbers that start at a sign and at its digits end alike.
        if (end != std::string::npos && (next.at.empty() || next.at.back() != end))
          next.at.push_back(end);
      }
    }
    if (!next.anywhere && next.at.empty())
      return false;
  }
  const PartStarts& last = starts[parts.size()];
  if (!(last.anywhere ? last.from <= line.size()
                      : std::binary_search(last.at.begin(), last.at.end(), line.size())))
    return false;
  // Back: of those, the places from which the rest of the format reads to
  // the line's end.
  std::vector<std::vector<size_t>> bounds(parts.size() + 1);
  bounds[parts.size()].push_back(line.size());
  for (size_t i = parts.size(); i-- > 0;) {
    const FormatPart& part = parts[i];
    const std::vector<size_t>& after = bounds[i + 1];
    std::vector<size_t>& here = bounds[i];
    if (part.kind == FormatPart::kText) {
      for (size_t at : starts[i].at) {
        if (at <= after.back())
          here.push_back(at);
      }
    } else if (part.kind == FormatPart::kPlain) {
      for (size_t end : after)
        here.push_back(end - part.plain.size());
    } else {
      for (size_t at : starts[i].at) {
        if (std::binary_search(after.begin(), after.end(), NumberEnd(line, part, at, digits, hex)))
          here.push_back(at);
      }
    }
  }
  // Each part whose bounds all readings share shows; the line between two
  // shared bounds with others between shows its length.
  LibcurlReading read;
  std::string field;
  for (size_t i = 0; i < parts.size();) {
    const size_t from = bounds[i].front();
    if (bounds[i + 1].size() > 1) {
      size_t j = i + 1;
      while (bounds[j].size() > 1)
        ++j;
      const size_t to = bounds[j].front();
      AppendLengthForLog(to - from, &read.shown);
      for (; i < j; ++i) {
        if (parts[i].kind == FormatPart::kText && MayHoldASecret(parts[i].slot))
          read.secret_spans.emplace_back(from, to);
        if (parts[i].kind == FormatPart::kText && parts[i].slot == LibcurlSlot::kOwnWords)
          read.foreign_spans.emplace_back(from, to);
      }
      continue;
    }
    const size_t to = bounds[i + 1].front();
    const std::string text = line.substr(from, to - from);
    if (parts[i].kind != FormatPart::kText) {
      read.shown += text;
      read.shown_spans.emplace_back(from, to);
      if (parts[i].kind == FormatPart::kPlain)
        read.plain += text.size();
      else
        read.value_spans.emplace_back(from, to);
    } else {
      const std::string slot = SlotForLog(parts[i].slot, text, field, parts[i].own_words);
      if (!text.empty() && slot != LengthForLog(text.size())) {
        read.shown_spans.emplace_back(from, to);
        read.value_spans.emplace_back(from, to);
      }
      if (MayHoldASecret(parts[i].slot) && from < to)
        read.secret_spans.emplace_back(from, to);
      if (parts[i].slot == LibcurlSlot::kOwnWords && from < to && !IsLibcurlOwnWord(parts[i].own_words, text))
        read.foreign_spans.emplace_back(from, to);
      read.shown += slot;
      if (parts[i].slot == LibcurlSlot::kFieldName)
        field = text;
    }
    ++i;
  }
  *reading = std::move(read);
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
      const std::string field = line.substr(open + 1);
      return known + VariableForLog(line.substr(known.size(), open - known.size()), false) + "[" +
             (HasControlByte(field) ? LengthForLog(field.size()) : HeaderLineForLog(field)) + close;
    }
  }
  return known + VariableForLog(line.substr(known.size()), false) + close;
}

// A line of no known format: its first word, when it is a short one of
// letters only with a space after it (a word of libcurl's, not a value or
// a name glued to one), and the length of the rest.
std::string FirstWordAndLength(const std::string& text) {
  size_t word = 0;
  while (word < text.size() && IsLetter(text[word]))
    ++word;
  if (word > 24 || word >= text.size() || text[word] != ' ')
    word = 0;
  return text.substr(0, word) + (word > 0 ? " " : "") + LengthForLog(text.size() - word);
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
  std::vector<size_t> digits(text.size() + 1, text.size());
  std::vector<size_t> hex(text.size() + 1, text.size());
  for (size_t at = text.size(); at-- > 0;) {
    digits[at] = IsDigit(text[at]) ? digits[at + 1] : at;
    hex[at] = IsHexDigit(text[at]) ? hex[at + 1] : at;
  }
  static const std::vector<std::vector<FormatPart>>* const kParts = [] {
    auto* parts = new std::vector<std::vector<FormatPart>>;
    for (const LibcurlFormat& format : kLibcurlFormats)
      parts->push_back(FormatParts(format));
    return parts;
  }();
  std::vector<LibcurlReading> readings;
  for (const std::vector<FormatPart>& parts : *kParts) {
    LibcurlReading reading;
    if (ReadLibcurlMessage(text, parts, digits, hex, &reading))
      readings.push_back(std::move(reading));
  }
  // Of the formats the line reads as, the one whose own words explain
  // most of it ("Hostname 'h' was found in DNS cache" is not "Hostname %s
  // was found in DNS cache" with a quoted host), of those that show no
  // byte another takes for a slot that may hold a secret: a user's name
  // that ends as " (unsupported)" is no "%s (unsupported)" whose words
  // show. Nor does it show as a number or a slot's text a byte that
  // another takes for a text off the list of a slot of libcurl's own
  // words ("DoH request %s"): libcurl never wrote that text there. Where
  // each shows one, the line shows as one of no format.
  const LibcurlReading* chosen = nullptr;
  for (const LibcurlReading& reading : readings) {
    if (chosen != nullptr && reading.plain <= chosen->plain)
      continue;
    bool clear = true;
    for (const LibcurlReading& other : readings) {
      clear = clear && (&other == &reading || (!Overlap(reading.shown_spans, other.secret_spans) &&
                                               !Overlap(reading.value_spans, other.foreign_spans)));
    }
    if (clear)
      chosen = &reading;
  }
  if (chosen != nullptr)
    return lead + chosen->shown;
  if (!readings.empty())
    return lead + FirstWordAndLength(text);
  // A line with a format's own words but where its numbers stand text
  // that libcurl never writes there ("Found bundle for host: 1 [...]",
  // not a pointer) is made to look like that format: it shows as one of
  // no format, not word by word as a known start's rest.
  static const std::vector<std::vector<FormatPart>>* const kShapes = [] {
    auto* shapes = new std::vector<std::vector<FormatPart>>;
    for (const std::vector<FormatPart>& parts : *kParts) {
      std::vector<FormatPart> shape = NumbersAsText(parts);
      if (shape.size() != parts.size() ||
          !std::equal(shape.begin(), shape.end(), parts.begin(),
                      [](const FormatPart& a, const FormatPart& b) { return a.kind == b.kind; }))
        shapes->push_back(std::move(shape));
    }
    return shapes;
  }();
  for (const std::vector<FormatPart>& shape : *kShapes) {
    LibcurlReading reading;
    if (ReadLibcurlMessage(text, shape, digits, hex, &reading))
      return lead + FirstWordAndLength(text);
  }
  for (const char* shape : kKnownInfoLines) {
    if (base::StartsWith(text, shape, base::CompareCase::SENSITIVE)) {
      const size_t size = strlen(shape);
      return lead + text.substr(0, size) + VariableForLog(text.substr(size), false);
    }
  }
  return lead + FirstWordAndLength(text);
}

}  // namespace network
