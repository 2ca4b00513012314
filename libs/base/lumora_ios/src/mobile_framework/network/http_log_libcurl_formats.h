// The libcurl format table of the log masking: how the lines of libcurl's
// own account start, and its messages whole, as the libcurl the program
// links writes them. InfoLineForLog (http_log_privacy.h) shows a line of
// libcurl by these formats only; http_log_libcurl_lines.cc reads them.
//
// A test reads the formats that the installed libcurl.so.4 holds and
// checks this table against them both ways: a format the library holds
// and the table lacks fails it, and so does an entry the library lacks.
//
// Each table's size is written beside it, so that its users (a fuzz
// target's choice among them) know it; its definition in
// http_log_libcurl_formats.cc checks that every entry is filled.

#ifndef NETWORK_HTTP_LOG_LIBCURL_FORMATS_H_
#define NETWORK_HTTP_LOG_LIBCURL_FORMATS_H_

#include <stddef.h>

#include <array>
#include <string>
#include <vector>

namespace network {

inline constexpr size_t kKnownInfoLineCount = 54;

// How the lines of libcurl's account the program reads start (after the
// white space some have before them): lines libcurl puts together from
// parts (a TLS trace, the TLS library's error), lines without a
// conversion, and lines of other libcurl versions that logs quote.
extern const char* const kKnownInfoLines[kKnownInfoLineCount];

// What a conversion of a libcurl format stands for, and so how the text
// libcurl writes there shows.
enum class LibcurlSlot : unsigned char {
  kNone,        // no conversion: the slots after the last
  kNumber,      // a number ("%ld", "%03d", "%zu", "%x"), a pointer ("%p")
  kHost,        // a host name or an address literal ("myhost", "::1"), as
                // it is; any other text as its length
  kDomain,      // a host, a wildcard or a leading-dot domain
                // ("*.example.com", ".example.com") a certificate or a
                // cookie names
  kAddress,     // an IP address, with a port or in brackets, or a list of
                // them ("10.0.0.1:443", "[::1]:443", "127.0.0.1,::1")
  kProtocol,    // a scheme, ALPN, TLS or address family on the list of
                // their names ("ftp", "h2,http/1.1", "TLSv1.3", "IPv4")
  kUrl,         // an address as AddressForLog shows it; a proxy as
                // libcurl names it ("user@host:port") its host and port
  kWords,       // libcurl's own words, the system's and the TLS library's
                // error texts, a cipher, a date: word by word, each
                // harmless word as it is
  kFileName,    // one of libcurl's own file names (".netrc"); any other
                // file's name, which a user chose, as its length
  kFieldName,   // a request field's name, as FieldNameForLog shows it
  kFieldValue,  // the value of the field named by the kFieldName slot
                // before it, as HeaderValueForLog shows it
  kHidden,      // text that may be a secret or a user's data (a path, a
                // user name, a cookie, a header's part): its length
  kOwnWords,    // one of the texts libcurl itself passes there, listed
                // with the format ("Added", "Replaced"): each shows; any
                // other text, which libcurl never writes there, as its
                // length
};

inline constexpr size_t kMostLibcurlSlots = 6;

// One message of libcurl: its printf() format as the library holds it,
// the kind of each conversion, in order, and for each kOwnWords slot the
// texts libcurl passes there, joined by "|" ("Added|Replaced"; "|a" where
// one is empty). The library holds each of them as a string.
struct LibcurlFormat {
  const char* text;
  LibcurlSlot kinds[kMostLibcurlSlots];
  const char* own_words[kMostLibcurlSlots] = {};
};

// The texts of a kOwnWords slot's list, one by one.
std::vector<std::string> LibcurlOwnWords(const char* own_words);

// Whether |text| is one of the texts of |own_words|.
bool IsLibcurlOwnWord(const char* own_words, const std::string& text);

inline constexpr size_t kLibcurlMessageCount = 523;

// libcurl's messages of what went wrong and what it did about it, whole,
// as the libcurl of Debian 12 (7.88.1) writes them: every failf() and
// infof() format its library holds, and the texts of its error codes.
extern const std::array<LibcurlFormat, kLibcurlMessageCount> kLibcurlFormats;

// The same formats' texts alone, in the same order.
extern const std::array<const char*, kLibcurlMessageCount> kLibcurlMessages;

}  // namespace network

#endif  // NETWORK_HTTP_LOG_LIBCURL_FORMATS_H_
