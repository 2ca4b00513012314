#include "network/http_log_privacy.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/strings/string_util.h"
#include "network/http_log_text.h"

namespace network {
namespace log_text {
namespace {

// A word of a token list as it shows: letters, digits and ". _ - / : +"
// (a media type, a date's parts, a version, a product), "*" alone or as
// a media type's part.
bool IsListWord(const std::string& word) {
  if (word.empty() || word.size() > 128 || word.back() == ':')
    return false;
  if (word == "*" || word == "*/*")
    return true;
  // An unsatisfied range's whole length ("bytes */146515").
  if (word.size() > 2 && word.compare(0, 2, "*/") == 0 && AllOf(word.substr(2), IsDigit))
    return true;
  const std::string plain = base::EndsWith(word, "/*", base::CompareCase::SENSITIVE) ? word.substr(0, word.size() - 2)
                                                                                      : word;
  return AllOf(plain, [](char c) { return IsAlnum(c) || c == '.' || c == '_' || c == '-' || c == '/' || c == ':' ||
                                          c == '+'; });
}

// A weight ("q=0.5"): "0" to "1" with at most three decimals.
bool IsQValue(const std::string& value) {
  if (value.empty() || (value[0] != '0' && value[0] != '1'))
    return false;
  if (value.size() == 1)
    return true;
  if (value[1] != '.' || value.size() > 5)
    return false;
  // "1" takes no decimal but "0": "1.000" at most.
  const bool one = value[0] == '1';
  return std::all_of(value.begin() + 2, value.end(), [one](char c) { return one ? c == '0' : IsDigit(c); });
}

// Whether |name| is one of the space-separated |names|, case aside.
bool IsNamedIn(const char* names, const std::string& name) {
  const char* at = names;
  while (*at != '\0') {
    while (*at == ' ')
      ++at;
    const char* end = at;
    while (*end != '\0' && *end != ' ')
      ++end;
    if (end > at && base::EqualsCaseInsensitiveASCII(std::string(at, end), name))
      return true;
    at = end;
  }
  return false;
}

// |word| where it is an address or a path, bare or in quotes, as every
// road shows one; empty where it is neither.
std::string AddressWordForLog(const std::string& word) {
  const bool quoted = word.size() >= 2 && word.front() == '"' && word.back() == '"';
  const std::string inner = quoted ? word.substr(1, word.size() - 2) : word;
  std::string shown;
  if (IsAddress(inner))
    shown = AddressForLog(inner);
  else if (!inner.empty() && inner[0] == '/')
    shown = PathAndRestForLog(inner);
  else
    return std::string();
  return quoted ? "\"" + shown + "\"" : shown;
}

// One word of a token list: an address or a path as AddressForLog shows
// it, a word of the list's own as it is, "name=value" with its value
// judged so where |field|'s grammar names the parameter and as its length
// where it does not, a quoted word in its quotes; anything else as its
// length.
std::string ListWordForLog(const std::string& word, const HarmlessField& field) {
  // A weak validator ("W/"65920080-2800"): its tag as a quoted word shows.
  if (word.size() > 4 && word.compare(0, 3, "W/\"") == 0 && word.back() == '"' &&
      IsListWord(word.substr(3, word.size() - 4)))
    return "W/" + ListWordForLog(word.substr(2), field);
  const std::string address = AddressWordForLog(word);
  if (!address.empty())
    return address;
  if (IsListWord(word))
    return word;
  const size_t equals = word.find('=');
  if (equals != std::string::npos && equals > 0) {
    const std::string name = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    if (IsListWord(name) && name.find('/') == std::string::npos) {
      if (value.empty())
        return name + "=";
      if (!IsNamedIn(field.parameters, name))
        return name + "=" + LengthForLog(value.size());
      // A weight is a qvalue, whatever else the list's words may be.
      if (base::EqualsCaseInsensitiveASCII(name, "q"))
        return name + "=" + (IsQValue(value) ? value : LengthForLog(value.size()));
      const std::string value_address = AddressWordForLog(value);
      if (!value_address.empty())
        return name + "=" + value_address;
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
          IsListWord(value.substr(1, value.size() - 2)))
        return name + "=" + value;
      return name + "=" + (IsListWord(value) ? value : LengthForLog(value.size()));
    }
  }
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"' && IsListWord(word.substr(1, word.size() - 2)))
    return word;
  return LengthForLog(word.size());
}

// A token list ("text/html; charset=utf-8", "max-age=0, no-cache", a
// date, "nginx/1.22.1 (Ubuntu)"): split at white space, "," and ";" and
// the brackets of a comment, each word as ListWordForLog shows it; a word
// without "=" only where |field|'s grammar takes it (BareWords). A quoted
// string is one word, its separators inside it; so is a parameter's value
// with the brackets in it: what follows its "(" is no word of its own,
// whose name would show.
std::string TokensForLog(const std::string& value, const HarmlessField& field) {
  std::string shown;
  size_t bare_words = 0;
  size_t at = 0;
  while (at < value.size()) {
    const char c = value[at];
    if (IsSpace(c) || c == ',' || c == ';' || c == '(' || c == ')') {
      shown += c;
      ++at;
      continue;
    }
    size_t end = at;
    bool quoted = false;
    bool in_value = false;
    while (end < value.size()) {
      const char d = value[end];
      if (d == '"') {
        quoted = !quoted;
      } else if (d == '\\' && quoted) {
        ++end;
      } else if (!quoted && (IsSpace(d) || d == ',' || d == ';' || (!in_value && (d == '(' || d == ')')))) {
        break;
      } else if (!quoted && d == '=') {
        in_value = true;
      }
      ++end;
    }
    end = std::min(end, value.size());
    const std::string word = value.substr(at, end - at);
    const std::string word_shown = ListWordForLog(word, field);
    bool taken = true;
    if (word.find('=') == std::string::npos) {
      ++bare_words;
      const bool named_words = field.words[0] != '\0';
      taken = field.bare == BareWords::kAny ||
              (field.bare == BareWords::kFirst && bare_words == 1 && (!named_words || IsNamedIn(field.words, word))) ||
              (field.bare == BareWords::kNamed && IsNamedIn(named_words ? field.words : field.parameters, word));
    }
    if (!taken || word_shown == LengthForLog(word.size())) {
      // What follows a word no grammar of the list takes is judged with
      // it: it may be a field a fold carried in ("Authorization: ...").
      shown += LengthForLog(value.size() - at);
      break;
    }
    shown += word_shown;
    at = end;
  }
  return shown;
}

// One id ("a1b2-c3", a base64 id with its padding; no "name=value").
bool IsId(const std::string& value) {
  if (value.size() > 128)
    return false;
  const size_t padding = value.find_last_not_of('=');
  if (padding == std::string::npos || value.size() - padding > 3)
    return false;
  return AllOf(value.substr(0, padding + 1),
               [](char c) { return IsCodeChar(c) || c == '+' || c == '/' || c == ':' || c == '|'; });
}

std::string IdForLog(const std::string& value, bool (*is_id)(const std::string&)) {
  return is_id(value) ? value : LengthForLog(value.size());
}

bool IsHexId(const std::string& value) {
  return value.size() <= 32 && AllOf(value, IsHexDigit);
}

bool IsTraceParent(const std::string& value) {
  static const size_t kParts[] = {2, 32, 16, 2};
  size_t at = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (value.size() < at + kParts[i] || !std::all_of(value.begin() + at, value.begin() + at + kParts[i], IsHexDigit))
      return false;
    at += kParts[i];
    if (i < 3) {
      if (at >= value.size() || value[at] != '-')
        return false;
      ++at;
    }
  }
  return at == value.size();
}

// "105445aa7843bc8bf206b12000100000/1;o=1".
bool IsCloudTrace(const std::string& value) {
  const size_t slash = value.find('/');
  if (slash == std::string::npos || !IsHexId(value.substr(0, slash)))
    return false;
  const std::string rest = value.substr(slash + 1);
  const size_t semi = rest.find(';');
  if (!IsNumber(rest.substr(0, semi)))
    return false;
  return semi == std::string::npos || rest.substr(semi) == ";o=0" || rest.substr(semi) == ";o=1";
}

// A trace header's own parts ("Root=1-5759e988-bd862e3fe1be46a994272793;
// Parent=53995c3f42cd8ad8;Sampled=1"): an id of its own grammar each; any
// other part (a vendor's, "CalledFrom=") as its length.
std::string TraceHeaderForLog(const std::string& value) {
  std::string shown;
  size_t start = 0;
  while (start <= value.size()) {
    const size_t end = std::min(value.find(';', start), value.size());
    const std::string part = value.substr(start, end - start);
    const size_t equals = part.find('=');
    const std::string name = part.substr(0, equals);
    const std::string id = equals == std::string::npos ? std::string() : part.substr(equals + 1);
    const bool own = (name == "Root" || name == "Self") ? AllOf(id, [](char c) { return IsHexDigit(c) || c == '-'; })
                     : name == "Parent"                 ? IsHexId(id)
                     : name == "Sampled"                ? (id == "0" || id == "1" || id == "?")
                                                        : false;
    shown += own ? part : LengthForLog(part.size());
    if (end == value.size())
      break;
    shown += ";";
    start = end + 1;
  }
  return shown;
}

// A Link field ("<https://h/p?page=2>; rel="next", <...>; rel="prev""):
// each address in its brackets as AddressForLog shows it, its parameters
// as a token list's words; the rest from what is neither as its length.
// A link's address starts it, at the value's start or after a comma: a
// "<" in a parameter's value or a quoted string (read as the token list
// reads it, its escapes too) is part of that.
std::string LinkForLog(const std::string& value, const HarmlessField& field) {
  std::string shown;
  size_t at = 0;
  bool link_start = true;
  while (at < value.size()) {
    if (value[at] != '<' || !link_start) {
      size_t end = at;
      bool quoted = false;
      while (end < value.size()) {
        const char d = value[end];
        if (quoted) {
          if (d == '"')
            quoted = false;
          else if (d == '\\')
            ++end;
        } else if (d == '<' && link_start) {
          break;
        } else if (d == '"') {
          quoted = true;
          link_start = false;
        } else if (d == ',') {
          link_start = true;
        } else if (!IsSpace(d)) {
          link_start = false;
        }
        ++end;
      }
      shown += TokensForLog(value.substr(at, std::min(end, value.size()) - at), field);
      at = std::min(end, value.size());
      continue;
    }
    link_start = false;
    const size_t close = value.find('>', at);
    if (close == std::string::npos) {
      shown += LengthForLog(value.size() - at);
      break;
    }
    const std::string address = value.substr(at + 1, close - at - 1);
    shown += "<" + (address.empty() || address[0] == '/' ? PathAndRestForLog(address) : AddressForLog(address)) + ">";
    at = close + 1;
  }
  return shown;
}

// A Refresh field ("5; url=https://h/p"): its delay and the address.
std::string RefreshForLog(const std::string& value) {
  size_t at = 0;
  while (at < value.size() && IsDigit(value[at]))
    ++at;
  const std::string delay = value.substr(0, at);
  if (at == value.size())
    return delay.empty() ? LengthForLog(0) : delay;
  size_t url = at;
  while (url < value.size() && (IsSpace(value[url]) || value[url] == ';' || value[url] == ','))
    ++url;
  std::string shown = value.substr(0, url);
  if (value.size() - url > 4 && base::EqualsCaseInsensitiveASCII(value.substr(url, 4), "url=")) {
    shown += value.substr(url, 4);
    url += 4;
  }
  // The address to the end; with white space in it, where it ends is
  // unknown and all of it shows its length.
  const std::string address = value.substr(url);
  if (address.size() >= 2 && (address.front() == '\'' || address.front() == '"') && address.back() == address.front())
    shown += address.front() + AddressForLog(address.substr(1, address.size() - 2)) + address.front();
  else if (!address.empty() && address[0] == '/' && address.compare(0, 2, "//") != 0 &&
           address.find_first_of(" \t") == std::string::npos)
    shown += PathAndRestForLog(address);
  else
    shown += AddressForLog(address);
  return shown;
}

// What an authentication challenge's token68 ("Negotiate YIIC...==") and
// a parameter's name may hold.
bool IsToken68Char(char c) {
  return IsAlnum(c) || (c != '\0' && strchr("-._~+/", c) != nullptr);
}

// The schemes of authentication a challenge names, as registered.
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

// The parameters of a challenge whose names show; of these only "realm"'s
// value and an "error" on kKnownCodes show.
bool IsKnownChallengeParameter(const std::string& name) {
  static const char* const kNames[] = {"realm", "error", "error_description", "error_uri", "scope", "charset",
                                       "algorithm", "qop", "nonce", "opaque", "stale", "domain", "userhash",
                                       "resource_metadata", "max_age"};
  for (const char* known : kNames) {
    if (base::EqualsCaseInsensitiveASCII(name, known))
      return true;
  }
  return false;
}

// A realm's text as it shows: a short name of letters, digits, spaces and
// ". _ -".
bool IsRealmText(const std::string& text) {
  return text.size() <= kLongestCode &&
         AllOf(text, [](char c) { return IsAlnum(c) || c == ' ' || c == '.' || c == '_' || c == '-'; });
}

// An authentication challenge (RFC 9110: "Bearer realm="api",
// error="invalid_token"", challenges and parameters separated by
// commas) in one pass: a known scheme; a token68 after it, whatever it
// holds, as its length; a known parameter's name, with the value of
// "realm" and an "error" on kKnownCodes; any other parameter, and
// anything that reads as no challenge's, as its length.
std::string ChallengeForLog(const std::string& value) {
  std::string shown;
  size_t at = 0;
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
      break;
    const std::string word = value.substr(at, word_end - at);
    size_t equals = word_end;
    while (equals < value.size() && IsSpace(value[equals]))
      ++equals;
    const bool has_equals = equals < value.size() && value[equals] == '=';
    if (!has_equals || after_scheme) {
      if (!after_scheme && !has_equals && IsKnownAuthScheme(word)) {
        shown += word;
        after_scheme = true;
        at = word_end;
        continue;
      }
      if (after_scheme) {
        // Right after a scheme: a token68 runs to its padding and the
        // next comma or the end; what reads as a parameter may be one (a
        // token68 with "=" and a word after it): only a known name reads
        // as a parameter.
        size_t end = word_end;
        while (end < value.size() && value[end] == '=')
          ++end;
        size_t next = end;
        while (next < value.size() && IsSpace(value[next]))
          ++next;
        if (next >= value.size() || value[next] == ',' || !IsKnownChallengeParameter(word) || !has_equals) {
          // The token68, and a parameter after it with no comma between
          // them reads as part of it.
          if (next < value.size() && value[next] != ',')
            next = std::min(value.find(',', next), value.size());
          shown += LengthForLog(next - at);
          at = next;
          after_scheme = false;
          continue;
        }
      } else {
        break;
      }
    }
    after_scheme = false;
    // A parameter: its name, "=", a quoted string (its escapes skipped)
    // or a token.
    size_t value_start = equals + 1;
    while (value_start < value.size() && IsSpace(value[value_start]))
      ++value_start;
    size_t end = value_start;
    bool quoted = false;
    if (value_start < value.size() && value[value_start] == '"') {
      quoted = true;
      end = value_start + 1;
      while (end < value.size() && value[end] != '"')
        end += value[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, value.size());
    } else {
      while (end < value.size() && IsTokenChar(value[end]))
        ++end;
    }
    // White space around its "=" makes a parameter read as a token68 too
    // ("realm= x"): where the readings differ, nothing of it shows.
    const bool spaced = equals > word_end || value_start > equals + 1;
    if (!IsKnownChallengeParameter(word) || end == value_start || spaced) {
      shown += LengthForLog(end - at);
      at = end;
      continue;
    }
    const std::string raw = value.substr(value_start, end - value_start);
    const bool closed = quoted && raw.size() >= 2 && raw.back() == '"';
    const std::string text = quoted ? raw.substr(1, raw.size() - (closed ? 2 : 1)) : raw;
    shown += word + "=";
    const bool shows = (base::EqualsCaseInsensitiveASCII(word, "realm") && IsRealmText(text)) ||
                       (base::EqualsCaseInsensitiveASCII(word, "error") && IsKnownCode(text));
    const std::string inner = shows ? text : LengthForLog(text.size());
    shown += quoted ? "\"" + inner + (closed ? "\"" : "") : inner;
    at = end;
  }
  if (at < value.size())
    shown += LengthForLog(value.size() - at);
  return shown;
}

