/*
 * Keeps, as tables built at compile time, the wordings of libcurl's log messages together with the
 * kind of value that each printf conversion in them carries. Each row of the private table pairs a
 * format with its slots, and a slot that takes one of libcurl's own phrases also points to a list
 * of those phrases, joined by '|' in a single string. While the code compiles, assertions compare
 * the row count with the header's constant and walk each format to match its conversions with its
 * slots. The checked rows are then copied into two arrays, one of whole rows and one of bare
 * texts, so an index means the same message in both. Two run-time helpers read the '|' lists: one
 * splits a list into words, the other tests a text against it. Neither helper keeps state between
 * calls, and they can be called in either order.
 */
#include "network/http_log_libcurl_formats.h"

#include <stddef.h>
#include <string.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace network {

// Fixed pieces of text from libcurl's information lines, several cut just before the part that
// varies, as "Trying " is before an address. Trailing blanks and punctuation count: "OpenSSL "
// does not fit a line that begins "OpenSSL/3.0.11", which is why "OpenSSL/" has an entry of its
// own. No entry starts with a blank, while some formats in the table further down do ("  Trying
// %s:%d...", " subject: %s"), so an entry fits the start of such a line only once its leading
// blanks are passed over. The array's size comes from the constant, not from the list.
constexpr const char* const kKnownInfoLines[kKnownInfoLineCount] = {
    // Resolving and connecting, through a proxy too.
    "Trying ", "Connected to ", "connect to ", "Failed to connect to ", "Could not resolve ", "Hostname ",
    "Uses proxy env variable ", "Establish HTTP proxy tunnel to ", "CONNECT tunnel", "CONNECT phase completed",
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
    // The TLS library's own error as libcurl tells it ("OpenSSL/3.0.11:
    // error:0A000086:SSL routines::certificate verify failed").
    "OpenSSL/",
    // A tunnel's protocol, as later libcurl versions tell it.
    "CONNECT tunnel: ",
};

// The compiler already refuses more strings than kKnownInfoLineCount, but it accepts fewer and
// fills the rest with null pointers: a size of 3 with two strings leaves element 2 null. Looking
// at the last element is enough to catch that, because the strings fill the array from the front.
// Adding or removing an entry therefore means changing the constant as well.
static_assert(kKnownInfoLines[kKnownInfoLineCount - 1] != nullptr,
              "kKnownInfoLineCount is larger than kKnownInfoLines: make it the table's size");

