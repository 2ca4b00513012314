// What of an HTTP header block may go to the log: the lines that carry
// session material (cookies, credentials, the enciphered CGI head) show
// their field name only, addresses (Location, Content-Location, Referer)
// show scheme, host and path, and every address in any value (a Refresh's
// or Link's too), request target or text leaves its user part and its
// query out, percent-encoded or not: signed addresses carry their tokens
// in the query, and "https://user:password@host" a password.
//
//   LOG(WARNING) << name_ << " Body length empty! headers: " << MaskSecretHeaderLines(block);
//
// Threading: plain functions, any thread.

#ifndef NETWORK_HTTP_LOG_PRIVACY_H_
#define NETWORK_HTTP_LOG_PRIVACY_H_

#include <string>
#include <vector>

namespace network {

// Whether |line| ("Name: value") is a field whose value is a secret: its
// name says it carries a credential (auth, token, key, secret, password,
// cookie, session, signature or ticket, with anything before or after),
// in any case, or it is the enciphered CGI head.
bool IsSecretHeaderLine(const std::string& line);

// The value of the field |name| as the log may show it: empty for a
// secret, scheme, host and path for an address, else as TextForLog shows
// it.
// A value that reads on as another field after white space (a folded line
// joined onto it: "ok Set-Cookie: sid=...") is judged from there as that
// field. An authority (Host, ":authority") loses its user part, and in a
// value white space does not end one: a fold joined with a space may
// stand inside it.
std::string HeaderValueForLog(const std::string& name, const std::string& value);

// |block| with the value of every secret field cut after its colon and
// every address reduced; the line breaks stay as they were. A field and
// its folds are masked as HeaderLinesForLog masks them.
std::string MaskSecretHeaderLines(const std::string& block);

// One line of a header block as the log may show it: a field as
// HeaderValueForLog shows it, and the target of a request line ("GET /f?sig=X
// HTTP/1.1") or of an HTTP/2 ":path:" field without its query and
// fragment, where signed addresses carry their tokens, and without a user
// part ("CONNECT user:pw@h:443 HTTP/1.1" shows "h:443"). A request line is
// exactly a method, a space, a target, a space and "HTTP/" with a version;
// anything else with a colon is a field ("Cookie : a HTTP/1" too).
std::string HeaderLineForLog(const std::string& line);

// The lines of one header block, fed in their order, as the log may show
// them: each as HeaderLineForLog shows it, and a folded continuation line
// (obs-fold: it starts with a space or a tab) with the field it continues,
// so nothing of a secret's value, nothing past an address's path and no
// user part that runs over the fold. A field's lines wait for the line
// after them, which may continue the field; Flush() gives those of the
// last field at the block's end. A line for each line fed, in its order.
//
//   HeaderLinesForLog lines;
//   for (const std::string& line : block_lines) {
//     for (const std::string& logged : lines.Next(line))
//       LOG(INFO) << logged;
//   }
//   for (const std::string& logged : lines.Flush())
//     LOG(INFO) << logged;
class HeaderLinesForLog final {
 public:
  // |line| without its line break; the lines now whole, masked.
  std::vector<std::string> Next(const std::string& line);
  // The lines still waiting, masked.
  std::vector<std::string> Flush();

 private:
  // The last field's line and its folds so far, as received.
  std::vector<std::string> field_;
};

// The text of a logged body with every query cut out: from each "?" or
// percent-encoded one ("%3F", "%253F", ...) to the end of its address
// (white space, a quote, "<", ">" or "#"). A page's link may carry a
// signed address.
std::string TextWithoutQueries(const std::string& text);

// Text that reaches the log (a body, a line of a library's own account):
// every address in it without its user part ("https://user:pw@h" shows
// "https://h") and without its queries. An address is known in any
// spelling: slashes plain, escaped as JSON writes them ("\/", "\u002F")
// or percent-encoded, in any mix and case, with or without a scheme; its
// user part runs to the last "@" before the authority's end, whatever it
// holds ("?", "#", "@").
std::string TextForLog(const std::string& text);

// One text line of libcurl's own account of a transfer as the log may
// show it. A field it tells in brackets ("h2h3 [cookie: a=[1]; sid=X]")
// is shown as HeaderLineForLog shows that line, from the bracket that
// opens it to the line's end whatever brackets the value holds; a line
// that reads as a field is one; the rest is text (TextForLog).
std::string InfoLineForLog(const std::string& line);

// The first 200 bytes of an answer's page as the log may show them: the
// page as TextForLog shows it, then cut; in base64 when it is not plain
// text. An error page may link a signed address or one with a password.
std::string BodyForLog(const std::string& body);

}  // namespace network

#endif  // NETWORK_HTTP_LOG_PRIVACY_H_
