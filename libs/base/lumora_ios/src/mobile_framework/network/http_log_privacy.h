// What of an HTTP header block may go to the log: the lines that carry
// session material (cookies, credentials, the enciphered CGI head) show
// their field name only, addresses (Location, Content-Location, Referer)
// show scheme, host and path, and every address in any value (a Refresh's
// or Link's too), request target or text leaves its user part, its query,
// its fragment and its path parameters out, in any spelling a reader's
// eye undoes (percent-encoded, JSON-escaped, as HTML character
// references): signed addresses carry their tokens in the query, an
// implicit grant's redirect in the fragment ("#access_token="), a session
// in a path parameter (";jsessionid="), and "https://user:password@host" a
// password.
//
//   LOG(WARNING) << name_ << " Body length empty! headers: " << MaskSecretHeaderLines(block);
//
// Threading: plain functions, any thread.

#ifndef NETWORK_HTTP_LOG_PRIVACY_H_
#define NETWORK_HTTP_LOG_PRIVACY_H_

#include <string>
#include <vector>

namespace network {

// Whether |line| ("Name: value") is a field whose value is a secret: a
// word of its name says it carries a credential (auth and the forms of
// authorize and authenticate, token, key, secret, password, passwd, pwd,
// pass, credential, cred, cookie, session, sid, signature, sig, sign,
// ticket and their likes, plural or written as one with a qualifier:
// "apikey"), in any case, or it is the enciphered CGI head. Words are
// told apart by what is no letter or digit and by capitals ("XApiKey");
// letters inside another word say nothing ("Monkey", "X-Author"), nor a
// key a word before it names as none of a secret ("Public-Key-Pins",
// "Cache-Key").
bool IsSecretHeaderLine(const std::string& line);

// The value of the field |name| as the log may show it: empty for a
// secret, scheme, host and path for an address, else as TextForLog shows
// it.
// A value that reads on as another field after white space (a folded line
// joined onto it: "ok Set-Cookie: sid=...") is judged from there as that
// field. An authority (Host, ":authority") loses its user part, and all
// of it when it is no host and port ("user:password" cut before its
// "@"). White space ends an address; a user part cut before its "@" by
// white space (a fold joined with a space) runs on to an "@" in the next
// word.
std::string HeaderValueForLog(const std::string& name, const std::string& value);

// |block| with the value of every secret field cut after its colon and
// every address reduced; the line breaks stay as they were. A field and
// its folds are masked as HeaderLinesForLog masks them.
std::string MaskSecretHeaderLines(const std::string& block);

// One line of a header block as the log may show it: a field as
// HeaderValueForLog shows it, and the target of a request line ("GET /f?sig=X
// HTTP/1.1") or of an HTTP/2 ":path:" field without its query, fragment
// and path parameters, where signed addresses carry their tokens, and
// without a user part ("CONNECT user:pw@h:443 HTTP/1.1" shows "h:443").
// A request line is exactly a method, a space, a target, a space and
// "HTTP/" with a version; anything else with a token and a colon is a
// field ("Cookie : a HTTP/1" too); the rest is text (TextForLog). A name
// shows as text does.
std::string HeaderLineForLog(const std::string& line);

// The lines of one header block, fed in their order, as the log may show
// them: each as HeaderLineForLog shows it, and a folded continuation line
// (obs-fold: it starts with a space or a tab) with the field it continues,
// so nothing of a secret's value, nothing past an address's path and no
// user part that runs over the fold (the folds read joined without their
// white space). A field's lines wait for the line after them, which may
// continue the field; Flush() gives those of the last field at the
// block's end. A line for each line fed, in its order.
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

// The text of a logged body with every query, fragment and path
// parameter cut out, from its mark to the end of its address (white
// space, a quote, "<" or ">"): each "?", and a "#" or ";" in an address
// (a word holding "/" for a "#", "//" or starting with "/" for a ";"; a
// "#" before "name=" and a ";" before a parameter named for a credential
// (";jsessionid=") anywhere), in any spelling: plain, percent-encoded
// ("%3F", "%253F", ...), JSON-escaped ("\u003F") or as an HTML character
// reference ("&#x3F;", "&quest;"). A page's link may carry a signed
// address.
std::string TextWithoutQueries(const std::string& text);

// Text that reaches the log (a body, a line of a library's own account):
// every address in it without its user part ("https://user:pw@h" shows
// "https://h") and without its queries, fragments and path parameters
// (TextWithoutQueries). An address is known in any spelling: slashes
// plain, escaped as JSON writes them ("\/", "\u002F"), as HTML character
// references ("&#x2F;") or percent-encoded, in any mix and case, with or
// without a scheme. Its authority ends where RFC 3986 ends it (its path,
// "?", "#", white space) or the text does (a quote, a bracket, a line's
// end): its user part runs to the last "@" before that, and an "@" past
// it is none ("https://h?to=bob@corp.example" shows host h). An authority
// with a colon followed by what is no port is a user part cut before its
// "@" ("https://user:pw" shows "https://"), and "user:pw@" is one without
// "//" before it too ("'user:pw@127.0.0.1:9'"). An e-mail address shows.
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