// The table is written with the slots' short names, which stay in here.
namespace libcurl_format_table {

// The one kind that SlotsFit() accepts for a conversion other than %s and %c. It covers %d, %u,
// %ld, %zu and %02x, and also %p, as in "Using Stream ID: %u (easy handle %p)". An IPv4 address
// printed in four parts, as in "DoH A: %u.%u.%u.%u", is four slots of this kind and not one
// kAddress.
constexpr LibcurlSlot kNumber = LibcurlSlot::kNumber;
// For the name a connection, lookup or cookie is meant for. "Connected to %s (%s) port %u (#%ld)"
// shows the difference from kAddress: its first slot is the host as asked for, its second the
// address it led to. The name of a local interface to bind to has this kind too.
constexpr LibcurlSlot kHost = LibcurlSlot::kHost;
// For a cookie's domain and for the name in a certificate, which can both be wider than one host.
// Rows that compare the two sides use both kinds, and the order follows the sentence: "host \"%s\"
// matched cert's \"%s\"" is kHost then kDomain, while "certificate subject name '%s' does not
// match target host name '%s'" is kDomain then kHost.
constexpr LibcurlSlot kDomain = LibcurlSlot::kDomain;
// For a numeric address printed as one text. Where brackets surround it, as in "  Trying
// [%s]:%d...", they belong to the format's fixed text and not to the slot's value. The format with
// brackets and the one without are therefore two rows with the same slots.
constexpr LibcurlSlot kAddress = LibcurlSlot::kAddress;
// Wider than its name: besides schemes ("redirects scheme from %s to %s"), ALPN names and the TLS
// version in "SSL connection using %s / %s", it also marks the variable's name in "Uses proxy env
// variable %s == '%s'".
constexpr LibcurlSlot kProtocol = LibcurlSlot::kProtocol;
// For a whole address of a request or a redirect, and also for a proxy setting as it was given,
// even one that could not be parsed ("Unsupported proxy syntax in '%s'"). A value in this slot
// need not be a well-formed URL.
constexpr LibcurlSlot kUrl = LibcurlSlot::kUrl;
// For text from elsewhere that has no fixed list, such as the system's error strings, the TLS
// library's errors and a certificate's subject or dates. It also takes the single character of
// "Access denied. %c", since SlotsFit() counts %c as text. A slot of this kind must leave its
// own_words entry null.
constexpr LibcurlSlot kWords = LibcurlSlot::kWords;
// Used by one row, "Couldn't find host %s in the %s file; using defaults". The other rows that
// print a path, for cookie files, certificates, keys and known hosts, have kHidden instead, so a
// new row with a path should be weighed against those before it gets this kind.
constexpr LibcurlSlot kFileName = LibcurlSlot::kFileName;
// Comes in a pair with kFieldValue, name first, in the two rows that print an HTTP/2 request
// field: "set pseudo header %s to %s" and "h2h3 [%.*s: %.*s]". The order matters, because a value
// can only be judged by the name that goes with it, and swapped slots would still pass SlotsFit().
constexpr LibcurlSlot kFieldName = LibcurlSlot::kFieldName;
// The second half of the pair. In "h2h3 [%.*s: %.*s]" it is slot 1 although printf is handed four
// arguments there, because the length that each '*' takes has no slot.
constexpr LibcurlSlot kFieldValue = LibcurlSlot::kFieldValue;
// For texts that can identify a user or carry a secret: cookie names and values, user names,
// base64 tokens, key hashes, paths. SlotsFit() tells only numbers, texts and kOwnWords apart, so a
// row that gives such a text kWords instead still compiles. Choosing between the two is up to
// whoever adds the row.
constexpr LibcurlSlot kHidden = LibcurlSlot::kHidden;
// For a text that libcurl picks from a fixed set. The list stands in own_words at the slot's own
// index, with nullptr in the places before it: "Found bundle for host: %p [%s]" has {nullptr, "can
// multiplex|serially"}, because its %s is slot 1. A slot of this kind without a list, or a list
// beside another kind, stops the build.
constexpr LibcurlSlot kOwnWords = LibcurlSlot::kOwnWords;

// The texts of the functions libcurl names its own states by, which it
// passes to a kOwnWords slot: curl_easy_strerror(), curl_url_strerror(),
// its SFTP errors (with "ssh error" where the server gave none) and its
// TELNET option names and directions.
constexpr char kEasyErrorTexts[] =
    "No error|Unsupported protocol|Failed initialization|URL using bad/illegal format or missing URL|"
    "A requested feature, protocol or option was not found built-in in this libcurl due to a build-time decision.|"
    "Couldn't resolve proxy name|Couldn't resolve host name|Couldn't connect to server|"
    "Weird server reply|Access denied to remote resource|FTP: The server failed to connect to data port|"
    "FTP: Accepting server connect has timed out|FTP: The server did not accept the PRET command.|"
    "FTP: unknown PASS reply|FTP: unknown PASV reply|FTP: unknown 227 response format|"
    "FTP: can't figure out the host in the PASV response|Error in the HTTP2 framing layer|"
    "FTP: couldn't set file type|Transferred a partial file|"
    "FTP: couldn't retrieve (RETR failed) the specified file|Quote command returned error|"
    "HTTP response code said error|Failed writing received data to disk/application|"
    "Upload failed (at start/before it took off)|Failed to open/read local data from file/application|"
    "Out of memory|Timeout was reached|FTP: command PORT failed|FTP: command REST failed|"
    "Requested range was not delivered by the server|Internal problem setting up the POST|"
    "SSL connect error|Couldn't resume download|Couldn't read a file:// file|LDAP: cannot bind|"
    "LDAP: search failed|A required function in the library was not found|"
    "Operation was aborted by an application callback|A libcurl function was given a bad argument|"
    "Failed binding local connection end|Number of redirects hit maximum amount|"
    "An unknown option was passed in to libcurl|Malformed option provided in a setopt|"
    "Server returned nothing (no headers, no data)|SSL crypto engine not found|"
    "Can not set SSL crypto engine as default|Failed to initialise SSL crypto engine|"
    "Failed sending data to the peer|Failure when receiving data from the peer|"
    "Problem with the local SSL certificate|Couldn't use specified SSL cipher|"
    "SSL peer certificate or SSH remote key was not OK|"
    "Problem with the SSL CA cert (path? access rights?)|"
    "Unrecognized or bad HTTP Content or Transfer-Encoding|Maximum file size exceeded|"
    "Requested SSL level failed|Failed to shut down the SSL connection|"
    "Failed to load CRL file (path? access rights?, format?)|"
    "Issuer check against peer certificate failed|Send failed since rewinding of the data stream failed|"
    "Login denied|TFTP: File Not Found|TFTP: Access Violation|Disk full or allocation exceeded|"
    "TFTP: Illegal operation|TFTP: Unknown transfer ID|Remote file already exists|TFTP: No such user|"
    "Remote file not found|Error in the SSH layer|Socket not ready for send/recv|"
    "RTSP CSeq mismatch or invalid CSeq|RTSP session error|Unable to parse FTP file list|"
    "Chunk callback failed|The max connection limit is reached|"
    "SSL public key does not match pinned public key|SSL server certificate status verification FAILED|"
    "Stream error in the HTTP/2 framing layer|API function called from within callback|"
    "An authentication function returned an error|HTTP/3 error|QUIC connection error|"
    "proxy handshake error|SSL Client Certificate required|Unrecoverable error in select/poll|"
    "Unknown error";
// Read by one row, "The redirect target URL could not be parsed: %s". The compiler joins the
// quoted lines into one string, so each line but the last has to end with '|'. Without the bar
// after "A memory function failed", that text and "Credentials was passed in the URL when
// prohibited" would fuse into one word and neither would match alone, and no assertion here would
// notice. A bar after the last text would add an empty word to the list.
constexpr char kUrlErrorTexts[] =
    "No error|An invalid CURLU pointer was passed as argument|"
    "An invalid 'part' argument was passed as argument|Malformed input to a URL function|"
    "Port number was not a decimal number between 0 and 65535|Unsupported URL scheme|"
    "URL decode error, most likely because of rubbish in the input|A memory function failed|"
    "Credentials was passed in the URL when prohibited|"
    "An unknown part ID was passed to a URL API function|No scheme part in the URL|"
    "No user part in the URL|No password part in the URL|No options part in the URL|"
    "No host part in the URL|No port part in the URL|No query part in the URL|"
    "No fragment part in the URL|No zoneid part in the URL|Bad login part|Bad IPv6 address|Bad hostname|"
    "Bad file:// URL|Unsupported number of slashes following scheme|Bad scheme|Bad path|Bad fragment|"
    "Bad query|Bad password|Bad user|libcurl lacks IDN support|CURLUcode unknown";
// Belongs to slot 0 of "Upload failed: %s (%lu/%d)", whose other two slots are numbers. The other
// SFTP failures, such as "Creating the dir/file failed: %s", have kWords and so carry no list.
constexpr char kSftpErrorTexts[] =
    "No such file or directory|Permission denied|Operation failed|Bad message from SFTP server|"
    "Not connected to SFTP server|Connection to SFTP server lost|Operation not supported by SFTP server|"
    "Invalid handle|File already exists|File is write protected|No media|Disk full|User quota exceeded|"
    "Unknown principle|File lock conflict|Directory not empty|Not a directory|Invalid filename|"
    "Link points to itself|Unknown error in libssh2|ssh error";
// Belongs to "%s (unsupported)". A blank is part of a name and only '|' separates, so "SUPPRESS GO
// AHEAD" is one word. Names that begin alike, such as "SUPDUP" and "SUPDUP OUTPUT", need separate
// entries, because IsLibcurlOwnWord() compares whole words and not beginnings.
constexpr char kTelnetOptions[] =
    "BINARY|ECHO|RCP|SUPPRESS GO AHEAD|NAME|STATUS|TIMING MARK|RCTE|NAOL|NAOP|NAOCRD|NAOHTS|NAOHTD|"
    "NAOFFD|NAOVTS|NAOVTD|NAOLFD|EXTEND ASCII|LOGOUT|BYTE MACRO|DE TERMINAL|SUPDUP|SUPDUP OUTPUT|"
    "SEND LOCATION|TERM TYPE|END OF RECORD|TACACS UID|OUTPUT MARKING|TTYLOC|3270 REGIME|X3 PAD|NAWS|"
    "TERM SPEED|LFLOW|LINEMODE|XDISPLOC|OLD-ENVIRON|AUTHENTICATION|ENCRYPT|NEW-ENVIRON";
// Shared by the three rows that start with a direction: "%s IAC SB ", "%s IAC %s" and "%s IAC %d".
// A change here reaches them all. In each it is the list of slot 0; what follows "IAC" in the last
// two is kWords or kNumber and has no list.
constexpr char kTelnetDirections[] = "RCVD|SENT";

// The formats in the order the library holds them, which is the order of
// its sources; then its messages without a conversion.
constexpr LibcurlFormat kTable[] = {
    // Connecting: alternative services, sockets, addresses.
    {"Added alt-svc: %s:%d over %s", {kHost, kNumber, kProtocol}},
    {"Recv failure: %s", {kWords}},
    {"Send failure: %s", {kWords}},
    {"Could not set TCP_NODELAY: %s", {kWords}},
    {"Couldn't bind to '%s'", {kHost}},
    {"Local port: %hu", {kNumber}},
    {"bind failed with errno %d: %s", {kNumber, kWords}},
    {"  Trying [%s]:%d...", {kAddress, kNumber}},
    {"  Trying %s:%d...", {kAddress, kNumber}},
    {"getpeername() failed with errno %d: %s", {kNumber, kWords}},
    {"ssrem inet_ntop() failed with errno %d: %s", {kNumber, kWords}},
    {"Couldn't bind to interface '%s'", {kHost}},
    {"Local Interface %s is ip %s using address family %i", {kHost, kAddress, kNumber}},
    {"Name '%s' family %i resolved to '%s' family %i", {kHost, kNumber, kAddress, kNumber}},
    {"getsockname() failed with errno %d: %s", {kNumber, kWords}},
    {"Bind to local port %hu failed, trying next", {kNumber}},
    {"sa_addr inet_ntop() failed with errno %d: %s", {kNumber, kWords}},
    {"ssloc inet_ntop() failed with errno %d: %s", {kNumber, kWords}},
    {"Failed to set SO_KEEPALIVE on fd %d", {kNumber}},
    {"Failed to set TCP_KEEPIDLE on fd %d", {kNumber}},
    {"Failed to set TCP_KEEPINTVL on fd %d", {kNumber}},
    {"Immediate connect fail for %s: %s", {kAddress, kWords}},
    {"Failed to enable TCP Fast Open on fd %d", {kNumber}},
    {"connect to %s port %u failed: %s", {kAddress, kNumber, kWords}},
    {"[CONN-%ld-%d] recv: no filter connected", {kNumber, kNumber}},
    {"[CONN-%ld-%d] send: no filter connected", {kNumber, kNumber}},
    {"%s connect timeout after %ldms, move on!", {kOwnWords, kNumber}, {"ipv4|ipv6|ip"}},
    {"Connection timeout after %ld ms", {kNumber}},
    {"Failed to connect to %s port %u after %ld ms: %s", {kHost, kNumber, kNumber, kWords}},
    // Content encodings.
    {"Error while processing content unencoding: %s", {kWords}},
    {"Unrecognized content encoding type. libcurl understands %s content encodings.", {kWords}},
    {"Reject response due to more than %u content encodings", {kNumber}},
    // Cookies: a cookie's name, value and path show their lengths.
    {"oversized cookie dropped, name/val %zu + %zu bytes", {kNumber, kNumber}},
    {"skipped cookie with bad tailmatch domain: %s", {kDomain}},
    {"cookie '%s' dropped, domain '%s' must not set cookies for '%s'", {kHidden, kDomain, kHost}},
    {"cookie '%s' for domain '%s' dropped, would overlay an existing cookie", {kHidden, kDomain}},
    {"%s cookie %s=\"%s\" for domain %s, path %s, expire %ld",
     {kOwnWords, kHidden, kHidden, kDomain, kHidden, kNumber},
     {"Added|Replaced"}},
    {"Included max number of cookies (%zu) in request!", {kNumber}},
    {"WARNING: failed to open cookie file \"%s\"", {kHidden}},
    {"ignoring failed cookie_init for %s", {kHidden}},
    {"WARNING: failed to save cookies in %s: %s", {kHidden, kWords}},
    // NTLM through its helper program.
    {"Could not fork. errno %d: %s", {kNumber, kWords}},
    {"Could not access ntlm_auth: %s errno %d: %s", {kHidden, kNumber, kWords}},
    {"Could not open socket pair. errno %d: %s", {kNumber, kWords}},
    {"Could not redirect child stdin. errno %d: %s", {kNumber, kWords}},
    {"Could not redirect child stdout. errno %d: %s", {kNumber, kWords}},
    {"Could not execl(). errno %d: %s", {kNumber, kWords}},
    // DNS over HTTPS.
    {"a DoH request is completed, %u to go", {kNumber}},
    {"Failed to encode DoH packet [%d]", {kNumber}},
    {"DoH request %s", {kOwnWords}, {kEasyErrorTexts}},
    {"Could not DoH-resolve: %s", {kHost}},
    {"DoH: %s type %s for %s",
     {kOwnWords, kOwnWords, kHost},
     {"|Bad label|Out of range|Label loop|Too small|Out of memory|RDATA length|Malformat|Bad RCODE|Unexpected TYPE|"
      "Unexpected CLASS|No content|Bad ID|Name too long|bad error code",
      "A|AAAA"}},
    {"DoH Host name: %s", {kHost}},
    {"TTL: %u seconds", {kNumber}},
    {"DoH A: %u.%u.%u.%u", {kNumber, kNumber, kNumber, kNumber}},
    {"CNAME: %s", {kHost}},
    {"reached %s:%d", {kHost, kNumber}},
    // Files and FTP: a file's or a directory's name shows its length.
    {"Can't open %s for writing", {kHidden}},
    {"Can't get the size of %s", {kHidden}},
    {"Couldn't open file %s", {kHidden}},
    {"getsockname() failed: %s", {kWords}},
    {"bind(port=%hu) failed: %s", {kNumber, kWords}},
    {"socket failure: %s", {kWords}},
    {"Bad PASV/EPSV response: %03d", {kNumber}},
    {"Can't resolve new host %s:%hu", {kHost, kNumber}},
    {"Connecting to %s (%s) port %d", {kHost, kAddress, kNumber}},
    {"Access denied: %03d", {kNumber}},
    {"ACCT rejected by server: %03d", {kNumber}},
    {"Entry path is '%s'", {kHidden}},
    {"QUOT command failed with %03d", {kNumber}},
    {"Failed to MKD dir: %03d", {kNumber}},
    {"Maxdownload = %ld", {kNumber}},
    {"Getting file with size: %ld", {kNumber}},
    {"RETR response: %03d", {kNumber}},
    {"Failed FTP upload: %0d", {kNumber}},
    {"Wildcard - START of \"%s\"", {kHidden}},
    {"QUOT string not accepted: %s", {kHidden}},
    {"Offset (%ld) was beyond file size (%ld)", {kNumber, kNumber}},
    {"Instructs server to resume from offset %ld", {kNumber}},
    {"failed to resolve the address provided to PORT: %s", {kHost}},
    {"bind(port=%hu) on non-local address failed: %s", {kNumber, kWords}},
    {"Failure sending EPRT command: %s", {kWords}},
    {"Failure sending PORT command: %s", {kWords}},
    {"Skip %u.%u.%u.%u for data connection, re-use %s instead", {kNumber, kNumber, kNumber, kNumber, kAddress}},
    {"Can't resolve proxy host %s:%hu", {kHost, kNumber}},
    {"Failure sending QUIT command: %s", {kWords}},
    {"Got a %03d response code instead of the assumed 200", {kNumber}},
    {"FTP response aborted due to select/poll error: %d", {kNumber}},
    {"Got a %03d ftp-server response when 220 was expected", {kNumber}},
    {"unsupported parameter to CURLOPT_FTPSSLAUTH: %d", {kNumber}},
    {"PRET command not accepted: %03d", {kNumber}},
    {"Wildcard - \"%s\" skipped by user", {kHidden}},
    {"ftp_perform ends with SECONDARY: %d", {kNumber}},
    {"Remembering we are in dir \"%s\"", {kHidden}},
    {"Failure sending ABOR command: %s", {kWords}},
    {"server did not report OK, got %d", {kNumber}},
    {"Uploaded unaligned file size (%ld out of %ld bytes)", {kNumber, kNumber}},
    {"Received only partial file: %ld bytes", {kNumber}},
    // HTTP/2's request fields, shown as a header block shows them.
    {"set pseudo header %s to %s", {kFieldName, kFieldValue}},
    {"h2h3 [%.*s: %.*s]", {kFieldName, kFieldValue}},
    {"http_request: Warning: The cumulative length of all headers exceeds %d bytes and that could cause the stream to be rejected.", {kNumber}},
    // Resolving, the DNS cache and its pinned entries.
    {"Shuffling %i addresses", {kNumber}},
    {"Added %s:%d:%s to DNS cache%s", {kHost, kNumber, kAddress, kOwnWords}, {nullptr, nullptr, nullptr, "| (non-permanent)"}},
    {"Could not resolve %s: %s", {kOwnWords, kHost}, {"host|proxy"}},
    {"Couldn't parse CURLOPT_RESOLVE removal entry '%s'", {kHidden}},
    {"Resolve address '%s' found illegal", {kHidden}},
    {"Couldn't parse CURLOPT_RESOLVE entry '%s'", {kHidden}},
    {"RESOLVE %s:%d is - old addresses discarded", {kHost, kNumber}},
    {"RESOLVE %s:%d is wildcard, enabling wildcard checks", {kHost, kNumber}},
    {"Hostname %s was found in DNS cache", {kHost}},
    // HTTP: authentication (a user shows its length), the answer, the upload.
    {"NTLM send, close instead of sending %ld bytes", {kNumber}},
    {"NEGOTIATE send, close instead of sending %ld bytes", {kNumber}},
    {"%s auth using %s with user '%s'",
     {kOwnWords, kOwnWords, kHidden},
     {"Proxy|Server", "AWS_SIGV4|Negotiate|NTLM|NTLM_WB|Digest|Basic|Bearer"}},
    {"The requested URL returned error: %d", {kNumber}},
    {"Restricted outgoing cookies due to header size, '%s' not sent", {kHidden}},
    {"Could only read %ld bytes from the input", {kNumber}},
    {"upload completely sent off: %ld out of %ld bytes", {kNumber, kNumber}},
    {"Negotiate: noauthpersist -> %d, header part: %s", {kNumber, kHidden}},
    {"Too large response headers: %zu > %zu", {kNumber, kNumber}},
    {"Unsupported HTTP version (%u.%d) in response", {kNumber, kNumber}},
    // HTTP/2.
    {"stream %u closed", {kNumber}},
    {"nghttp2_submit_ping() failed: %s(%d)", {kWords, kNumber}},
    {"nghttp2_session_send() failed: %s(%d)", {kWords, kNumber}},
    {"nghttp2_session_upgrade2() failed: %s(%d)", {kWords, kNumber}},
    {"http/2: failed to set user_data for stream %u", {kNumber}},
    {"nghttp2_submit_settings() failed: %s(%d)", {kWords, kNumber}},
    {"nghttp2_session_set_local_window_size() failed: %s(%d)", {kWords, kNumber}},
    {"http/2: failed to clear user_data for stream %u", {kNumber}},
    {"h2_process_pending_input: nghttp2_session_mem_recv() returned %zd:%s", {kNumber, kWords}},
    {"HTTP/2 stream %u was not closed cleanly: %s (err %u)", {kNumber, kWords, kNumber}},
    {"HTTP/2 stream %u was closed cleanly, but before getting  all response header fields, treated as error", {kNumber}},
    {"HTTP/2 stream %u was not closed cleanly before end of the underlying stream", {kNumber}},
    {"Using Stream ID: %u (easy handle %p)", {kNumber, kNumber}},
    {"recveived GOAWAY, error=%d, last_stream=%u", {kNumber, kNumber}},
    {"connection buffer size is too small to store data following HTTP Upgrade response header: buflen=%d, datalen=%zu", {kNumber, kNumber}},
    {"Copying HTTP/2 data in stream buffer to connection buffer after upgrade: len=%zu", {kNumber}},
    // Proxy tunnels.
    {"%s cannot be done over CONNECT", {kProtocol}},
    {"Establish HTTP proxy tunnel to %s:%d", {kHost, kNumber}},
    {"Ignore %ld bytes of response-body", {kNumber}},
    {"Ignoring Content-Length in CONNECT %03d response", {kNumber}},
    {"Ignoring Transfer-Encoding in CONNECT %03d response", {kNumber}},
    {"CONNECT tunnel failed, response %d", {kNumber}},
    {"CONNECT tunnel established, response %d", {kNumber}},
    {"Access denied. %c", {kWords}},
    // IMAP, Kerberos and SASL.
    {"Found %ld bytes to download", {kNumber}},
    {"Written %zu bytes, %lu bytes are left for transfer", {kNumber, kNumber}},
    {"Trying against %s", {kHidden}},
    {"base64-encoding: %s", {kHidden}},
    {"base64-decoding: %s", {kHidden}},
    {"Send: %s%s", {kHidden, kHidden}},
    {"Failed realloc of size %zu", {kNumber}},
    {"Trying mechanism %s...", {kOwnWords}, {"GSSAPI"}},
    {"Error importing service name %s@%s", {kHidden, kHost}},
    {"Mechanism %s is not supported by the server (server returned ftp code: 504).", {kOwnWords}, {"GSSAPI"}},
    {"Mechanism %s was rejected by the server (server returned ftp code: 534).", {kOwnWords}, {"GSSAPI"}},
    // MQTT.
    {"mqtt_doing: state [%d]", {kNumber}},
    {"Remaining length: %zd bytes", {kNumber}},
    {"Using client id '%s'", {kHidden}},
    {"Username is too large: [%lu]", {kNumber}},
    {"Password is too large: [%lu]", {kNumber}},
    {"Expected %02x%02x but got %02x%02x", {kNumber, kNumber, kNumber, kNumber}},
    {"Client ID length mismatched: [%lu]", {kNumber}},
    {"Error %d sending MQTT CONNECT request", {kNumber}},
    // Transfers: timeouts, callbacks.
    {"Internal error removing splay node = %d", {kNumber}},
    {"Connection #%ld to host %s left intact", {kNumber, kHost}},
    {"Resolving timed out after %ld milliseconds", {kNumber}},
    {"Connection timed out after %ld milliseconds", {kNumber}},
    {"Operation timed out after %ld milliseconds with %ld out of %ld bytes received", {kNumber, kNumber, kNumber}},
    {"Operation timed out after %ld milliseconds with %ld bytes received", {kNumber, kNumber}},
    {"Internal error clearing splay node = %d", {kNumber}},
    {"Hostname '%s' was found in DNS cache", {kHost}},
    {"seek callback returned error %d", {kNumber}},
    {"the ioctl callback returned %d", {kNumber}},
    {"ioctl callback returned error %d", {kNumber}},
    // LDAP.
    {"LDAP local: %s", {kWords}},
    {"LDAP local: search ldap_result %s", {kWords}},
    {"LDAP local: search ldap_parse_result %s", {kWords}},
    {"There are more than %d entries", {kNumber}},
    {"LDAP remote: search failed %s %s", {kWords, kWords}},
    {"LDAP local: connecting ldap_result %s", {kWords}},
    {"LDAP local: sasl ldap_parse_result %s", {kWords}},
    {"LDAP local: bind ldap_parse_sasl_bind_result %s", {kWords}},
    {"LDAP local: Cannot connect to %s, %s", {kHost, kWords}},
    {"LDAP local: ldap_search_ext %s", {kWords}},
    // POP3, RTSP and SMTP.
    {"response reading failed (errno: %d)", {kNumber}},
    {"Excessive server response line length received, %zd bytes. Stripping", {kNumber}},
    {"Authentication failed: %d", {kNumber}},
    {"The CSeq of this request %ld did not match the response %ld", {kNumber, kNumber}},
    {"Got an RTP Receive with a CSeq of %ld", {kNumber}},
    {"Refusing to issue an RTSP request [%s] without a session ID.", {kHidden}},
    {"Unable to read the CSeq header: [%s]", {kHidden}},
    {"Got RTSP Session ID Line [%s], but wanted ID [%s]", {kHidden, kHidden}},
    {"Remote access denied: %d", {kNumber}},
    {"STARTTLS denied, code %d", {kNumber}},
    {"Command failed: %d", {kNumber}},
    {"MAIL failed: %d", {kNumber}},
    {"RCPT failed: %d", {kNumber}},
    {"RCPT failed: %d (last error)", {kNumber}},
    {"DATA failed: %d", {kNumber}},
    {"Got unexpected smtp-server response: %d", {kNumber}},
    // SOCKS proxies.
    {"Failed to send %s: %s",
     {kOwnWords, kWords},
     {"SOCKS4 connect request|initial SOCKS5 request|SOCKS5 sub-negotiation request|SOCKS5 connect request"}},
    {"SOCKS5: hostname '%s' found", {kHost}},
    {"SOCKS4 communication to %s:%d", {kHost, kNumber}},
    {"Hostname '%s' was found", {kHost}},
    {"SOCKS4%s request granted.", {kOwnWords}, {"|a"}},
    {"SOCKS4: Failed receiving %s: %s",
     {kOwnWords, kWords},
     {"connect request ack|initial SOCKS5 response|SOCKS5 sub-negotiation response|SOCKS5 connect request ack|"
      "SOCKS5 connect request address"}},
    {"SOCKS5: connecting to HTTP proxy %s port %d", {kHost, kNumber}},
    {"warning: unsupported value passed to CURLOPT_SOCKS5_AUTH: %u", {kNumber}},
    {"User was rejected by the SOCKS5 server (%d %d).", {kNumber, kNumber}},
    {"Failed to resolve \"%s\" for SOCKS5 connect.", {kHost}},
    {"SOCKS5 connect to IPv4 %s (locally resolved)", {kAddress}},
    {"SOCKS5 connect to IPv6 %s (locally resolved)", {kAddress}},
    {"SOCKS5 connection to %s not supported", {kHost}},
    {"SOCKS5 connect to %s:%d (remotely resolved)", {kHost, kNumber}},
    {"Can't complete SOCKS5 connection to %s. (%d)", {kHost, kNumber}},
    {"SOCKS4%s: connecting to HTTP proxy %s port %d", {kOwnWords, kHost, kNumber}, {"|a"}},
    {"SOCKS4 non-blocking resolve of %s", {kHost}},
    {"SOCKS4 connection to %s not supported", {kHost}},
    {"Failed to resolve \"%s\" for SOCKS4 connect.", {kHost}},
    {"Can't complete SOCKS4 connection to %d.%d.%d.%d:%d. (%d), request rejected or failed.", {kNumber, kNumber, kNumber, kNumber, kNumber, kNumber}},
    {"Can't complete SOCKS4 connection to %d.%d.%d.%d:%d. (%d), request rejected because SOCKS server cannot connect to identd on the client.", {kNumber, kNumber, kNumber, kNumber, kNumber, kNumber}},
    {"Can't complete SOCKS4 connection to %d.%d.%d.%d:%d. (%d), request rejected because the client program and identd report different user-ids.", {kNumber, kNumber, kNumber, kNumber, kNumber, kNumber}},
    {"Can't complete SOCKS4 connection to %d.%d.%d.%d:%d. (%d), Unknown.", {kNumber, kNumber, kNumber, kNumber, kNumber, kNumber}},
    {"SOCKS4 connect to IPv4 %s (locally resolved)", {kAddress}},
    {"GSS-API error: %s failed: %s",
     {kOwnWords, kWords},
     {"gss_import_name()|gss_init_sec_context|gss_inquire_context|gss_display_name|gss_wrap|gss_unwrap"}},
    {"Invalid GSS-API authentication response type (%d %d).", {kNumber, kNumber}},
    {"SOCKS5 server authenticated user %s with GSS-API.", {kHidden}},
    {"SOCKS5 server supports GSS-API %s data protection.", {kOwnWords}, {"no|integrity|confidentiality"}},
    {"Invalid GSS-API encryption response type (%d %d).", {kNumber, kNumber}},
    {"Invalid GSS-API encryption response length (%zu).", {kNumber}},
    {"SOCKS5 access with%s protection granted.",
     {kOwnWords},
     {"out GSS-API data| GSS-API integrity| GSS-API confidentiality"}},
    // Speed limits, TELNET and TFTP.
    {"Operation too slow. Less than %ld bytes/sec transferred the last %ld seconds", {kNumber, kNumber}},
    {"Unknown error %d", {kNumber}},
    {"%s IAC SB ", {kOwnWords}, {kTelnetDirections}},
    {"%s (unsupported)", {kOwnWords}, {kTelnetOptions}},
    {"%d (unknown)", {kNumber}},
    {"Width: %d ; Height: %d", {kNumber, kNumber}},
    // A command's name, or its number by the format after: both words.
    {"%s IAC %s", {kOwnWords, kWords}, {kTelnetDirections}},
    {"%s IAC %d", {kOwnWords, kNumber}, {kTelnetDirections}},
    {"Unknown telnet option %s", {kHidden}},
    {"Sending data failed (%d)", {kNumber}},
    {"Syntax error in telnet option: %s", {kHidden}},
    {"bind() failed; %s", {kWords}},
    {"TFTP error: %s", {kWords}},
    {"got option=(%s) value=(%s)", {kHidden, kHidden}},
    {"set timeouts for state %d; Total % ld, retry %d maxtry %d", {kNumber, kNumber, kNumber, kNumber}},
    {"Received last DATA packet block %d again.", {kNumber}},
    {"Received unexpected DATA packet block %d, expecting block %d", {kNumber, kNumber}},
    {"Timeout waiting for block %d ACK.  Retries = %d", {kNumber, kNumber}},
    {"Received ACK for block %d, expecting %d", {kNumber, kNumber}},
    {"tftp_tx: giving up waiting for block %d ack", {kNumber}},
    {"tftp_tx: internal error, event: %i", {kNumber}},
    {"invalid tsize -:%s:- value in OACK packet", {kHidden}},
    // Bodies, redirects and connections kept or re-used.
    {"%s in chunked-encoding",
     {kOwnWords},
     {"OK|Too long hexadecimal number|Illegal or missing hexadecimal sequence|Malformed encoding found||"
      "Bad content-encoding found|Out of memory"}},
    {"Switch to %s", {kOwnWords}, {"HEAD|GET"}},
    {"Excess found: excess = %zd url = %s (zero-length body)", {kNumber, kUrl}},
    {"Leftovers after chunking: % ldu bytes", {kNumber}},
    {"Excess found in a read: excess = %zu, size = %ld, maxdownload = %ld, bytecount = %ld", {kNumber, kNumber, kNumber, kNumber}},
    {"transfer closed with %ld bytes remaining to read", {kNumber}},
    {"The redirect target URL could not be parsed: %s", {kOwnWords}, {kUrlErrorTexts}},
    {"Clear auth, redirects to port from %u to %u", {kNumber, kNumber}},
    {"Clear auth, redirects scheme from %s to %s", {kProtocol, kProtocol}},
    {"Maximum (%ld) redirects followed", {kNumber}},
    {"Issue another request to this URL: '%s'", {kUrl}},
    {"Connection died, tried %d times before giving up", {kNumber}},
    {"Connection died, retrying a fresh connect (retry count: %d)", {kNumber}},
    // A transfer's address, proxy and connection.
    {"Invalid zoneid: %s; %s", {kHidden, kWords}},
    {"Closing connection %ld", {kNumber}},
    {"Connecting to hostname: %s", {kHost}},
    {"Connecting to port: %d", {kNumber}},
    {"Couldn't resolve proxy '%s'", {kHost}},
    {"Could not resolve host: %s", {kHost}},
    {"Unsupported proxy scheme for '%s'", {kUrl}},
    {"Unsupported proxy syntax in '%s'", {kUrl}},
    {"Unsupported proxy '%s', libcurl is built without the HTTPS-proxy support.", {kUrl}},
    {"Too old connection (%ld seconds idle), disconnect it", {kNumber}},
    {"Too old connection (%ld seconds since creation), disconnect it", {kNumber}},
    {"Connection %ld seems to be dead", {kNumber}},
    {"Connected to %s (%s) port %u (#%ld)", {kHost, kAddress, kNumber, kNumber}},
    {"Too long host name (maximum is %d)", {kNumber}},
    {"Switched from HTTP to HTTPS due to HSTS => %s", {kUrl}},
    {"Protocol \"%s\" not supported or disabled in libcurl", {kProtocol}},
    {"Uses proxy env variable %s == '%s'", {kProtocol, kUrl}},
    {"Couldn't find host %s in the %s file; using defaults", {kHost, kFileName}},
    {"No valid port number in connect to host string (%s)", {kHidden}},
    {"Alt-svc connecting from [%s]%s:%d to [%s]%s:%d", {kProtocol, kHost, kNumber, kProtocol, kHost, kNumber}},
    {"Found bundle for host: %p [%s]", {kNumber, kOwnWords}, {nullptr, "can multiplex|serially"}},
    {"Connection #%ld is still name resolving, can't reuse", {kNumber}},
    {"Connection #%ld isn't open enough, can't reuse", {kNumber}},
    {"MAX_CONCURRENT_STREAMS reached, skip (%zu)", {kNumber}},
    {"client side MAX_CONCURRENT_STREAMS reached, skip (%zu)", {kNumber}},
    {"Re-using existing connection #%ld with %s %s", {kNumber, kOwnWords, kHost}, {nullptr, "proxy|host"}},
    {"No more connections allowed to host: %zu", {kNumber}},
    {"Unix socket path too long: '%s'", {kHidden}},
    {"Failed to resolve host '%s' with timeout after %ld ms", {kHost, kNumber}},
    // TLS: the certificate, its check, the client's keys (a file's name shows its length).
    {" common name: %s (matched)", {kDomain}},
    {"SSL_write() error: %s", {kWords}},
    {"SSL Engine '%s' not found", {kHidden}},
    {"ALPN: offers %s", {kProtocol}},
    {"Cipher selection: %s", {kWords}},
    {"TLS 1.3 cipher selection: %s", {kWords}},
    {"Using TLS-SRP username: %s", {kHidden}},
    {"%s certificate:", {kOwnWords}, {"Proxy|Server"}},
    {" subject: %s", {kWords}},
    {" start date: %.*s", {kWords}},
    {" expire date: %.*s", {kWords}},
    {" issuer: %s", {kWords}},
    {" CAfile: %s", {kHidden}},
    {" CApath: %s", {kHidden}},
    {"error loading CRL file: %s", {kHidden}},
    {"  CRLfile: %s", {kHidden}},
    {"SSL certificate problem: %s", {kWords}},
    {"SSL connection using %s / %s", {kProtocol, kWords}},
    {"set default crypto engine '%s'", {kHidden}},
    {"set default crypto engine '%s' failed", {kHidden}},
    {" subjectAltName: host \"%s\" matched cert's \"%s\"", {kHost, kDomain}},
    {" subjectAltName: host \"%s\" matched cert's IP address!", {kHost}},
    {" subjectAltName does not match %s", {kHost}},
    {"SSL: no alternative certificate subject name matches target host name '%s'", {kHost}},
    {"SSL: certificate subject name '%s' does not match target host name '%s'", {kDomain, kHost}},
    {"OpenSSL SSL_read on shutdown: %s, errno %d", {kWords, kNumber}},
    {"select/poll on SSL socket, errno: %d", {kNumber}},
    {"OpenSSL SSL_read: %s, errno %d", {kWords, kNumber}},
    {"OpenSSL SSL_write: %s, errno %d", {kWords, kNumber}},
    {"Error: %s does not support double SSL tunneling.", {kWords}},
    {"Failed to initialise SSL Engine '%s': %s", {kHidden, kWords}},
    {"could not load PEM client certificate from %s, OpenSSL error %s, (no key found, wrong pass phrase, or wrong file format?)", {kHidden, kWords}},
    {"could not load ASN1 client certificate from %s, OpenSSL error %s, (no key found, wrong pass phrase, or wrong file format?)", {kHidden, kWords}},
    {"ssl engine cannot load client cert with id '%s' [%s]", {kHidden, kWords}},
    {"unable to set client certificate [%s]", {kWords}},
    {"BIO_new_mem_buf NULL, OpenSSL error %s", {kWords}},
    {"BIO_new return NULL, OpenSSL error %s", {kWords}},
    {"could not open PKCS12 file '%s'", {kHidden}},
    {"error reading PKCS12 file '%s'", {kHidden}},
    {"could not parse PKCS12 file, check password, OpenSSL error %s", {kWords}},
    {"could not load PKCS12 client certificate, OpenSSL error %s", {kWords}},
    {"unable to use private key from PKCS12 file '%s'", {kHidden}},
    {"private key from PKCS12 file '%s' does not match certificate in same file", {kHidden}},
    {"not supported file type '%s' for certificate", {kWords}},
    {"unable to set private key file: '%s' type %s", {kHidden, kWords}},
    {"SSL: couldn't create a context: %s", {kWords}},
    {"failed setting cipher list: %s", {kWords}},
    {"failed setting TLS 1.3 cipher suite: %s", {kWords}},
    {"failed setting curves list: '%s'", {kWords}},
    {"SSL: SSL_set_session failed: %s", {kWords}},
    {"SSL: Unable to open issuer cert (%s)", {kHidden}},
    {"SSL: Unable to read issuer cert (%s)", {kHidden}},
    {"SSL: Certificate issuer check failed (%s)", {kHidden}},
    {" SSL certificate issuer check ok (%s)", {kHidden}},
    {"SSL certificate verify result: %s (%ld)", {kWords, kNumber}},
    {" SSL certificate verify result: %s (%ld), continuing anyway.", {kWords, kNumber}},
    {"Invalid OCSP response status: %s (%d)", {kWords, kNumber}},
    {"SSL certificate status: %s (%d)", {kWords, kNumber}},
    {"SSL certificate revocation reason: %s (%d)", {kWords, kNumber}},
    {"error setting certificate file: %s", {kHidden}},
    {"error setting certificate path: %s", {kHidden}},
    {"OpenSSL SSL_connect: %s in connection to %s:%d ", {kWords, kHost, kNumber}},
    {" public key hash: sha256//%s", {kHidden}},
    {"ALPN: server accepted %.*s", {kProtocol}},
    {"unsupported ALPN protocol: '%.*s'", {kProtocol}},
    // SSH.
    {"Invalid host pattern %s in %s", {kHidden, kHidden}},
    {"Did not find host %s in %s", {kHost, kHidden}},
    {"Found host %s in %s", {kHost, kHidden}},
    {"Unknown host key type: %i", {kNumber}},
    {"Set \"%s\" as SSH hostkey type",
     {kOwnWords},
     {"ssh-ed25519|ecdsa-sha2-nistp521|ecdsa-sha2-nistp384|ecdsa-sha2-nistp256|ssh-rsa|rsa-sha2-256,rsa-sha2-512,ssh-rsa|"
      "ssh-dss"}},
    {"SSH SHA256 public key: %s", {kHidden}},
    {"SSH SHA256 fingerprint: %s", {kHidden}},
    {"SSH MD5 fingerprint: %s", {kHidden}},
    {"SSH host check: %d, key: %s", {kNumber, kHidden}},
    {"WARNING: writing %s failed", {kHidden}},
    {"symlink command failed: %s", {kWords}},
    {"mkdir command failed: %s", {kWords}},
    {"rename command failed: %s", {kWords}},
    {"rmdir command failed: %s", {kWords}},
    {"rm command failed: %s", {kWords}},
    {"statvfs command failed: %s", {kWords}},
    {"Bad file size (%ld)", {kNumber}},
    {"Upload failed: %s (%lu/%d)", {kOwnWords, kNumber, kNumber}, {kSftpErrorTexts}},
    {"Creating directory '%s'", {kHidden}},
    {"SSH MD5 public key: %s", {kHidden}},
    {"Failure establishing ssh session: %d, %s", {kNumber, kWords}},
    {"Denied establishing ssh session: mismatch sha256 fingerprint. Remote %s is not equal to %s", {kHidden, kHidden}},
    {"Denied establishing ssh session: mismatch md5 fingerprint. Remote %s is not equal to %s", {kHidden, kHidden}},
    {"WARNING: adding the known host %s failed", {kHost}},
    {"SSH authentication methods available: %s", {kWords}},
    {"Using SSH public key file '%s'", {kHidden}},
    {"Using SSH private key file '%s'", {kHidden}},
    {"SSH public key authentication failed: %s", {kWords}},
    {"Failure initializing sftp session: %s", {kWords}},
    {"Syntax error command '%s', missing parameter", {kHidden}},
    {"Syntax error: Bad first parameter to '%s'", {kHidden}},
    {"Syntax error in %s: Bad second parameter", {kHidden}},
    {"Attempt to get SFTP stats failed: %s", {kWords}},
    {"incorrect date format for %.*s", {kHidden}},
    {"Attempt to set SFTP stats failed: %s", {kWords}},
    {"Creating the dir/file failed: %s", {kWords}},
    {"Could not open directory for reading: %s", {kWords}},
    {"Could not open remote file for reading: %s :: %d", {kWords, kNumber}},
    {"Could not open remote file for reading: %s", {kWords}},
    {"Failed to close libssh2 file: %d %s", {kNumber, kWords}},
    {"Failed to send libssh2 channel EOF: %d %s", {kNumber, kWords}},
    {"Failed to get channel EOF: %d %s", {kNumber, kWords}},
    {"Channel failed to close: %d %s", {kNumber, kWords}},
    {"Failed to free libssh2 scp subsystem: %d %s", {kNumber, kWords}},
    {"Failed to disconnect libssh2 session: %d %s", {kNumber, kWords}},
    {"Failed to disconnect from libssh2 agent: %d %s", {kNumber, kWords}},
    {"Failed to free libssh2 session: %d %s", {kNumber, kWords}},
    {"Failed to read known hosts from %s", {kHidden}},

    // Resolving and connecting.
    {"Hostname in DNS cache was stale, zapped", {}},
    {"Hostname in DNS cache doesn't have needed family, zapped", {}},
    {"Connection time-out", {}},
    // Connections kept, re-used, dead or refused.
    {"Connection cache is full, closing the oldest one", {}},
    {"REFUSED_STREAM, retrying a fresh connect", {}},
    {"No connections available.", {}},
    {"No connections available in cache", {}},
    {"Multiplexed connection found", {}},
    {"Server doesn't support multiplex yet, wait", {}},
    {"Server doesn't support multiplex (yet)", {}},
    {"Could multiplex, but not asked to", {}},
    {"Found pending candidate for reuse and CURLOPT_PIPEWAIT is set", {}},
    {"Transfer was pending, now try another", {}},
    // Proxies.
    {"Proxy CONNECT aborted", {}},
    {"Proxy CONNECT aborted due to timeout", {}},
    {"Proxy CONNECT connection closed", {}},
    {"Failed sending CONNECT to proxy", {}},
    {"CONNECT response too large", {}},
    {"CONNECT responded chunked", {}},
    {"Ignore chunked response-body", {}},
    {"Connect me again please", {}},
    {"connection to proxy closed", {}},
    {"Ignoring HTTP/2 prior knowledge due to proxy", {}},
    {"unknown proxytype option given", {}},
    {"Received invalid version in initial SOCKS5 response.", {}},
    {"Undocumented SOCKS5 mode attempted to be used by server.", {}},
    // The answer and its framing.
    {"Empty reply from server", {}},
    {"Received HTTP/0.9 when not allowed", {}},
    {"Unsupported response code in HTTP response", {}},
    {"Unsupported HTTP version in response", {}},
    {"Lying server, not serving HTTP/2", {}},
    {"Invalid Content-Length: value", {}},
    {"Overflow Content-Length: value", {}},
    {"Nul byte in header", {}},
    {"Header without colon", {}},
    {"Illegal STS header skipped", {}},
    {"HTTP server doesn't seem to support byte ranges. Cannot resume.", {}},
    {"The entire document is already downloaded", {}},
    {"Maximum file size exceeded", {}},
    {"Received 101, Switching to HTTP/2", {}},
    {"Downgrades to HTTP/1.1", {}},
    {"no chunk, no close, no size. Assume close to signal end", {}},
    {"Ignoring the response-body", {}},
    {"HTTP/1.0 proxy connection set to keep alive", {}},
    {"HTTP/1.1 proxy connection set close", {}},
    {"HTTP/1.0 connection set to keep alive", {}},
    {"Failed reading the chunked-encoded stream", {}},
    // What "%s in chunked-encoding" tells.
    {"Illegal or missing hexadecimal sequence", {}},
    {"Too long hexadecimal number", {}},
    {"Bad content-encoding found", {}},
    {"Malformed encoding found", {}},
    // Sending a request and its body.
    {"Failed sending HTTP request", {}},
    {"Failed sending PUT request", {}},
    {"Failed sending POST request", {}},
    {"Failed sending HTTP POST request", {}},
    {"Chunky upload is not supported by HTTP 1.0", {}},
    {"Got 417 while waiting for a 100", {}},
    {"Done waiting for 100-continue", {}},
    {"HTTP error before end of send, keep sending", {}},
    {"HTTP error before end of send, stop sending", {}},
    {"Keep sending data to get tossed away", {}},
    {"Switch from POST to GET", {}},
    {"Rewind stream before next send", {}},
    {"necessary data rewind wasn't possible", {}},
    {"read function returned funny value", {}},
    {"Read callback asked for PAUSE when not supported", {}},
    {"Write callback asked for PAUSE when not supported", {}},
    {"Failed writing header", {}},
    {"operation aborted by callback", {}},
    {"operation aborted by pre-request callback", {}},
    // HTTP/2.
    {"Failed sending HTTP2 data", {}},
    {"Failed receiving HTTP2 data", {}},
    {"Couldn't initialize nghttp2", {}},
    {"Too many PUSH_PROMISE headers", {}},
    {"Internal NULL stream", {}},
    // TLS: OpenSSL's own errors as libcurl tells them, and libcurl's.
    {"SSL connection timeout", {}},
    {"SSL shutdown timeout", {}},
    {"SSL_ERROR unknown", {}},
    {"failed to store ssl session", {}},
    {"error setting certificate file, continuing anyway", {}},
    {"error setting certificate path, continuing anyway", {}},
    {"Could not get peer certificate chain", {}},
    {"Error getting peer certificate", {}},
    {"OCSP response verification failed", {}},
    {"No OCSP response received", {}},
    {"Invalid OCSP response", {}},
    {"OCSP response has expired", {}},
    {"Could not find certificate ID in OCSP response", {}},
    {"Private key does not match the certificate public key", {}},
    {"unable to create an SSL structure", {}},
    // The texts of its error codes.
    {"Couldn't resolve proxy name", {}},
    {"Couldn't resolve host name", {}},
    {"Couldn't connect to server", {}},
    {"Weird server reply", {}},
    {"Transferred a partial file", {}},
    {"HTTP response code said error", {}},
    {"Timeout was reached", {}},
    {"SSL connect error", {}},
    {"Server returned nothing (no headers, no data)", {}},
    {"Failed sending data to the peer", {}},
    {"Failure when receiving data from the peer", {}},
    {"Error in the HTTP2 framing layer", {}},
    {"Stream error in the HTTP/2 framing layer", {}},
    {"Number of redirects hit maximum amount", {}},
    {"Unrecognized or bad HTTP Content or Transfer-Encoding", {}},
    {"SSL peer certificate or SSH remote key was not OK", {}},
    {"Problem with the SSL CA cert (path? access rights?)", {}},
    {"SSL public key does not match pinned public key", {}},
    {"SSL server certificate status verification FAILED", {}},
    {"Problem with the local SSL certificate", {}},
    {"proxy handshake error", {}},
    {"Failed writing received data to disk/application", {}},
    {"Requested range was not delivered by the server", {}},
    {"Operation was aborted by an application callback", {}},
    {"Send failed since rewinding of the data stream failed", {}},
};

// kTable takes its size from its rows, while the arrays at the end of the namespace take theirs
// from the header's constant. With a constant that is too small, Each() would drop the last rows
// without a word; with one too large it would read past the table. Adding or removing a row
// therefore means changing kLibcurlMessageCount in the same step.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kLibcurlMessageCount,
              "kLibcurlMessageCount is not the size of the format table: make it so");

