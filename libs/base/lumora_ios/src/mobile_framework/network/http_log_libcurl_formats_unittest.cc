#include "network/http_log_libcurl_formats.h"

#include <ctype.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "network/http_log_privacy.h"
#include "network/http_log_test_util.h"

namespace network {
namespace {

// Strings of the library that hold a conversion but are no message of its
// account, each group for its reason. The rules of NoMessageByItsShape
// take the rest that are no message.
const char* const kNoMessages[] = {
    // Commands written to a server: they reach the log as the data libcurl
    // sent (CURLINFO_HEADER_OUT), which the header road reads.
    "REST %ld", "APPE %s", "SIZE %s", "REST %d", "MDTM %s", "CWD %s", "PRET %s", "PRET STOR %s", "PRET RETR %s",
    "TYPE %c", "PBSZ %d", "AUTH %s", "USER %s", "PASS %s", "ACCT %s", "PROT %c", "MKD %s", "LIST \"%s\" *",
    "UID FETCH %s BODY[%s]<%s>", "UID FETCH %s BODY[%s]", "LOGIN %s %s", "AUTHENTICATE %s %s", "AUTHENTICATE %s",
    "APPEND %s (\\Seen) {%ld}", "SEARCH %s", "SELECT %s", "ADAT %s", "PBSZ %u", "PBSZ=%u", "AUTH %s %s",
    "APOP %s %s", "x86_64-pc-linux-RCPT TO:<%s@%s>", "RCPT TO:<%s>", "VRFY %s%s%s%s", "MAIL FROM:%s%s%s%s%s%s",
    "EHLO %s", "HELO %s", "USER,%s",
    // Parts of a request libcurl builds: a URL's type, a signature's
    // names, a form part's fields, a digest's parameters, a file's URL.
    ";type=%c", "X-%s-Date", "x-%s-date:%s", "host:%s", "x-%s-content-sha256", "%s4_request",
    "Content-Type: %s%s%s", "Content-Transfer-Encoding: %s", "Content-Disposition: %s%s%s%s%s%s%s",
    "%s, opaque=\"%s\"", "%s, algorithm=%s", "%s, userhash=true",
    "username=\"%s\", realm=\"%s\", nonce=\"%s\", uri=\"%s\", cnonce=\"%s\", nc=%08x, qop=%s, response=\"%s\"",
    "username=\"%s\", realm=\"%s\", nonce=\"%s\", uri=\"%s\", response=\"%s\"",
    "username=\"%s\",realm=\"%s\",nonce=\"%s\",cnonce=\"%s\",nc=\"%s\",digest-uri=\"%s\",response=%s,qop=%s",
    "file://%s%s%s", "localhost%s",
    // Patterns a reply or a time is read or written by.
    " HTTP/%1d.%1d%c%3d%c", " HTTP %3d", " RTSP/%1d.%1d%c%3d", "HTTP/1.%d %d", "%Y%m%dT%H%M%SZ",
    "%04d%02d%02d %02d:%02d:%02d GMT",
    // Names of files and of the libraries' versions it puts together.
    "%s%s.tmp", "%s%s.netrc", "%s/.ssh/id_rsa", "%s/.ssh/id_dsa", "nghttp2/%s", "zlib/%s", "libidn2/%s",
    "libpsl/%s", "librtmp/%d.%d%s", "libssh2/%s",
};

// Whether |text| holds a printf() conversion at |at| ("%ld", "%.*s"; not
// "%%"), with the byte that ends it in |kind|.
bool ConversionAt(const std::string& text, size_t at, char* kind) {
  if (text[at] != '%' || at + 1 >= text.size() || text[at + 1] == '%')
    return false;
  size_t end = at + 1;
  while (end < text.size() && strchr("-+ #0123456789.*hlLqjzt", text[end]) != nullptr)
    ++end;
  if (end >= text.size() || strchr("diouxXcspfeEgGn[", text[end]) == nullptr)
    return false;
  *kind = text[end];
  return true;
}

bool HoldsConversion(const std::string& text) {
  char kind = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (ConversionAt(text, at, &kind))
      return true;
  }
  return false;
}

// The strings no line of libcurl's account is written by, told by their
// shape: a line break (infof() and failf() add their own; these are
// request lines, commands, files and the progress meter), a conversion
// only scanf() takes ("%[", "%n", "%*d"), or no word of its own outside
// its conversions, by which no line could be told from any other.
bool NoMessageByItsShape(const std::string& text) {
  if (text.find_first_of("\r\n") != std::string::npos)
    return true;
  std::string plain;
  for (size_t at = 0; at < text.size(); ++at) {
    char kind = 0;
    if (text[at] == '%' && at + 1 < text.size() && text[at + 1] == '%') {
      ++at;
      continue;
    }
    if (!ConversionAt(text, at, &kind)) {
      plain += text[at];
      continue;
    }
    if (kind == '[' || kind == 'n' || text[at + 1] == '*')
      return true;
    while (text[at] != kind)
      ++at;
  }
  for (size_t at = 0; at + 1 < plain.size(); ++at) {
    if (isalpha(static_cast<unsigned char>(plain[at])) && isalnum(static_cast<unsigned char>(plain[at + 1])))
      return false;
  }
  return true;
}

// The file of the libcurl the program opens (network/curl_library.cc
// opens "libcurl.so.4"), read whole; empty with |why| set when it is not
// there.
std::string LinkedLibcurl(std::string* why) {
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    *why = std::string("libcurl.so.4 cannot be opened (scripts/setup installs libcurl4): ") + dlerror();
    return std::string();
  }
  Dl_info info;
  void* symbol = dlsym(library, "curl_version");
  if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) {
    *why = "libcurl.so.4 has no curl_version whose file dladdr names";
    return std::string();
  }
  std::ifstream file(info.dli_fname, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.empty())
    *why = std::string("cannot read ") + info.dli_fname;
  return bytes;
}

