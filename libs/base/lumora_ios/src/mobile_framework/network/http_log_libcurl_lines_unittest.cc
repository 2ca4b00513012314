#include "network/http_log_privacy.h"

#include <string>

#include "gtest/gtest.h"
#include "network/http_log_libcurl_formats.h"
#include "network/http_log_test_util.h"

namespace network {
namespace {

using log_test::Bytes;

// A line of libcurl's longer than any it writes shows its length, white
// space and all: no log line grows with what a peer sent.
TEST(HttpLogPrivacyTest, ALibcurlLineLongerThanAnyOfItsOwnShowsItsLength) {
  for (const std::string& line : {std::string(kLongestShownValue * 4, ' '),
                                  std::string(kLongestShownValue * 4, ' ') + "Trying 127.0.0.1:443...",
                                  "Trying " + std::string(kLongestShownValue * 4, '1')}) {
    EXPECT_EQ(Bytes(line.size()), InfoLineForLog(line));
  }
  EXPECT_EQ("  Trying 127.0.0.1:443...", InfoLineForLog("  Trying 127.0.0.1:443..."));
  EXPECT_EQ("   ", InfoLineForLog("   "));
}

// libcurl's lines by their formats: the plain text of a format and the
// harmless words of its variable parts show; any other word its length.
TEST(HttpLogPrivacyTest, LibcurlLinesShowByTheirFormats) {
  struct Case {
    const char* line;
    const char* shown;  // null: whole
  } cases[] = {
      {"  Trying 127.0.0.1:8443...", nullptr},
      {"Connected to files.example.test (127.0.0.1) port 8443 (#0)", nullptr},
      {"ALPN: offers h2,http/1.1", nullptr},
      {"ALPN: server accepted h2", nullptr},
      {"SSL connection using TLSv1.3 / TLS_AES_256_GCM_SHA384", nullptr},
      {"TLSv1.3 (IN), TLS handshake, Server hello (2):", nullptr},
      {"Connection #0 to host files.example.test left intact", nullptr},
      {"The requested URL returned error: 404", nullptr},
      {"Could not resolve host: files.example.test", nullptr},
      {"Failed to connect to files.example.test port 443 after 3 ms: Connection refused", nullptr},
      {"OpenSSL/3.0.11: error:0A000086:SSL routines::certificate verify failed", nullptr},
      {"Malformed encoding found in chunked-encoding", nullptr},
      {"HTTP/2 stream 1 was not closed cleanly: PROTOCOL_ERROR (err 1)", nullptr},
      {"Issue another request to this URL: 'https://h.example/next?sig=SECRET1'",
       "Issue another request to this URL: 'https://h.example/next?<11 bytes>'"},
      {"Issue another request to this URL: 'https://ALICE:PW@h.example/'",
       "Issue another request to this URL: 'https://h.example/'"},
      // A host slot shows a host; what is no host, its length.
      {"Could not resolve host: ALICE:PW@SECRET1", "Could not resolve host: <16 bytes>"},
      {"Unknown parameter in /api/v1/login?token: SECRET1", "Unknown <42 bytes>"},
      {"Uses proxy env variable https_proxy == 'http://ALICE:PW@proxy.example:3128'",
       "Uses proxy env variable https_proxy == 'http://proxy.example:3128'"},
      {"upstream https://api.example:token: SECRET1", "upstream <35 bytes>"},
      {"Trying https://h.example/p#Authorization: Bearer SECRET1",
       "Trying https://h.example/p#<13 bytes>: Bearer <7 bytes>"},
      {"Uses proxy env variable no_proxy == 'f&#35;SECRET1'", "Uses proxy env variable no_proxy == '<13 bytes>'"},
      {"Trying https://h/x?a=1,X-Api-Key: SECRET1", "Trying https://h/x?<13 bytes>: <7 bytes>"},
      // A comma inside an address is its own: "//host" after it is no
      // address of its own.
      {"Issue another request to this URL: 'https://h.example/a,//h2.example/p?sig=SECRET1'",
       "Issue another request to this URL: 'https://h.example/<2 bytes>//<10 bytes>/p?<11 bytes>'"},
      {"Added cookie sid=\"SECRET1\" for domain h.example", "Added <42 bytes>"},
      {"Added h.example:443:127.0.0.1 to DNS cache", nullptr},
      {"Added h.example:443:SECRET1 to DNS cache", "Added <21 bytes> to DNS cache"},
      {"Server auth using Basic with user 'SECRET1'", "Server auth using Basic with user '<7 bytes>'"},
      {"h2h3 [authorization: Bearer SECRET1]", "h2h3 [authorization: <14 bytes>]"},
      {"[HTTP/2] [1] [cookie: sid=SECRET1]", "[HTTP/2] [1] [cookie: <11 bytes>]"},
      // A line of no format shows no host alone, whose word may be any
      // word: a name, a user's host, an IPv4 address. A host with its
      // port and an address show as before.
      {"Trying ALICE.example", "Trying <13 bytes>"},
      {"Trying ALICE@h.example", "Trying <15 bytes>"},
      {"Trying 10.0.0.1", "Trying <8 bytes>"},
      {"SSL: ALICE.example", "SSL: <13 bytes>"},
      {"[HTTP/2] [1] ALICE.example [cookie: sid=SECRET1]", "[HTTP/2] [1] <13 bytes> [cookie: <11 bytes>]"},
      {"Trying h.example:443", nullptr},
      {"Trying https://h.example/p", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.shown ? c.shown : c.line, InfoLineForLog(c.line));
    for (const char* piece : {"SECRET", "ALICE", "PW@"})
      EXPECT_EQ(std::string::npos, InfoLineForLog(c.line).find(piece));
  }
}

}  // namespace

// Lines of the linked libcurl whose own words or harmless slots once
// showed as lengths: each slot shows as its kind shows it (a number, a
// host even without a dot, a wildcard or leading-dot domain, a protocol,
// an address and port, libcurl's own file name).
TEST(HttpLogPrivacyTest, LibcurlLinesShowEachSlotByItsKind) {
  const char* const lines[] = {
      "Copying HTTP/2 data in stream buffer to connection buffer after upgrade: len=0",
      "SOCKS5 connect to IPv4 10.0.0.1:443 (locally resolved)",
      "SOCKS5 connect to h.example:443 (remotely resolved)",
      "Protocol \"ftp\" not supported or disabled in libcurl",
      "Excess found in a read: excess = 5, size = 10, maxdownload = 10, bytecount = 0",
      "Couldn't find host h.example in the .netrc file; using defaults",
      "CONNECT tunnel: HTTP/1.1 negotiated",
      "Could not resolve host: myhost",
      "Hostname 'myhost' was found in DNS cache",
      " subjectAltName: host \"www.example.com\" matched cert's \"*.example.com\"",
      " common name: *.example.com (matched)",
      " subject: CN=*.example.com",
      "SSL: certificate subject name '*.example.com' does not match target host name 'h.example'",
      "skipped cookie with bad tailmatch domain: .example.com",
      "Added alt-svc: h.example:443 over h2",
      "Alt-svc connecting from [h2]h.example:443 to [h3]alt.example:8443",
      "ALPN: offers h2,http/1.1",
      "Re-using existing connection #0 with proxy proxy.example",
      "Clear auth, redirects scheme from https to http",
      "Leftovers after chunking:  12u bytes",
      "set timeouts for state 0; Total  300000, retry 6 maxtry 50",
  };
  for (const char* line : lines)
    EXPECT_EQ(line, InfoLineForLog(line));
}

// The texts libcurl passes to a slot of its own words (a literal of the
// library, not a value) show as they are: each once showed as a length.
TEST(HttpLogPrivacyTest, LibcurlsOwnWordsInItsSlotsShow) {
  struct Case {
    const char* line;
    const char* shown;  // null: whole
  } cases[] = {
      {"Replaced cookie sid=\"S3CR3T\" for domain h.example, path /, expire 0",
       "Replaced cookie <3 bytes>=\"<6 bytes>\" for domain h.example, path <1 bytes>, expire 0"},
      {"Found bundle for host: 0x55f1c0a8e2a0 [serially]", nullptr},
      {"Added h.example:443:127.0.0.1 to DNS cache (non-permanent)", nullptr},
      {"Server auth using NTLM_WB with user 'alice'", "Server auth using NTLM_WB with user '<5 bytes>'"},
      {"Server auth using AWS_SIGV4 with user 'alice'", "Server auth using AWS_SIGV4 with user '<5 bytes>'"},
      {"ip connect timeout after 200ms, move on!", nullptr},
      {"Switch to HEAD", nullptr},
      {"DoH request Couldn't resolve host name", nullptr},
      {"DoH: Bad RCODE type AAAA for h.example", nullptr},
      {"The redirect target URL could not be parsed: Port number was not a decimal number between 0 and 65535",
       nullptr},
      {"Failed to send SOCKS5 connect request: Couldn't connect to server", nullptr},
      {"SOCKS5 server supports GSS-API confidentiality data protection.", nullptr},
      {"Trying mechanism GSSAPI...", nullptr},
      {"Set \"ssh-ed25519\" as SSH hostkey type", nullptr},
      {"RCVD IAC 31", nullptr},
      {"TERM SPEED (unsupported)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.shown ? c.shown : c.line, InfoLineForLog(c.line));
  }
}

// Own words that are words of libcurl's formats too showed before and
// still do.
TEST(HttpLogPrivacyTest, LibcurlsOwnWordsThatItsFormatsHoldTooStillShow) {
  for (const char* line : {"Found bundle for host: 0x55f1c0a8e2a0 [can multiplex]", "Proxy certificate:",
                           "Could not resolve proxy: proxy.example", "SOCKS4a request granted.",
                           "SOCKS4: Failed receiving connect request ack: Timeout was reached",
                           "Upload failed: Disk full (14/-31)", "SENT IAC SB ",
                           "Re-using existing connection #0 with proxy proxy.example"}) {
    EXPECT_EQ(line, InfoLineForLog(line));
  }
}

// A slot of libcurl's own words shows only those: any other text there,
// which libcurl never writes, shows as its length, and a line that reads
// as another format too shows none of it.
TEST(HttpLogPrivacyTest, ATextOffTheListOfASlotOfLibcurlsOwnWordsShowsItsLength) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"Replace cookie sid=\"x\" for domain h.example, path /, expire 0",
       "<7 bytes> cookie <3 bytes>=\"<1 bytes>\" for domain h.example, path <1 bytes>, expire 0"},
      {"S3CR3T cookie sid=\"x\" for domain h.example, path /, expire 0",
       "<6 bytes> cookie <3 bytes>=\"<1 bytes>\" for domain h.example, path <1 bytes>, expire 0"},
      {"Found bundle for host: 0x55f1c0a8e2a0 [can multiplex S3CR3T]",
       "Found bundle for host: 0x55f1c0a8e2a0 [<20 bytes>]"},
      {"Found bundle for host: 0x55f1c0a8e2a0 [failed]", "Found bundle for host: 0x55f1c0a8e2a0 [<6 bytes>]"},
      {"Server auth using Basic S3CR3T with user 'alice'", "Server auth using <12 bytes> with user '<5 bytes>'"},
      {"Client auth using Basic with user 'alice'", "<6 bytes> auth using Basic with user '<5 bytes>'"},
      {"Re-using existing connection #0 with proxy-S3CR3T h.example",
       "Re-using existing connection #0 with <12 bytes> h.example"},
      {"Switch to S3CR3T", "Switch to <6 bytes>"},
      {"DoH request 4111111111111111", "DoH request <16 bytes>"},
      {"SOCKS4S3CR3T request granted.", "SOCKS4<6 bytes> request granted."},
      // Nor does a line that reads as another format too show such a
      // text as that format's slot or number.
      {"Recv failure: alice.example certificate:", "<27 bytes> certificate:"},
      {"Recv failure: 9898989898 certificate:", "<24 bytes> certificate:"},
      {"Send failure: alice.example (unsupported)", "<27 bytes> (unsupported)"},
      // A line with a format's own words but a number where libcurl
      // writes a pointer is none of its lines: its first word and length.
      {"Found bundle for host: 1 [can multiplex alice.example]", "Found <49 bytes>"},
      {"Found bundle for host: 1 [9898989898]", "Found <32 bytes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.shown, InfoLineForLog(c.line));
  }
}

