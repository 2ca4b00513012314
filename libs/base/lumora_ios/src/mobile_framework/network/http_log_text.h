// Internal to the log masking (http_log_*.cc; the model and the public
// API are in http_log_privacy.h): the characters and the small grammars
// every road shares, and what one grammar's source lends another. Nothing
// outside the masking's own sources includes this.

#ifndef NETWORK_HTTP_LOG_TEXT_H_
#define NETWORK_HTTP_LOG_TEXT_H_

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "network/http_log_privacy.h"

namespace network {
namespace log_text {

// ---------------------------------------------------------------------------
// Characters and the small grammars every road shares (http_log_text.cc).

inline bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

inline bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

inline bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline bool IsAlnum(char c) {
  return IsLetter(c) || IsDigit(c);
}

inline char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// What a hidden text shows of itself, added to |out| without a string of
// its own: a block of many short lines adds one for each.
void AppendLengthForLog(size_t size, std::string* out);

// What a hidden text shows of itself.
std::string LengthForLog(size_t size);

// The white space |text| starts with.
std::string LeadingSpace(const std::string& text);

// |text| without the white space around it, line breaks and "\v" and
// "\f" too: a body's text.
std::string Trimmed(const std::string& text);

// |text| without the spaces and tabs around it: a field's value, whose
// white space is only those (a "\v" or a "\f" in it is a byte of the
// value, as the block's roads read it).
std::string TrimmedSpace(const std::string& text);

inline bool AllOf(const std::string& text, bool (*take)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), take);
}

// Whether every item of |text| between ","s is one |take| takes
// ("h2,http/1.1"); |take| sees an item as it stands, spaces included.
template <typename Take>
bool IsListOf(const std::string& text, Take take) {
  size_t start = 0;
  while (true) {
    const size_t end = std::min(text.find(',', start), text.size());
    if (!take(text.substr(start, end - start)))
      return false;
    if (end == text.size())
      return true;
    start = end + 1;
  }
}

// A code: one word of letters, digits, "_", "." and "-", at most 64 bytes
// ("rate_limited", "NoSuchKey", "E1001"). No sentence and no value with a
// separator in it is one.
inline constexpr size_t kLongestCode = 64;

inline bool IsCodeChar(char c) {
  return IsAlnum(c) || c == '_' || c == '.' || c == '-';
}

bool IsCode(const std::string& text);

// A name in a body's structure: an identifier of at most 64 bytes (an XML
// name may hold its namespace's prefix).
bool IsIdentifier(const std::string& text);

bool IsNumber(const std::string& text);

// Whether |name| is on kStatusNames, on kIdNames, or on kStatusNames or
// kShownNumberNames (http_log_privacy.h), compared case aside and without
// "_" and "-".
bool IsStatusName(const std::string& name);
bool IsIdName(const std::string& name);
bool IsShownNumberName(const std::string& name);

// Whether |text| is one of kKnownCodes (case aside) or an HTTP status
// phrase.
bool IsKnownCode(const std::string& text);

// A decimal number as a text writes one ("30", "-1", "1.5").
bool IsNumberText(const std::string& text);

// Whether a JSON string shows under the name |name|: one of kKnownCodes
// under a status name, an id under a name on kIdNames.
bool IsStringShownUnder(const std::string& name, const std::string& value);

// Whether a value of a body that has no types (an element's text, an
// attribute's or a form's value) shows under the name |name|: a number
// under a name on kShownNumberNames or kStatusNames, or as a JSON string
// would.
bool IsShownUnder(const std::string& name, const std::string& value);

// Whether |text| is one of kReasonPhrases (http_log_privacy.h), case
// aside.
bool IsReasonPhrase(const std::string& text);

// Whether |text| is one of kServerMessages, case aside.
bool IsServerMessage(const std::string& text);

// A status phrase: a status code, its reason phrase, or both
// ("502 Bad Gateway", "Too Many Requests", "404").
bool IsStatusPhrase(const std::string& text);

// What a token (a method, a parameter's name) may hold.
inline bool IsTokenChar(char c) {
  return IsAlnum(c) || (c != '\0' && strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool HasLineBreak(const std::string& text);

// ---------------------------------------------------------------------------
// Addresses (http_log_addresses.cc).

bool IsSchemeText(const std::string& text);

// A host name: labels of letters, digits, "-" and "_", split by dots.
bool IsHostName(const std::string& text);

// An address literal in brackets ("[::1]", "[fe80::1%25eth0]").
bool IsBracketedLiteral(const std::string& text);

// A host with an optional port ("h.example", "h:8443", "[::1]:443").
bool IsHostAndPort(const std::string& text);

// One segment of a path, without its parameters, as the log shows it: a
// word of the program's own addresses (kOwnRouteWords), a plain word
// (lower-case letters, words joined by "-", "_" or "."), a version ("v2")
// or a dot segment as it is; any other (digits among letters, mixed case,
// hex, base64, a token, a number) as its length.
std::string PathSegmentForLog(const std::string& segment);

// A path ("/a/b;p=1") as the log shows it: each segment as
// PathSegmentForLog shows it and a segment's parameters after its ";" as
// their length. Every road that shows a path (AddressForLog, Location,
// :path, a request line, Link, Refresh, libcurl's lines) shows it so.
std::string PathForLog(const std::string& path);

// A path with its query and fragment ("/a/b?q#f").
std::string PathAndRestForLog(const std::string& text);

// A host and port as the log shows it: without a user part, and as its
// length where what is left is no host and port.
std::string AuthorityForLog(const std::string& authority);

// Whether |word| reads as an address: a scheme and "//", or "//".
bool IsAddress(const std::string& word);

// A request target: a path from "/", an address, "*", or, where
// |authority_form| (CONNECT's), a host and port ("h:443"); any other as
// its length.
std::string TargetForLog(const std::string& target, bool authority_form);

// ---------------------------------------------------------------------------
// Field values (http_log_fields.cc).

// The field of the harmless list named |name|, case aside; null for any
// other.
const HarmlessField* HarmlessFieldNamed(const std::string& name);

// The trimmed value of a field on the harmless list as its grammar reads
// it.
std::string ListedValueForLog(const HarmlessField& field, const std::string& value);

// The value of a field on the harmless list joined from its first line
// and its folds, each fold's text starting at one of |folds| (offsets
// into |joined|, in order). A fold that starts with a field's name and a
// colon ("X-Api-Key:S3CR3T", "Date: Wed, ...") is a field a fold carried
// in, where the field's grammar takes words: it shows as a field's line
// does (its name, and its value's length unless its name is on the list),
// its own folds with it; the value before it by the field's grammar. A
// dotted host and its port ("proxy.example:3128") is a word of the value
// only where the field's grammar names hosts (Via's).
std::string JoinedValueForLog(const HarmlessField& field, const std::string& joined,
                              const std::vector<size_t>& folds);

// An HTTP-date in any of its three forms ("Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994").
bool IsHttpDate(const std::string& text);

// ---------------------------------------------------------------------------
// Bodies (http_log_bodies.cc).

// The body that runs from |from| to |data|'s end, read as far as
// kLongestReadBody.
std::string BodyFromForLog(const std::string& data, size_t from);

// ---------------------------------------------------------------------------
// What a value and a libcurl line show before the log's bound, which
// HeaderValueForLog and InfoLineForLog set (http_log_raw_replies.cc).

std::string HeaderValueShown(const std::string& name, const std::string& value);
std::string InfoLineShown(const std::string& line);

}  // namespace log_text
}  // namespace network

#endif  // NETWORK_HTTP_LOG_TEXT_H_
