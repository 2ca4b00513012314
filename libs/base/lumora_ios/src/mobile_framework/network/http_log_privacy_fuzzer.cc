// libFuzzer target: outside text (a body, an address, a header field, a
// line of libcurl's own account) through every road of the log masking,
// with a known secret planted in a place whose grammar never shows it:
//
//   bodies:     a JSON value or name, an XML element's text, an attribute,
//               a CDATA section, an HTML title, a form value, a text line
//   addresses:  a user part, a query, a fragment, a path parameter
//   fields:     a value off the harmless list, a token68, a challenge's
//               parameter, a trace's vendor part, a fold
//   libcurl:    each text of each of its formats, the rest of each known
//               line, a field it tells in brackets; and each format filled
//               by its slots' kinds, harmless values where a slot shows and
//               the secret (as it is, shaped as a host, shaped as a
//               number) in one slot that never shows it: a hidden one, an
//               address's user part, query or fragment, a proxy's user, a
//               field's value under a name off the list, a file's path, a
//               host, domain, address or protocol slot given a text of no
//               such kind, a slot of libcurl's own words given a text off
//               its list
//
// and, as values that look harmless but that no list vouches for:
//
//   numbers:    under a name off the list, in JSON, XML and a form
//   paths:      a segment of letters of both cases and digits, on every
//               road that shows an address
//   parameters: of a harmless field, that the field's grammar does not name
//   folds:      a folded line under a harmless field; a field line a fold
//               carries in, its colon with no space after it, under a
//               field whose grammar takes words
//   fields:     a word off the grammar of a field whose grammar is narrow
//               (a number of seconds, a date, a disposition's type)
//
// The first input byte chooses the place (and, divided, the template
// within it; http_log_privacy_fuzzer_places.h); for a libcurl format the
// two bytes after the second choose the format, so that a seed names the
// one it reaches. The second grows the text before the secret: from 128 on it
// is repeated, for one input in kGrownShare by the input's bytes, to
// (byte - 127) * 64 bytes, and for one in kLargeShare to (byte - 127) *
// 8 KB, so a campaign
// meets inputs of up to a megabyte without a corpus of them and spends
// most of its time on small ones. The rest is the text around the secret,
// split at its first NUL into what comes before and after. That text
// holds no "Q" or "Z" (they are made small), no "9" (made a "7"), and for
// the header and libcurl lines no line break, so each pair of the
// secret's bytes ("QZ", "Z*", "*Q"; "Qz", "7Q" of the word-like one) that
// any road shows is a byte of the secret shown, as is the planted number.
//
// Every road ends (no hang), shows at most its bound (a block at most
// kLongestLoggedHead, a body kLongestShownBody, with their marks), and an
// input takes CPU time within a fixed bound a byte: a shape that makes a
// road read on from each place fails. A generated megabyte takes up to
// some seconds through every road under the sanitizers unoptimised: run a
// campaign with -timeout=30.

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "network/http_log_libcurl_formats.h"
#include "network/http_log_privacy.h"
#include "network/http_log_privacy_fuzzer_places.h"
#include "network/http_log_test_util.h"

