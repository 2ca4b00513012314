// libFuzzer target: outside text (a server's header block, a page, a line
// of libcurl's own account) through the log masking, with a known secret
// planted inside it. The second input byte chooses what is planted:
//
//   below 64:      a user part in an address, the byte choosing the
//                  character that splits its password
//   64 to 127:     a token in an address's query, fragment or path parameter
//   128 to 159:    the value of a field off the harmless list
//   160 to 191:    a fold of a field: after an address, after a field on the
//                  list that reads as a field of its own, after a field off
//                  the list
//   192 to 223:    the value of a key named for a credential in a page (a
//                  form, JSON, a query behind a script's escape)
//   224 and above: a value in a line of libcurl's (a cookie, a user, a
//                  bracketed field)
//
// The first byte chooses the spelling, the field's name, or the template
// (from 128 on among those added later, and for a token from 192 on among
// those added last, so that the inputs kept before still choose what they
// chose). The rest is the text around it, split at
// its first NUL into what comes before and after.
//
// Whatever surrounds it, the planted secret never reaches what the log
// would show: no entry shows its pieces more often than the text around
// it holds them. Every entry ends (no hang) and keeps its output within a
// linear bound of its input, and an input of up to a megabyte takes CPU
// time within a fixed bound a byte: masking is linear, so a shape that
// makes it read on from each place fails here.

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "network/http_log_privacy.h"

