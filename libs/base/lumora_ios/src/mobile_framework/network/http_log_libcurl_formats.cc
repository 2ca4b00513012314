#include "network/http_log_libcurl_formats.h"

namespace network {

constexpr const char* const kKnownInfoLines[kKnownInfoLineCount] = {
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

static_assert(kKnownInfoLines[kKnownInfoLineCount - 1] != nullptr,
              "kKnownInfoLineCount is larger than kKnownInfoLines: make it the table's size");

constexpr const char* const kLibcurlMessages[kLibcurlMessageCount] = {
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

static_assert(kLibcurlMessages[kLibcurlMessageCount - 1] != nullptr,
              "kLibcurlMessageCount is larger than kLibcurlMessages: make it the table's size");

}  // namespace network
