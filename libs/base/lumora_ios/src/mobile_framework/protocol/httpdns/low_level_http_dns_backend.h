// The queries of the HTTP DNS resolver. A query is an HTTP GET to an HTTP
// DNS server given by its IP address, asking for the IPv4 (type a) or IPv6
// (type aaaa) addresses of one name under the service account:
//
//   http://<server>/d?dn=<hex of DES-ECB(name)>&id=2&ttl=1&type=a
//
// The name travels DES-ECB enciphered under the service key (PKCS#5
// padding) as lowercase hexadecimal; the answer body is the hexadecimal of
// the enciphered answer text, fields separated by ";" or ",", the last one
// the TTL in seconds:
//
//   "10.0.0.1;10.0.0.2,600"   two addresses, TTL 600
//
// The server list (BGP list) is fetched over HTTPS from the resource host:
// "https://<host>/zh_CN/app_bgp.js", plain text of the same form, its TTL
// counting days. The service key, the resource host and the servers' port
// are settings (network/http_dns_settings.h); a port other than 80 is added
// to the query URL.
//
//   scoped_refptr<CLowLevelHttpDnsBackend> backend = new CLowLevelHttpDnsBackend();
//   backend->SetV4Callback(base::Bind(&Resolver::OnV4Resolved, weak));
//   backend->AsyncResolveV4("10.1.1.1", "gap.example", {});  // to the V4 callback
//
// A query that fails in transport, or whose answer cannot be read, ends
// silently: no item is delivered. An answer without addresses is delivered
// with an empty address list. The back end keeps no cache and retries
// nothing; both are the resolver's.
//
// Threading: client thread 7. Requests go through a dispatcher of its own
// ("http_dns_handler", 5 connections); answers come back on thread 7. The
// last reference deletes the back end on thread 7.

#ifndef PROTOCOL_HTTPDNS_LOW_LEVEL_HTTP_DNS_BACKEND_H_
#define PROTOCOL_HTTPDNS_LOW_LEVEL_HTTP_DNS_BACKEND_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "common/lumora_thread.h"
#include "network/protocol_error_code.h"
#include "protocol/httpdns/http_dns.pb.h"
#include "protocol/task/protocol_task.h"

namespace network {
class HttpCgiTaskDispatcher;
}  // namespace network

class CLowLevelHttpDnsBackend
    : public base::RefCountedThreadSafe<CLowLevelHttpDnsBackend, LumoraThread::DeleteOnIOThread> {
 public:
  using ItemCallback = base::Callback<void(const HttpDnsItem&)>;
  using BgpCallback = base::Callback<void(const BgpResult&)>;
  using AnswerHandler = base::Callback<void(const std::string&)>;

  // Buffers of the formats: URLs, ciphertext and deciphered answers.
  static constexpr size_t kBufferSize = 1024;
  static constexpr char kAccountId[] = "2";
  static constexpr int32_t kSecondsPerDay = 86400;

  CLowLevelHttpDnsBackend();
  CLowLevelHttpDnsBackend(const CLowLevelHttpDnsBackend&) = delete;
  CLowLevelHttpDnsBackend& operator=(const CLowLevelHttpDnsBackend&) = delete;

  // Receive the answers of queries sent without a callback of their own.
  void SetV4Callback(const ItemCallback& callback) { v4_callback_ = callback; }
  void SetV6Callback(const ItemCallback& callback) { v6_callback_ = callback; }
  void SetBgpCallback(const BgpCallback& callback) { bgp_callback_ = callback; }

  // |callback| may be empty: the answer then goes to the V4 (V6) callback.
  void AsyncResolveV4(const std::string& server,
                      const std::string& name,
                      const ItemCallback& callback);
  void AsyncResolveV6(const std::string& server,
                      const std::string& name,
                      const ItemCallback& callback);
  // Fetches the server list; a list with addresses goes to the BGP callback.
  void UpdateBgp();

  // The formats, public for the tests that check them against other
  // implementations.
  // Lowercase hex of DES-ECB(name) under |key|; empty (and logged) when the
  // ciphertext would not fit the buffer or DES fails.
  static std::string EncryptDomain(const std::string& key, const std::string& name);
  // The answer text, or empty: bad hex ("invalid hex string"), more than
  // the buffer holds, a failed decipherment, or 8 bytes or fewer.
  static std::string DecryptAnswer(const std::string& key, const std::string& hex);
  // Addresses and the last field as TTL; fewer than 2 fields leave |ttl|.
  static void ParseAnswer(const std::string& text, std::vector<std::string>* ips, int32_t* ttl);
  // Both query URLs of |server| (as the local stack reaches it) and name;
  // false when they had to be cut to the buffer.
  bool BuildQueryUrls(const std::string& server,
                      const std::string& name,
                      std::string* v4_url,
                      std::string* v6_url) const;
  std::string BgpUrl() const;

 private:
  friend class base::RefCountedThreadSafe<CLowLevelHttpDnsBackend, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<CLowLevelHttpDnsBackend>;

  // Who asked, for the answer handler.
  struct QueryRecord {
    std::string server;
    std::string name;
    ItemCallback callback;
  };

  virtual ~CLowLevelHttpDnsBackend();

  void AsyncResolve(bool v6,
                    const std::string& server,
                    const std::string& name,
                    const ItemCallback& callback);
  void AsyncGetResult(const std::string& task_name,
                      const std::string& url,
                      const AnswerHandler& handler,
                      bool is_query);
  void OnQueryResponse(const AnswerHandler& handler,
                       bool is_query,
                       network::ProtocolErrorCode code,
                       const ProtocolTask::HeaderList& headers,
                       const std::string& body);
  void OnAnswer(bool v6, const QueryRecord& record, const std::string& text);
  void OnBgpResponse(const std::string& text);
  static void ScheduleOnIOThread(scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                                 scoped_refptr<ProtocolTask> task);

  ItemCallback v4_callback_;
  ItemCallback v6_callback_;
  BgpCallback bgp_callback_;
  const bool use_account_;
  const std::string account_id_;
  std::string service_key_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
};

#endif  // PROTOCOL_HTTPDNS_LOW_LEVEL_HTTP_DNS_BACKEND_H_
