// What of an HTTP header block may go to the log: the lines that carry
// session material (cookies, credentials, the enciphered CGI head) show
// their field name only, and request targets leave their query out.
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

// |block| with the value of every secret field cut after its colon; the
// line breaks stay as they were.
std::string MaskSecretHeaderLines(const std::string& block);

// One line of a header block as the log may show it: a secret field cut
// after its colon, and the target of a request line ("GET /f?sig=X
// HTTP/1.1") or of an HTTP/2 ":path:" field without its query and
// fragment, where signed addresses carry their tokens.
std::string HeaderLineForLog(const std::string& line);

}  // namespace network

#endif  // NETWORK_HTTP_LOG_PRIVACY_H_