// Whether each conversion of |format| has a slot of its kind (a number's
// kNumber, a text's any other) and no slot is left over: checked as the
// table is built.
constexpr bool SlotsFit(const LibcurlFormat& format) {
  // Index of the slot that the next conversion has to fill. It moves only when a conversion has
  // been matched, so after the walk it equals the number of conversions found.
  size_t slot = 0;
  // Walks the format the way printf reads it. For "  Trying %s:%d..." with {kAddress, kNumber},
  // the blanks and letters are passed over, %s is held against slot 0 and %d against slot 1, and
  // the walk ends with slot at 2. The later loop then checks that the slots from 2 on are empty.
  for (const char* c = format.text; *c != '\0'; ++c) {
    // Ordinary characters take no argument and so need no slot.
    if (*c != '%')
      continue;
    // "%%" prints a percent sign and takes no argument. Reading c[1] is within the string even
    // when the '%' is its last character, since the terminating zero follows it.
    if (c[1] == '%') {
      // Moves onto the second '%', and the loop's own step then leaves it. Without this, the
      // second sign would be read as the start of a new conversion.
      ++c;
      continue;
    }
    // Leaves the '%' itself, so that the next loop starts on the first flag, digit or letter after
    // it.
    ++c;
    // Passes over flags, width, precision and length, up to the letter that names the conversion:
    // "%03d", "%hu", "%zu" and "%.*s" stop at d, u, u and s. The blank in the set is needed for "%
    // ld", which the TFTP timeout row contains. A '*' takes an int argument in printf but no slot
    // here, so "%.*s" counts as one conversion.
    while (*c != '\0' && ((*c >= '0' && *c <= '9') || *c == '.' || *c == '*' || *c == '-' || *c == '+' ||
                          *c == ' ' || *c == '#' || *c == 'l' || *c == 'h' || *c == 'z' || *c == 'j' || *c == 't'))
      ++c;
    // Refuses a format that ends in the middle of a conversion, as "100%" would, and one with more
    // conversions than a row has slots. The second test has to come before kinds[slot] and
    // own_words[slot] are read, as it keeps the index inside both arrays.
    if (*c == '\0' || slot == kMostLibcurlSlots)
      return false;
    // Only s and c count as text; any other letter, %p and %x included, is held to be a number.
    const bool text = *c == 's' || *c == 'c';
    // For "%s IAC %d" with {kOwnWords, kNumber} and {kTelnetDirections}: slot 0 is text, its kind
    // is not kNumber, and it has a list as kOwnWords requires; slot 1 is not text, its kind is
    // kNumber and its list is null. Both pass. Comparing the two truth values with != refuses a
    // mismatch in either direction, a number kind for %s as well as a text kind for %d.
    const LibcurlSlot kind = format.kinds[slot];
    // A slot of libcurl's own words has its list; no other slot has one.
    if (kind == LibcurlSlot::kNone || text != (kind != kNumber) ||
        (kind == kOwnWords) != (format.own_words[slot] != nullptr))
      return false;
    // c still stands on the conversion's letter here, and the outer loop's step moves past it.
    // Characters after the letter are plain text again, such as the u in "% ldu bytes".
    ++slot;
  }
  // Slots after the last conversion must be unused. A row may simply leave them out: elements
  // missing from a braced list are zero-initialized, which passes only because kNone is the
  // enumeration's zero value. Giving that value to another kind would make rows with fewer
  // conversions than slots fail here.
  for (; slot < kMostLibcurlSlots; ++slot) {
    // Looks at the lists too, so a word list set one place too far to the right is refused even
    // though its kind is kNone.
    if (format.kinds[slot] != LibcurlSlot::kNone || format.own_words[slot] != nullptr)
      return false;
  }
  // A format with no conversion gets here with slot at 0 and passes only if its row has no slots
  // at all, which is what the rows written with {} rely on.
  return true;
}