// A slot that may hold a secret shows its length, or of an address what
// AddressForLog shows, whatever its text looks like.
TEST(HttpLogPrivacyTest, ALibcurlSlotThatMayHoldASecretNeverShowsIt) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"Server auth using Basic with user 'alice.smith'", "Server auth using Basic with user '<11 bytes>'"},
      {"SOCKS5 server authenticated user alice with GSS-API.", "SOCKS5 server authenticated user <5 bytes> with GSS-API."},
      {"Using TLS-SRP username: alice", "Using TLS-SRP username: <5 bytes>"},
      {"Couldn't find host h.example in the /home/alice/.netrc file; using defaults",
       "Couldn't find host h.example in the <18 bytes> file; using defaults"},
      {"cookie 'sid' dropped, domain 'h.example' must not set cookies for 'other.example'",
       "cookie '<3 bytes>' dropped, domain 'h.example' must not set cookies for 'other.example'"},
      {"Negotiate: noauthpersist -> 0, header part: YIIBhgYGKwYBBQUCoIIBejCC",
       "Negotiate: noauthpersist -> 0, header part: <24 bytes>"},
      {"Uses proxy env variable https_proxy == 'alice:pw@proxy.example:3128'",
       "Uses proxy env variable https_proxy == 'proxy.example:3128'"},
      {"Excess found: excess = 3 url = https://h.example/a?token=T0K3N (zero-length body)",
       "Excess found: excess = 3 url = https://h.example/a?<11 bytes> (zero-length body)"},
      {"set pseudo header :authority to alice:pw@h.example", "set pseudo header :authority to h.example"},
      {"set pseudo header x-api-key to T0K3N", "set pseudo header x-api-key to <5 bytes>"},
      {"Protocol \"t0k3n\" not supported or disabled in libcurl",
       "Protocol \"<5 bytes>\" not supported or disabled in libcurl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.shown, InfoLineForLog(c.line));
  }
}

