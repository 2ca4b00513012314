// What of HTTP traffic may go to the log. Text from outside (a server's
// fields and pages, a proxy's replies, libcurl's lines about them) shows
// only as far as the program parsed it and knows it to be harmless; the
// rest shows its kind and its length. Nothing here looks for secrets in
// free text: a rule that tried could never tell "Password: must be 8
// characters" from "Password: hunter2", and where nothing can tell, the
// log loses nothing by showing less.
//
// - A field's value shows when its name is on the list of harmless fields
//   below, read by that field's grammar; any other shows its name and the
//   length of its value ("x-devicetoken: <40 bytes>").
// - A body shows its kind and length and, for JSON and XML, its names with
//   each value's type and length; a value shows only where it is a code
//   under a status name ("{"error":"rate_limited","retry_in":30}").
// - An address shows scheme, host, port and the path's segments that are
//   words; its user part never, its query, fragment and path parameters
//   as their lengths ("https://h.example/f?<9 bytes>#<4 bytes>").
// - libcurl's lines show by their known formats.
//
//   LOG(WARNING) << name_ << " Body length empty! headers: " << MaskSecretHeaderLines(block);
//
// Cost: every road reads its input once; a body, a raw reply's head and a
// value are read only as far as a log line shows them, so the memory and
// time taken are a small multiple of what is shown (a block's lines all
// show, each as at most its own length).
//
// Threading: plain functions and data, any thread.

#ifndef NETWORK_HTTP_LOG_PRIVACY_H_
#define NETWORK_HTTP_LOG_PRIVACY_H_

#include <stddef.h>

#include <string>
#include <vector>