namespace {

// The pieces of the planted user part: a user, and a password split by
// the chosen character; a token; a field's, a fold's, a page's and a
// libcurl line's value.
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

// A script's escapes.
const Spelling kScriptSpellings[] = {
    {"https:", "\\x2F\\x2F", ":", "\\x40"},
    {"https:", "\\\\u002F\\\\u002F", ":", "@"},
    {"https:", "\\u{2F}\\u{2F}", "\\x3A", "@"},
    {"https%u003A", "%u002F%u002F", ":", "%u0040"},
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

// A script's escapes of a query's or a fragment's mark.
const char* const kScriptTokenForms[] = {
    "https://h.example/p\\x3Fx=",
    "https://h.example/cb\\x23x=",
    "https://h.example/p\\u{3F}x=",
    "https://h.example/p\\\\u003Fx=",
    "https://h.example/p%u003fx=",
};

// Later still: the fragment of the address a refresh sends the client to,
// where a file share's key rides.
const char* const kRedirectTokenForms[] = {
    "0; url=https://files.example/file/ABC#",
    "<meta http-equiv=\"refresh\" content=\"0;URL=/file/ABC#",
};

// Fields named for a credential, in the spellings answers use.
const char* const kFieldNames[] = {
    "Authorization", "Proxy-Authorization", "Cookie",       "Set-Cookie",  "X-Api-Key",   "x-auth-token",
    "X-Credentials", "X-Passwd",            "X-Api-Sig",    "X-Pwd",       "x-apikey",    "XApiKey",
    "WWW-Authenticate", "X-Session-Id",     "X-CSRF-TOKEN", "X-Amz-Signature", "X-Ticket", "HeadHex",
    "X-Client-Secret", "Sec-WebSocket-Key", "X-Access-Token", "api-credential",
};

// Fields off the harmless list that a list of secret words missed, and
// names that are no token.
const char* const kUnlistedNames[] = {
    "X-DeviceToken", "X-PushToken", "X-LoginToken", "X-SsoToken", "X-OAuth", "X-BasicAuth", "X-ProxyAuth",
    "X-SessKey", "X-LoginKey", "X-Hmac", "X-Hmac-Sha256", "X-Mfa-Code", "X-2FA", "X-Totp", "X-Pin", "X-Nonce",
    "X-Access", "X-Secure-Hash", "X-Macaroon", "X-Saml-Response", "X-Recaptcha-Response", "X-Invite-Code",
    "X-Note", "X Device Token", "Set\x01" "Cookie", "Content-Type ",
};

// A field and folds whose last fold carries the value: after an address
// what follows it is none of it; a fold that reads as a field is judged
// as one; a fold of a field off the list is that field's.
const char* const kFoldForms[] = {
    "Location: https://h.example/p\r\n Set-Cookie: ",
    "Location: https://h.example/p\r\n\t",
    "Content-Location: /p\r\n Authorization:Bearer ",
    "Host: h.example\r\n ",
    "Vary: a\r\n Authorization: Bearer ",
    "Vary: a\r\n\tSet-Cookie:",
    "Content-Type: text/plain\r\n X-DeviceToken: ",
    "Content-Type: a\r\n Cookie: a\r\n ",
    "X-Token: a\r\n b\r\n ",
    "Set-Cookie:\r\n ",
};

// A page's key named for a credential and where its value starts.
const char* const kBodyForms[] = {
    "&client_secret=",
    "&password=",
    " password=",
    "{\"access_token\":\"",
    "{\"password\": \"",
    "{\\\"refresh_token\\\":\\\"",
    "&X-Amz-Signature=",
    "?sig=",
    " token=\"",
    "&pin=",
    "&mfa_code=",
    "next=password%3D",
};

// Later: a page's element, attribute, header line and pair named for a
// credential.
const char* const kLaterBodyForms[] = {
    "<Password>",
    "<s:access_token>",
    "<user Password=\"",
    "\r\nAuthorization: Basic ",
    "X-Api-Key: ",
    " token: ",
    "{\"echo\":\"Authorization: Bearer ",
};

// A line of libcurl's that names a value: what comes before the value
// and after it.
const struct {
  const char* before;
  const char* after;
} kCurlForms[] = {
    {"Added cookie sid=\"", "\" for domain h, path /, expire 0"},
    {"Replaced cookie sid=\"", "\" for domain h, path /, expire 0"},
    {"Added cookie sid=\"", " to DNS cache\""},
    {"Server auth using Basic with user '", "'"},
    {"Proxy auth using Basic with user '", "'"},
    {"h2h3 [x-devicetoken: ", "]"},
    {"h2h3 [cookie: sid=", "]"},
    {"[HTTP/2] [1] [x-pushtoken: ", "]"},
    {"Uses proxy env variable https_proxy == 'u:", "@127.0.0.1:9'"},
    {"Connected to https://u:", "@h.example/p"},
    {"Issue another request to this URL: 'https://h/p?sig=", "'"},
};

template <typename T, size_t N>
const T& Pick(const uint8_t byte, const T (&choices)[N]) {
  return choices[byte % N];
}

// The choice of |byte|: among |first| below 128, among |later| from 128 on.
template <typename T, size_t N, size_t M>
const T& Pick(const uint8_t byte, const T (&first)[N], const T (&later)[M]) {
  return byte < 128 ? Pick(byte, first) : Pick(byte, later);
}

// The choice of |byte|: among |first| below 128, among |later| from 128
// to 191, among |last| from 192 on.
template <typename T, size_t N, size_t M, size_t L>
const T& Pick(const uint8_t byte, const T (&first)[N], const T (&later)[M], const T (&last)[L]) {
  return byte < 192 ? Pick(byte, first, later) : Pick(byte, last);
}

// Within a linear bound of what went in: a hidden value shows as its
// length, a short line as its first word and length.
void CheckBound(const std::string& planted, const std::string& shown) {
  if (shown.size() > planted.size() * 8 + 64)
    abort();
}

void Check(const std::string& around, const std::string& shown, const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) {
    if (Count(shown, piece) > Count(around, piece))
      abort();  // the planted secret reached the log
  }
}

// |lines| fed one by one, as libcurl tells a head; a line logged for each.
std::string FedLines(const std::vector<std::string>& lines) {
  network::HeaderLinesForLog fed;
  std::vector<std::string> logged;
  for (const std::string& line : lines) {
    for (const std::string& shown : fed.Next(line))
      logged.push_back(shown);
  }
  for (const std::string& shown : fed.Flush())
    logged.push_back(shown);
  if (logged.size() != lines.size())
    abort();
  std::string joined;
  for (const std::string& shown : logged)
    joined += shown + "\n";
  return joined;
}

// |block| split at its CRLFs.
std::vector<std::string> LinesOf(const std::string& block) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = block.find("\r\n"); end != std::string::npos; end = block.find("\r\n", start)) {
    lines.push_back(block.substr(start, end - start));
    start = end + 2;
  }
  lines.push_back(block.substr(start));
  return lines;
}

// Whether an empty line follows a line of text in |text|, its lines
// broken by CRLF, a lone CR or LF.
bool HasEmptyLineAfterText(const std::string& text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    lines += text[i] == '\r' ? '\n' : text[i];
  }
  const size_t first_text = lines.find_first_not_of('\n');
  return first_text != std::string::npos && lines.find("\n\n", first_text) != std::string::npos;
}

// A header block through every road that takes one: whole, line by line
// and as one line.
void CheckAsBlock(const std::string& around, const std::string& block, const std::vector<std::string>& pieces) {
  const std::string masked = network::MaskSecretHeaderLines(block);
  CheckBound(block, masked);
  Check(around, masked, pieces);
  Check(around, FedLines(LinesOf(block)), pieces);
  // As a raw reply, where no empty line ends its head before the field:
  // past one the field is a page's text.
  if (!HasEmptyLineAfterText(block))
    Check(around, network::RawReplyForLog(block), pieces);
}