// Joins the row checks into one constant that a static_assert can test. It stops at the first row
// that does not fit.
constexpr bool AllSlotsFit() {
  for (const LibcurlFormat& format : kTable) {
    // The result does not tell which row failed. While editing the table, adding a few rows at a
    // time makes the wrong one easier to find.
    if (!SlotsFit(format))
      return false;
  }
  return true;
}

// Being evaluated by the compiler, the check costs nothing at run time, and a wrong row cannot get
// into a build. It covers the number of slots, number against text, and the presence of word
// lists. It cannot judge whether a text slot has the fitting text kind, or whether a list's words
// are right.
static_assert(AllSlotsFit(), "a libcurl format's slots differ from its conversions");

// Builds an array of kLibcurlMessageCount elements by applying take to each row in turn. T follows
// from take's return type, so the same template gives an array of rows with Whole() and an array
// of pointers with Text(). The unnamed parameter is there only so that the compiler can deduce the
// indices from the index sequence passed in.
template <typename T, size_t... kIndex>
constexpr std::array<T, kLibcurlMessageCount> Each(T (*take)(const LibcurlFormat&), std::index_sequence<kIndex...>) {
  // The pack unfolds to take(kTable[0]), take(kTable[1]) and so on, so element i comes from row i.
  // The length of the index sequence has to equal the array's size: a shorter one would still
  // compile and leave the last elements zeroed.
  return {take(kTable[kIndex])...};
}

