// What of HTTP traffic may go to the log. A field's value shows only when
// its name is on the list of harmless fields below; any other field shows
// its name and the length of its value ("x-devicetoken: <40 bytes>"), on
// every road: an HTTP/1 header block and its lines, an HTTP/2 field,
// libcurl's lines. A list of what is secret can never be whole; a list of
// what is harmless can.
//
// What does show is masked as text is (TextForLog): every address leaves
// its user part ("https://user:password@host"), its query, and a
// fragment or path parameter that holds a parameter ("#access_token=",
// ";jsessionid=") out, in any spelling a reader's eye undoes; the value of
// a form, JSON or query key named for a credential ("password=",
// "{"access_token":"..."}") shows as its length. Address fields show
// scheme, host and path.
//
//   LOG(WARNING) << name_ << " Body length empty! headers: " << MaskSecretHeaderLines(block);
//
// Time: every road reads its input once, from its start, with a bounded
// look-ahead at each place (an escape, a character reference, a run of
// backslashes read so far at most), so that n bytes cost at most a
// constant times n: where a rule needs where a word, a value or an
// authority ends, the end found serves every later place inside it (the
// reading goes on from the place, not from the end); a bracketed field's
// start is the first "[" that a colon follows before a "]", in one pass.
//
// Threading: plain functions and data, any thread.

#ifndef NETWORK_HTTP_LOG_PRIVACY_H_
#define NETWORK_HTTP_LOG_PRIVACY_H_

#include <string>
#include <vector>

