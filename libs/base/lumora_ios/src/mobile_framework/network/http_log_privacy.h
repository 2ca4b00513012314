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
//   length of its value ("x-devicetoken: <40 bytes>"). A folded line is
//   part of the value above it and read by the same grammar; one that
//   starts with a field's name and a colon ("X-Api-Key:S3CR3T") is a field
//   the fold carried in, under a grammar that takes words, and shows as a
//   field's line does ("Server: nginx X-Api-Key:<6 bytes>"). A harmless
//   field's parameters show where its grammar names them (Content-Type's
//   charset, Keep-Alive's timeout; a weight "q" where it is a qvalue); any
//   other shows its name and its value's length ("text/html;
//   session=<6 bytes>"). A grammar writes what it read, each word by its
//   own rule and only spaces and tabs as white space: no other control
//   byte shows but as part of a length.
// - A body shows its kind and length and, for JSON, XML and forms, its
//   names with each value's type and length. A value shows only where a
//   list vouches for it: a number under a name on kShownNumberNames or
//   kStatusNames ("{"retry_in":30}", but "{"pin":<number 4>}"), a string
//   under a status name where it is one of kKnownCodes or an HTTP status
//   phrase ("{"error":"rate_limited"}", but "{"error":<string 16>}"), an
//   id under a name on kIdNames.
// - An address shows scheme, host, port and the path's segments that are
//   words of the program's own addresses (kOwnRouteWords), plain words of
//   lower-case letters ("reset", "index.html") or versions ("v2"); any
//   other segment (digits among letters, mixed case, a token) as its
//   length, as do its query, fragment and path parameters; its user part
//   never shows ("https://h.example/reset/<20 bytes>?<9 bytes>#<4 bytes>").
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
  kTarget,       // a request's path, an address or "*"; a host alone is
                 // only CONNECT's target, which sends no :path
  kLink,         // "<address>; rel="next"": addresses and token parameters
  kRefresh,      // "5; url=address"
  kChallenge,    // an authentication challenge: its schemes, realms and an
                 // error on kKnownCodes; any other parameter as its length
  kStatus,       // a server's status, as under a body's status name: a
                 // number, or a code on kKnownCodes or an HTTP status phrase
  kMessage,      // a server's message: a code on kKnownCodes, an HTTP
                 // status phrase or one of kServerMessages; no number
  kNumber,       // a count: digits, or a list of the same count ("42,
                 // 42"); under a field of ids ("noticeid") one number
  kSeconds,      // delta-seconds: at most 10 digits
  kDate,         // an HTTP-date in any of its three forms, or the "0" and
                 // "-1" servers send for a date in the past
  kSecondsOrDate,  // delta-seconds or an HTTP-date
  kValidator,    // entity tags ("*", [W/]"opaque", a list of them), each
                 // as a token list shows a quoted word (an address or a
                 // path in it as AddressForLog shows it), or an HTTP-date
  kByteRanges,   // a range's unit and its numbers ("bytes=0-99,200-",
                 // "bytes 0-99/1000", "bytes */1000")
  kRateLimitPolicy,  // "100;w=60, 1000;w=3600": numbers, with parameters
                     // named in |parameters| and numbers as their values
};

// Which words without "=" a token list's grammar takes (kTokens).
enum class BareWords {
  kAny,    // any word of a token list: a product, a date's parts, a method
  kFirst,  // its first only: a type (Content-Type's, Content-Disposition's)
  kNone,   // none: parameters only (Keep-Alive's)
  kNamed,  // only those named in |words|, or in |parameters| where it
           // names none (Cache-Control's directives)
};

struct HarmlessField {
  const char* name;
  LoggedValue shown;
  // The parameters ("name=value") the field's grammar names, separated by
  // spaces and compared case aside: their values show as the list's words.
  // Any other parameter shows its name and its value's length; a file
  // name is none of these ("filename=<18 bytes>").
  const char* parameters = "";
  BareWords bare = BareWords::kAny;
  // The words without "=" a kFirst or kNamed grammar takes, where they are
  // not its parameters' names (a disposition's type, a method): a value
  // after "=" never shows under these.
  const char* words = "";
};

// The content and transfer codings, as registered, and HTTP's methods:
// the words of the fields that name them.
inline constexpr const char kCodings[] =
    "chunked compress deflate gzip br zstd identity x-gzip x-compress trailers *";
inline constexpr const char kMethods[] = "GET HEAD POST PUT DELETE CONNECT OPTIONS TRACE PATCH PROPFIND MKCOL";