// The planted secret through every entry that masks text as well as
// fields: as text, a page, a libcurl line and the value of fields on the
// harmless list.
void CheckAsText(const std::string& before, const std::string& secret, const std::string& after,
                 const std::vector<std::string>& pieces) {
  const std::string around = before + after;
  const std::string planted = before + secret + after;
  for (const std::string& shown :
       {network::TextForLog(planted), network::InfoLineForLog(planted), network::BodyForLog(secret + after),
        network::InfoLineForLog("Uses proxy env variable https_proxy == '" + secret + after)}) {
    CheckBound(planted, shown);
    Check(around, shown, pieces);
  }
  // In a header block: the secret opens a field's value, after whatever
  // lines come before.
  for (const char* name : {"Link", "Error-Msg", "Location", "Host"}) {
    const std::string field = std::string(name) + ": " + secret + after;
    CheckAsBlock(around, before + "\r\n" + field, pieces);
    Check(around, FedLines({before, field}), pieces);
  }
  Check(around, network::HeaderValueForLog("Refresh", " 0; url=" + secret + after), pieces);
  Check(around, network::HeaderValueForLog("Location", " " + secret + after), pieces);
  Check(around, network::HeaderValueForLog(":path", secret + after), pieces);
  Check(around, network::HeaderLineForLog("location: " + secret + after), pieces);
  Check(around, network::InfoLineForLog("h2h3 [referer: " + secret + after + "]"), pieces);
  // A raw reply's page, after its head.
  Check(around, network::RawReplyForLog("HTTP/1.1 502 x\r\n\r\n" + planted), pieces);
}

// A field off the harmless list, in the case |spelling| chooses, through
// every entry that reads fields: a header block whole and line by line,
// an HTTP/2 field's line and value, and libcurl's bracketed field.
void CheckAsField(const std::string& before, std::string name, int spelling, const std::string& after) {
  for (char& c : name) {
    if (spelling == 1 && c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    else if (spelling == 2 && c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  const std::vector<std::string> pieces = {kFieldValue};
  const std::string around = before + after;
  const std::string value = std::string(" Basic ") + kFieldValue + after;
  CheckAsBlock(around, before + "\r\n" + name + ":" + value, pieces);
  Check(around, FedLines({before, name + ":" + value}), pieces);
  Check(around, network::HeaderLineForLog(name + ":" + value), pieces);
  Check(around, network::HeaderValueForLog(name, value), pieces);
  Check(around, network::InfoLineForLog("h2h3 [" + name + ":" + value + "]"), pieces);
  Check(around, network::InfoLineForLog(name + ":" + value), pieces);
}

// One input through the roads its second byte chooses.
void CheckInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t nul = text.find('\0');
  const std::string before = text.substr(0, nul);
  const std::string after = nul == std::string::npos ? std::string() : text.substr(nul + 1);
  const std::string value = std::string(kFieldValue) + after;
  if (data[1] >= 64 && data[1] < 128) {
    const char* form = Pick(data[0], kTokenForms, kScriptTokenForms, kRedirectTokenForms);
    CheckAsText(before, std::string(form) + kToken, after, {kToken});
    return;
  }
  if (data[1] >= 128 && data[1] < 160) {
    CheckAsField(before, Pick(data[0], kFieldNames, kUnlistedNames), data[1] % 3, after);
    return;
  }
  if (data[1] >= 160 && data[1] < 192) {
    const std::string block = before + "\r\n" + Pick(data[0], kFoldForms) + value;
    CheckAsBlock(before + after, block, {kFieldValue});
    return;
  }
  if (data[1] >= 192 && data[1] < 224) {
    CheckAsText(before, std::string(Pick(data[0], kBodyForms, kLaterBodyForms)) + kFieldValue, after, {kFieldValue});
    return;
  }
  if (data[1] >= 224) {
    const auto& form = Pick(data[0], kCurlForms);
    const std::string line = std::string(form.before) + kFieldValue + form.after + after;
    const std::string shown = network::InfoLineForLog(line);
    CheckBound(line, shown);
    Check(after, shown, {kFieldValue});
    return;
  }
  const Spelling& spelling = Pick(data[0], kSpellings, kScriptSpellings);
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
}

double ThreadCpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

// The CPU time an input may take through all its roads: generous for the
// plain build unoptimised, where every test run replays the target (a
// megabyte of the slowest shapes takes some 4 us a byte there), and more
// under the sanitizers. A cost that grows with the square of the input
// goes past it from some ten kilobytes on.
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
  if (ThreadCpuSeconds() - start > kSlowdown * (kSecondsAnInput + kSecondsAByte * size))
    abort();  // slower than linear
  return 0;
}
