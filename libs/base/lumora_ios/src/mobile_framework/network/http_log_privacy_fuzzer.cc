// libFuzzer target: outside text (a server's header block, a page, a line
// of libcurl's own account) through the log masking, with a known secret
// planted inside it. The second input byte chooses what is planted (below
// 64 and from 192: a user part in an address; from 64: a token in an
// address's query, fragment or path parameter; from 128: the value of a
// field named for a credential) and, for a user part, the character that
// splits its password; the first byte chooses its spelling (slashes plain,
// JSON-escaped, percent-encoded or as HTML character references, with or
// without "//", cut before its "@") or the field's name. The rest is the
// text around it, split at its first NUL into what comes before and after.
//
// Whatever surrounds it, the planted secret never reaches what the log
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
// the chosen character; a token; a field's value.
constexpr char kUser[] = "QZUSERQZ";
constexpr char kFirstHalf[] = "QZPASSA";
constexpr char kSecondHalf[] = "QZPASSB";
constexpr char kToken[] = "QZTOKENQZ";
constexpr char kFieldValue[] = "QZFIELDQZ";

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

struct Spelling {
  const char* scheme;   // up to and with its colon
  const char* slashes;  // the "//", or none
  const char* colon;    // between user and password
  const char* at;       // the "@" that ends the user part, or none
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
    // HTML character references.
    {"https:", "&#x2F;&#x2F;", ":", "@"},
    {"https&#58;", "&#47;&sol;", "&colon;", "&#64;"},
    {"https:", "//", ":", "&commat;"},
    // No "//": a user part as libcurl names a proxy's.
    {"", "", ":", "@"},
    {"", "'", ":", "&#x40;"},
    {"", "", "%3A", "%40"},
    // Cut before its "@".
    {"https:", "//", ":", ""},
    {"https:", "\\/\\/", ":", ""},
    {"", "'//", "&#x3A;", ""},
};

// Characters a password may hold that end no authority, and those of
// them a user part without "//" holds.
const char kSplitters[] = "?#@:;=&+!$,%\\*()~|^`{}";
const char kBareSplitters[] = "@:;=&+!$,*~%";

// An address whose query, fragment or path parameter carries the token,
// in one spelling throughout.
const char* const kTokenForms[] = {
    "https://h.example/cb#access_token=",
    "https://h.example/cb?access_token=",
    "/cb#access_token=",
    "https://h.example/app;jsessionid=",
    "/app;jsessionid=",
    "https:\\/\\/h.example\\/p\\u003Ftoken=",
    "https:\\/\\/h.example\\/cb\\u0023access_token=",
    "https%3A%2F%2Fh.example%2Fcb%23access_token%3D",
    "https%3A%2F%2Fh.example%2Fapp%3Bjsessionid%3D",
    "https:&#x2F;&#x2F;h.example&#x2F;p&#x3F;token=",
    "https:&#x2F;&#x2F;h.example&#x2F;cb&num;access_token=",
    "https://h.example/p&quest;token=",
    "#access_token=",
};

// Fields named for a credential, in the spellings answers use.
const char* const kFieldNames[] = {
    "Authorization", "Proxy-Authorization", "Cookie",       "Set-Cookie",  "X-Api-Key",   "x-auth-token",
    "X-Credentials", "X-Passwd",            "X-Api-Sig",    "X-Pwd",       "x-apikey",    "XApiKey",
    "WWW-Authenticate", "X-Session-Id",     "X-CSRF-TOKEN", "X-Amz-Signature", "X-Ticket", "HeadHex",
    "X-Client-Secret", "Sec-WebSocket-Key", "X-Access-Token", "api-credential",
};

template <size_t N>
size_t Pick(const uint8_t byte, const char* const (&)[N]) {
  return byte % N;
}

void Check(const std::string& around, const std::string& shown, const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) {
    if (Count(shown, piece) > Count(around, piece))
      abort();  // the planted secret reached the log
  }
}