// The fields whose values carry no secret, as the program and its servers
// (the stand-ins, nginx, nghttpd) send them. Names compare whole and case
// aside: "X-DeviceToken", a name that is no token ("Set\0Cookie", "X Api")
// and any name not here show their value's length only. A field that
// carries another party's data (a trace's vendor state) is not here.
inline constexpr HarmlessField kHarmlessFields[] = {
    // How a message is carried: lengths, framing, the connection's fate.
    {"Connection", LoggedValue::kTokens},
    {"Content-Length", LoggedValue::kNumber},
    {"Transfer-Encoding", LoggedValue::kTokens, "", BareWords::kNamed, kCodings},
    {"Keep-Alive", LoggedValue::kTokens, "timeout max", BareWords::kNone},
    {"TE", LoggedValue::kTokens, "q", BareWords::kNamed, kCodings},
    {"Trailer", LoggedValue::kTokens},
    {"Upgrade", LoggedValue::kTokens},
    {"Expect", LoggedValue::kTokens, "", BareWords::kNamed, "100-continue"},
    {"Proxy-Connection", LoggedValue::kTokens},
    {"Alt-Svc", LoggedValue::kTokens, "h2 h3 h3-29 ma persist clear", BareWords::kNamed},
    // What a body is and which part of it: types, encodings, ranges.
    {"Content-Type", LoggedValue::kTokens, "charset boundary", BareWords::kFirst},
    {"Content-Encoding", LoggedValue::kTokens, "", BareWords::kNamed, kCodings},
    {"Content-Language", LoggedValue::kTokens},
    {"Content-Range", LoggedValue::kByteRanges},
    {"Content-Disposition", LoggedValue::kTokens, "", BareWords::kFirst, "inline attachment form-data"},
    {"Accept", LoggedValue::kTokens, "q charset"},
    {"Accept-Encoding", LoggedValue::kTokens, "q", BareWords::kNamed, kCodings},
    {"Accept-Language", LoggedValue::kTokens, "q"},
    {"Accept-Ranges", LoggedValue::kTokens, "", BareWords::kNamed, "bytes none"},
    {"Range", LoggedValue::kByteRanges},
    {"If-Range", LoggedValue::kValidator},
    // Dates, caches and validators: a resumed transfer is judged by them.
    {"Date", LoggedValue::kDate},
    {"Last-Modified", LoggedValue::kDate},
    {"Expires", LoggedValue::kDate},
    {"Age", LoggedValue::kSeconds},
    {"Cache-Control", LoggedValue::kTokens,
     "max-age s-maxage max-stale min-fresh stale-while-revalidate stale-if-error no-cache no-store no-transform "
     "only-if-cached must-revalidate proxy-revalidate must-understand public private immutable",
     BareWords::kNamed},
    {"Pragma", LoggedValue::kTokens, "", BareWords::kNamed, "no-cache"},
    {"Vary", LoggedValue::kTokens},
    {"ETag", LoggedValue::kValidator},
    {"If-Match", LoggedValue::kValidator},
    {"If-None-Match", LoggedValue::kValidator},
    {"If-Modified-Since", LoggedValue::kDate},
    {"If-Unmodified-Since", LoggedValue::kDate},
    {"Retry-After", LoggedValue::kSecondsOrDate},
    // The status and the method; an HTTP/2 request's own address.
    {":status", LoggedValue::kNumber},
    {":method", LoggedValue::kTokens, "", BareWords::kNamed, kMethods},
    {":scheme", LoggedValue::kTokens, "", BareWords::kNamed, "http https"},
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
    // code as a status, a message on the lists, and a notice's number.
    {"Error-Code", LoggedValue::kStatus},
    {"Error-Msg", LoggedValue::kMessage},
    {"noticeid", LoggedValue::kNumber},
    // Why a server or a proxy refused a token ("Bearer realm="api",
    // error="invalid_token""); nothing of a token itself shows.
    {"WWW-Authenticate", LoggedValue::kChallenge},
    {"Proxy-Authenticate", LoggedValue::kChallenge},
    // How much of a quota is left and when it fills again, as API services
    // and gateways count it: numbers, and a policy's numbers.
    {"X-RateLimit-Limit", LoggedValue::kNumber},
    {"X-RateLimit-Remaining", LoggedValue::kNumber},
    {"X-RateLimit-Reset", LoggedValue::kNumber},
    {"X-RateLimit-Used", LoggedValue::kNumber},
    {"RateLimit-Limit", LoggedValue::kNumber},
    {"RateLimit-Remaining", LoggedValue::kNumber},
    {"RateLimit-Reset", LoggedValue::kNumber},
    {"RateLimit-Policy", LoggedValue::kRateLimitPolicy, "w q burst"},
    // Addresses: a redirect and where a page came from or links to.
    {"Location", LoggedValue::kAddress},
    {"Content-Location", LoggedValue::kAddress},
    {"Referer", LoggedValue::kAddress},
    {"Refresh", LoggedValue::kRefresh},
    {"Link", LoggedValue::kLink, "rel type hreflang media anchor as crossorigin", BareWords::kNone},
    // Policies that name no secret: the pins are public keys' digests.
    {"Strict-Transport-Security", LoggedValue::kTokens, "max-age includeSubDomains preload", BareWords::kNamed},
    {"Public-Key-Pins", LoggedValue::kTokens, "pin-sha256 max-age includeSubDomains report-uri",
     BareWords::kNamed},
};