// The library's NUL-terminated strings of printable bytes that hold a
// conversion.
std::set<std::string> FormatStrings(const std::string& library) {
  std::set<std::string> formats;
  size_t start = 0;
  for (size_t at = 0; at < library.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(library[at]);
    if (c == '\0') {
      const std::string text = library.substr(start, at - start);
      if (text.size() >= 2 && HoldsConversion(text))
        formats.insert(text);
      start = at + 1;
    } else if (!(c >= 0x20 && c < 0x7f) && c != '\t' && c != '\r' && c != '\n') {
      start = at + 1;
    }
  }
  return formats;
}

// Whether the library holds |text| as a string of its own or as the end
// of one (the linker keeps one copy of a string that ends another).
bool LibraryHolds(const std::string& library, const std::string& text) {
  return library.find(text + std::string(1, '\0')) != std::string::npos;
}

class LinkedLibcurlTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { library_ = new std::string(LinkedLibcurl(why_ = new std::string)); }
  static void TearDownTestSuite() {
    delete library_;
    delete why_;
  }
  void SetUp() override { ASSERT_FALSE(library_->empty()) << *why_; }

  static std::string* library_;
  static std::string* why_;
};

std::string* LinkedLibcurlTest::library_ = nullptr;
std::string* LinkedLibcurlTest::why_ = nullptr;

bool InTable(const std::string& text) {
  for (const LibcurlFormat& format : kLibcurlFormats) {
    if (text == format.text)
      return true;
  }
  return false;
}

// A new libcurl's messages are caught here: every format the linked
// library holds is in the table, or on the short list of strings that are
// no message, or no message by its shape.
TEST_F(LinkedLibcurlTest, EveryFormatOfTheLibraryIsInTheTable) {
  const std::set<std::string> formats = FormatStrings(*library_);
  EXPECT_GT(formats.size(), 300u);
  std::set<std::string> listed(std::begin(kNoMessages), std::end(kNoMessages));
  for (const std::string& text : formats) {
    if (!InTable(text) && listed.count(text) == 0 && !NoMessageByItsShape(text))
      ADD_FAILURE() << "libcurl's format is in no table: \"" << text << "\"";
  }
  // And nothing is taken out by shape that the table reads.
  for (const LibcurlFormat& format : kLibcurlFormats)
    EXPECT_FALSE(format.kinds[0] != LibcurlSlot::kNone && NoMessageByItsShape(format.text)) << format.text;
}