// Whether |text| reads whole as |pattern|: "d" a day's short name, "l" its
// long name, "m" a month's short name, "9" a digit, "_" a digit or a
// space, any other character itself.
bool ReadsAsDatePattern(const std::string& text, const char* pattern) {
  static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* const kLongDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  size_t at = 0;
  for (const char* p = pattern; *p != '\0'; ++p) {
    const char* const* names = *p == 'd' ? kDays : *p == 'l' ? kLongDays : *p == 'm' ? kMonths : nullptr;
    if (names) {
      const size_t count = *p == 'm' ? 12 : 7;
      size_t i = 0;
      while (i < count && text.compare(at, strlen(names[i]), names[i]) != 0)
        ++i;
      if (i == count)
        return false;
      at += strlen(names[i]);
      continue;
    }
    if (at >= text.size())
      return false;
    const char c = text[at++];
    if (*p == '9' ? !IsDigit(c) : *p == '_' ? !(IsDigit(c) || c == ' ') : c != *p)
      return false;
  }
  return at == text.size();
}

// Delta-seconds, as a cache or a server counts them.
bool IsDeltaSeconds(const std::string& value) {
  return value.size() <= 10 && AllOf(value, IsDigit);
}

// |value| as a list of items between ","s, as far as |item| takes each:
// the spaces and tabs around an item as they stand, its text (from its
// first byte that is neither to its last) as |item| writes it to |shown|.
// False where |item| takes one not: the white space is only what was
// read as such, so that no other byte (a "\v", a "\f") shows but as
// part of an item's text.
template <typename Item>
bool ReadListForLog(const std::string& value, Item item, std::string* shown) {
  size_t start = 0;
  while (true) {
    const size_t comma = std::min(value.find(',', start), value.size());
    size_t text = start;
    while (text < comma && IsSpace(value[text]))
      ++text;
    size_t text_end = comma;
    while (text_end > text && IsSpace(value[text_end - 1]))
      --text_end;
    shown->append(value, start, text - start);
    if (!item(value.substr(text, text_end - text), shown))
      return false;
    shown->append(value, text_end, comma - text_end);
    if (comma == value.size())
      return true;
    shown->push_back(',');
    start = comma + 1;
  }
}