// The names under which a body's value is a status: a number under them
// shows, and a string where it is one of kKnownCodes or an HTTP status
// phrase. Names here and in the two lists below compare case aside and
// without "_" and "-" ("error_code", "errorCode", "Error-Code").
inline constexpr const char* kStatusNames[] = {
    // What common services and the OAuth and bearer errors name a status.
    "error", "code", "errorcode", "errortype", "status", "statuscode", "errno", "result", "resultcode", "reason",
    // The names the program's own servers give their result codes, all
    // numbers ("errcode":40001, "ret":-2, "retcode", "rsp_code").
    "errcode", "retcode", "ret", "rspcode", "sysrspcode", "httpstatus",
};

// The names of the ids a server gives a request or a host, which a user
// quotes to the service ("<RequestId>4442587FB7D0A2F9</RequestId>"): a
// value shows where it is one word of letters, digits, "_", "." and "-"
// of at most 64 bytes.
inline constexpr const char* kIdNames[] = {"requestid", "hostid", "traceid"};

// The names under which a number shows, besides the status names: the
// counts, sizes, times and positions a developer reads a failure by. A
// number under any other name (a code sent by text, a PIN, a card, a
// phone) shows its type and length ("<number 6>").
inline constexpr const char* kShownNumberNames[] = {
    // When to try again, and how long something lasts or took.
    "retryin", "retryafter", "retryafterms", "retrydelay", "backoff", "delay", "wait", "expiresin", "expiry",
    "ttl", "timeout", "maxage", "interval", "duration", "elapsed", "latency",
    // How many and how much: a page of a list, a quota, a transfer.
    "count", "total", "limit", "remaining", "reset", "quota", "used", "offset", "size", "length", "page",
    "pagesize", "perpage", "seq", "version", "progress", "received", "sent", "attempt", "attempts", "retries",
    "max", "min",
};

