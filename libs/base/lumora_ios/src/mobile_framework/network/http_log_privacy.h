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
  kChallenge,  // an authentication challenge: its schemes, realms and
               // errors; any other parameter as its length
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
    {"Request-Id", LoggedValue::kText},
    {"X-Trace-Id", LoggedValue::kText},
    {"X-B3-TraceId", LoggedValue::kText},
    {"X-B3-SpanId", LoggedValue::kText},
    {"X-Cloud-Trace-Context", LoggedValue::kText},
    // The same, as the common hosting and storage services name them: a
    // user quotes them to the service.
    {"x-amz-request-id", LoggedValue::kText},
    {"x-amz-id-2", LoggedValue::kText},
    {"X-Amz-Cf-Id", LoggedValue::kText},
    {"x-amzn-RequestId", LoggedValue::kText},
    {"X-Amzn-Trace-Id", LoggedValue::kText},
    {"x-ms-request-id", LoggedValue::kText},
    {"CF-Ray", LoggedValue::kText},
    {"X-GitHub-Request-Id", LoggedValue::kText},
    // The CGI servers' refusals and notices, which the program reads.
    {"Error-Code", LoggedValue::kText},
    {"Error-Msg", LoggedValue::kText},
    {"noticeid", LoggedValue::kText},
    // Why a server refused a token ("Bearer realm="api",
    // error="invalid_token""); nothing of a token itself shows.
    {"WWW-Authenticate", LoggedValue::kChallenge},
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
// for an address's fragment (after a plain "#" in a word holding "//" or
// starting with "/", or in the address after "url="), which shows as its
// length ("https://h/f#<3 bytes>"): no server is sent a fragment, and a
// file share's key rides there. Marks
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

// How the lines of libcurl's account the program reads start (after the
// white space some have before them).
inline constexpr const char* kKnownInfoLines[] = {
    // Resolving and connecting, through a proxy too.
    "Trying ", "Connected to ", "connect to ", "Failed to connect to ", "Could not resolve ", "Hostname ",
    "Uses proxy env variable ", "Establish HTTP proxy tunnel to ", "CONNECT tunnel ", "CONNECT phase completed",
    "SOCKS", "allocate connect buffer", "Found bundle for host", "Connection timed out after ",
    "Operation timed out after ", "Resolving timed out after ", "Connection died, retrying a fresh connect",
    // TLS: the handshake's steps, ALPN, the certificate and its check.
    "ALPN", "TLSv1", "SSL connection using ", "SSL certificate ", "SSL: ", "OpenSSL ", "CAfile: ", "CApath: ",
    "Server certificate:", "subject: ", "start date: ", "expire date: ", "subjectAltName", "issuer: ",
    "old SSL session ID is stale", "SSL re-using session ID",
    // A connection kept, re-used or closed; HTTP/2's streams; the end of
    // a transfer.
    "Re-using existing connection", "Connection #", "Closing connection", "Mark bundle as not supporting multiuse",
    "Can not multiplex", "Connection state changed", "using HTTP/", "Using HTTP2", "Using Stream ID: ",
    "Copying HTTP/2 data", "HTTP/2 stream ", "HTTP 1.0, assume close after body", "We are completely uploaded and fine",
    "Recv failure: ", "Send failure: ", "transfer closed with ", "Failure writing output", "Callback aborted",
};