// |value| as |read| writes it (ReadListForLog's reading), or as its
// length where |read| takes it not.
template <typename Read>
std::string WholeOrLength(const std::string& value, Read read) {
  std::string shown;
  return read(value, &shown) ? shown : LengthForLog(value.size());
}

// One count, or a list of the same count ("42, 42") as a proxy may join
// a field it got twice; a list of different numbers (a card's number in
// four parts) is no count.
std::string NumberListForLog(const std::string& value) {
  return WholeOrLength(value, [](const std::string& list, std::string* shown) {
    std::string count;
    return ReadListForLog(
        list,
        [&count](const std::string& number, std::string* out) {
          if (!IsNumber(number) || (!count.empty() && number != count))
            return false;
          count = number;
          out->append(number);
          return true;
        },
        shown);
  });
}

// Whether |name| names a field of ids ("noticeid"): an id is one word,
// so that a list of numbers under it is none.
bool NamesAnId(const char* name) {
  return base::EndsWith(name, "id", base::CompareCase::INSENSITIVE_ASCII);
}

// An entity tag: "opaque" or W/"opaque", its text a token list's word, as
// the token list shows that word (an address or a path in it as every
// road shows one).
bool ReadEntityTag(const std::string& tag, const HarmlessField& field, std::string* shown) {
  const size_t start = tag.compare(0, 2, "W/") == 0 ? 2 : 0;
  if (tag.size() < start + 2 || tag[start] != '"' || tag.back() != '"')
    return false;
  const std::string opaque = tag.substr(start + 1, tag.size() - start - 2);
  if (opaque.empty()) {
    shown->append(tag);
    return true;
  }
  if (!IsListWord(opaque))
    return false;
  shown->append(ListWordForLog(tag, field));
  return true;
}