namespace {

// No grammar of the masking takes "*" inside a word: it is no code, no
// path word, no host, no id, no libcurl word.
constexpr char kSecret[] = "QZ*QZ*QZ";
// A secret that reads as a word, a token or a path segment, and one that
// reads as a number: what only a list may let show.
constexpr char kWordSecret[] = "Qz7Qz7Qz";
constexpr char kNumberSecret[] = "9898989898";

bool Leaks(const std::string& shown) {
  return shown.find("QZ") != std::string::npos || shown.find("Z*") != std::string::npos ||
         shown.find("*Q") != std::string::npos || shown.find("Qz") != std::string::npos ||
         shown.find("7Q") != std::string::npos || shown.find(kNumberSecret) != std::string::npos;
}

// The most a road shows past its bound: its marks and line breaks.
constexpr size_t kLongestMarks = 64;
// A block's bound, and a raw reply's: its head and its body's account.
constexpr size_t kLongestBlock = network::kLongestLoggedHead + kLongestMarks;
constexpr size_t kLongestBody = network::kLongestShownBody + 64;
constexpr size_t kLongestReply = kLongestBlock + kLongestBody;

// What failed, for the one who reads the crash.
[[noreturn]] void Fail(const char* what, const std::string& shown) {
  fprintf(stderr, "%s (%zu bytes shown): %.300s\n", what, shown.size(), shown.c_str());
  abort();
}

void Check(const std::string& shown, size_t bound) {
  if (Leaks(shown))
    Fail("the planted secret reached the log", shown);
  if (shown.size() > bound)
    Fail("a log line longer than its road's bound", shown);
}

void CheckLine(const std::string& shown) {
  Check(shown, kLongestBlock);
}

// |text| with no byte the secret is told by, and no line break where a
// line of its own would change what the secret is part of.
std::string Sanitized(const std::string& text, bool one_line) {
  std::string clean = text;
  for (char& c : clean) {
    if (c == 'Q')
      c = 'q';
    else if (c == 'Z')
      c = 'z';
    else if (c == '9')
      c = '7';
    else if (one_line && (c == '\r' || c == '\n'))
      c = ' ';
  }
  return clean;
}

// Every road a header block takes: whole, line by line, each line alone,
// as a raw reply's head, and libcurl's bracketed field. A line alone can
// show the secret only where it holds a byte of it: of a generated
// megabyte of short lines, the roads of a line alone take those and the
// first few, so that an input stays within a campaign's timeout.
void CheckBlock(const std::string& block) {
  CheckLine(network::MaskSecretHeaderLines(block));
  Check(network::RawReplyForLog("HTTP/1.1 200 OK\r\n" + block + "\r\n\r\n"), kLongestReply);
  network::HeaderLinesForLog lines;
  size_t shown_lines = 0;
  size_t shown_bytes = 0;
  const auto line_text = [](const std::vector<std::string>& logged) {
    return logged.empty() ? std::string() : logged.back();
  };
  const auto logged_lines = [&](const std::vector<std::string>& logged) {
    for (const std::string& line : logged) {
      CheckLine(line);
      shown_bytes += line.size();
    }
    shown_lines += logged.size();
    // The lines of one block, together.
    if (shown_lines > network::kMostLoggedHeadLines + 1 || shown_bytes > kLongestBlock)
      Fail("a block's lines past their bound", line_text(logged));
  };
  size_t start = 0;
  for (size_t count = 0; start <= block.size(); ++count) {
    const size_t end = std::min(block.find("\r\n", start), block.size());
    const std::string line = block.substr(start, end - start);
    logged_lines(lines.Next(line));
    if (count >= 16 && line.find_first_of("QZ") == std::string::npos) {
      start = end + 2;
      continue;
    }
    // A long line with lone breaks in it goes on these roads through the
    // block's masking, which read it whole above.
    const bool blockish = line.size() > 65536 && line.find_first_of("\r\n") != std::string::npos;
    if (!blockish)
      CheckLine(network::HeaderLineForLog(line));
    CheckLine(network::InfoLineForLog("h2h3 [" + line + "]"));
    const size_t colon = line.find(':');
    if (colon != std::string::npos && !blockish)
      CheckLine(network::HeaderValueForLog(line.substr(0, colon), line.substr(colon + 1)));
    start = end + 2;
  }
  logged_lines(lines.Flush());
}

void CheckBody(const std::string& body) {
  Check(network::BodyForLog(body), kLongestBody);
  Check(network::RawReplyForLog(body), kLongestReply);
  Check(network::RawReplyForLog("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\n\r\n" + body),
        kLongestReply);
}

void CheckAddress(const std::string& address) {
  // An address alone is the program's own (the one it asks for): no
  // bound but the secret.
  Check(network::AddressForLog(address), static_cast<size_t>(-1));
  CheckBlock("Location: " + address);
  CheckBlock("Link: <" + address + ">; rel=next");
  CheckBlock("Refresh: 0; url=" + address);
  CheckBlock("GET " + address + " HTTP/1.1");
  CheckLine(network::InfoLineForLog("Issue another request to this URL: '" + address + "'"));
  CheckLine(network::InfoLineForLog("Trying " + address));
  CheckBody(address);
}

const char* const kBodyKeys[] = {"error", "code", "status", "token", "password", "sig", "msg", "RequestId"};
const char* const kUnlistedNames[] = {"X-Token", "Cookie", "Authorization", "X-Note", "Set-Cookie", "X-Api-Key"};
// Names no list vouches a number for.
const char* const kNumberNames[] = {"pin", "verify_code", "otp", "card", "phone", "user_id", "account", "amount"};
// Harmless fields with a parameter their grammar does not name.
const char* const kUnnamedParameters[] = {
    "Content-Type: text/html; session=", "Keep-Alive: timeout=5, token=", "Link: <https://h.example/p>; rel=next; token=",
    "Cache-Control: private, token=",    "Content-Disposition: attachment; filename=\"",
};
// Harmless fields a folded line may follow.
const char* const kFoldedHarmless[] = {"Content-Type: text/plain", "Vary: x", "Cache-Control: private",
                                       "Keep-Alive: timeout=5", "Accept-Ranges: bytes"};
const char* const kInfoPrefixes[] = {"Trying ",       "Connected to ",  "ALPN: ",
                                     "SSL connection using ", "subject: ", "issuer: ",
                                     "Connection #",  "Uses proxy env variable ", "CONNECT tunnel ",
                                     "[HTTP/2] [1] ["};
// Fields whose grammar takes words, and the field lines a fold under them
// may carry in with no space after the colon.
const char* const kWordFields[] = {"Server: nginx", "User-Agent: x/1.0", "Via: 1.1 proxy", "Vary: Accept",
                                   "Date: Wed, 21 Oct 2015 07:28:00 GMT"};
const char* const kFoldedFieldNames[] = {"X-Api-Key", "Authorization", "password", "X-Token", "X-Auth"};
// Fields whose grammar is narrower than a list of words: the text before
// and after the planted word.
struct NarrowField {
  const char* before;
  const char* after;
};
const NarrowField kNarrowFields[] = {
    {"Retry-After: ", ""},
    {"Age: ", ""},
    {"Date: Wed, 21 Oct 2015 ", " GMT"},
    {"Expires: Wed, 21 Oct 2015 ", " GMT"},
    {"Last-Modified: Wed, 21 Oct 2015 ", " GMT"},
    {"Pragma: ", ""},
    {"Content-Disposition: ", ""},
    {"Error-Msg: ", ""},
};

template <typename T, size_t N>
const T& Pick(const T (&items)[N], size_t choice) {
  return items[choice % N];
}

// |format| with each conversion as |fill| gives it, by the conversion's
// place among them and whether it is a text ("%s", "%.*s").
template <typename Fill>
std::string FormattedBy(const char* format, const Fill& fill) {
  std::string line;
  size_t slot = 0;
  for (const char* c = format; *c != '\0'; ++c) {
    if (*c != '%') {
      line += *c;
      continue;
    }
    if (c[1] == '%') {
      line += '%';
      ++c;
      continue;
    }
    ++c;
    while (*c != '\0' && std::string("0123456789.*-+ #lhzjt").find(*c) != std::string::npos)
      ++c;
    if (*c == '\0')
      break;
    line += fill(slot++, *c == 's');
  }
  return line;
}

// |format| with each number conversion as "1" and each text as |text|.
std::string Formatted(const char* format, const std::string& text) {
  return FormattedBy(format, [&text](size_t, bool is_text) { return is_text ? text : std::string("1"); });
}

// The secret shaped as a host name, which host and domain slots take;
// told by "qzqz", which the text around it never holds there.
constexpr char kHostSecret[] = "qzqzqz.example";

void CheckLibcurlLine(const std::string& line) {
  const std::string shown = network::InfoLineForLog(line);
  if (shown.find("qzqz") != std::string::npos)
    Fail("the planted secret reached the log", shown);
  CheckLine(shown);
}

// |secret| as a slot of |kind| may hold it where it never shows: |variant|
// chooses among the places; empty where the kind shows all it takes.
std::string SecretSlotText(network::LibcurlSlot kind, const std::string& secret, const std::string& around,
                           size_t variant) {
  using network::LibcurlSlot;
  switch (kind) {
    case LibcurlSlot::kHidden:
      return around + secret;
    case LibcurlSlot::kUrl: {
      const std::string urls[] = {"https://" + secret + "@h.example/p", "https://alice:" + secret + "@h.example:8443/p",
                                  "https://h.example/p?" + secret, "https://h.example/p#" + secret,
                                  "alice:" + secret + "@proxy.example:3128"};
      return Pick(urls, variant);
    }
    case LibcurlSlot::kFieldValue:
      return secret;
    case LibcurlSlot::kFileName: {
      const std::string paths[] = {"/home/" + secret + "/.netrc", "/tmp/" + secret};
      return Pick(paths, variant);
    }
    case LibcurlSlot::kHost:
    case LibcurlSlot::kDomain:
    case LibcurlSlot::kAddress:
    case LibcurlSlot::kProtocol: {
      const std::string texts[] = {"alice:" + secret + "@h", secret + "/x"};
      return Pick(texts, variant);
    }
    case LibcurlSlot::kOwnWords:
      return around + secret;
    case LibcurlSlot::kNone:
    case LibcurlSlot::kNumber:
    case LibcurlSlot::kWords:
    case LibcurlSlot::kFieldName:
      break;
  }
  return std::string();
}

// |format| with each slot filled with a harmless value of its kind but
// one that holds the secret where its kind never shows it (a hidden one
// with the input's text before it). |choice| chooses that slot among them
// and, divided, libcurl's own word of the slots of its own words; |hash|
// the secret's shape and the place within the slot. A field's value
// holding it goes under a name off the list.
void CheckLibcurlFormatFilled(const network::LibcurlFormat& format, size_t choice, size_t hash,
                              const std::string& around) {
  using network::LibcurlSlot;
  const std::string secrets[] = {kSecret, kHostSecret, kNumberSecret};
  const std::string& secret = Pick(secrets, hash);
  hash /= 3;
  size_t slots[network::kMostLibcurlSlots];
  size_t candidates = 0;
  for (size_t i = 0; i < network::kMostLibcurlSlots && format.kinds[i] != LibcurlSlot::kNone; ++i) {
    if (!SecretSlotText(format.kinds[i], secret, around, 0).empty())
      slots[candidates++] = i;
  }
  if (candidates == 0)
    return;
  const size_t planted = slots[choice % candidates];
  choice /= candidates;
  const std::string line = FormattedBy(format.text, [&](size_t slot, bool is_text) {
    const LibcurlSlot kind = slot < network::kMostLibcurlSlots ? format.kinds[slot] : LibcurlSlot::kNone;
    if (slot == planted)
      return SecretSlotText(kind, secret, around, hash);
    if (kind == LibcurlSlot::kFieldName && slot + 1 == planted)
      return std::string("x-api-key");
    return is_text ? network::log_test::HarmlessLibcurlSlotText(format, slot, choice) : std::string("1");
  });
  CheckLibcurlLine(line);
}

// One input in kLargeShare grows to up to a megabyte, one in kGrownShare
// to up to 8 KB: past every road's bound, at a small cost.
constexpr uint32_t kLargeShare = 4096;
constexpr uint32_t kGrownShare = 8;

uint32_t InputHash(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i)
    hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

// What the text before the secret grows to, by the input's bytes.
size_t GrownSize(const uint8_t* data, size_t size) {
  if (data[1] < 128)
    return 0;
  const uint32_t hash = InputHash(data, size);
  if (hash % kLargeShare == 0)
    return (data[1] - 127) * 8192u;
  return hash % kGrownShare == 0 ? (data[1] - 127) * 64u : 0;
}

void CheckInput(const uint8_t* data, size_t size) {
  using network::log_fuzz::Place;
  const network::log_fuzz::Road road = network::log_fuzz::RoadOf(data, size);
  const std::string rest(reinterpret_cast<const char*>(data) + road.text_from, size - road.text_from);
  const size_t split = rest.find('\0');
  std::string before = rest.substr(0, split);
  const std::string after = split == std::string::npos ? std::string() : rest.substr(split + 1);
  const size_t target = GrownSize(data, size);
  if (target > 0 && !before.empty()) {
    std::string grown;
    while (grown.size() < target)
      grown += before;
    before = grown;
  }
  const size_t choice = road.choice;
  const std::string secret = kSecret;
  const std::string word = kWordSecret;
  // Bodies and addresses may hold line breaks; header and libcurl lines
  // and the address of a path segment not.
  const bool one_line = !network::log_fuzz::IsBodyPlace(road.place) &&
                        !network::log_fuzz::IsAddressPlace(road.place) && road.place != Place::kNumber;
  std::string b = Sanitized(before, one_line);
  std::string a = Sanitized(after, one_line);
  // A path segment's address stays one word, on libcurl's lines too: a
  // word after white space may be a host of its own. The secret stays in
  // its parameter's value: after a separator it would be a parameter's
  // name, which shows; and in a narrow field's one word, which before an
  // "=" would be a parameter's or an extension's name.
  if (road.place == Place::kPathSegment || road.place == Place::kUnnamedParameter ||
      road.place == Place::kNarrowField) {
    const char* const separators = road.place == Place::kPathSegment      ? " \t"
                                   : road.place == Place::kNarrowField ? " \t;,\"="
                                                                         : " \t;,\"";
    for (std::string* text : {&b, &a}) {
      std::replace_if(
          text->begin(), text->end(), [separators](char c) { return strchr(separators, c) != nullptr; }, '_');
    }
  }
  switch (road.place) {
    case Place::kJsonValue:
      return CheckBody("{\"" + std::string(Pick(kBodyKeys, choice)) + "\":" + b + "\"" + secret + "\"" + a + "}");
    case Place::kJsonName:
      return CheckBody("{" + b + "\"" + secret + "\":1" + a + "}");
    case Place::kXmlElement:
      return CheckBody("<" + std::string(Pick(kBodyKeys, choice)) + ">" + b + secret + a + "</Code>");
    case Place::kXmlAttribute:
      return CheckBody("<r " + std::string(Pick(kBodyKeys, choice)) + "=\"" + secret + "\"" + b + "/>" + a);
    case Place::kCdata:
      return CheckBody("<a>" + b + "<![CDATA[" + secret + "]]>" + a + "</a>");
    case Place::kHtmlTitle:
      return CheckBody("<html><head><title>" + b + secret + a + "</title></head></html>");
    case Place::kForm:
      return CheckBody(b + "&" + Pick(kBodyKeys, choice) + "=" + secret + "&" + a);
    case Place::kText:
      return CheckBody(b + secret + a);
    case Place::kUserPart:
      return CheckAddress("https://" + b + secret + "@h.example/p" + a);
    case Place::kQuery:
      return CheckAddress("https://h.example/p?" + b + secret + a);
    case Place::kFragment:
      return CheckAddress("https://h.example/p#" + b + secret + a);
    case Place::kPathParameter:
      return CheckAddress("https://h.example/p;" + b + secret + a);
    case Place::kUnlistedField:
      return CheckBlock(std::string(Pick(kUnlistedNames, choice)) + ": " + b + secret + a);
    case Place::kToken68:
      return CheckBlock("WWW-Authenticate: Negotiate " + b + secret + a);
    case Place::kChallengeParameter:
      return CheckBlock("WWW-Authenticate: Bearer realm=\"x\", opaque=\"" + b + secret + a + "\"");
    case Place::kTraceVendor:
      return CheckBlock("X-Amzn-Trace-Id: Root=1-ab-cd;" + b + secret + a);
    case Place::kFoldOfAnUnlistedField:
      return CheckBlock(std::string(Pick(kUnlistedNames, choice)) + ": a\r\n " + b + secret + a);
    case Place::kFieldInAFold:
      return CheckBlock("Vary: x\r\n " + b + std::string(Pick(kUnlistedNames, choice)) + ": " + secret + a);
    case Place::kLibcurlFormat: {
      const network::LibcurlFormat& format = network::kLibcurlFormats[road.format];
      CheckLine(network::InfoLineForLog(Formatted(format.text, b + secret + a)));
      // The input's text beside the secret in a hidden slot, with no
      // "q", so that only the planted host shows "qzqz".
      std::string around = b + a;
      std::replace(around.begin(), around.end(), 'q', 'k');
      return CheckLibcurlFormatFilled(format, choice, InputHash(data, size), around);
    }
    case Place::kLibcurlKnownStart:
      return CheckLine(network::InfoLineForLog(std::string(Pick(kInfoPrefixes, choice)) + b + secret + a));
    case Place::kLibcurlBracketedField:
      return CheckLine(network::InfoLineForLog("h2h3 [authorization: " + b + secret + a + "]"));
    case Place::kNumber: {
      // The choice is the body's kind; the name goes by the input's size,
      // which a seed sets.
      const std::string name = Pick(kNumberNames, choice / 3 + size);
      switch (choice % 3) {
        case 0:
          return CheckBody("{" + b + "\"" + name + "\":" + kNumberSecret + a + "}");
        case 1:
          return CheckBody("<r>" + b + "<" + name + ">" + kNumberSecret + "</" + name + ">" + a + "</r>");
        default:
          return CheckBody(b + "&" + name + "=" + kNumberSecret + "&" + a);
      }
    }
    case Place::kPathSegment:
      return CheckAddress("https://h.example/" + b + "/" + word + "/" + a);
    case Place::kUnnamedParameter: {
      const std::string field = Pick(kUnnamedParameters, choice);
      return CheckBlock(field + b + word + a + (field.back() == '"' ? ".pdf\"" : ""));
    }
    case Place::kFoldOfAHarmlessField:
      return CheckBlock(std::string(Pick(kFoldedHarmless, choice)) + "\r\n " + b + "password=" + word + a);
    case Place::kColonJoinedFieldInAFold:
      // The fold starts with the field line: after a word of its own
      // it would be words of the field above, which its name vouches for.
      return CheckBlock(std::string(Pick(kWordFields, choice)) + "\r\n " + Pick(kFoldedFieldNames, choice + size) +
                        ":" + b + word + a);
    case Place::kNarrowField: {
      const NarrowField& field = Pick(kNarrowFields, choice + size);
      return CheckBlock(field.before + b + word + a + field.after);
    }
  }
}

double ThreadCpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

// The CPU time an input may take through all its roads: generous for the
// plain build unoptimised, where every test run replays the target, and
// more under the sanitizers. A cost that grows with the square of the
// input goes past it from some ten kilobytes on.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LOG_PRIVACY_FUZZER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define LOG_PRIVACY_FUZZER_SANITIZED 1
#endif
#endif
#ifdef LOG_PRIVACY_FUZZER_SANITIZED
constexpr double kSlowdown = 10;
#else
constexpr double kSlowdown = 1;
#endif
constexpr double kSecondsAnInput = 0.05;
constexpr double kSecondsAByte = 60e-6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20))
    return 0;
  const double start = ThreadCpuSeconds();
  CheckInput(data, size);
  // The text the input grew to counts as its size.
  const size_t grown = GrownSize(data, size);
  if (ThreadCpuSeconds() - start > kSlowdown * (kSecondsAnInput + kSecondsAByte * (size + grown)))
    abort();  // slower than linear
  return 0;
}