// libcurl's messages of what went wrong and what it did about it, whole,
// as the libcurl of Debian 12 (7.88.1) writes them on the roads the
// program takes (HTTP/1 and HTTP/2 over TCP and TLS, HTTP and SOCKS
// proxies, redirects, timeouts): its failf() and infof() formats as its
// library holds them, and the texts of its error codes. A conversion
// stands for what libcurl writes there: a number ("%ld", "%u", "%03d";
// "%p" a pointer) or any text ("%s", "%.*s"), which is masked as text is.
// Each starts with plain text. None whose text may carry a value a
// server or the program set: the cookie engine's, authentication's, a
// request's fields, the .netrc file's.
inline constexpr const char* kLibcurlMessages[] = {
    // Resolving and connecting.
    "Could not resolve host: %s", "Could not resolve %s: %s", "Couldn't resolve proxy '%s'",
    "Failed to resolve host '%s' with timeout after %ld ms", "Hostname in DNS cache was stale, zapped",
    "Hostname in DNS cache doesn't have needed family, zapped", "Immediate connect fail for %s: %s",
    "Connection timeout after %ld ms", "Connection time-out", "Couldn't bind to '%s'",
    "Couldn't bind to interface '%s'",
    "bind failed with errno %d: %s", "Could not set TCP_NODELAY: %s", "Too long host name (maximum is %d)",
    "Protocol \"%s\" not supported or disabled in libcurl", "Switched from HTTP to HTTPS due to HSTS => %s",
    // Connections kept, re-used, dead or refused.
    "Connection cache is full, closing the oldest one", "Connection %ld seems to be dead",
    "Connection died, tried %d times before giving up", "Connection died, retrying a fresh connect (retry count: %d)",
    "REFUSED_STREAM, retrying a fresh connect", "Too old connection (%ld seconds idle), disconnect it",
    "Too old connection (%ld seconds since creation), disconnect it", "No connections available.",
    "No connections available in cache", "No more connections allowed to host: %zu", "Multiplexed connection found",
    "Server doesn't support multiplex yet, wait", "Server doesn't support multiplex (yet)",
    "Could multiplex, but not asked to", "MAX_CONCURRENT_STREAMS reached, skip (%zu)",
    "client side MAX_CONCURRENT_STREAMS reached, skip (%zu)",
    "Found pending candidate for reuse and CURLOPT_PIPEWAIT is set", "Transfer was pending, now try another",
    // Proxies.
    "Proxy CONNECT aborted", "Proxy CONNECT aborted due to timeout", "Proxy CONNECT connection closed",
    "Failed sending CONNECT to proxy", "CONNECT response too large", "CONNECT responded chunked",
    "Ignore chunked response-body", "Connect me again please", "Ignore %ld bytes of response-body",
    "Ignoring Content-Length in CONNECT %03d response", "Ignoring Transfer-Encoding in CONNECT %03d response",
    "connection to proxy closed", "Ignoring HTTP/2 prior knowledge due to proxy", "Unsupported proxy scheme for '%s'",
    "Unsupported proxy syntax in '%s'", "Unsupported proxy '%s', libcurl is built without the HTTPS-proxy support.",
    "unknown proxytype option given", "Can't resolve proxy host %s:%hu", "Failed to resolve \"%s\" for SOCKS5 connect.",
    "Failed to resolve \"%s\" for SOCKS4 connect.", "Received invalid version in initial SOCKS5 response.",
    "Undocumented SOCKS5 mode attempted to be used by server.", "Can't complete SOCKS5 connection to %s. (%d)",
    "Can't complete SOCKS4 connection to %d.%d.%d.%d:%d. (%d), request rejected or failed.",
    "Can't complete SOCKS4 connection to %d.%d.%d.%d:%d. (%d), Unknown.", "Failed to send %s: %s",
    // A refused tunnel and a GOAWAY in other words than 7.88.1's own
    // ("CONNECT tunnel failed", "recveived GOAWAY"), as logs quote them.
    "Proxy replied %d to CONNECT request", "Received HTTP/2 GOAWAY with error code: %d",
    // The answer and its framing.
    "The requested URL returned error: %d", "Empty reply from server", "Received HTTP/0.9 when not allowed",
    "Unsupported response code in HTTP response", "Unsupported HTTP version (%u.%d) in response",
    "Unsupported HTTP version in response", "Lying server, not serving HTTP/2", "Too large response headers: %zu > %zu",
    "Invalid Content-Length: value", "Overflow Content-Length: value", "Nul byte in header", "Header without colon",
    "Illegal STS header skipped", "HTTP server doesn't seem to support byte ranges. Cannot resume.",
    "The entire document is already downloaded", "Maximum file size exceeded", "Received 101, Switching to HTTP/2",
    "Downgrades to HTTP/1.1", "no chunk, no close, no size. Assume close to signal end", "Ignoring the response-body",
    "HTTP/1.0 proxy connection set to keep alive", "HTTP/1.1 proxy connection set close",
    "HTTP/1.0 connection set to keep alive", "Failed reading the chunked-encoded stream",
    "Illegal or missing hexadecimal sequence in chunked-encoding", "Too long hexadecimal number in chunked-encoding",
    "Bad content-encoding found in chunked-encoding", "Error while processing content unencoding: %s",
    "Unrecognized content encoding type. libcurl understands %s content encodings.",
    "Reject response due to more than %u content encodings",
    // Sending a request and its body.
    "Failed sending HTTP request", "Failed sending PUT request", "Failed sending POST request",
    "Failed sending HTTP POST request", "Chunky upload is not supported by HTTP 1.0",
    "Could only read %ld bytes from the input", "upload completely sent off: %ld out of %ld bytes",
    "Got 417 while waiting for a 100", "Done waiting for 100-continue", "HTTP error before end of send, keep sending",
    "HTTP error before end of send, stop sending", "Keep sending data to get tossed away", "Switch from POST to GET",
    "Rewind stream before next send", "necessary data rewind wasn't possible", "seek callback returned error %d",
    "ioctl callback returned error %d", "the ioctl callback returned %d", "read function returned funny value",
    "Read callback asked for PAUSE when not supported", "Write callback asked for PAUSE when not supported",
    "Failed writing header", "operation aborted by callback", "operation aborted by pre-request callback",
    // Redirects.
    "Maximum (%ld) redirects followed", "Issue another request to this URL: '%s'",
    "The redirect target URL could not be parsed: %s",
    // Time and speed.
    "Operation too slow. Less than %ld bytes/sec transferred the last %ld seconds",
    "Operation timed out after %ld milliseconds with %ld out of %ld bytes received",
    "Operation timed out after %ld milliseconds with %ld bytes received",
    // HTTP/2.
    "recveived GOAWAY, error=%d, last_stream=%u", "stream %u closed", "Failed sending HTTP2 data",
    "Failed receiving HTTP2 data", "Couldn't initialize nghttp2", "Too many PUSH_PROMISE headers",
    "Internal NULL stream", "nghttp2_session_send() failed: %s(%d)", "nghttp2_submit_ping() failed: %s(%d)",
    "nghttp2_session_upgrade2() failed: %s(%d)", "nghttp2_submit_settings() failed: %s(%d)",
    "h2_process_pending_input: nghttp2_session_mem_recv() returned %zd:%s",
    "HTTP/2 stream %u was not closed cleanly: %s (err %u)",
    "http_request: Warning: The cumulative length of all headers exceeds %d bytes and that could cause the stream "
    "to be rejected.",
    // TLS: OpenSSL's own errors as libcurl tells them, and libcurl's.
    "OpenSSL/%s: error:%s", "SSL connection timeout", "SSL shutdown timeout", "SSL_write() error: %s",
    "SSL_ERROR unknown", "failed to store ssl session", "unsupported ALPN protocol: '%.*s'",
    "failed setting cipher list: %s", "failed setting TLS 1.3 cipher suite: %s", "error setting certificate file: %s",
    "error setting certificate file, continuing anyway", "error setting certificate path: %s",
    "error setting certificate path, continuing anyway", "error loading CRL file: %s",
    "Could not get peer certificate chain", "Error getting peer certificate", "OCSP response verification failed",
    "No OCSP response received", "Invalid OCSP response", "Invalid OCSP response status: %s (%d)",
    "OCSP response has expired", "Could not find certificate ID in OCSP response",
    "Private key does not match the certificate public key", "unable to create an SSL structure",
    "Error: %s does not support double SSL tunneling.", "Cipher selection: %s", "TLS 1.3 cipher selection: %s",
    // The texts of its error codes.
    "Couldn't resolve proxy name", "Couldn't resolve host name", "Couldn't connect to server", "Weird server reply",
    "Transferred a partial file", "HTTP response code said error", "Timeout was reached", "SSL connect error",
    "Server returned nothing (no headers, no data)", "Failed sending data to the peer",
    "Failure when receiving data from the peer", "Error in the HTTP2 framing layer",
    "Stream error in the HTTP/2 framing layer", "Number of redirects hit maximum amount",
    "Unrecognized or bad HTTP Content or Transfer-Encoding", "SSL peer certificate or SSH remote key was not OK",
    "Problem with the SSL CA cert (path? access rights?)", "SSL public key does not match pinned public key",
    "SSL server certificate status verification FAILED", "Problem with the local SSL certificate",
    "proxy handshake error",
    "Failed writing received data to disk/application", "Requested range was not delivered by the server",
    "Operation was aborted by an application callback", "Send failed since rewinding of the data stream failed",
};