// A validator: "*", entity tags separated by commas, or a date.
std::string ValidatorForLog(const std::string& value, const HarmlessField& field) {
  if (value == "*" || IsHttpDate(value))
    return value;
  return WholeOrLength(value, [&field](const std::string& list, std::string* shown) {
    return ReadListForLog(
        list, [&field](const std::string& tag, std::string* out) { return ReadEntityTag(tag, field, out); }, shown);
  });
}

// A byte range's numbers ("0-99", "100-", "-500").
bool IsRangeSpec(const std::string& spec) {
  const size_t dash = spec.find('-');
  if (dash == std::string::npos || spec.size() > 40)
    return false;
  const std::string first = spec.substr(0, dash);
  const std::string last = spec.substr(dash + 1);
  return (first.empty() || AllOf(first, IsDigit)) && (last.empty() || AllOf(last, IsDigit)) &&
         !(first.empty() && last.empty());
}

// Range's "bytes=0-99, 200-" and Content-Range's "bytes 0-99/1000" or
// "bytes */1000", written from their parts as read.
bool ReadByteRanges(const std::string& value, std::string* shown) {
  if (value.size() < 7 || !base::EqualsCaseInsensitiveASCII(value.substr(0, 5), "bytes"))
    return false;
  const std::string unit = value.substr(0, 6);
  const std::string rest = value.substr(6);
  if (value[5] == '=') {
    shown->append(unit);
    return ReadListForLog(
        rest,
        [](const std::string& spec, std::string* out) {
          if (!IsRangeSpec(spec))
            return false;
          out->append(spec);
          return true;
        },
        shown);
  }
  if (value[5] != ' ')
    return false;
  const size_t slash = rest.find('/');
  if (slash == std::string::npos)
    return false;
  const std::string range = rest.substr(0, slash);
  const std::string whole = rest.substr(slash + 1);
  const bool whole_shown = whole == "*" || (whole.size() <= 19 && AllOf(whole, IsDigit));
  const size_t dash = range.find('-');
  const bool read = range == "*" ? whole != "*" && whole_shown
                                 : whole_shown && dash != std::string::npos && dash > 0 && dash + 1 < range.size() &&
                                       IsRangeSpec(range);
  if (read)
    shown->append(unit + range + "/" + whole);
  return read;
}