// Every entry of the table and of the list is a string of the linked
// library: nothing stays that libcurl no longer writes.
TEST_F(LinkedLibcurlTest, EveryEntryIsInTheLibrary) {
  for (const LibcurlFormat& format : kLibcurlFormats)
    EXPECT_TRUE(LibraryHolds(*library_, format.text)) << "not in libcurl.so.4: \"" << format.text << "\"";
  for (const char* text : kNoMessages)
    EXPECT_TRUE(LibraryHolds(*library_, text)) << "not in libcurl.so.4: \"" << text << "\"";
}

// Every text the table lists for a slot of libcurl's own words is a
// string of the linked library: a word the library does not write there
// never shows by the list.
TEST_F(LinkedLibcurlTest, EveryOwnWordOfTheTableIsInTheLibrary) {
  size_t words = 0;
  for (const LibcurlFormat& format : kLibcurlFormats) {
    for (size_t slot = 0; slot < kMostLibcurlSlots; ++slot) {
      for (const std::string& word : LibcurlOwnWords(format.own_words[slot])) {
        ++words;
        EXPECT_TRUE(word.empty() || LibraryHolds(*library_, word))
            << "not in libcurl.so.4: \"" << word << "\" of \"" << format.text << "\"";
      }
    }
  }
  EXPECT_GT(words, 200u);
}

// What slot |slot| of |format| is filled with: a harmless value of its
// kind (|secret| false) or, where the kind may hold a secret, one with
// "SECRET1" in it.
std::string Sample(const LibcurlFormat& format, size_t slot, bool secret) {
  const LibcurlSlot kind = format.kinds[slot];
  if (!secret || kind == LibcurlSlot::kOwnWords)
    return log_test::HarmlessLibcurlSlotText(format, slot);
  switch (kind) {
    case LibcurlSlot::kUrl:
      return "https://alice:SECRET1@h.example:8443/a/b?SECRET1#SECRET1";
    case LibcurlSlot::kFileName:
      return "/home/SECRET1/.netrc";
    case LibcurlSlot::kFieldName:
      return "authorization";
    case LibcurlSlot::kFieldValue:
      return "Bearer SECRET1";
    case LibcurlSlot::kHost:
    case LibcurlSlot::kDomain:
    case LibcurlSlot::kAddress:
    case LibcurlSlot::kProtocol:
    case LibcurlSlot::kWords:
      return log_test::HarmlessLibcurlSlotText(kind);
    case LibcurlSlot::kNone:
    case LibcurlSlot::kNumber:
    case LibcurlSlot::kHidden:
    case LibcurlSlot::kOwnWords:
      break;
  }
  // Shaped as a host, so that a host slot of another format that read
  // this line would show it.
  return "SECRET1";
}

struct Filled {
  std::string line;
  std::string shown;  // what the log shows of a harmless fill
};

// |format| with each number as printf() writes 7 ("%03d": "007", "%p":
// "0x7"), "%c" as "A", and each text as Sample gives it but the one of
// slot |planted|, "SECRET1".
Filled Fill(const LibcurlFormat& format, bool secret, size_t planted = kMostLibcurlSlots) {
  Filled filled;
  const std::string text = format.text;
  size_t slot = 0;
  size_t hidden_end = std::string::npos;  // where the last hidden text's conversion ends
  size_t hidden = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    char kind = 0;
    if (text[at] == '%' && at + 1 < text.size() && text[at + 1] == '%') {
      filled.line += '%';
      filled.shown += '%';
      ++at;
      continue;
    }
    if (!ConversionAt(text, at, &kind)) {
      filled.line += text[at];
      filled.shown += text[at];
      continue;
    }
    const size_t end = text.find(kind, at);
    const std::string conversion = text.substr(at, end + 1 - at);
    at = end;
    const LibcurlSlot slot_kind = format.kinds[slot];
    std::string value;
    if (kind == 'c') {
      value = "A";
    } else if (kind == 's') {
      value = slot == planted ? "SECRET1" : Sample(format, slot, secret);
    } else {
      char number[64];
      if (kind == 'p')
        snprintf(number, sizeof(number), "%p", reinterpret_cast<void*>(7));
      else if (conversion.find("ll") != std::string::npos)
        snprintf(number, sizeof(number), conversion.c_str(), 7LL);
      else if (conversion.find_first_of("lzjt") != std::string::npos)
        snprintf(number, sizeof(number), conversion.c_str(), 7L);
      else
        snprintf(number, sizeof(number), conversion.c_str(), 7);
      value = number;
    }
    ++slot;
    filled.line += value;
    if (slot_kind != LibcurlSlot::kHidden) {
      filled.shown += value;
      hidden_end = std::string::npos;
      continue;
    }
    // Texts that follow each other at once show as one.
    if (hidden_end == at + 1 - conversion.size()) {
      hidden += value.size();
      filled.shown.erase(filled.shown.rfind('<'));
    } else {
      hidden = value.size();
    }
    filled.shown += "<" + std::to_string(hidden) + " bytes>";
    hidden_end = at + 1;
  }
  return filled;
}

