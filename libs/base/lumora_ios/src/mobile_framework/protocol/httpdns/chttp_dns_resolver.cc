/*
 * Answers address lookups from stored HTTP DNS answers and keeps those answers current. Queries of
 * AsyncResolveHost carry their own callback into OnAsyncResolved, while refreshes, retries and
 * network-change queries pass a null callback and come back through the callbacks set on the back
 * end. Both routes store through SetV4Result or SetV6Result, which also arrange the next refresh,
 * and then write the maps to disk. The server list and its failure marks are shared by the queries
 * of all hosts. At start-up the server list is loaded before the answers, because loading an
 * answer may already send a query.
 */
#include "protocol/httpdns/chttp_dns_resolver.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "common/utility/message_base64.h"
#include "model/proto/qdx_allconfig.pb.h"
#include "network/DetectLocalIPStack.h"
#include "network/http_dns_settings.h"
#include "network/network_switches.h"
#include "protocol/httpdns/http_dns_network.h"

namespace {

constexpr char kCacheFileName[] = "httpdns.conf";
constexpr char kBgpResultKey[] = "kBgpResult";
constexpr char kSettingHttpDnsKey[] = "kSettingHttpDns";
constexpr int kRetryStepSeconds = 2;
constexpr int kNetworkChangeDelaySeconds = 1;

int64_t NowSeconds() {
  return static_cast<int64_t>(base::Time::Now().ToTimeT());
}

// timestamp + ttl, kept within 64 bits whatever a stored record says.
int64_t ExpiryOf(uint64_t timestamp, int32_t ttl) {
  // Half the 64-bit maximum leaves room for any 32-bit TTL, so the sum cannot overflow even for
  // the largest stored timestamp. Ordinary values pass unchanged: timestamp 1000 with TTL 600
  // gives 1600.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 2);
  return static_cast<int64_t>(std::min(timestamp, limit)) + ttl;
}

std::vector<std::string> Shuffled(std::vector<std::string> ips, std::mt19937* random) {
  std::shuffle(ips.begin(), ips.end(), *random);
  return ips;
}

std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The entries of a ";"-separated list, trimmed, empty ones dropped.
std::vector<std::string> SplitServerList(const std::string& text) {
  std::vector<std::string> entries;
  size_t start = 0;
  // The bound includes text.size(), so the last entry is read without a closing separator; start
  // then becomes text.size() + 1 and the loop ends. "a; b;;" yields "a", "b" and two empty
  // entries, which are dropped.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos)
      end = text.size();
    std::string entry;
    base::TrimWhitespaceASCII(text.substr(start, end - start), base::TRIM_ALL, &entry);
    if (!entry.empty())
      entries.push_back(entry);
    start = end + 1;
  }
  return entries;
}

}  // namespace

// A closure whose posted forwarder does nothing once the holder is gone.
class CHttpDnsResolver::CancelableClosure final {
 public:
  explicit CancelableClosure(const base::Closure& closure)
      : closure_(closure), weak_factory_(this) {}
  // Weak pointers handed out by forwarder() refer to this very object, so a copy could not take
  // over its posted tasks.
  CancelableClosure(const CancelableClosure&) = delete;
  CancelableClosure& operator=(const CancelableClosure&) = delete;

  // The returned closure binds a weak pointer and not closure_, so a task that is already posted
  // becomes a no-op when this object is destroyed.
  base::Closure forwarder() {
    return base::Bind(&CancelableClosure::Run, weak_factory_.GetWeakPtr());
  }

 private:
  void Run() { closure_.Run(); }

  base::Closure closure_;
  // Declared last so that it is destroyed first: the weak pointers are dead before closure_ goes.
  base::WeakPtrFactory<CancelableClosure> weak_factory_;
};