// One text line of libcurl's own account of a transfer as the log may
// show it. Only the shapes the program reads show, masked as text is:
// resolving and connecting ("Trying", "Connected to", a proxy taken from
// the environment), TLS (the handshake's steps, ALPN, the certificate's
// lines), a connection kept, re-used or closed, HTTP/2's streams, a line
// that starts as one of kKnownInfoLines or reads whole as one of
// kLibcurlMessages ("The requested URL returned error: 404"), and the
// request's fields as libcurl tells them in brackets ("h2h3 [name:
// value]", shown as HeaderLineForLog shows that field, from the bracket
// that opens it to the line's end). Any other line shows its first word
// (letters, then a space) and the length of the rest ("Added <57
// bytes>"), or only its length: the cookie engine's and the
// authentication lines never show a value. A message is matched in one
// pass over the line: its plain text compares, a number runs over its
// digits, and a text runs to the first place its message's next plain
// text stands (to the line's end when nothing follows), never trying
// another.
std::string InfoLineForLog(const std::string& line);

// A raw reply as a peer sent it (a head cut short, a reply with no header
// end, a head and the start of its body) as the log may show it: the
// lines up to its first empty line after a line of text as a header
// block's (MaskSecretHeaderLines; empty lines before the status line are
// the head's), the rest as text (TextForLog): a page's "reason:
// maintenance" is no field. The line breaks stay as they were.
std::string RawReplyForLog(const std::string& reply);

// Whether a key's or a field's name ("client_secret", "X-Amz-Signature",
// "mfa_code") says its value is a credential, by its words; and whether
// one word of such a name (in lower case) does.
bool IsCredentialName(const std::string& name);
bool IsCredentialWord(const std::string& word);

// The first 200 bytes of an answer's page as the log may show them: the
// page as TextForLog shows it, then cut; in base64 when it is not plain
// text. An error page may link a signed address or echo a credential.
std::string BodyForLog(const std::string& body);

}  // namespace network

#endif  // NETWORK_HTTP_LOG_PRIVACY_H_
