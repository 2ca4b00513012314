// CHttpDnsResolver: the process's HTTP DNS resolver. It keeps, per host,
// the last IPv4 and the last IPv6 answer of the HTTP DNS service with
// their fetch time and TTL, hands the connections an ordered address list,
// keeps the answers of the service hosts (the GAP, framework CGI, mail and
// call-service hosts of network/http_dns_settings.h) fresh on its
// own, and keeps the list of HTTP DNS servers (the BGP list, fetched from
// the service and merged with the built-in servers) with the servers that
// failed. Answers and the BGP list survive restarts in "httpdns.conf".
//
//   NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(
//       &CHttpDnsResolver::Create);                  // once, at start-up
//   scoped_refptr<HttpDnsResolver> resolver =
//       NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
//   std::vector<std::string> ips = resolver->GetHostIPs(host);
//   resolver->AsyncResolveHost(host, base::Bind(&OnResolved));  // always 0
//
// Order of the addresses, by the local IP stack and the enable_ipv6
// switch, each part shuffled: IPv4 only: V4. IPv6 only: V6 then V4. Dual
// stack: switch 3 V6 (V4 when there is none), 2 V6 then V4, 1 V4 then V6,
// else V4 (V6 when there is none). No stack: V4 and V6 shuffled as one.
//
// An IPv4 answer without addresses marks its server failed and is asked
// again on the next unmarked server after 2, 4, 6 ... seconds, while the
// failures since the last non-empty BGP list are fewer than 10 per server;
// when every server is marked the marks are cleared. Answers with a TTL
// below kMinTtlSeconds are kept for kMinTtlSeconds, so a service that
// answers TTL 0 is not asked again at once for ever.
//
// Threading: client thread 7 (made there; notifications 23 and 34 come
// from thread 7's bus). The last reference deletes it on thread 7.

#ifndef PROTOCOL_HTTPDNS_CHTTP_DNS_RESOLVER_H_
#define PROTOCOL_HTTPDNS_CHTTP_DNS_RESOLVER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/memory/weak_ptr.h"
#include "common/notification/notification_observer.h"
#include "common/utility/closure_delay_holder.h"
#include "common/notification/notification_registration_list.h"
#include "network/http_dns_resolver.h"
#include "network/typed_key_value_storage.h"
#include "protocol/httpdns/http_dns.pb.h"
#include "protocol/httpdns/low_level_http_dns_backend.h"

namespace allconfig {
class systemconfig;
}  // namespace allconfig

class CHttpDnsResolver final : public HttpDnsResolver, public content::NotificationObserver {
 public:
  static constexpr int32_t kMinTtlSeconds = 60;
  // Retries of empty IPv4 answers stop at this many failures per server.
  static constexpr int kFailuresPerServer = 10;

  // Keeps its cache in |directory|/"httpdns.conf".
  explicit CHttpDnsResolver(const base::FilePath& directory);

  // The factory the network context installs.
  static scoped_refptr<HttpDnsResolver> Create(const base::FilePath& directory);

  // |v4| and |v6| in the order for |local_stack| and |enable_ipv6|.
  static std::vector<std::string> OrderAddresses(int local_stack,
                                                 int enable_ipv6,
                                                 std::vector<std::string> v4,
                                                 std::vector<std::string> v6,
                                                 std::mt19937* random);

  // GAP, framework CGI, mail, call-service short- and long-connection
  // hosts; empty where the deployment has none.
  static std::vector<std::string> ServiceHosts();

  // HttpDnsResolver:
  std::vector<std::string> GetHostIPs(const std::string& host) override;
  std::vector<std::string> GetConfigIPs(const std::string& host) override;
  std::vector<std::string> GetAllHostIPs(const std::string& host,
                                         int* dns_count,
                                         int* config_count) override;
  void AsyncResolveHost(const std::string& host,
                        const base::Callback<void(int)>& callback) override;

  // content::NotificationObserver: network changes and the system
  // configuration.
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  // State, for tests and diagnostics.
  const std::vector<std::string>& servers() const { return servers_; }
  bool IsServerFailed(const std::string& server) const;
  int32_t fail_count() const { return fail_count_; }
  bool HasPendingRefresh(bool v6, const std::string& host) const;

 private:
  class CancelableClosure;
  using Results = std::map<std::string, HttpDnsItem>;
  using Refreshes = std::map<std::string, std::unique_ptr<CancelableClosure>>;

  ~CHttpDnsResolver() override;

  void OnV4Resolved(const HttpDnsItem& item);
  void OnV6Resolved(const HttpDnsItem& item);
  void OnBgpUpdated(const BgpResult& result);
  // The answer to a query of AsyncResolveHost; |holder| and |self| are
  // kept alive by the binding until the query is done.
  static void OnAsyncResolved(bool v6,
                              scoped_refptr<CHttpDnsResolver> self,
                              scoped_refptr<ClosureDelayHolder> holder,
                              const HttpDnsItem& item);
  void CheckHostV4ResultExpired(const std::string& host);
  void CheckHostV6ResultExpired(const std::string& host);
  void CheckHostResultExpired(bool v6, const std::string& host);
  std::string ChooseServer();
  void SetV4Result(const HttpDnsItem& item);
  void SetV6Result(const HttpDnsItem& item);
  void LoadCache();
  void LoadBgp();
  void SaveCache();
  void RefreshAllHosts();
  void OnNetworkChanged();
  void OnSystemConfigUpdated(const allconfig::systemconfig& config);
  void SendQuery(bool v6, const std::string& host);
  bool IsServiceHost(const std::string& host) const;
  // Unexpired: now before timestamp + ttl.
  std::vector<std::string> UnexpiredIPs(const Results& results, const std::string& host) const;

  scoped_refptr<CLowLevelHttpDnsBackend> backend_;
  Results v4_results_;
  Results v6_results_;
  std::map<std::string, std::vector<std::string>> config_v4_ips_;
  std::map<std::string, std::vector<std::string>> config_v6_ips_;
  TypedKeyValueStorage storage_;
  int32_t fail_count_ = 0;
  std::vector<std::string> servers_;
  std::map<std::string, bool> failed_servers_;
  Refreshes v4_refresh_;
  Refreshes v6_refresh_;
  std::mt19937 random_;
  std::unique_ptr<NotificationRegistrationList> registrar_;
  base::WeakPtrFactory<CHttpDnsResolver> weak_factory_;
};

#endif  // PROTOCOL_HTTPDNS_CHTTP_DNS_RESOLVER_H_