// Hands a row on unchanged, so that Each() can copy the table. The copy's word lists still point
// to the same characters, which are string literals or arrays at namespace scope and so last as
// long as the program.
constexpr LibcurlFormat Whole(const LibcurlFormat& format) {
  return format;
}

// Gives the printf format itself, with its conversions and its leading or trailing blanks, and not
// a finished message. The text of "%s IAC SB " keeps its last blank.
constexpr const char* Text(const LibcurlFormat& format) {
  return format.text;
}

}  // namespace libcurl_format_table

// Splits a '|' list into its words, in order and with repeats kept. An empty word is a real entry:
// "|a", the list of "SOCKS4%s request granted.", gives "" and "a", because libcurl prints either
// nothing or an a there. A null list, which is what a slot of another kind has, gives no words,
// whereas an empty string gives one empty word. The words are copies and do not depend on the list
// afterwards.
std::vector<std::string> LibcurlOwnWords(const char* own_words) {
  std::vector<std::string> words;
  if (own_words == nullptr)
    return words;
  // Collects the characters of the current word and is emptied at each separator.
  std::string word;
  // Has no end condition on purpose: the terminating zero must still go through the body, since it
  // closes the last word, which has no '|' after it.
  for (const char* c = own_words;; ++c) {
    if (*c == '|' || *c == '\0') {
      // Added without a test for emptiness, so that a leading '|', a trailing one and two in a row
      // each give their empty word. The list of "%s in chunked-encoding" has such a pair in its
      // middle.
      words.push_back(word);
      word.clear();
      // Tested after the word has been stored. Leaving the loop any earlier would lose the last
      // word: "HEAD|GET" would give only "HEAD".
      if (*c == '\0')
        break;
    } else {
      word += *c;
    }
  }
  return words;
}