// A rate limit's policy ("100;w=60, 1000;w=3600"): each item's number,
// and its parameters where |field| names them and their values are
// numbers; any other parameter as its name and its value's length, and an
// item that starts with no number as its length. The white space around
// an item and a parameter shows as it stands; any other byte only as part
// of what a length counts.
std::string RateLimitPolicyForLog(const std::string& value, const HarmlessField& field) {
  std::string shown;
  ReadListForLog(
      value,
      [&field](const std::string& item, std::string* out) {
        const size_t first_end = std::min(item.find(';'), item.size());
        size_t number_end = first_end;
        while (number_end > 0 && IsSpace(item[number_end - 1]))
          --number_end;
        if (!IsNumber(item.substr(0, number_end))) {
          AppendLengthForLog(item.size(), out);
          return true;
        }
        out->append(item, 0, first_end);
        for (size_t start = first_end; start < item.size();) {
          const size_t semi = std::min(item.find(';', start + 1), item.size());
          out->push_back(';');
          // The parameter between its ";"s, its white space apart.
          size_t from = start + 1;
          while (from < semi && IsSpace(item[from]))
            ++from;
          size_t to = semi;
          while (to > from && IsSpace(item[to - 1]))
            --to;
          out->append(item, start + 1, from - start - 1);
          const std::string part = item.substr(from, to - from);
          const size_t equals = part.find('=');
          if (equals != std::string::npos && equals > 0 && AllOf(part.substr(0, equals), IsTokenChar)) {
            const std::string name = part.substr(0, equals);
            const std::string number = part.substr(equals + 1);
            out->append(name + "=");
            if (IsNamedIn(field.parameters, name) && IsNumber(number))
              out->append(number);
            else
              AppendLengthForLog(number.size(), out);
          } else {
            AppendLengthForLog(part.size(), out);
          }
          out->append(item, to, semi - to);
          start = semi;
        }
        return true;
      },
      &shown);
  return shown;
}