// The strings that show under a status name, and as a challenge's error,
// compared case aside. An HTTP status code or one of kReasonPhrases, or
// both, shows too ("404", "Too Many Requests"). Any other string shows
// its length.
inline constexpr const char* kKnownCodes[] = {
    // OAuth 2.0's errors of the token and authorization endpoints (RFC
    // 6749 sections 5.2 and 4.1.2.1), of a bearer token (RFC 6750 section
    // 3.1) and the others registered with them: what a refused login or
    // token says.
    "invalid_request", "invalid_client", "invalid_grant", "unauthorized_client", "unsupported_grant_type",
    "invalid_scope", "access_denied", "unsupported_response_type", "server_error", "temporarily_unavailable",
    "invalid_token", "insufficient_scope", "authorization_pending", "slow_down", "expired_token",
    "unsupported_token_type", "invalid_target", "invalid_redirect_uri", "invalid_client_metadata",
    "interaction_required", "login_required", "consent_required", "account_selection_required",
    "invalid_dpop_proof", "use_dpop_nonce",
    // Plain outcomes, as services and proxies write them under "status"
    // or "result".
    "ok", "success", "succeeded", "fail", "failed", "failure", "error", "denied", "forbidden", "unauthorized",
    "not_found", "timeout", "timed_out", "busy", "pending", "done", "accepted", "rejected", "invalid", "expired",
    "unknown", "unavailable", "maintenance", "conflict", "canceled", "cancelled", "internal_error",
    "bad_request", "token_expired", "token_revoked", "session_expired", "unauthenticated", "permission_denied",
    // Rate limiting, as gateways and API services name it.
    "rate_limited", "rate_limit_exceeded", "too_many_requests", "quota_exceeded", "throttled", "limit_exceeded",
    "RateLimitExceeded", "TooManyRequests", "Throttling", "ThrottlingException", "RequestLimitExceeded",
    // Gateways and proxies in front of a service.
    "bad_gateway", "gateway_timeout", "service_unavailable", "upstream_error", "upstream_timeout",
    "BadGateway", "GatewayTimeout", "ServiceUnavailable",
    // The status names of services that answer in gRPC's codes.
    "CANCELLED", "UNKNOWN", "INVALID_ARGUMENT", "DEADLINE_EXCEEDED", "NOT_FOUND", "ALREADY_EXISTS",
    "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION", "ABORTED", "OUT_OF_RANGE",
    "UNIMPLEMENTED", "INTERNAL", "UNAVAILABLE", "DATA_LOSS", "UNAUTHENTICATED",
    // Object storage (S3's codes, which the compatible stores share): what
    // an upload or a download was refused for.
    "NoSuchKey", "NoSuchBucket", "NoSuchUpload", "AccessDenied", "SignatureDoesNotMatch", "ExpiredToken",
    "InvalidAccessKeyId", "InvalidToken", "TokenRefreshRequired", "RequestTimeTooSkewed", "RequestTimeout",
    "RequestExpired", "SlowDown", "InternalError", "InvalidArgument", "InvalidRequest", "InvalidRange",
    "InvalidPart", "InvalidPartOrder", "InvalidObjectState", "InvalidDigest", "BadDigest", "EntityTooLarge",
    "EntityTooSmall", "PreconditionFailed", "MethodNotAllowed", "MissingContentLength", "MalformedXML",
    "AuthorizationHeaderMalformed", "AuthorizationQueryParametersError", "AccountProblem", "AllAccessDisabled",
    "QuotaExceeded", "KeyTooLongError", "NotImplemented", "OperationAborted",
};

// The reason phrases of HTTP's status codes, compared case aside: the only
// free text of a status line, an error page's title or a text body that
// shows, and a status under a status name.
inline constexpr const char* kReasonPhrases[] = {
    // As HTTP names them, the older names among them.
    "Continue", "Switching Protocols", "OK", "Created", "Accepted", "Non-Authoritative Information", "No Content",
    "Reset Content", "Partial Content", "Multiple Choices", "Moved Permanently", "Found", "Moved Temporarily",
    "See Other", "Not Modified", "Use Proxy", "Temporary Redirect", "Permanent Redirect", "Bad Request",
    "Unauthorized", "Payment Required", "Forbidden", "Not Found", "Method Not Allowed", "Not Acceptable",
    "Proxy Authentication Required", "Request Timeout", "Conflict", "Gone", "Length Required",
    "Precondition Failed", "Content Too Large", "Payload Too Large", "Request Entity Too Large", "URI Too Long",
    "Request-URI Too Long", "Unsupported Media Type", "Range Not Satisfiable", "Requested Range Not Satisfiable",
    "Expectation Failed", "I'm a teapot", "Misdirected Request", "Unprocessable Content", "Unprocessable Entity",
    "Locked", "Failed Dependency", "Too Early", "Upgrade Required", "Precondition Required", "Too Many Requests",
    "Request Header Fields Too Large", "Unavailable For Legal Reasons", "Internal Server Error",
    "Not Implemented", "Bad Gateway", "Service Unavailable", "Gateway Timeout", "HTTP Version Not Supported",
    "Variant Also Negotiates", "Insufficient Storage", "Loop Detected", "Not Extended",
    "Network Authentication Required",
    // As servers and proxies in front of a service spell them.
    "Request Time-out", "Request-URI Too Large", "Request Header Or Cookie Too Large",
    "Service Temporarily Unavailable", "Gateway Time-out", "Connection Established",
    // The titles of the error pages two common web servers write by
    // default, where they differ from the phrases above.
    "Authorization Required", "Not Allowed", "Request Header Too Large", "SSL Certificate Error",
    "SSL Certificate Required", "HTTP Request Sent to HTTPS Port", "No required SSL certificate was sent",
    "The plain HTTP request was sent to HTTPS port", "Proxy Error", "Method Not Implemented",
};

// The messages the program's CGI servers send as "Error-Msg", besides the
// codes and phrases above: a message shows where it is one of these,
// compared case aside; any other text, a number among them, its length.
inline constexpr const char* kServerMessages[] = {
    "refused", "header refusal",
};