CHttpDnsResolver::CHttpDnsResolver(const base::FilePath& directory)
    : backend_(new CLowLevelHttpDnsBackend()),
      storage_(directory.Append(kCacheFileName)),
      random_(std::random_device()()),
      weak_factory_(this) {
  // Weak, because the resolver holds a reference to the back end; strong references in its
  // callbacks would form a cycle that keeps both alive.
  const base::WeakPtr<CHttpDnsResolver> weak = weak_factory_.GetWeakPtr();
  backend_->SetV4Callback(base::Bind(&CHttpDnsResolver::OnV4Resolved, weak));
  backend_->SetV6Callback(base::Bind(&CHttpDnsResolver::OnV6Resolved, weak));
  backend_->SetBgpCallback(base::Bind(&CHttpDnsResolver::OnBgpUpdated, weak));
  servers_ = network::GetHttpDnsSettings()->servers;
  registrar_ = std::make_unique<NotificationRegistrationList>();
  registrar_->Add(this, NOTIFICATION_SYSTEM_CONFIG_UPDATED,
                  content::NotificationService::AllSources());
  registrar_->Add(this, NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources());
  // Comes last because it may send queries at once, which need the callbacks and the server list
  // in place.
  LoadCache();
}

// Writes the answers a last time. The server list is not part of this; OnBgpUpdated stores it on
// arrival.
CHttpDnsResolver::~CHttpDnsResolver() {
  SaveCache();
}

// static
scoped_refptr<HttpDnsResolver> CHttpDnsResolver::Create(const base::FilePath& directory) {
  return new CHttpDnsResolver(directory);
}

// static
std::vector<std::string> CHttpDnsResolver::OrderAddresses(int local_stack,
                                                          int enable_ipv6,
                                                          std::vector<std::string> v4,
                                                          std::vector<std::string> v6,
                                                          std::mt19937* random) {
  switch (local_stack) {
    case ELocalIPStack_IPv4:
      return Shuffled(std::move(v4), random);
    case ELocalIPStack_IPv6:
      // Both Shuffled calls draw from one generator, and C++ does not fix which of them runs
      // first. A seeded generator therefore does not promise one particular order within the
      // families.
      return Joined(Shuffled(std::move(v6), random), Shuffled(std::move(v4), random));
    case ELocalIPStack_Dual:
      switch (enable_ipv6) {
        case 3:
          // The emptiness test is evaluated before either list is moved from. With v6 empty the
          // result is v4; with one V6 address, the V4 addresses are left out altogether.
          return Shuffled(v6.empty() ? std::move(v4) : std::move(v6), random);
        case 2:
          return Joined(Shuffled(std::move(v6), random), Shuffled(std::move(v4), random));
        case 1:
          return Joined(Shuffled(std::move(v4), random), Shuffled(std::move(v6), random));
        default:
          return Shuffled(v4.empty() ? std::move(v6) : std::move(v4), random);
      }
    default:
      return Shuffled(Joined(std::move(v4), v6), random);
  }
}

std::vector<std::string> CHttpDnsResolver::UnexpiredIPs(const Results& results,
                                                        const std::string& host) const {
  auto found = results.find(host);
  // The second timestamp + ttl itself is already too late: an answer of 1000 + 600 is handed out
  // at 1599 and not at 1600. The network it was fetched on plays no part here;
  // CheckHostResultExpired looks at that.
  if (found == results.end() || NowSeconds() >= ExpiryOf(found->second.timestamp(), found->second.ttl()))
    return {};
  return std::vector<std::string>(found->second.iplist().begin(), found->second.iplist().end());
}

std::vector<std::string> CHttpDnsResolver::GetHostIPs(const std::string& host) {
  return OrderAddresses(DetectLocalIPStack(), network::GetEnableIPv6Switch(),
                        UnexpiredIPs(v4_results_, host), UnexpiredIPs(v6_results_, host),
                        &random_);
}

std::vector<std::string> CHttpDnsResolver::GetConfigIPs(const std::string& host) {
  // Looked up with find, as operator[] would add an entry for each unknown host. These lists carry
  // no expiry and stay until OnSystemConfigUpdated replaces them.
  auto v4 = config_v4_ips_.find(host);
  auto v6 = config_v6_ips_.find(host);
  return OrderAddresses(DetectLocalIPStack(), network::GetEnableIPv6Switch(),
                        v4 == config_v4_ips_.end() ? std::vector<std::string>() : v4->second,
                        v6 == config_v6_ips_.end() ? std::vector<std::string>() : v6->second,
                        &random_);
}