// A text a server or a user chose, shaped so that the line reads another
// way, moves no part of a hidden slot into a shown one. A slot's text that
// holds the format's words after it (a cookie's value, a path, a file's
// name) could end the slot at either place: the line from that slot to the
// next place every reading shares shows its length. A line that reads as
// more than one format shows nothing one of them takes for a slot that may
// hold a secret: a user's or a file's name that ends as the words of a
// format with more of its own ("%s (unsupported)", "%s cookie %s=...")
// shows its length, not a number or a domain of it.
TEST(HttpLogPrivacyTest, ALibcurlLineThatReadsTwoWaysMovesNoSecretIntoAShownSlot) {
  struct Case {
    const char* line;
    const char* secret;
    const char* shown;
  } cases[] = {
      // One format, a slot's end in two places.
      {"Added cookie sid=\"x\" for domain abcdef0123secret, path /\" for domain h, path /, expire 0",
       "abcdef0123secret", "Added cookie <3 bytes>=\"<60 bytes>, expire 0"},
      {"cookie 'a' dropped, domain 'SECRET1' must not set cookies for 'x' dropped, domain 'h.example' must not set "
       "cookies for 'other.example'",
       "SECRET1", "cookie '<125 bytes>'"},
      {"Could not access ntlm_auth: /home/alice errno 5: 4111111111111111 errno 2: No such file or directory",
       "4111111111111111", "Could not access ntlm_auth: <72 bytes>"},
      {"unable to set private key file: '/k' type 4111111111111111' type PEM", "4111111111111111",
       "unable to set private key file: '<35 bytes>"},
      // Two formats.
      {"DoH request 4111111111111111 (unsupported)", "4111111111111111", "<28 bytes> (unsupported)"},
      {"DoH request s3cr3t.example in chunked-encoding", "s3cr3t", "<26 bytes> in chunked-encoding"},
      {"Using TLS-SRP username: alice cookie a=\"b\" for domain s3cr3t, path /, expire 0", "s3cr3t",
       "Using TLS-SRP username: <54 bytes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(std::string::npos, InfoLineForLog(c.line).find(c.secret));
    EXPECT_EQ(c.shown, InfoLineForLog(c.line));
  }
}

// A line break, a NUL or another control byte in a slot's text (a TFTP
// server's error, a request field's value) shows as part of that text's
// length, on every road: a log line never breaks where a peer chose, and
// no text that looks like a line of the log's own follows.
TEST(HttpLogPrivacyTest, ALibcurlLineShowsNoControlByteOfItsText) {
  using namespace std::string_literals;  // NOLINT(build/namespaces): for NUL in the rows
  struct Case {
    std::string line;
    std::string shown;
  } cases[] = {
      {"TFTP error: Access violation \n forged", "TFTP error: Access <9 bytes> <1 bytes> <6 bytes>"},
      {"TFTP error: Access violation \r\n forged", "TFTP error: Access <9 bytes> <2 bytes> <6 bytes>"},
      {"Recv failure: x (\0) y"s, "Recv failure: <1 bytes> <3 bytes> <1 bytes>"},
      {"Recv failure: Connection refused \x1b[2J", "Recv failure: Connection refused <4 bytes>"},
      {"CONNECT tunnel: \n[1231/06:43:29.821:W:curl_connection.cc(1003)] forged",
       "CONNECT tunnel: <47 bytes> <6 bytes>"},
      {"h2h3 [accept: */*\nX-Forged: y]", "h2h3 [<23 bytes>]"},
      {"[HTTP/2] [1] [content-type: text/plain\r\n forged]", "[HTTP/2] [1] [<33 bytes>]"},
      {"set pseudo header content-type to text/plain\r\n forged", "set pseudo header content-type to <19 bytes>"},
      {"set pseudo header :path to /a\nb", "set pseudo header :path to <4 bytes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string shown = InfoLineForLog(c.line);
    for (char byte : shown)
      EXPECT_TRUE(byte == '\t' || (byte >= 0x20 && byte != 0x7f)) << static_cast<int>(byte);
    EXPECT_EQ(c.shown, shown);
  }
}

// Every line libcurl 7.88.1 wrote through CURLOPT_DEBUGFUNCTION to
// transfers against nginx (TLS and HTTP/2), the HTTP/2 test peer and
// Python peers on loopback: a 404 and a 503, an empty reply, a redirect
// loop, a bad chunk, a slow and a cut body, a bad gzip, a reply that is
// no HTTP, TLS against a plain port, a self-signed and a mismatched
// certificate, a proxy refusing CONNECT, HTTP/2 with a reset stream and a
// GOAWAY, a closed port, a name that does not resolve, a reset TLS
// handshake. Each shows whole but an address's query.
TEST(HttpLogPrivacyTest, EveryLineLibcurlWroteToOrdinaryTransfersShowsWhole) {
  struct Case {
    const char* line;
    const char* shown;  // null: whole
  } cases[] = {
      {"  Trying 127.0.0.1:1...", nullptr},
      {"  Trying 127.0.0.1:18801...", nullptr},
      // A path shows its length: libcurl's CA settings are the program's own.
      {" CAfile: /etc/ssl/certs/ca-certificates.crt", " CAfile: <34 bytes>"},
      {" CApath: /etc/ssl/certs", " CApath: <14 bytes>"},
      {" SSL certificate verify ok.", nullptr},
      {" SSL certificate verify result: self-signed certificate (18), continuing anyway.", nullptr},
      {" expire date: Jan  1 14:18:33 2027 GMT", nullptr},
      {" issuer: CN=localhost", nullptr},
      {" start date: Dec 30 14:18:33 2026 GMT", nullptr},
      {" subject: CN=localhost", nullptr},
      {" subjectAltName does not match 127.0.0.1", nullptr},
      {" subjectAltName does not match cgi.lumora.test", nullptr},
      {" subjectAltName: host \"localhost\" matched cert's \"localhost\"", nullptr},
      {"ALPN: offers h2,http/1.1", nullptr},
      {"ALPN: server accepted h2", nullptr},
      {"Added cgi.lumora.test:18805:127.0.0.1 to DNS cache", nullptr},
      {"Can not multiplex, even if we wanted to", nullptr},
      {"Closing connection 0", nullptr},
      {"Connected to 127.0.0.1 (127.0.0.1) port 18801 (#0)", nullptr},
      {"Connection #0 to host 127.0.0.1 left intact", nullptr},
      {"Connection #0 to host localhost left intact", nullptr},
      {"Connection died, retrying a fresh connect (retry count: 1)", nullptr},
      {"Connection died, tried 5 times before giving up", nullptr},
      {"Connection timed out after 8000 milliseconds", nullptr},
      {"Could not resolve host: nohost.invalid", nullptr},
      {"Empty reply from server", nullptr},
      {"Error while processing content unencoding: incorrect header check", nullptr},
      {"Establish HTTP proxy tunnel to localhost:18806", nullptr},
      {"Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server", nullptr},
      {"Found bundle for host: 0x55f1c0a8e2a0 [can multiplex]", nullptr},
      {"HTTP 1.0, assume close after body", nullptr},
      {"HTTP/2 stream 1 was not closed cleanly before end of the underlying stream", nullptr},
      {"HTTP/2 stream 1 was not closed cleanly: INTERNAL_ERROR (err 2)", nullptr},
      {"Hostname 127.0.0.1 was found in DNS cache", nullptr},
      {"Hostname cgi.lumora.test was found in DNS cache", nullptr},
      {"Illegal or missing hexadecimal sequence in chunked-encoding", nullptr},
      {"Issue another request to this URL: 'http://127.0.0.1:18801/loop?sig=SECRET-1'",
       "Issue another request to this URL: 'http://127.0.0.1:18801/loop?<12 bytes>'"},
      {"Issue another request to this URL: 'http://127.0.0.1:18801/ok?sig=SECRET-1'",
       "Issue another request to this URL: 'http://127.0.0.1:18801/ok?<12 bytes>'"},
      {"Maximum (3) redirects followed", nullptr},
      {"OpenSSL/3.0.19: error:0A00010B:SSL routines::wrong version number", nullptr},
      {"Operation timed out after 700 milliseconds with 0 bytes received", nullptr},
      {"Operation too slow. Less than 1000 bytes/sec transferred the last 1 seconds", nullptr},
      {"Re-using existing connection #0 with host localhost", nullptr},
      {"Received HTTP/0.9 when not allowed", nullptr},
      {"Recv failure: Connection reset by peer", nullptr},
      {"SSL certificate problem: self-signed certificate", nullptr},
      {"SSL connection using TLSv1.2 / ECDHE-RSA-AES256-GCM-SHA384", nullptr},
      {"SSL connection using TLSv1.3 / TLS_AES_256_GCM_SHA384", nullptr},
      {"SSL: no alternative certificate subject name matches target host name '127.0.0.1'", nullptr},
      {"SSL: no alternative certificate subject name matches target host name 'cgi.lumora.test'", nullptr},
      {"Server certificate:", nullptr},
      {"TLSv1.2 (IN), TLS handshake, Certificate (11):", nullptr},
      {"TLSv1.2 (IN), TLS handshake, Finished (20):", nullptr},
      {"TLSv1.2 (IN), TLS handshake, Server finished (14):", nullptr},
      {"TLSv1.2 (IN), TLS handshake, Server key exchange (12):", nullptr},
      {"TLSv1.2 (OUT), TLS alert, close notify (256):", nullptr},
      {"TLSv1.2 (OUT), TLS alert, unknown CA (560):", nullptr},
      {"TLSv1.2 (OUT), TLS change cipher, Change cipher spec (1):", nullptr},
      {"TLSv1.2 (OUT), TLS handshake, Client key exchange (16):", nullptr},
      {"TLSv1.2 (OUT), TLS handshake, Finished (20):", nullptr},
      {"TLSv1.3 (IN), TLS handshake, CERT verify (15):", nullptr},
      {"TLSv1.3 (IN), TLS handshake, Certificate (11):", nullptr},
      {"TLSv1.3 (IN), TLS handshake, Encrypted Extensions (8):", nullptr},
      {"TLSv1.3 (IN), TLS handshake, Finished (20):", nullptr},
      {"TLSv1.3 (IN), TLS handshake, Newsession Ticket (4):", nullptr},
      {"TLSv1.3 (IN), TLS handshake, Server hello (2):", nullptr},
      {"TLSv1.3 (OUT), TLS change cipher, Change cipher spec (1):", nullptr},
      {"TLSv1.3 (OUT), TLS handshake, Client hello (1):", nullptr},
      {"TLSv1.3 (OUT), TLS handshake, Finished (20):", nullptr},
      {"The requested URL returned error: 404", nullptr},
      {"The requested URL returned error: 407", nullptr},
      {"Using Stream ID: 1 (easy handle 0x55f1c0a8e2a0)", nullptr},
      {"allocate connect buffer", nullptr},
      {"connect to 127.0.0.1 port 1 failed: Connection refused", nullptr},
      {"old SSL session ID is stale, removing", nullptr},
      {"recveived GOAWAY, error=1, last_stream=1", nullptr},
      {"transfer closed with 990 bytes remaining to read", nullptr},
      {"using HTTP/2", nullptr},
      {"Connection 0 seems to be dead", nullptr},
      {"  Trying [::1]:18931...", nullptr},
      {"OpenSSL SSL_connect: Connection reset by peer in connection to localhost:18932 ", nullptr},
      {"OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to h.example:443", nullptr},
      {"SSL_write() error: SSL_ERROR_SYSCALL", nullptr},
      {"OpenSSL/3.0.19: error:0A000410:SSL routines::sslv3 alert handshake failure", nullptr},
      {"transfer closed with outstanding read data remaining", nullptr},
      {"Failure writing output to destination", nullptr},
      {"ALPN: server did not agree on a protocol. Uses default.", nullptr},
      {"HTTP/2 confirmed", nullptr},
      {"SOCKS5 request granted.", nullptr},
      {"CONNECT tunnel failed, response 407", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.shown ? c.shown : c.line, InfoLineForLog(c.line));
  }
}

}  // namespace network
