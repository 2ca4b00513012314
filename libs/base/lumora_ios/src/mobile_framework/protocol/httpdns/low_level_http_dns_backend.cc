/*
 * Turns a server address and a name into an HTTP GET and the reply into an HttpDnsItem, or the
 * fetched server list into a BgpResult. AsyncResolve and UpdateBgp both end in AsyncGetResult,
 * which binds two layers of callback: OnQueryResponse deals with transport errors and deciphering,
 * then passes plain text to OnAnswer or OnBgpResponse, and both of these read it with ParseAnswer.
 * The bound callbacks hold references to the back end, so a request in flight keeps it alive. Port
 * and resource host are read from the settings at each use, while the service key is copied once,
 * at construction.
 */
#include "protocol/httpdns/low_level_http_dns_backend.h"

#include <openssl/crypto.h>

#include <cctype>
#include <limits>

#include "base/bind.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/time/time.h"
#include "login/auth/des_cipher.h"
#include "network/DetectLocalIPStack.h"
#include "network/http_dns_settings.h"
#include "protocol/httpdns/http_dns_network.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/http_task.h"

namespace {

constexpr char kDispatcherName[] = "http_dns_handler";
constexpr int kDispatcherPoolSize = 5;
constexpr char kQueryTaskName[] = "httpdns_req";
constexpr char kBgpTaskName[] = "httpdns_getbgp";
constexpr char kBgpPath[] = "/zh_CN/app_bgp.js";
constexpr uint16_t kDefaultHttpPort = 80;
// Answer texts this short carry nothing.
constexpr size_t kMinAnswerText = 4;

std::string ToLowerHex(const unsigned char* bytes, size_t len) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return hex;
}