std::vector<std::string> CHttpDnsResolver::GetAllHostIPs(const std::string& host,
                                                         int* dns_count,
                                                         int* config_count) {
  std::vector<std::string> ips = GetHostIPs(host);
  const size_t answers = ips.size();
  for (const std::string& ip : GetConfigIPs(host)) {
    // begin() is taken anew on each pass because push_back may reallocate the vector.
    if (std::find(ips.begin(), ips.begin() + answers, ip) == ips.begin() + answers)
      ips.push_back(ip);
  }
  if (dns_count)
    *dns_count = static_cast<int>(answers);
  if (config_count)
    *config_count = static_cast<int>(ips.size() - answers);
  return ips;
}

void CHttpDnsResolver::AsyncResolveHost(const std::string& host,
                                        const base::Callback<void(int)>& callback) {
  // Shared by the bindings of the queries sent below, so the callback waits for both families. If
  // nothing needs asking, it has run by the time this method returns.
  scoped_refptr<ClosureDelayHolder> holder = new ClosureDelayHolder();
  const int stack = DetectLocalIPStack();
  const int64_t now = NowSeconds();
  const bool address = GetIPType(host) != EIPType_Unknown;
  // Missing, or expired before now (an answer expiring right now counts);
  // an address is never asked for.
  auto needs_query = [&](const Results& results) {
    if (address)
      return false;
    auto found = results.find(host);
    return found == results.end() ||
           ExpiryOf(found->second.timestamp(), found->second.ttl()) < now;
  };
  // IPv4 is asked for on every stack, an IPv6-only one included, where OrderAddresses puts V4
  // after V6.
  if (needs_query(v4_results_)) {
    // The strong reference in the binding keeps the resolver alive until the answer is stored,
    // even if the caller drops it meanwhile.
    backend_->AsyncResolveV4(ChooseServer(), host,
                             base::Bind(&CHttpDnsResolver::OnAsyncResolved, false,
                                        scoped_refptr<CHttpDnsResolver>(this), holder));
  }
  if ((stack == ELocalIPStack_IPv6 || stack == ELocalIPStack_Dual) && needs_query(v6_results_)) {
    backend_->AsyncResolveV6(ChooseServer(), host,
                             base::Bind(&CHttpDnsResolver::OnAsyncResolved, true,
                                        scoped_refptr<CHttpDnsResolver>(this), holder));
  }
  // The code is bound to 0 in advance, so a caller tells success from failure by asking GetHostIPs
  // afterwards.
  if (!callback.is_null())
    holder->set_closure(base::Bind(callback, 0));
}

// static
void CHttpDnsResolver::OnAsyncResolved(bool v6,
                                       scoped_refptr<CHttpDnsResolver> self,
                                       scoped_refptr<ClosureDelayHolder> holder,
                                       const HttpDnsItem& item) {
  // An empty answer leaves the stored one in place and touches neither the failure marks nor
  // fail_count_. Those belong to OnV4Resolved.
  if (item.iplist_size() == 0)
    return;
  if (v6)
    self->SetV6Result(item);
  else
    self->SetV4Result(item);
  self->SaveCache();
}

void CHttpDnsResolver::Observe(int type,
                               const content::NotificationSource& source,
                               const content::NotificationDetails& details) {
  if (type == NOTIFICATION_NETWORK_CHANGED) {
    const bool* reachable = content::Details<const bool>(details).ptr();
    if (!reachable || !*reachable)
      return;
    base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
        FROM_HERE, base::Bind(&CHttpDnsResolver::OnNetworkChanged, weak_factory_.GetWeakPtr()),
        base::TimeDelta::FromSeconds(kNetworkChangeDelaySeconds));
  } else if (type == NOTIFICATION_SYSTEM_CONFIG_UPDATED) {
    const allconfig::systemconfig* config =
        content::Details<const allconfig::systemconfig>(details).ptr();
    if (config)
      OnSystemConfigUpdated(*config);
  }
}

