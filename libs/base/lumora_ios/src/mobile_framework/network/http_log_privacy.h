// What of an HTTP header block may go to the log: the lines that carry
// session material (cookies, credentials, the enciphered CGI head) show
// their field name only, addresses (Location, Content-Location, Referer)
// show scheme, host and path, and request targets leave their query out:
// signed addresses carry their tokens in the query.
//
//   LOG(WARNING) << name_ << " Body length empty! headers: " << MaskSecretHeaderLines(block);
//
// Threading: plain functions, any thread.

#ifndef NETWORK_HTTP_LOG_PRIVACY_H_
#define NETWORK_HTTP_LOG_PRIVACY_H_

#include <string>

namespace network {

// Whether |line| ("Name: value") is a field whose value is a secret. The
// name matches in any case.
bool IsSecretHeaderLine(const std::string& line);

// The value of the field |name| as the log may show it: empty for a
// secret, scheme, host and path for an address, else as it is.
std::string HeaderValueForLog(const std::string& name, const std::string& value);

// |block| with the value of every secret field cut after its colon and
// every address reduced; the line breaks stay as they were.
std::string MaskSecretHeaderLines(const std::string& block);

// One line of a header block as the log may show it: a field as
// HeaderValueForLog shows it, and the target of a request line ("GET /f?sig=X
// HTTP/1.1") or of an HTTP/2 ":path:" field without its query and
// fragment, where signed addresses carry their tokens.
std::string HeaderLineForLog(const std::string& line);

}  // namespace network

#endif  // NETWORK_HTTP_LOG_PRIVACY_H_