// Whether a grammar reads a value of words that a fold may end, so that
// a fold may carry a field in after them. The others take one word, which
// a value joined from folds is not, or read an address or a quoted text
// that a fold may split: the value before the fold, read alone, could
// show what it would not show whole.
bool TakesWords(LoggedValue shown) {
  switch (shown) {
    case LoggedValue::kTokens:
    case LoggedValue::kStatus:
    case LoggedValue::kMessage:
    case LoggedValue::kNumber:
    case LoggedValue::kDate:
    case LoggedValue::kSecondsOrDate:
    case LoggedValue::kValidator:
    case LoggedValue::kByteRanges:
    case LoggedValue::kRateLimitPolicy:
      return true;
    default:
      return false;
  }
}

// Whether |field|'s grammar names hosts with their ports: Via's proxies
// ("1.1 proxy.example:3128").
bool NamesHosts(const HarmlessField& field) {
  return base::EqualsCaseInsensitiveASCII(field.name, "Via");
}

// Whether |name| is the scheme of an address a field's words name ("Server:
// x https://h/about"): any other name before "://" is as likely a field's
// whose value starts with "//" ("X-Auth://h/p,S3CR3T").
bool IsWebScheme(const std::string& name) {
  static const char* const kSchemes[] = {"http", "https", "ws", "wss", "ftp", "ftps"};
  for (const char* scheme : kSchemes) {
    if (base::EqualsCaseInsensitiveASCII(name, scheme))
      return true;
  }
  return false;
}