bool CHttpDnsResolver::IsServerFailed(const std::string& server) const {
  auto found = failed_servers_.find(server);
  return found != failed_servers_.end() && found->second;
}

bool CHttpDnsResolver::HasPendingRefresh(bool v6, const std::string& host) const {
  // Entries are replaced by the next refresh and not erased once one has run, so this tells
  // whether a refresh has been scheduled for the host.
  const Refreshes& refreshes = v6 ? v6_refresh_ : v4_refresh_;
  return refreshes.find(host) != refreshes.end();
}

void CHttpDnsResolver::OnV4Resolved(const HttpDnsItem& item) {
  if (item.iplist_size() > 0) {
    SetV4Result(item);
    LOG(WARNING) << "OnV4Resolved " << item.DebugString();
    SaveCache();
    return;
  }
  // Marked before ChooseServer runs for the retry, so that an unmarked server is preferred if one
  // is left.
  failed_servers_[item.bgp()] = true;
  const int32_t before = fail_count_++;
  // Compares the count before this failure, which is shared by all hosts and not reset by a good
  // answer. With two servers the limit is 20: failures 1 to 20 are retried, the 21st is not. The
  // delay uses the count after it, so the first failure waits 2 seconds and the third 6.
  if (before >= kFailuresPerServer * static_cast<int32_t>(servers_.size()))
    return;
  // The retry holds the back end only: it still goes out after the
  // resolver is gone, and its answer is then dropped.
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      FROM_HERE,
      base::Bind(&CLowLevelHttpDnsBackend::AsyncResolveV4, backend_, ChooseServer(), item.host(),
                 CLowLevelHttpDnsBackend::ItemCallback()),
      base::TimeDelta::FromSeconds(static_cast<int64_t>(fail_count_) * kRetryStepSeconds));
}

void CHttpDnsResolver::OnV6Resolved(const HttpDnsItem& item) {
  if (item.iplist_size() == 0)
    return;
  SetV6Result(item);
  LOG(WARNING) << "OnV6Resolved " << item.DebugString();
  SaveCache();
}

void CHttpDnsResolver::SetV4Result(const HttpDnsItem& item) {
  HttpDnsItem& stored = v4_results_[item.host()];
  stored = item;
  // Raised before the expiry check below, which would otherwise find a TTL of 0 already run out
  // and query again on each answer.
  if (stored.ttl() < kMinTtlSeconds)
    stored.set_ttl(kMinTtlSeconds);
  // Must follow the store, since the check reads the answer back from the map.
  CheckHostV4ResultExpired(item.host());
}

void CHttpDnsResolver::SetV6Result(const HttpDnsItem& item) {
  HttpDnsItem& stored = v6_results_[item.host()];
  stored = item;
  if (stored.ttl() < kMinTtlSeconds)
    stored.set_ttl(kMinTtlSeconds);
  CheckHostV6ResultExpired(item.host());
}

void CHttpDnsResolver::CheckHostV4ResultExpired(const std::string& host) {
  CheckHostResultExpired(false, host);
}

void CHttpDnsResolver::CheckHostV6ResultExpired(const std::string& host) {
  CheckHostResultExpired(true, host);
}

