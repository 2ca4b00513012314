/*
 * Implements the resolver that stands in while no factory is installed: each query gives an empty
 * list without reading the host, and no work is started.
 */
#include "network/http_dns_resolver.h"

std::vector<std::string> EmptyHttpDnsResolver::GetHostIPs(const std::string& host) {
  return {};
}

std::vector<std::string> EmptyHttpDnsResolver::GetConfigIPs(const std::string& host) {
  return {};
}

std::vector<std::string> EmptyHttpDnsResolver::GetAllHostIPs(const std::string& host,
                                                             int* dns_count,
                                                             int* config_count) {
  if (dns_count)
    *dns_count = 0;
  if (config_count)
    *config_count = 0;
  return {};
}

void EmptyHttpDnsResolver::AsyncResolveHost(const std::string& host,
                                            const base::Callback<void(int)>& callback) {
  // The callback runs before this call returns, so a caller must be ready for re-entry.
  if (!callback.is_null())
    callback.Run(0);
}

scoped_refptr<HttpDnsResolver> CreateEmptyHttpDnsResolver(const base::FilePath& directory) {
  return new EmptyHttpDnsResolver();
}