// The words of the program's own addresses that are no plain word: its
// CGIs' names, which its address names after the task ("/cgi-bin/
// SlaveAppLoginTask"). A path's segment shows where it is one of these,
// compared whole and case kept.
inline constexpr const char* kOwnRouteWords[] = {
    "SlaveAppLoginTask", "SlaveAppGetAuthInfoTask", "LOGIN_BY_QRCODE", "GetGidInfo", "ClearGidData", "GET_SELFINFO",
    "GET_CORP_INFO", "LOGOUT", "MeetingFetchSessionList", "MeetingSyncMessage", "CMD_SDK_Auth",
    "CMD_GET_BIGCDN_AUTHKEY", "CMD_COVERT_CDNFILEID_2_QDXFILEID", "CMD_MEETING_GET_SHARE_URL",
    "CMD_MEETING_OP_ACTIVE_BY_PRESENTER", "CMD_MEETING_PERSONAL_RESEND", "CMD_MEETING_RKV_ADD_MEMBER",
    "CMD_MEETING_RKV_APPOINT_GET_INFO", "CMD_MEETING_RKV_APPOINT_REQ", "CMD_MEETING_RKV_CONTROL_ACK",
    "CMD_MEETING_RKV_CONTROL_REQ", "CMD_MEETING_RKV_CREATE_VOIP",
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
  // kLongestShownValue past which only its length counts) and where each
  // fold's text starts in it, and the folds' white space.
  bool pending_ = false;
  std::string first_;
  std::string joined_;
  std::vector<size_t> fold_starts_;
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
// (never a user part), each segment of its path that is a word of the
// program's own addresses, a plain word of lower-case letters or a
// version, and any other as its length; its query, fragment and a
// segment's parameters as their lengths
// ("https://h.example/a/<9 bytes>;<12 bytes>?<5 bytes>#<3 bytes>"). A
// text that is no address (with a scheme and "//", or "//", or a path
// from "/") shows its length.
std::string AddressForLog(const std::string& address);

// One text line of libcurl's own account of a transfer as the log may
// show it, by libcurl's formats only (http_log_libcurl_formats.h): a line
// that reads whole as one of kLibcurlFormats (of several, the one with
// the most words of its own that shows no byte another takes for a slot
// that may hold a secret; where each shows one, the line shows as one of
// no known format) shows its plain text and numbers, and each
// text slot as its kind shows it: a host, a domain, an address, a
// protocol on its list, an address as AddressForLog shows it, libcurl's
// own file name, a request field as HeaderValueForLog shows it, libcurl's
// and the system's words word by word; a slot that may hold a secret (a
// user, a path, a cookie) and any text no kind takes as its length; a
// slot of libcurl's own words only the texts its format lists for it,
// whole, and nothing of any other text as another reading's slot or
// number. A line that starts as one of kKnownInfoLines and reads as no
// format shows that start and the rest word by word where a word is
// something harmless whose grammar is known (a number, a host with its
// port, an IPv6 address, an address as AddressForLog shows it, a TLS
// version, cipher or ALPN name, an HTTP/2 error name, a word of
// libcurl's own formats or of the system's and the TLS library's error
// texts), any other word, and a host alone (a name, a user's host, an
// IPv4 address), as its length. A request's field as libcurl tells it in
// brackets ("h2h3 [name: value]") shows as HeaderLineForLog shows that
// field. A line of no known format, and one with a format's own words but
// where its numbers stand what libcurl never writes there ("Found bundle
// for host: 1 [...]"), shows its first word (letters, then a space) and
// the length of the rest ("Added <57 bytes>"), and one longer than any of
// libcurl's, or one that would show longer than kLongestLoggedHead, its
// length. Each format reads the
// line once forth and once back, and finds every way the line reads as
// it: where a slot's text holds the words after it, so that the slot could
// end at either place, the line from there to the next place every reading
// shares shows its length.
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
// 17></Key>", "{"pin":<number 4>}"), booleans and null as they are, and a
// number, a string, an element's text or a form's value only where a
// list above vouches for it under its name ("{"retry_in":30}",
// "<Code>NoSuchKey</Code>", "status=ok"); a form's other keys with the
// lengths of their values; an HTML page's title and a text's only line
// where it is an HTTP status phrase ("502 Bad Gateway"). Only the first
// kLongestReadBody bytes are read, and the structure shown is cut at
// kLongestShownBody ("...").
std::string BodyForLog(const std::string& body);

inline constexpr size_t kLongestReadBody = 4096;
inline constexpr size_t kLongestShownBody = 256;

}  // namespace network

#endif  // NETWORK_HTTP_LOG_PRIVACY_H_
