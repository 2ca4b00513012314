// libFuzzer target: outside text (a server's header block, a page, a line
// of libcurl's own account) through the log masking, with an address whose
// user part holds a known secret planted inside it. The first input byte
// chooses how the address is spelled (slashes plain, JSON-escaped or
// percent-encoded, the scheme's case and colon, the "@"), the second the
// character that splits its password; the rest is the text around it,
// split at its first NUL into what comes before and after.
//
// Whatever surrounds it, the planted user part never reaches what the log
// would show: no entry shows its pieces more often than the text around
// it holds them. Every entry ends (no hang) and keeps its output within a
// bound of its input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "network/http_log_privacy.h"

namespace {

// The pieces of the planted user part: a user, and a password split by
// the chosen character.
constexpr char kUser[] = "QZUSERQZ";
constexpr char kFirstHalf[] = "QZPASSA";
constexpr char kSecondHalf[] = "QZPASSB";

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

struct Spelling {
  const char* scheme;   // up to and with its colon
  const char* slashes;  // the "//"
  const char* colon;    // between user and password
  const char* at;       // the "@" that ends the user part
};

// Only "@"s as deep as the slashes or less end a user part: deeper ones
// are data of it.
const Spelling kSpellings[] = {
    {"https:", "//", ":", "@"},
    {"HTTPS:", "//", ":", "\\u0040"},
    {"https:", "\\/\\/", ":", "@"},
    {"https:", "\\u002F\\u002f", "\\u003a", "@"},
    {"https:", "%2F%2F", ":", "@"},
    {"https%3A", "%2f%2F", "%3A", "%40"},
    {"https%253A", "%252F%252F", "%253A", "%2540"},
    {"ftp:", "\\/%2F", ":", "@"},
    {"", " //", ":", "@"},
    {"", "\n//", ":", "@"},
    {"", "[//", ":", "@"},
    {"", ">\\/\\/", ":", "@"},
};

// Characters a password may hold that end no authority.
const char kSplitters[] = "?#@:;=&+!$,%\\*()~|^`{}";

void Check(const std::string& around, const std::string& shown) {
  for (const char* piece : {kUser, kFirstHalf, kSecondHalf}) {
    if (Count(shown, piece) > Count(around, piece))
      abort();  // the planted user part reached the log
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096)
    return 0;
  const Spelling& spelling = kSpellings[data[0] % (sizeof(kSpellings) / sizeof(kSpellings[0]))];
  const char splitter = kSplitters[data[1] % (sizeof(kSplitters) - 1)];
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t nul = text.find('\0');
  const std::string before = text.substr(0, nul);
  const std::string after = nul == std::string::npos ? std::string() : text.substr(nul + 1);
  const std::string address = std::string(spelling.scheme) + spelling.slashes + kUser + spelling.colon +
                              kFirstHalf + splitter + kSecondHalf + spelling.at + "h.example/p";
  const std::string around = before + after;

  const std::string planted = before + address + after;
  for (const std::string& shown : {network::TextForLog(planted), network::InfoLineForLog(planted),
                                   network::BodyForLog(address + after)}) {
    if (shown.size() > planted.size() * 4 / 3 + 4)
      abort();
    Check(around, shown);
  }
  // In a header block: the address opens a field's value, after whatever
  // lines come before.
  const std::string block = before + "\r\nX-Next: " + address + after;
  Check(around, network::MaskSecretHeaderLines(block));
  Check(around, network::HeaderValueForLog("Refresh", " 0; url=" + address + after));
  Check(around, network::HeaderValueForLog("Location", " " + address + after));
  network::HeaderLinesForLog lines;
  std::vector<std::string> logged;
  for (const std::string& line : {before, "X-Next: " + address + after}) {
    for (const std::string& shown : lines.Next(line))
      logged.push_back(shown);
  }
  for (const std::string& shown : lines.Flush())
    logged.push_back(shown);
  if (logged.size() != 2)
    abort();  // a line for each line fed
  Check(around, logged[0] + logged[1]);
  return 0;
}
