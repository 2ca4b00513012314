// What the connections ask of the HTTP DNS resolver: the addresses its
// unexpired answers and the system configuration hold for a host, in the
// order to try them. The network context hands out the one resolver of the
// process (network_context.h); it lives while some user holds a reference.
//
//   scoped_refptr<HttpDnsResolver> resolver =
//       NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
//   int from_dns = 0, from_config = 0;
//   std::vector<std::string> ips =
//       resolver->GetAllHostIPs(host, &from_dns, &from_config);
//
// The network context makes the process's resolver with the factory the
// application installs at start-up (NetworkContextImpl::SetHttpDnsResolverFactory
// with CHttpDnsResolver::Create, protocol/httpdns, a library above this
// one); until one is installed it makes an EmptyHttpDnsResolver, which knows
// no addresses, so every caller falls back to the system resolver.
//
// Threading: client thread 7, like the connections that ask.

#ifndef NETWORK_HTTP_DNS_RESOLVER_H_
#define NETWORK_HTTP_DNS_RESOLVER_H_

#include <string>
#include <vector>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "common/lumora_thread.h"

// The last reference deletes the resolver on client thread 7.
class HttpDnsResolver
    : public base::RefCountedThreadSafe<HttpDnsResolver, LumoraThread::DeleteOnIOThread>,
      public base::SupportsWeakPtr<HttpDnsResolver> {
 public:
  HttpDnsResolver() = default;
  HttpDnsResolver(const HttpDnsResolver&) = delete;
  HttpDnsResolver& operator=(const HttpDnsResolver&) = delete;

  // Addresses of the host's unexpired HTTP DNS answers.
  virtual std::vector<std::string> GetHostIPs(const std::string& host) = 0;
  // Addresses the system configuration gives for the host.
  virtual std::vector<std::string> GetConfigIPs(const std::string& host) = 0;
  // GetHostIPs, then the configured addresses not already in it; the counts
  // of each part go to |dns_count| and |config_count|.
  virtual std::vector<std::string> GetAllHostIPs(const std::string& host,
                                                 int* dns_count,
                                                 int* config_count) = 0;
  // Makes sure the host has fresh answers; |callback| is always told 0.
  virtual void AsyncResolveHost(const std::string& host,
                                const base::Callback<void(int)>& callback) = 0;

 protected:
  friend class base::RefCountedThreadSafe<HttpDnsResolver, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<HttpDnsResolver>;
  virtual ~HttpDnsResolver() = default;
};

// Knows no addresses; AsyncResolveHost answers at once.
class EmptyHttpDnsResolver final : public HttpDnsResolver {
 public:
  EmptyHttpDnsResolver() = default;

  std::vector<std::string> GetHostIPs(const std::string& host) override;
  std::vector<std::string> GetConfigIPs(const std::string& host) override;
  std::vector<std::string> GetAllHostIPs(const std::string& host,
                                         int* dns_count,
                                         int* config_count) override;
  void AsyncResolveHost(const std::string& host,
                        const base::Callback<void(int)>& callback) override;

 private:
  ~EmptyHttpDnsResolver() override = default;
};

// Makes the process's resolver, keeping its cache in |directory|.
using HttpDnsResolverFactory = scoped_refptr<HttpDnsResolver> (*)(const base::FilePath& directory);

// The factory used while no other is installed.
scoped_refptr<HttpDnsResolver> CreateEmptyHttpDnsResolver(const base::FilePath& directory);

#endif  // NETWORK_HTTP_DNS_RESOLVER_H_