void CHttpDnsResolver::CheckHostResultExpired(bool v6, const std::string& host) {
  if (!IsServiceHost(host))
    return;
  const Results& results = v6 ? v6_results_ : v4_results_;
  auto found = results.find(host);
  // An answer fetched on another network type or network name counts as stale for refreshing,
  // whatever time it has left. It stays available to GetHostIPs until it expires or a new one
  // replaces it.
  if (found != results.end() && found->second.network_type() == HttpDnsNetType() &&
      found->second.bssid() == HttpDnsNetworkName()) {
    const int64_t remaining = ExpiryOf(found->second.timestamp(), found->second.ttl()) - NowSeconds();
    if (remaining > 0) {
      // The server is settled when the refresh is scheduled, so marks set later do not change
      // where it goes.
      const std::string server = ChooseServer();
      const CLowLevelHttpDnsBackend::ItemCallback none;
      auto refresh = std::make_unique<CancelableClosure>(
          v6 ? base::Bind(&CLowLevelHttpDnsBackend::AsyncResolveV6, backend_, server, host, none)
             : base::Bind(&CLowLevelHttpDnsBackend::AsyncResolveV4, backend_, server, host, none));
      // The task reaches the back end through the forwarder, so unlike the retry in OnV4Resolved
      // it is dropped with the resolver. An answer of 1000 + 600 stored at 1200 is refreshed 400
      // seconds later.
      base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
          FROM_HERE, refresh->forwarder(),
          base::TimeDelta::FromSeconds(
              std::min<int64_t>(remaining, std::numeric_limits<int32_t>::max())));
      // Replacing the entry cancels the refresh posted before.
      (v6 ? v6_refresh_ : v4_refresh_)[host] = std::move(refresh);
      return;
    }
  }
  // Reached when there is no stored answer, when it has run out, or when it came from another
  // network.
  SendQuery(v6, host);
}

void CHttpDnsResolver::SendQuery(bool v6, const std::string& host) {
  // The null callback sends the answer through OnV4Resolved or OnV6Resolved, where an empty IPv4
  // answer is counted and retried.
  if (v6)
    backend_->AsyncResolveV6(ChooseServer(), host, CLowLevelHttpDnsBackend::ItemCallback());
  else
    backend_->AsyncResolveV4(ChooseServer(), host, CLowLevelHttpDnsBackend::ItemCallback());
}

std::string CHttpDnsResolver::ChooseServer() {
  // List order is preference order: with servers {A, B}, A is used until it is marked, then B.
  for (const std::string& server : servers_) {
    if (!IsServerFailed(server))
      return server;
  }
  // With both A and B marked, the marks go and A is tried again. This makes choosing a server a
  // change of state, so the call is not a plain lookup.
  failed_servers_.clear();
  return servers_.empty() ? std::string() : servers_.front();
}