// Tells whether text is exactly one of the list's words, without building the vector that
// LibcurlOwnWords() returns. The two must split a list alike, empty words included. Letter case
// counts and a part of a word does not match: for "RCVD|SENT", "SENT" is found while "SEN" and
// "sent" are not. An empty text matches only a list with an empty word, so it fits "|a" but not
// "HEAD|GET". For a null list the answer is false.
bool IsLibcurlOwnWord(const char* own_words, const std::string& text) {
  if (own_words == nullptr)
    return false;
  // start stands on the first character of a word at the top of each pass. The loop's step moves
  // it over the '|' where the last pass left it.
  for (const char* start = own_words;; ++start) {
    // The word is the range from start up to, but not including, end. strchr() gives null when no
    // bar is left, and end then becomes the terminating zero, so the last word needs no separate
    // handling.
    const char* end = strchr(start, '|');
    if (end == nullptr)
      end = start + strlen(start);
    // Compares the whole of text with exactly end - start characters of the list, so a difference
    // in length is a mismatch as well. With "RCVD|SENT" and the text "SENT", the first pass
    // compares it with the four characters "RCVD" and fails, and the second compares it with
    // "SENT" and returns true. For an empty word the length is 0, which only an empty text equals.
    if (text.compare(0, std::string::npos, start, static_cast<size_t>(end - start)) == 0)
      return true;
    // That was the last word. The test must come before start is moved, because the loop's step
    // would otherwise carry it past the terminating zero. With a list that ends in '|', the empty
    // word after the bar has had its own pass by then.
    if (*end == '\0')
      return false;
    // Leaves start on the bar, not after it, since ++start follows. Adding one here as well would
    // skip the first character of each later word.
    start = end;
  }
}

// The rows with their slots and word lists, as other code can use them. Being constexpr, the array
// is filled at compile time and can be read even while other static objects are still being
// constructed. It has the same order as the private table, so inserting a row in the middle shifts
// the index of each row after it.
constexpr std::array<LibcurlFormat, kLibcurlMessageCount> kLibcurlFormats =
    libcurl_format_table::Each(&libcurl_format_table::Whole, std::make_index_sequence<kLibcurlMessageCount>());

// The texts alone, made from the same rows with the same index sequence, so kLibcurlMessages[i] is
// the text of kLibcurlFormats[i]. For i = 0 both give "Added alt-svc: %s:%d over %s". Code that
// finds a message by its index here can take the slots from the other array at that index, which
// holds only as long as both are built from the one table.
constexpr std::array<const char*, kLibcurlMessageCount> kLibcurlMessages =
    libcurl_format_table::Each(&libcurl_format_table::Text, std::make_index_sequence<kLibcurlMessageCount>());

}  // namespace network