// Whether the fold at |at| of |joined| starts a field's line: a token (a
// field's name), white space or none, then ":". The words of a listed
// field's own grammar that read so are not: a time of day ("07:28:00"),
// an address of the web's schemes ("https://h/p") and, where the grammar
// names hosts
// (|hosts|), a host with a dot in its name and its port
// ("proxy.example:3128"); under any other such a word is as likely a
// field's dotted name and its value ("api.key:48291").
bool StartsCarriedField(const std::string& joined, size_t at, bool hosts) {
  size_t name_end = at;
  while (name_end < joined.size() && IsTokenChar(joined[name_end]))
    ++name_end;
  size_t colon = name_end;
  while (colon < joined.size() && IsSpace(joined[colon]))
    ++colon;
  if (name_end == at || colon >= joined.size() || joined[colon] != ':')
    return false;
  if (colon > name_end)
    return true;
  size_t word_end = at;
  while (word_end < joined.size() && !IsSpace(joined[word_end]) && joined[word_end] != ',' && joined[word_end] != ';')
    ++word_end;
  const std::string word = joined.substr(at, word_end - at);
  const std::string name = joined.substr(at, name_end - at);
  if ((IsAddress(word) && IsWebScheme(name)) || ReadsAsDatePattern(word, "99:99:99") ||
      ReadsAsDatePattern(word, "99:99"))
    return false;
  const std::string port = word.substr(name.size() + 1);
  return !(hosts && name.find('.') != std::string::npos && IsHostName(name) && port.size() <= 5 &&
           AllOf(port, IsDigit));
}

// A field a fold carried in ("X-Api-Key:S3CR3T"), as a field's line shows:
// its name, and its value by the list.
std::string CarriedFieldForLog(const std::string& text) {
  const size_t colon = text.find(':');
  std::string name = text.substr(0, colon);
  const std::string space = name.substr(name.find_last_not_of(" \t") + 1);
  name.resize(name.size() - space.size());
  const std::string value = text.substr(colon + 1);
  const std::string trimmed = TrimmedSpace(value);
  const HarmlessField* listed = HarmlessFieldNamed(name);
  return FieldNameForLog(name) + space + ":" + LeadingSpace(value) +
         (listed ? ListedValueForLog(*listed, trimmed) : LengthForLog(trimmed.size()));
}

// |value| of the field |name| with its leading white space, by the list.
std::string ValueForLog(const std::string& name, const std::string& value) {
  const std::string lead = LeadingSpace(value);
  const std::string trimmed = TrimmedSpace(value);
  const HarmlessField* listed = HarmlessFieldNamed(name);
  if (!listed)
    return lead + LengthForLog(trimmed.size());
  return lead + ListedValueForLog(*listed, trimmed);
}

}  // namespace

const HarmlessField* HarmlessFieldNamed(const std::string& name) {
  // The list by lower-case name, made once: a block of many fields looks
  // each name up in one step.
  static const std::unordered_map<std::string, const HarmlessField*>* const kByName = [] {
    auto* by_name = new std::unordered_map<std::string, const HarmlessField*>();
    for (const HarmlessField& field : kHarmlessFields)
      by_name->emplace(base::ToLowerASCII(field.name), &field);
    return by_name;
  }();
  if (name.empty() || name.size() > 64)
    return nullptr;
  const auto found = kByName->find(base::ToLowerASCII(name));
  return found == kByName->end() ? nullptr : found->second;
}

