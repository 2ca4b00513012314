/*
 * Decides by character and length checks, and by lookups in fixed lists, which texts a log may
 * show, and writes the byte count that stands in for a hidden one. Names are folded before lookup,
 * while codes and phrases are only lowercased. The by-name checks build on these: the name picks
 * the grammar, then the value has to fit it. The only state kept between calls is the lookup sets,
 * each built on the first call that needs it.
 */
#include "network/http_log_text.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "base/strings/string_util.h"

namespace network {
namespace log_text {

// Digits come out lowest first, so they are buffered and read backwards: 120 is stored as "021"
// and appended as "<120 bytes>". The do-while makes 0 give one digit, and 24 chars hold the 20
// digits of the largest 64-bit size.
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

std::string LengthForLog(size_t size) {
  return "<" + std::to_string(size) + " bytes>";
}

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

std::string TrimmedSpace(const std::string& text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && IsSpace(text[start]))
    ++start;
  // Stopping at start keeps a text of nothing but spaces from running past its beginning; it comes
  // back empty.
  while (end > start && IsSpace(text[end - 1]))
    --end;
  return text.substr(start, end - start);
}

bool IsCode(const std::string& text) {
  return text.size() <= kLongestCode && AllOf(text, IsCodeChar);
}

// The empty test has to precede the read of text[0]. "soap:Body" passes, "1a" does not.
bool IsIdentifier(const std::string& text) {
  if (text.empty() || text.size() > kLongestCode || !(IsLetter(text[0]) || text[0] == '_'))
    return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return IsAlnum(c) || c == '_' || c == '-' || c == '.' || c == ':'; });
}

bool IsNumber(const std::string& text) {
  return text.size() <= 20 && AllOf(text, IsDigit);
}

namespace {

// |name| as the lists of names hold it: in lower case, without "_" and
// "-"; empty for a name longer than any on them.
std::string FoldedName(const std::string& name) {
  std::string folded;
  // The length is taken before separators are dropped. A list entry over 32 bytes would itself
  // fold to empty and never match.
  if (name.size() > 32)
    return folded;
  for (char c : name) {
    if (c != '_' && c != '-')
      folded += Lower(c);
  }
  return folded;
}

// A list of names or codes made into a set of their |key|s, once for each
// list: a body of many values looks each up in one step.
template <size_t N>
const std::unordered_set<std::string>* SetOf(const char* const (&list)[N], std::string (*key)(const std::string&)) {
  // Never freed: each caller holds the set in a function-local static pointer, so it is built once
  // and outlives every lookup.
  auto* set = new std::unordered_set<std::string>();
  for (const char* entry : list)
    set->insert(key(entry));
  return set;
}

bool IsOnNameList(const std::unordered_set<std::string>& list, const std::string& name) {
  const std::string folded = FoldedName(name);
  // A name of only separators, such as "_-", also folds to empty and matches nothing.
  return !folded.empty() && list.count(folded) > 0;
}

}  // namespace

bool IsStatusName(const std::string& name) {
  static const std::unordered_set<std::string>* const kNames = SetOf(kStatusNames, FoldedName);
  return IsOnNameList(*kNames, name);
}

bool IsIdName(const std::string& name) {
  static const std::unordered_set<std::string>* const kNames = SetOf(kIdNames, FoldedName);
  return IsOnNameList(*kNames, name);
}

bool IsShownNumberName(const std::string& name) {
  static const std::unordered_set<std::string>* const kNames = SetOf(kShownNumberNames, FoldedName);
  return IsStatusName(name) || IsOnNameList(*kNames, name);
}

bool IsKnownCode(const std::string& text) {
  static const std::unordered_set<std::string>* const kCodes =
      SetOf(kKnownCodes, [](const std::string& code) { return base::ToLowerASCII(code); });
  if (text.empty() || text.size() > kLongestCode)
    return false;
  return kCodes->count(base::ToLowerASCII(text)) > 0 || IsStatusPhrase(text);
}

// Up to 20 digits are allowed on each side of the point, and at least one is needed: "-1.5"
// passes, while "-", "1." and ".5" fail.
bool IsNumberText(const std::string& text) {
  size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t digits = at;
  while (at < text.size() && IsDigit(text[at]))
    ++at;
  if (at == digits || at - digits > 20)
    return false;
  if (at < text.size() && text[at] == '.') {
    const size_t fraction = ++at;
    while (at < text.size() && IsDigit(text[at]))
      ++at;
    if (at == fraction || at - fraction > 20)
      return false;
  }
  return at == text.size();
}

bool IsStringShownUnder(const std::string& name, const std::string& value) {
  if (IsStatusName(name))
    return IsKnownCode(value);
  return IsIdName(name) && IsCode(value);
}

bool IsShownUnder(const std::string& name, const std::string& value) {
  // A number under an id name can still pass below, since "30" is also a code.
  if (IsNumberText(value) && IsShownNumberName(name))
    return true;
  return IsStringShownUnder(name, value);
}

bool IsReasonPhrase(const std::string& text) {
  static const std::unordered_set<std::string>* const kPhrases =
      SetOf(kReasonPhrases, [](const std::string& phrase) { return base::ToLowerASCII(phrase); });
  // The bound comes first so that a long text is never copied to lower case; a list entry over
  // kLongestCode could not match.
  return text.size() <= kLongestCode && kPhrases->count(base::ToLowerASCII(text)) > 0;
}

bool IsServerMessage(const std::string& text) {
  static const std::unordered_set<std::string>* const kMessages =
      SetOf(kServerMessages, [](const std::string& message) { return base::ToLowerASCII(message); });
  return text.size() <= kLongestCode && kMessages->count(base::ToLowerASCII(text)) > 0;
}

bool IsStatusPhrase(const std::string& text) {
  // Any three digits pass alone, listed or not. "502 Bad Gateway" has its space at index 3 and its
  // reason from index 4; "5020" fails there.
  if (text.size() >= 3 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2])) {
    if (text.size() == 3)
      return true;
    // The white space around the reason, and only that: with another
    // byte there ("\v") it is no phrase.
    return text[3] == ' ' && IsReasonPhrase(TrimmedSpace(text.substr(4)));
  }
  return IsReasonPhrase(text);
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace log_text
}  // namespace network