// Empty text passes, its length being even, so DecryptAnswer tests for it separately.
bool IsHexText(const std::string& text) {
  if (text.size() % 2 != 0)
    return false;
  for (char c : text) {
    // The cast matters: the text is a reply body, and isxdigit() is undefined for the negative
    // values a plain char can hold.
    if (!isxdigit(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

// The leading digits of |field| with an optional sign; 0 without digits;
// saturating at the 32-bit limits.
int32_t ReadTtl(const std::string& field) {
  size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-'))
    negative = field[i++] == '-';
  int64_t value = 0;
  for (; i < field.size() && isdigit(static_cast<unsigned char>(field[i])); ++i) {
    value = value * 10 + (field[i] - '0');
    // Testing after every digit keeps value below about ten times the 32-bit maximum, so the
    // 64-bit arithmetic cannot overflow however long the field is.
    if (value > std::numeric_limits<int32_t>::max())
      return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t SaturatingDaysToSeconds(int32_t days) {
  // Widened before multiplying, since the product leaves 32 bits early: 24855 days are 2147472000
  // seconds and fit, 24856 days do not and saturate.
  const int64_t seconds = static_cast<int64_t>(days) * CLowLevelHttpDnsBackend::kSecondsPerDay;
  if (seconds > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  if (seconds < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(seconds);
}

// "host" or "host:port" of a server as this machine reaches it.
std::string ServerAuthority(const std::string& server, uint16_t port) {
  std::string host;
  // When there is nothing to convert, the address is used as given. A converted IPv6 address keeps
  // its brackets, because the port appended below would otherwise run into its colons.
  if (!ConvertIPForLocalStack(server, host, /*no_brackets=*/false))
    host = server;
  if (port != kDefaultHttpPort)
    host += ":" + std::to_string(port);
  return host;
}

}  // namespace

// Before C++17 a static constexpr array that is odr-used, as the constructor does in making
// account_id_, needs this definition outside the class to link.
constexpr char CLowLevelHttpDnsBackend::kAccountId[];

// The key is the one in force now: settings installed later change the port and the resource host
// of this back end, but not its key.
CLowLevelHttpDnsBackend::CLowLevelHttpDnsBackend()
    : use_account_(true),
      account_id_(kAccountId),
      service_key_(network::GetHttpDnsSettings()->service_key),
      dispatcher_(new network::HttpCgiTaskDispatcher(true, kDispatcherName, false,
                                                      kDispatcherPoolSize)) {}

CLowLevelHttpDnsBackend::~CLowLevelHttpDnsBackend() {
  // OPENSSL_cleanse is not optimised away, as a memset of memory about to be freed may be.
  if (!service_key_.empty())
    OPENSSL_cleanse(&service_key_[0], service_key_.size());
}

// static
std::string CLowLevelHttpDnsBackend::EncryptDomain(const std::string& key,
                                                   const std::string& name) {
  // PKCS#5 adds 1 to 8 bytes; what does not fit the buffer is refused.
  const size_t cipher_len = (name.size() / DesCipher::kBlockSize + 1) * DesCipher::kBlockSize;
  // Has to come before enciphering, because EncryptEcb is not told the size of its output. 1023
  // bytes pad to 1024 and pass; 1024 bytes pad to 1032 and are refused. A key of the wrong length
  // ends here too.
  if (key.size() != DesCipher::kKeySize || cipher_len > kBufferSize) {
    LOG(ERROR) << "httpdns name refused: " << name.size() << " bytes do not fit the query";
    return std::string();
  }
  DesCipher::KeySchedule schedule;
  DesCipher::SetKey(&schedule, reinterpret_cast<const unsigned char*>(key.data()));
  unsigned char cipher[kBufferSize];
  const int len = DesCipher::EncryptEcb(
      schedule, reinterpret_cast<const unsigned char*>(name.data()), name.size(), cipher);
  if (len <= 0)
    return std::string();
  return ToLowerHex(cipher, static_cast<size_t>(len));
}

// static
std::string CLowLevelHttpDnsBackend::DecryptAnswer(const std::string& key,
                                                   const std::string& hex) {
  if (!IsHexText(hex)) {
    LOG(WARNING) << "invalid hex string";
    return std::string();
  }
  // Refused before decoding: the deciphered text must fit the buffer.
  if (hex.empty() || hex.size() / 2 > kBufferSize) {
    LOG(WARNING) << "httpdns answer refused: " << hex.size() / 2 << " bytes";
    return std::string();
  }
  if (key.size() != DesCipher::kKeySize)
    return std::string();
  unsigned char cipher[kBufferSize];
  // HexDecode gets no buffer size either; the checks above are what bound its output to 1024
  // bytes.
  const int cipher_len = DesCipher::HexDecode(hex.c_str(), cipher);
  DesCipher::KeySchedule schedule;
  DesCipher::SetKey(&schedule, reinterpret_cast<const unsigned char*>(key.data()));
  unsigned char plain[kBufferSize];
  const int len = DesCipher::DecryptEcb(schedule, cipher, static_cast<size_t>(cipher_len), plain);
  // One test covers failure and short text: an error result of zero or less falls under it as well
  // as a text of up to 8 bytes.
  if (len <= static_cast<int>(DesCipher::kBlockSize))
    return std::string();
  return std::string(reinterpret_cast<const char*>(plain), static_cast<size_t>(len));
}

// static
void CLowLevelHttpDnsBackend::ParseAnswer(const std::string& text,
                                          std::vector<std::string>* ips,
                                          int32_t* ttl) {
  std::vector<std::string> fields;
  size_t start = 0;
  // Runs once more when start equals the size, for the empty field after a trailing separator. At
  // the end of the text start becomes size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find_first_of(";,", start);
    if (end == std::string::npos)
      end = text.size();
    std::string field;
    base::TrimWhitespaceASCII(text.substr(start, end - start), base::TRIM_ALL, &field);
    if (!field.empty())
      fields.push_back(field);
    start = end + 1;
  }
  // Cleared before the field count is checked, so old contents of the caller's list do not survive
  // a text that cannot be read.
  ips->clear();
  if (fields.size() < 2)
    return;
  *ttl = ReadTtl(fields.back());
  // The TTL goes first, so the loop below tests only the address fields; those that are no IP
  // literal are dropped without failing the rest.
  fields.pop_back();
  for (const std::string& field : fields) {
    if (GetIPType(field) != EIPType_Unknown)
      ips->push_back(field);
  }
}

bool CLowLevelHttpDnsBackend::BuildQueryUrls(const std::string& server,
                                             const std::string& name,
                                             std::string* v4_url,
                                             std::string* v6_url) const {
  const std::string authority = ServerAuthority(server, network::GetHttpDnsSettings()->server_port);
  // The hexadecimal form also spares the name any URL escaping.
  const std::string dn = use_account_ ? EncryptDomain(service_key_, name) : name;
  const std::string account = use_account_ ? "&id=" + account_id_ : std::string();
  const std::string head = "http://" + authority + "/d?dn=" + dn + account + "&ttl=1&type=";
  *v4_url = head + "a";
  *v6_url = head + "aaaa";
  // The URLs are formatted into a buffer of kBufferSize; longer ones are cut.
  const bool fits = v6_url->size() < kBufferSize;
  // Measuring the aaaa URL alone decides the result: it is three characters longer than the other,
  // so if it fits, both do. A cut URL keeps 1023 characters, leaving room for a terminator.
  if (v4_url->size() >= kBufferSize)
    v4_url->resize(kBufferSize - 1);
  if (v6_url->size() >= kBufferSize)
    v6_url->resize(kBufferSize - 1);
  return fits;
}

std::string CLowLevelHttpDnsBackend::BgpUrl() const {
  return "https://" + network::GetHttpDnsSettings()->bgp_host + kBgpPath;
}

void CLowLevelHttpDnsBackend::AsyncResolveV4(const std::string& server,
                                             const std::string& name,
                                             const ItemCallback& callback) {
  AsyncResolve(false, server, name, callback);
}

void CLowLevelHttpDnsBackend::AsyncResolveV6(const std::string& server,
                                             const std::string& name,
                                             const ItemCallback& callback) {
  AsyncResolve(true, server, name, callback);
}

// Each refusal here only logs and returns without running the callback, so a caller cannot count
// on being called back.
void CLowLevelHttpDnsBackend::AsyncResolve(bool v6,
                                           const std::string& server,
                                           const std::string& name,
                                           const ItemCallback& callback) {
  if (server.empty()) {
    LOG(ERROR) << "httpdns query not sent: no HTTP DNS server is configured";
    return;
  }
  // The name is enciphered once by itself to catch a refusal: BuildQueryUrls would put the empty
  // result into a short URL with an empty dn and report that it fits.
  std::string v4_url;
  std::string v6_url;
  // A cut URL would carry a cut name, which no server can decipher.
  if ((use_account_ && EncryptDomain(service_key_, name).empty()) ||
      !BuildQueryUrls(server, name, &v4_url, &v6_url)) {
    LOG(ERROR) << "httpdns query not sent: the name does not fit the query URL";
    return;
  }
  const std::string& url = v6 ? v6_url : v4_url;
  LOG(WARNING) << (v6 ? "httpdns v6 req " : "httpdns v4 req ") << url;
  // The answer text names neither server nor host, so both travel with the callback for OnAnswer
  // to fill into the item.
  QueryRecord record{server, name, callback};
  AsyncGetResult(kQueryTaskName, url,
                 base::Bind(&CLowLevelHttpDnsBackend::OnAnswer, this, v6, record), true);
}

void CLowLevelHttpDnsBackend::UpdateBgp() {
  if (network::GetHttpDnsSettings()->bgp_host.empty()) {
    LOG(ERROR) << "httpdns server list not fetched: no resource host is configured";
    return;
  }
  AsyncGetResult(kBgpTaskName, BgpUrl(),
                 base::Bind(&CLowLevelHttpDnsBackend::OnBgpResponse, this), false);
}

void CLowLevelHttpDnsBackend::AsyncGetResult(const std::string& task_name,
                                             const std::string& url,
                                             const AnswerHandler& handler,
                                             bool is_query) {
  scoped_refptr<HttpTask> task = new HttpTask(task_name);
  task->url = url;
  task->is_get = 1;
  // The task refers to the back end here and again through handler, so the back end lives at least
  // until the task lets its callback go.
  task->result_callback =
      base::Bind(&CLowLevelHttpDnsBackend::OnQueryResponse, this, handler, is_query);
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&CLowLevelHttpDnsBackend::ScheduleOnIOThread, dispatcher_,
                                    scoped_refptr<ProtocolTask>(task)));
}

// static
void CLowLevelHttpDnsBackend::ScheduleOnIOThread(
    scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
    scoped_refptr<ProtocolTask> task) {
  // The result comes back through the task's own result_callback, so the dispatcher is given an
  // empty one.
  dispatcher->ScheduleTask(task, network::CgiResultCallback());
}

void CLowLevelHttpDnsBackend::OnQueryResponse(const AnswerHandler& handler,
                                              bool is_query,
                                              network::ProtocolErrorCode code,
                                              const ProtocolTask::HeaderList& headers,
                                              const std::string& body) {
  if (!is_query) {
    // The server list: plain text; a failed fetch changes nothing.
    if (code == network::PROTOCOL_ERROR_OK)
      handler.Run(body);
    return;
  }
  // Stays empty after a transport error. The handler is still run, and OnAnswer drops the empty
  // text.
  std::string text;
  if (code == network::PROTOCOL_ERROR_OK)
    text = use_account_ ? DecryptAnswer(service_key_, body) : body;
  // Matters only without the account: DecryptAnswer already returns either nothing or at least 9
  // bytes.
  if (text.size() <= kMinAnswerText)
    text.clear();
  handler.Run(text);
}

void CLowLevelHttpDnsBackend::OnAnswer(bool v6, const QueryRecord& record, const std::string& text) {
  if (text.empty())
    return;
  HttpDnsItem item;
  item.set_bgp(record.server);
  item.set_host(record.name);
  item.set_timestamp(static_cast<uint64_t>(base::Time::Now().ToTimeT()));
  std::vector<std::string> ips;
  // Remains 0 when the text has a single field, and an item without addresses is still delivered.
  int32_t ttl = 0;
  ParseAnswer(text, &ips, &ttl);
  for (const std::string& ip : ips)
    item.add_iplist(ip);
  item.set_ttl(ttl);
  // Network type and name are those at the time the answer arrives, not when the query was sent.
  item.set_network_type(HttpDnsNetType());
  item.set_bssid(HttpDnsNetworkName());
  // A query's own callback replaces the shared one. The shared ones are looked up now, so one set
  // after the query was sent still receives its answer.
  const ItemCallback& target = !record.callback.is_null() ? record.callback
                               : v6                       ? v6_callback_
                                                          : v4_callback_;
  if (!target.is_null())
    target.Run(item);
}

void CLowLevelHttpDnsBackend::OnBgpResponse(const std::string& text) {
  std::vector<std::string> ips;
  int32_t days = 0;
  ParseAnswer(text, &ips, &days);
  // Unlike OnAnswer, which passes on an empty list, this drops it, so the receiver is not handed a
  // server list with no servers.
  if (ips.empty())
    return;
  BgpResult result;
  result.set_timestamp(static_cast<uint64_t>(base::Time::Now().ToTimeT()));
  result.set_ttl(SaturatingDaysToSeconds(days));
  for (const std::string& ip : ips)
    result.add_bgplist(ip);
  if (!bgp_callback_.is_null())
    bgp_callback_.Run(result);
}