namespace network {

// The grammar by which the log reads the value of a field on the harmless
// list. What the grammar does not take shows as its length.
enum class LoggedValue {
  kTokens,       // words of a field's own grammar: tokens, numbers, dates,
                 // "name=value" with a token value, a quoted token; an
                 // address in it as AddressForLog shows it
  kId,           // one id of letters, digits and "._:+/=-"
  kHexId,        // one id of hex digits
  kTraceParent,  // "00-<32 hex>-<16 hex>-<2 hex>"
  kTraceHeader,  // "Root=...;Parent=...;Sampled=1": its own parts only
  kCloudTrace,   // "<hex>/<digits>;o=1"
  kAddress,      // one address, as AddressForLog shows it
  kAuthority,    // a host and port, without a user part
  kTarget,       // a request target, as an address without its host
  kLink,         // "<address>; rel="next"": addresses and token parameters
  kRefresh,      // "5; url=address"
  kChallenge,    // an authentication challenge: its schemes, realms and an
                 // error that is a code; any other parameter as its length
};

struct HarmlessField {
  const char* name;
  LoggedValue shown;
};

// The fields whose values carry no secret, as the program and its servers
// (the stand-ins, nginx, nghttpd) send them. Names compare whole and case
// aside: "X-DeviceToken", a name that is no token ("Set\0Cookie", "X Api")
// and any name not here show their value's length only. A field that
// carries another party's data (a trace's vendor state) is not here.
inline constexpr HarmlessField kHarmlessFields[] = {
    // How a message is carried: lengths, framing, the connection's fate.
    {"Connection", LoggedValue::kTokens},
    {"Content-Length", LoggedValue::kTokens},
    {"Transfer-Encoding", LoggedValue::kTokens},
    {"Keep-Alive", LoggedValue::kTokens},
    {"TE", LoggedValue::kTokens},
    {"Trailer", LoggedValue::kTokens},
    {"Upgrade", LoggedValue::kTokens},
    {"Expect", LoggedValue::kTokens},
    {"Proxy-Connection", LoggedValue::kTokens},
    {"Alt-Svc", LoggedValue::kTokens},
    // What a body is and which part of it: types, encodings, ranges.
    {"Content-Type", LoggedValue::kTokens},
    {"Content-Encoding", LoggedValue::kTokens},
    {"Content-Language", LoggedValue::kTokens},
    {"Content-Range", LoggedValue::kTokens},
    {"Content-Disposition", LoggedValue::kTokens},
    {"Accept", LoggedValue::kTokens},
    {"Accept-Encoding", LoggedValue::kTokens},
    {"Accept-Language", LoggedValue::kTokens},
    {"Accept-Ranges", LoggedValue::kTokens},
    {"Range", LoggedValue::kTokens},
    {"If-Range", LoggedValue::kTokens},
    // Dates, caches and validators: a resumed transfer is judged by them.
    {"Date", LoggedValue::kTokens},
    {"Last-Modified", LoggedValue::kTokens},
    {"Expires", LoggedValue::kTokens},
    {"Age", LoggedValue::kTokens},
    {"Cache-Control", LoggedValue::kTokens},
    {"Pragma", LoggedValue::kTokens},
    {"Vary", LoggedValue::kTokens},
    {"ETag", LoggedValue::kTokens},
    {"If-Match", LoggedValue::kTokens},
    {"If-None-Match", LoggedValue::kTokens},
    {"If-Modified-Since", LoggedValue::kTokens},
    {"If-Unmodified-Since", LoggedValue::kTokens},
    {"Retry-After", LoggedValue::kTokens},
    // The status and the method; an HTTP/2 request's own address.
    {":status", LoggedValue::kTokens},
    {":method", LoggedValue::kTokens},
    {":scheme", LoggedValue::kTokens},
    {":protocol", LoggedValue::kTokens},
    {":path", LoggedValue::kTarget},
    {":authority", LoggedValue::kAuthority},
    {"Host", LoggedValue::kAuthority},
    {"Allow", LoggedValue::kTokens},
    // The programs at each end and between.
    {"Server", LoggedValue::kTokens},
    {"User-Agent", LoggedValue::kTokens},
    {"Via", LoggedValue::kTokens},
    // Ids that tie a request to a server's own log.
    {"X-Request-Id", LoggedValue::kId},
    {"X-Correlation-Id", LoggedValue::kId},
    {"traceparent", LoggedValue::kTraceParent},
    {"Request-Id", LoggedValue::kId},
    {"X-Trace-Id", LoggedValue::kId},
    {"X-B3-TraceId", LoggedValue::kHexId},
    {"X-B3-SpanId", LoggedValue::kHexId},
    {"X-Cloud-Trace-Context", LoggedValue::kCloudTrace},
    // The same, as the common hosting and storage services name them: a
    // user quotes them to the service.
    {"x-amz-request-id", LoggedValue::kId},
    {"x-amz-id-2", LoggedValue::kId},
    {"X-Amz-Cf-Id", LoggedValue::kId},
    {"x-amzn-RequestId", LoggedValue::kId},
    {"X-Amzn-Trace-Id", LoggedValue::kTraceHeader},
    {"x-ms-request-id", LoggedValue::kId},
    {"CF-Ray", LoggedValue::kId},
    {"X-GitHub-Request-Id", LoggedValue::kId},
    // The CGI servers' refusals and notices, which the program reads: a
    // code and a notice's number; a message only where it is a code.
    {"Error-Code", LoggedValue::kId},
    {"Error-Msg", LoggedValue::kId},
    {"noticeid", LoggedValue::kId},
    // Why a server refused a token ("Bearer realm="api",
    // error="invalid_token""); nothing of a token itself shows.
    {"WWW-Authenticate", LoggedValue::kChallenge},
    // Addresses: a redirect and where a page came from or links to.
    {"Location", LoggedValue::kAddress},
    {"Content-Location", LoggedValue::kAddress},
    {"Referer", LoggedValue::kAddress},
    {"Refresh", LoggedValue::kRefresh},
    {"Link", LoggedValue::kLink},
    // Policies that name no secret: the pins are public keys' digests.
    {"Strict-Transport-Security", LoggedValue::kTokens},
    {"Public-Key-Pins", LoggedValue::kTokens},
};

// A field's name as the log shows it: a name of letters, digits, "-", "_"
// and "." (a pseudo-field's with its leading ":") as it is; any other
// name, which may be the start of an address or hold a NUL, as its length
// ("<9 bytes>").
std::string FieldNameForLog(const std::string& name);

// The value of the field |name| as the log may show it: on the harmless
// list, as its grammar reads it; any other field's as its length ("<40
// bytes>", not counting the white space around it). Its leading white
// space stays. A line break inside a value starts a line as in a header
// block. A value longer than a log line shows (kLongestShownValue) shows
// its length.
std::string HeaderValueForLog(const std::string& name, const std::string& value);

// The longest value of a harmless field that the log reads; a longer one
// shows its length.
inline constexpr size_t kLongestShownValue = 4096;

// |block| with every line shown as HeaderLineForLog shows it, a folded
// line (obs-fold: it starts with a space or a tab) as part of the field
// before it; the line breaks stay as they were. Memory and time are a
// small multiple of the block's size, whatever its lines.
std::string MaskSecretHeaderLines(const std::string& block);

// One line of a header block as the log may show it, with no folds: a
// field ("Name: value", anything before its first colon being its name;
// ":path: /p" too) with its name and value as FieldNameForLog and
// HeaderValueForLog show them; a request line ("GET /f?sig=X HTTP/1.1")
// with its target as an address's path shows; a status line with its
// reason where it is a known one ("HTTP/1.1 429 Too Many Requests"); any
// other text as its length.
std::string HeaderLineForLog(const std::string& line);

// The lines of one header block, fed in their order, as the log may show
// them: each as HeaderLineForLog shows it, and a folded continuation line
// as part of the field before it: the field's value is read with its
// folds joined by a space, its first line shows it, and each fold its
// white space only. A field's lines wait for the line after them, which
// may continue the field; Flush() gives those of the last field at the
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
  // The last field's first line, its value with its folds joined (up to
  // kLongestShownValue past which only its length counts), and the
  // folds' white space.
  bool pending_ = false;
  std::string first_;
  std::string joined_;
  size_t joined_length_ = 0;
  std::vector<std::string> fold_leads_;
};