// The planted secret through every entry that masks text as well as
// fields: as text, a page, a libcurl line and a field's value.
void CheckAsText(const std::string& before, const std::string& secret, const std::string& after,
                 const std::vector<std::string>& pieces) {
  const std::string around = before + after;
  const std::string planted = before + secret + after;
  for (const std::string& shown : {network::TextForLog(planted), network::InfoLineForLog(planted),
                                   network::BodyForLog(secret + after)}) {
    if (shown.size() > planted.size() * 4 / 3 + 4)
      abort();
    Check(around, shown, pieces);
  }
  // In a header block: the secret opens a field's value, after whatever
  // lines come before.
  const std::string block = before + "\r\nX-Next: " + secret + after;
  Check(around, network::MaskSecretHeaderLines(block), pieces);
  Check(around, network::HeaderValueForLog("Refresh", " 0; url=" + secret + after), pieces);
  Check(around, network::HeaderValueForLog("Location", " " + secret + after), pieces);
  Check(around, network::HeaderLineForLog("location: " + secret + after), pieces);
  network::HeaderLinesForLog lines;
  std::vector<std::string> logged;
  for (const std::string& line : {before, "X-Next: " + secret + after}) {
    for (const std::string& shown : lines.Next(line))
      logged.push_back(shown);
  }
  for (const std::string& shown : lines.Flush())
    logged.push_back(shown);
  if (logged.size() != 2)
    abort();  // a line for each line fed
  Check(around, logged[0] + logged[1], pieces);
}

// A field named for a credential, through every entry that reads fields:
// a header block whole and line by line, an HTTP/2 field's line and
// value, and libcurl's bracketed field.
void CheckAsField(const std::string& before, const std::string& name, const std::string& after) {
  const std::vector<std::string> pieces = {kFieldValue};
  const std::string around = before + after;
  const std::string value = std::string(" Basic ") + kFieldValue + after;
  Check(around, network::MaskSecretHeaderLines(before + "\r\n" + name + ":" + value), pieces);
  Check(around, network::HeaderLineForLog(name + ":" + value), pieces);
  Check(around, network::HeaderValueForLog(name, value), pieces);
  Check(around, network::InfoLineForLog("h2h3 [" + name + ":" + value + "]"), pieces);
  Check(around, network::InfoLineForLog(name + ":" + value), pieces);
  network::HeaderLinesForLog lines;
  std::string logged;
  for (const std::string& line : {before, name + ":" + value}) {
    for (const std::string& shown : lines.Next(line))
      logged += shown;
  }
  for (const std::string& shown : lines.Flush())
    logged += shown;
  Check(around, logged, pieces);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t nul = text.find('\0');
  const std::string before = text.substr(0, nul);
  const std::string after = nul == std::string::npos ? std::string() : text.substr(nul + 1);
  const int kind = data[1] / 64;
  if (kind == 1) {
    CheckAsText(before, std::string(kTokenForms[Pick(data[0], kTokenForms)]) + kToken, after, {kToken});
    return 0;
  }
  if (kind == 2) {
    CheckAsField(before, kFieldNames[Pick(data[0], kFieldNames)], after);
    return 0;
  }
  const Spelling& spelling = kSpellings[data[0] % (sizeof(kSpellings) / sizeof(kSpellings[0]))];
  const bool bare = std::string(spelling.slashes).find('/') == std::string::npos;
  // A user part cut before its "@" ends the text's line: what follows
  // would be its host, and so would what follows an "@" in it.
  const bool cut = spelling.at[0] == '\0';
  char splitter = bare ? kBareSplitters[data[1] % (sizeof(kBareSplitters) - 1)]
                       : kSplitters[data[1] % (sizeof(kSplitters) - 1)];
  if (cut && splitter == '@')
    splitter = ':';
  const std::string address = std::string(spelling.scheme) + spelling.slashes + kUser + spelling.colon + kFirstHalf +
                              splitter + kSecondHalf + spelling.at + (cut ? "\r\n" : "h.example/p");
  CheckAsText(before, address, after, {kUser, kFirstHalf, kSecondHalf});
  return 0;
}