// The trimmed value of a field on the harmless list as its grammar reads
// it.
std::string ListedValueForLog(const HarmlessField& field, const std::string& value) {
  if (value.size() > kLongestShownValue)
    return LengthForLog(value.size());
  switch (field.shown) {
    case LoggedValue::kTokens:
      return TokensForLog(value, field);
    case LoggedValue::kId:
      return IdForLog(value, IsId);
    case LoggedValue::kHexId:
      return IdForLog(value, IsHexId);
    case LoggedValue::kTraceParent:
      return IdForLog(value, IsTraceParent);
    case LoggedValue::kCloudTrace:
      return IdForLog(value, IsCloudTrace);
    case LoggedValue::kTraceHeader:
      return TraceHeaderForLog(value);
    case LoggedValue::kAddress:
      // One address; with anything after it (a fold joined, text glued on)
      // where it ends is unknown, and all of it shows its length.
      if (value.find_first_of(" \t") != std::string::npos)
        return LengthForLog(value.size());
      return !value.empty() && value[0] == '/' && value.compare(0, 2, "//") != 0 ? PathAndRestForLog(value)
                                                                                  : AddressForLog(value);
    case LoggedValue::kAuthority:
      return AuthorityForLog(value);
    case LoggedValue::kTarget:
      return TargetForLog(value, false);
    case LoggedValue::kLink:
      return LinkForLog(value, field);
    case LoggedValue::kRefresh:
      return RefreshForLog(value);
    case LoggedValue::kChallenge:
      return ChallengeForLog(value);
    case LoggedValue::kStatus:
      return IsNumberText(value) || IsKnownCode(value) ? value : LengthForLog(value.size());
    case LoggedValue::kMessage:
      return IsKnownCode(value) || IsServerMessage(value) ? value : LengthForLog(value.size());
    case LoggedValue::kNumber:
      // Under a field of ids the id grammar decides too: one number.
      if (NamesAnId(field.name) && !IsId(value))
        return LengthForLog(value.size());
      return NumberListForLog(value);
    case LoggedValue::kSeconds:
      return IsDeltaSeconds(value) ? value : LengthForLog(value.size());
    case LoggedValue::kDate:
      return IsHttpDate(value) || value == "0" || value == "-1" ? value : LengthForLog(value.size());
    case LoggedValue::kSecondsOrDate:
      return IsDeltaSeconds(value) || IsHttpDate(value) ? value : LengthForLog(value.size());
    case LoggedValue::kValidator:
      return ValidatorForLog(value, field);
    case LoggedValue::kByteRanges:
      return WholeOrLength(value, ReadByteRanges);
    case LoggedValue::kRateLimitPolicy:
      return RateLimitPolicyForLog(value, field);
  }
  return LengthForLog(value.size());
}

std::string JoinedValueForLog(const HarmlessField& field, const std::string& joined,
                              const std::vector<size_t>& folds) {
  std::vector<size_t> carried;
  if (TakesWords(field.shown) && joined.size() <= kLongestShownValue) {
    // A fold inside a quoted string continues it, whatever it reads as.
    bool quoted = false;
    size_t at = 0;
    for (size_t fold : folds) {
      for (; at < fold && at < joined.size(); ++at) {
        if (joined[at] == '"')
          quoted = !quoted;
        else if (joined[at] == '\\' && quoted)
          ++at;
      }
      if (!quoted && at == fold && fold < joined.size() && StartsCarriedField(joined, fold, NamesHosts(field)))
        carried.push_back(fold);
    }
  }
  if (carried.empty())
    return ListedValueForLog(field, joined);
  // The folds join by one space: each piece ends before the space of the
  // fold after it.
  std::string shown = carried[0] > 0 ? ListedValueForLog(field, joined.substr(0, carried[0] - 1)) + " " : "";
  for (size_t i = 0; i < carried.size(); ++i) {
    const size_t end = i + 1 < carried.size() ? carried[i + 1] - 1 : joined.size();
    shown += (i > 0 ? " " : "") + CarriedFieldForLog(joined.substr(carried[i], end - carried[i]));
  }
  return shown;
}

bool IsHttpDate(const std::string& text) {
  return ReadsAsDatePattern(text, "d, 99 m 9999 99:99:99 GMT") || ReadsAsDatePattern(text, "l, 99-m-99 99:99:99 GMT") ||
         ReadsAsDatePattern(text, "d m _9 99:99:99 9999");
}

}  // namespace log_text

std::string FieldNameForLog(const std::string& name) {
  using namespace log_text;  // NOLINT(build/namespaces): the masking's own helpers
  const size_t start = !name.empty() && name[0] == ':' ? 1 : 0;
  const bool plain = name.size() > start && name.size() <= 256 &&
                     std::all_of(name.begin() + start, name.end(), [](char c) { return IsCodeChar(c); });
  return plain ? name : LengthForLog(name.size());
}

std::string log_text::HeaderValueShown(const std::string& name, const std::string& value) {
  using namespace log_text;  // NOLINT(build/namespaces): the masking's own helpers
  if (HasLineBreak(value)) {
    const std::string named = FieldNameForLog(name) == name ? name + ":" : std::string("X:");
    // The block shows the name as given, then the value's lines; past
    // its bound, only its mark.
    const std::string masked = MaskSecretHeaderLines(named + value);
    return masked.compare(0, named.size(), named) == 0 ? masked.substr(named.size()) : masked;
  }
  return ValueForLog(name, value);
}

}  // namespace network