// One address as the log may show it: its scheme, its host and port
// (never a user part), each segment of its path that is a word (letters,
// digits, "-", ".", "_", "~") and any other as its length; its query,
// fragment and a segment's parameters as their lengths
// ("https://h.example/a/<9 bytes>;<12 bytes>?<5 bytes>#<3 bytes>"). A
// text that is no address (with a scheme and "//", or "//", or a path
// from "/") shows its length.
std::string AddressForLog(const std::string& address);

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
    "Copying HTTP/2 data", "HTTP/2 stream ", "HTTP 1.0, assume close after body", "HTTP/2 confirmed", "We are completely uploaded and fine",
    "Recv failure: ", "Send failure: ", "transfer closed with ", "Failure writing output", "Callback aborted",
};

// libcurl's messages of what went wrong and what it did about it, whole,
// as the libcurl of Debian 12 (7.88.1) writes them on the roads the
// program takes (HTTP/1 and HTTP/2 over TCP and TLS, HTTP and SOCKS
// proxies, redirects, timeouts): its failf() and infof() formats as its
// library holds them, and the texts of its error codes. A conversion
// stands for what libcurl writes there: a number ("%ld", "%u", "%03d";
// "%p" a pointer) or any text ("%s", "%.*s"), which shows word by word
// where each word reads as something harmless (InfoLineForLog).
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
    "Bad content-encoding found in chunked-encoding",
    "Malformed encoding found in chunked-encoding", "Error while processing content unencoding: %s",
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
    ("http_request: Warning: The cumulative length of all headers exceeds %d bytes and that could cause the stream "
     "to be rejected."),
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
// show it, by libcurl's formats only: a line that starts as one of
// kKnownInfoLines shows that start, and one that reads whole as one of
// kLibcurlMessages its plain text; every other part of either shows word
// by word where a word is something harmless whose grammar is known (a
// number, a host name, an IP address and port, an address as
// AddressForLog shows it, a TLS version, cipher or ALPN name, an HTTP/2
// error name, a word of libcurl's own formats or of the system's and the
// TLS library's error texts), any other word as its length. A request's
// field as libcurl tells it in brackets ("h2h3 [name: value]") shows as
// HeaderLineForLog shows that field. A line of no known format shows its
// first word (letters, then a space) and the length of the rest ("Added
// <57 bytes>"), and one longer than any of libcurl's its length. A
// message is matched in one pass over the line.
std::string InfoLineForLog(const std::string& line);

// A raw reply as a peer sent it (a head cut short, a reply with no header
// end, a head and the start of its body) as the log may show it: with a
// status line (after any empty lines), that line, its head's lines as a
// header block's (read up to kLongestShownHead, the rest as its length)
// and what follows the head as BodyForLog shows it; with none, all of it
// as a body. The line breaks of the head stay as they were.
std::string RawReplyForLog(const std::string& reply);

// How much of a raw reply's head the log reads.
inline constexpr size_t kLongestShownHead = 16384;

// A body (an answer's page, a reply's rest) as the log may show it: its
// kind and length ("text, 28 bytes", "binary, 40 bytes", "empty") and
// what of its structure is known to be harmless: JSON's and XML's names
// with each value's type and length ("{"token":<string 7>}", "<Key><text
// 17></Key>"), numbers, booleans and null as they are, and a string or an
// element's text only where it is a code under a status name ("error",
// "code", "Code", "RequestId", ...); a form's keys with the lengths of
// their values; an HTML page's title and a text's only line where it is
// an HTTP status phrase ("502 Bad Gateway"). Only the first
// kLongestReadBody bytes are read, and the structure shown is cut at
// kLongestShownBody ("...").
std::string BodyForLog(const std::string& body);

inline constexpr size_t kLongestReadBody = 4096;
inline constexpr size_t kLongestShownBody = 256;

}  // namespace network

#endif  // NETWORK_HTTP_LOG_PRIVACY_H_