namespace network {

// How the log shows the value of a field on the harmless list.
enum class LoggedValue {
  kText,       // masked as text is
  kAddress,    // scheme, host and path of one address, nothing after it
  kAuthority,  // a host and port, without a user part
  kTarget,     // a request target, without its query and user part
};

struct HarmlessField {
  const char* name;
  LoggedValue shown;
};

// The fields whose values carry no secret, as the program and its servers
// (the stand-ins, nginx, nghttpd) send them. Names compare whole and case
// aside: "X-DeviceToken", a name that is no token ("Set\0Cookie", "X Api")
// and any name not here show their value's length only.
inline constexpr HarmlessField kHarmlessFields[] = {
    // How a message is carried: lengths, framing, the connection's fate.
    {"Connection", LoggedValue::kText},
    {"Content-Length", LoggedValue::kText},
    {"Transfer-Encoding", LoggedValue::kText},
    {"Keep-Alive", LoggedValue::kText},
    {"TE", LoggedValue::kText},
    {"Trailer", LoggedValue::kText},
    {"Upgrade", LoggedValue::kText},
    {"Expect", LoggedValue::kText},
    {"Proxy-Connection", LoggedValue::kText},
    {"Alt-Svc", LoggedValue::kText},
    // What a body is and which part of it: types, encodings, ranges.
    {"Content-Type", LoggedValue::kText},
    {"Content-Encoding", LoggedValue::kText},
    {"Content-Language", LoggedValue::kText},
    {"Content-Range", LoggedValue::kText},
    {"Content-Disposition", LoggedValue::kText},
    {"Accept", LoggedValue::kText},
    {"Accept-Encoding", LoggedValue::kText},
    {"Accept-Language", LoggedValue::kText},
    {"Accept-Ranges", LoggedValue::kText},
    {"Range", LoggedValue::kText},
    {"If-Range", LoggedValue::kText},
    // Dates, caches and validators: a resumed transfer is judged by them.
    {"Date", LoggedValue::kText},
    {"Last-Modified", LoggedValue::kText},
    {"Expires", LoggedValue::kText},
    {"Age", LoggedValue::kText},
    {"Cache-Control", LoggedValue::kText},
    {"Pragma", LoggedValue::kText},
    {"Vary", LoggedValue::kText},
    {"ETag", LoggedValue::kText},
    {"If-Match", LoggedValue::kText},
    {"If-None-Match", LoggedValue::kText},
    {"If-Modified-Since", LoggedValue::kText},
    {"If-Unmodified-Since", LoggedValue::kText},
    {"Retry-After", LoggedValue::kText},
    // The status and the method; an HTTP/2 request's own address.
    {":status", LoggedValue::kText},
    {":method", LoggedValue::kText},
    {":scheme", LoggedValue::kText},
    {":protocol", LoggedValue::kText},
    {":path", LoggedValue::kTarget},
    {":authority", LoggedValue::kAuthority},
    {"Host", LoggedValue::kAuthority},
    {"Allow", LoggedValue::kText},
    // The programs at each end and between.
    {"Server", LoggedValue::kText},
    {"User-Agent", LoggedValue::kText},
    {"Via", LoggedValue::kText},
    // Ids that tie a request to a server's own log.
    {"X-Request-Id", LoggedValue::kText},
    {"X-Correlation-Id", LoggedValue::kText},
    {"traceparent", LoggedValue::kText},
    {"tracestate", LoggedValue::kText},
    // The CGI servers' refusals and notices, which the program reads.
    {"Error-Code", LoggedValue::kText},
    {"Error-Msg", LoggedValue::kText},
    {"noticeid", LoggedValue::kText},
    // Addresses: a redirect and where a page came from or links to. Their
    // secrets (user parts, signed queries) are masked as in any text.
    {"Location", LoggedValue::kAddress},
    {"Content-Location", LoggedValue::kAddress},
    {"Referer", LoggedValue::kAddress},
    {"Refresh", LoggedValue::kText},
    {"Link", LoggedValue::kText},
    // Policies that name no secret: the pins are public keys' digests.
    {"Strict-Transport-Security", LoggedValue::kText},
    {"Public-Key-Pins", LoggedValue::kText},
};

// A field's name as the log shows it: a name of letters, digits, "-", "_"
// and "." (a pseudo-field's with its leading ":") as it is; any other
// name, which may be the start of an address or hold a NUL, as its length
// ("<9 bytes>").
std::string FieldNameForLog(const std::string& name);

// The value of the field |name| as the log may show it: on the harmless
// list, as its entry says; any other field's as its length ("<40 bytes>",
// not counting the white space around it). Its leading white space stays.
// A line break inside a value starts a line as in a header block.
std::string HeaderValueForLog(const std::string& name, const std::string& value);

// |block| with every line shown as HeaderLinesForLog shows it; the line
// breaks stay as they were.
std::string MaskSecretHeaderLines(const std::string& block);

// One line of a header block as the log may show it, with no folds: a
// field ("Name: value", anything before its first colon being its name;
// ":path: /p" too) with its name and value as FieldNameForLog and
// HeaderValueForLog show them; a request line ("GET /f?sig=X HTTP/1.1",
// exactly a method, a space, a target, a space and "HTTP/" with a
// version) with its target as a request target shows; a status line and
// any other text as TextForLog shows them. A line break inside starts a
// line as in a header block.
std::string HeaderLineForLog(const std::string& line);

// The lines of one header block, fed in their order, as the log may show
// them: each as HeaderLineForLog shows it, and a folded continuation line
// (obs-fold: it starts with a space or a tab) as part of the field before
// it. A fold of a field off the list shows its white space only, its
// length joining the value's ("X-Token: <7 bytes>" for "abc" folded with
// "def"); after an address field nothing of the folds shows; a fold of
// another field shows as that field's value does, or as a field of its
// own where it reads as one (" Set-Cookie: <5 bytes>"), and nothing after
// a part its masking cut. Where a user part runs over a fold (the folds
// read joined without their white space), the field shows only what both
// readings show. A field's lines wait for the line after them, which may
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

// |text| with every query cut out, from its mark to the end of its
// address (plain white space, a quote, "<" or ">"): each "?", a "#" before a
// parameter ("#access_token="), and a ";" before one in an address (a word
// holding "//" or starting with "/") or before one named for a credential
// (";jsessionid=") anywhere; a "#" or ";" before anything else
// ("/wiki/C%23_(language)", "https://h/a;b/c", "#install") stays, but
// for a fragment of the address after "url=" (a Refresh field's, a page's
// refresh), which shows as its length ("url=https://h/f#<3 bytes>"). Marks
// are read in any spelling: plain, percent-encoded ("%3F", "%253F",
// "%u003F"), escaped as JSON or a script writes them ("\u003F", "\x3F",
// "\u{3F}", "\\u003F") or as an HTML character reference ("&#x3F;",
// "&quest;"). A page's link may carry a signed address.
std::string TextWithoutQueries(const std::string& text);

// Text that reaches the log (a body, a field's value, a line of a
// library's own account): every address in it without its user part
// ("https://user:pw@h" shows "https://h") and without its queries
// (TextWithoutQueries), and the value of every form, JSON or query key,
// XML element or attribute, "Name: value" line or "name: value" pair
// named for a credential as its length ("client_secret=<6 bytes>",
// "{"access_token":"<5 bytes>"}", "<Password><5 bytes></Password>",
// "Authorization: <12 bytes>"; quotes stay). A hidden value ends as any
// value of its kind does (a quoted one at its closing quote or the text's
// end), and a key inside it is judged on its own: a value that runs past
// it joins it in one length. An address is known
// in any spelling: slashes plain, escaped as JSON writes them ("\/",
// "\u002F"), as HTML character references ("&#x2F;") or percent-encoded,
// in any mix and case, with or without a scheme. Its authority ends where
// RFC 3986 ends it (its path, "?", "#", white space) or the text does (a
// quote, a bracket, a line's end): its user part runs to the last "@"
// before that, and an "@" past it is none ("https://h?to=bob@corp.example"
// shows host h). An authority with a colon followed by what is no port is
// a user part cut before its "@" ("https://user:pw" shows "https://"), and
// "user:pw@" is one without "//" before it too ("'user:pw@127.0.0.1:9'").
// An e-mail address and a mail, SIP, XMPP or phone address
// ("sip:alice@example.com;transport=tls") show whole.
std::string TextForLog(const std::string& text);

// One text line of libcurl's own account of a transfer as the log may
// show it. Only the shapes the program reads show, masked as text is:
// resolving and connecting ("Trying", "Connected to", a proxy taken from
// the environment), TLS (the handshake's steps, ALPN, the certificate's
// lines), a connection kept, re-used or closed, HTTP/2's streams, and the
// request's fields as libcurl tells them in brackets ("h2h3 [name:
// value]", shown as HeaderLineForLog shows that field, from the bracket
// that opens it to the line's end). Any other line shows its first word
// (letters, then a space) and the length of the rest ("Added <57
// bytes>"), or only its length: the cookie engine's and the
// authentication lines never show a value.
std::string InfoLineForLog(const std::string& line);

// The first 200 bytes of an answer's page as the log may show them: the
// page as TextForLog shows it, then cut; in base64 when it is not plain
// text. An error page may link a signed address or echo a credential.
std::string BodyForLog(const std::string& body);

}  // namespace network

#endif  // NETWORK_HTTP_LOG_PRIVACY_H_