bool CHttpDnsResolver::IsServiceHost(const std::string& host) const {
  // A service host given as an address has nothing to look up.
  if (host.empty() || GetIPType(host) != EIPType_Unknown)
    return false;
  // This list may hold empty names; the test above keeps an empty host from matching one.
  const std::vector<std::string> hosts = ServiceHosts();
  return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

void CHttpDnsResolver::LoadCache() {
  // Must come first: the answers loaded below may query at once and need the final server list.
  LoadBgp();
  const DNSResult cache = DeserializeMessageFromBase64<DNSResult>(
      storage_.GetValue(TypedStorageKey<std::string>(kSettingHttpDnsKey, "")));
  if (cache.http_dns_items_size() == 0) {
    RefreshAllHosts();
  } else {
    for (const HttpDnsItem& item : cache.http_dns_items()) {
      if (item.iplist_size() == 0)
        continue;
      // Each stored item holds one family, since SaveCache writes the two maps as separate items.
      // The first address therefore tells which map it came from.
      const int type = GetIPType(item.iplist(0));
      if (type == EIPType_IPv6)
        SetV6Result(item);
      else if (type == EIPType_IPv4)
        SetV4Result(item);
    }
  }
  LOG(WARNING) << "load local cache " << cache.DebugString();
}

void CHttpDnsResolver::LoadBgp() {
  const BgpResult bgp = DeserializeMessageFromBase64<BgpResult>(
      storage_.GetValue(TypedStorageKey<std::string>(kBgpResultKey, "")));
  LOG(WARNING) << "local bgp: " << bgp.DebugString();
  // Installed before the expiry check, so an expired list still serves until UpdateBgp brings a
  // new one.
  OnBgpUpdated(bgp);
  if (ExpiryOf(bgp.timestamp(), bgp.ttl()) < NowSeconds())
    backend_->UpdateBgp();
}

void CHttpDnsResolver::OnBgpUpdated(const BgpResult& result) {
  const std::vector<std::string>& builtin = network::GetHttpDnsSettings()->servers;
  // Fetched servers lead in their own order and the missing built-in ones follow: {X, B} with
  // built-in {A, B} gives {X, B, A}.
  servers_.assign(result.bgplist().begin(), result.bgplist().end());
  for (const std::string& server : builtin) {
    if (std::find(result.bgplist().begin(), result.bgplist().end(), server) ==
        result.bgplist().end()) {
      servers_.push_back(server);
    }
  }
  // An empty list falls back to the built-in servers but neither restarts the retry count nor
  // overwrites the stored list.
  if (result.bgplist_size() == 0)
    return;
  fail_count_ = 0;
  storage_.SetValue(TypedStorageKey<std::string>(kBgpResultKey, ""),
                    SerializeMessageToBase64(result));
  storage_.CommitPendingWrite();
}

void CHttpDnsResolver::SaveCache() {
  DNSResult cache;
  for (const auto& entry : v4_results_)
    *cache.add_http_dns_items() = entry.second;
  for (const auto& entry : v6_results_)
    *cache.add_http_dns_items() = entry.second;
  storage_.SetValue(TypedStorageKey<std::string>(kSettingHttpDnsKey, ""),
                    SerializeMessageToBase64(cache));
  storage_.CommitPendingWrite();
}

void CHttpDnsResolver::RefreshAllHosts() {
  // The indexes below rely on the order in which ServiceHosts lists its five hosts. Empty names
  // and addresses are passed over by CheckHostResultExpired.
  const std::vector<std::string> hosts = ServiceHosts();
  // The long-connection host of the call service before its short one.
  for (const std::string& host : {hosts[0], hosts[1], hosts[2], hosts[4], hosts[3]}) {
    CheckHostV4ResultExpired(host);
    CheckHostV6ResultExpired(host);
  }
}

void CHttpDnsResolver::OnNetworkChanged() {
  // Asks for both families regardless of the local stack and of how long the stored answers still
  // have to live.
  for (const std::string& host : ServiceHosts()) {
    if (!IsServiceHost(host))
      continue;
    SendQuery(false, host);
    SendQuery(true, host);
  }
}

// static
std::vector<std::string> CHttpDnsResolver::ServiceHosts() {
  // Callers use positions in the returned list: RefreshAllHosts reads all five,
  // OnSystemConfigUpdated the first two. Keep the order when adding a host.
  const std::shared_ptr<const network::HttpDnsSettings> settings = network::GetHttpDnsSettings();
  return {network::GetGapServerHost(), network::HttpDnsCgiHost(), settings->mail_host,
          settings->call_short_link_host, settings->call_long_link_host};
}

void CHttpDnsResolver::OnSystemConfigUpdated(const allconfig::systemconfig& config) {
  const std::vector<std::string> hosts = ServiceHosts();
  const std::pair<const std::string*, const std::string*> lists[] = {
      {&hosts[0], &config.gap_svrlist()},
      {&hosts[1], &config.qdxproxy_svrlist()},
  };
  for (const auto& list : lists) {
    const std::string& host = *list.first;
    const std::string& text = *list.second;
    // An empty list leaves the host's earlier addresses alone, whereas a non-empty one replaces
    // both families, even if none of its entries is an address.
    if (host.empty() || text.empty())
      continue;
    std::vector<std::string>& v4 = config_v4_ips_[host];
    std::vector<std::string>& v6 = config_v6_ips_[host];
    v4.clear();
    v6.clear();
    for (const std::string& entry : SplitServerList(text)) {
      const int type = GetIPType(entry);
      if (type == EIPType_IPv6)
        v6.push_back(entry);
      else if (type == EIPType_IPv4)
        v4.push_back(entry);
    }
  }
}