// Every message of the table, filled with harmless values of its slots'
// kinds, shows whole: its own words, and each slot as its kind shows it
// (a hidden one as its length).
TEST(LibcurlFormatsTest, EveryMessageFilledWithHarmlessValuesShowsWhole) {
  for (const LibcurlFormat& format : kLibcurlFormats) {
    const Filled filled = Fill(format, false);
    EXPECT_EQ(filled.shown, InfoLineForLog(filled.line)) << "format: \"" << format.text << "\"";
  }
}

// A secret in a slot that may hold one (a user, a path, a cookie, an
// address's user part, query and fragment, a credential's field) never
// shows, whichever format reads the line.
TEST(LibcurlFormatsTest, ASecretInASlotThatMayHoldOneNeverShows) {
  size_t planted = 0;
  for (const LibcurlFormat& format : kLibcurlFormats) {
    const Filled filled = Fill(format, true);
    if (filled.line.find("SECRET1") == std::string::npos)
      continue;
    ++planted;
    EXPECT_EQ(std::string::npos, InfoLineForLog(filled.line).find("SECRET1"))
        << filled.line << " -> " << InfoLineForLog(filled.line);
  }
  EXPECT_GT(planted, 80u);
}

// A slot of libcurl's own words shows those alone: any other text there
// shows as its length, whichever format reads the line.
TEST(LibcurlFormatsTest, ATextOffTheListOfAnOwnWordsSlotNeverShows) {
  size_t planted = 0;
  for (const LibcurlFormat& format : kLibcurlFormats) {
    for (size_t slot = 0; slot < kMostLibcurlSlots; ++slot) {
      if (format.kinds[slot] != LibcurlSlot::kOwnWords)
        continue;
      ++planted;
      const std::string line = Fill(format, false, slot).line;
      EXPECT_EQ(std::string::npos, InfoLineForLog(line).find("SECRET1")) << line << " -> " << InfoLineForLog(line);
    }
  }
  EXPECT_GT(planted, 25u);
}

// A hidden slot at a format's end whose text ends as the words of a
// format that starts with a slot ("DoH request 4111111111111111
// (unsupported)") shows no part of that text, whichever of the two
// formats has more words of its own.
TEST(LibcurlFormatsTest, AHiddenSlotThatEndsAsAnotherFormatShowsNoSecret) {
  const std::string secret = "4111111111111111";  // a number, which a slot of words shows
  const std::string hidden = log_test::HarmlessLibcurlSlotText(LibcurlSlot::kHidden);
  size_t tried = 0;
  for (const LibcurlFormat& first : kLibcurlFormats) {
    const std::string text = first.text;
    size_t slots = 0;
    while (slots < kMostLibcurlSlots && first.kinds[slots] != LibcurlSlot::kNone)
      ++slots;
    if (slots == 0 || first.kinds[slots - 1] != LibcurlSlot::kHidden || text.size() < 2 ||
        text.compare(text.size() - 2, 2, "%s") != 0)
      continue;
    const std::string before = Fill(first, false).line;
    ASSERT_GE(before.size(), hidden.size());
    for (const LibcurlFormat& second : kLibcurlFormats) {
      if (second.text[0] != '%' || second.kinds[0] == LibcurlSlot::kNumber)
        continue;
      const std::string line = before.substr(0, before.size() - hidden.size()) + secret +
                               Fill(second, false).line.substr(Sample(second, 0, false).size());
      ++tried;
      EXPECT_EQ(std::string::npos, InfoLineForLog(line).find(secret)) << line << " -> " << InfoLineForLog(line);
    }
  }
  EXPECT_GT(tried, 100u);
}

}  // namespace
}  // namespace network
