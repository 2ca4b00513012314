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
// time taken are a small multiple of what is shown. A header block shows
// at most kLongestLoggedHead bytes, whatever a peer sends; past that one
// mark counts the lines and bytes not shown.
//
// Threading: plain functions and data, any thread.
//
// The sources, one per grammar, each with its own test: the model, the
// public API and the lists are here; http_log_text.{h,cc} hold the
// characters and small grammars every road shares (internal);
// http_log_fields.cc a field's value by its grammar and the challenge;
// http_log_addresses.cc addresses, paths, targets and authorities;
// http_log_bodies.cc bodies (JSON, XML, forms, HTML, text);
// http_log_libcurl_lines.cc libcurl's lines, by the format table of
// http_log_libcurl_formats.{h,cc}; http_log_raw_replies.cc header blocks
// and lines, request and status lines, and raw replies.

#ifndef NETWORK_HTTP_LOG_PRIVACY_H_
#define NETWORK_HTTP_LOG_PRIVACY_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "network/http_log_libcurl_formats.h"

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
// block. A value longer than a log line shows (kLongestShownValue), or
// one that would show longer than kLongestLoggedHead, shows its length.
std::string HeaderValueForLog(const std::string& name, const std::string& value);

// The longest value of a harmless field that the log reads; a longer one
// shows its length.
inline constexpr size_t kLongestShownValue = 4096;

// |block| with every line shown as HeaderLineForLog shows it, a folded
// line (obs-fold: it starts with a space or a tab) as part of the field
// before it; the line breaks stay as they were. Lines in a row that show
// only their length show as one mark ("<3 lines, 40 bytes>"). The lines
// show as far as kLongestLoggedHead; one mark then counts the rest ("...
// 6,123 more lines, 48,980 bytes"), followed by the block's closing line
// breaks. Memory and time are a small multiple of the block's size,
// whatever its lines.
std::string MaskSecretHeaderLines(const std::string& block);

// The most a header block shows in the log, on every road (a block, a
// raw reply's head, the lines of one block): an ordinary head of a few
// dozen fields masks to 1-3 KB and shows whole, and a log line stays a
// few KiB whatever a peer sends.
inline constexpr size_t kLongestLoggedHead = 8192;

// The most lines of one block logged line by line (HeaderLinesForLog):
// each is a log line of its own, with its own prefix.
inline constexpr size_t kMostLoggedHeadLines = 128;

// One line of a header block as the log may show it, with no folds: a
// field ("Name: value", anything before its first colon being its name;
// ":path: /p" too) with its name and value as FieldNameForLog and
// HeaderValueForLog show them; a request line ("GET /f?sig=X HTTP/1.1")
// with its target as an address's path shows; a status line with its
// reason where it is a known one ("HTTP/1.1 429 Too Many Requests"); any
// other text as its length. A line that would show longer than
// kLongestLoggedHead shows its length.
std::string HeaderLineForLog(const std::string& line);

// The lines of one header block, fed in their order, as the log may show
// them: each as HeaderLineForLog shows it, and a folded continuation line
// as part of the field before it: the field's value is read with its
// folds joined by a space, its first line shows it, and each fold its
// white space only. A field's lines wait for the line after them, which
// may continue the field; Flush() gives those of the last field at the
// block's end. A line for each line fed, in its order, as far as
// kLongestLoggedHead bytes and kMostLoggedHeadLines lines: a field that
// would go past them and every line after it show as one last line from
// Flush() ("... 6,123 more lines, 48,980 bytes").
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
  // The lines still waiting, masked, and the mark of those not shown;
  // the next line fed starts a block.
  std::vector<std::string> Flush();

 private:
  // |ready| as far as the block's bound lets it show; |fed| is the bytes
  // fed for it.
  std::vector<std::string> Shown(std::vector<std::string> ready, size_t fed);
  // The last field's lines, masked.
  std::vector<std::string> TakeField();

  // The last field's first line, its value with its folds joined (up to
  // kLongestShownValue past which only its length counts), and the
  // folds' white space.
  bool pending_ = false;
  std::string first_;
  std::string joined_;
  size_t joined_length_ = 0;
  std::vector<std::string> fold_leads_;
  // The bytes fed for the last field, and its folds past those kept.
  size_t field_bytes_ = 0;
  size_t folds_dropped_ = 0;
  // What this block has shown, and what it has not since it went past
  // its bound.
  size_t shown_bytes_ = 0;
  size_t shown_lines_ = 0;
  size_t hidden_lines_ = 0;
  size_t hidden_bytes_ = 0;
};

// One address as the log may show it: its scheme, its host and port
// (never a user part), each segment of its path that is a word (letters,
// digits, "-", ".", "_", "~") and any other as its length; its query,
// fragment and a segment's parameters as their lengths
// ("https://h.example/a/<9 bytes>;<12 bytes>?<5 bytes>#<3 bytes>"). A
// text that is no address (with a scheme and "//", or "//", or a path
// from "/") shows its length.
std::string AddressForLog(const std::string& address);

// One text line of libcurl's own account of a transfer as the log may
// show it, by libcurl's formats only (http_log_libcurl_formats.h): a line
// that starts as one of kKnownInfoLines shows that start, and one that
// reads whole as one of kLibcurlMessages its plain text; every other part of either shows word
// by word where a word is something harmless whose grammar is known (a
// number, a host name, an IP address and port, an address as
// AddressForLog shows it, a TLS version, cipher or ALPN name, an HTTP/2
// error name, a word of libcurl's own formats or of the system's and the
// TLS library's error texts), any other word as its length. A request's
// field as libcurl tells it in brackets ("h2h3 [name: value]") shows as
// HeaderLineForLog shows that field. A line of no known format shows its
// first word (letters, then a space) and the length of the rest ("Added
// <57 bytes>"), and one longer than any of libcurl's, or one that would
// show longer than kLongestLoggedHead, its length. A message is matched in
// one pass over the line.
std::string InfoLineForLog(const std::string& line);

// A raw reply as a peer sent it (a head cut short, a reply with no header
// end, a head and the start of its body) as the log may show it: with a
// status line (after any empty lines, more than 16 bytes of which show as
// their length), that line, its head's lines as a header block's (read up
// to kLongestShownHead, the rest as its length; shown up to
// kLongestLoggedHead as MaskSecretHeaderLines shows a block) and what
// follows the head as BodyForLog shows it; with none, all of it as a body.
// The line breaks of the head stay as they were.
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
