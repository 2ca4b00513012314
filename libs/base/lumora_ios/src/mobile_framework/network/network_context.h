// The process-wide network context: it hands out the shared HTTP DNS
// resolver and keeps a general key-value file, "network_general_kv.cache",
// for network state that must survive a restart (for example the state of
// an interrupted big-file upload, so it can resume).
//
//   NetworkContext* context = NetworkContextImpl::GetInstance();
//   context->SetValue(key, state);           // written with the next commit
//   std::string state = context->GetValue(key);   // "" when absent
//   scoped_refptr<HttpDnsResolver> resolver = context->GetHttpDnsResolver();
//
// Both the resolver's cache and the key-value file lie in the directory
// "Network" of the user's documents folder. The context never holds the
// resolver itself: it lives while some user holds a reference, and the
// next request after the last release creates a new one. The key-value
// file is opened at the first key-value call.
//
// Threading: GetInstance() from any thread; everything else on client
// thread 7.

#ifndef NETWORK_NETWORK_CONTEXT_H_
#define NETWORK_NETWORK_CONTEXT_H_

#include <atomic>
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "network/http_dns_resolver.h"

namespace base {
template <typename T>
struct DefaultSingletonTraits;
}  // namespace base

class TypedKeyValueStorage;

class NetworkContext {
 public:
  virtual ~NetworkContext() = default;

  virtual scoped_refptr<HttpDnsResolver> GetHttpDnsResolver() = 0;
  virtual void SetValue(const std::string& key, const std::string& value) = 0;
  virtual std::string GetValue(const std::string& key) = 0;
  virtual void DeleteKeyValue(const std::string& key) = 0;
};

class NetworkContextImpl final : public NetworkContext {
 public:
  // Created on first use; deleted by the at-exit manager, which writes the
  // key-value file's pending changes.
  static NetworkContextImpl* GetInstance();

  NetworkContextImpl(const NetworkContextImpl&) = delete;
  NetworkContextImpl& operator=(const NetworkContextImpl&) = delete;

  // Makes the resolvers from now on; null restores the empty resolver.
  // Installed once at start-up by the HTTP DNS library.
  void SetHttpDnsResolverFactory(HttpDnsResolverFactory factory);

  scoped_refptr<HttpDnsResolver> GetHttpDnsResolver() override;
  void SetValue(const std::string& key, const std::string& value) override;
  std::string GetValue(const std::string& key) override;
  void DeleteKeyValue(const std::string& key) override;

 private:
  friend struct base::DefaultSingletonTraits<NetworkContextImpl>;

  NetworkContextImpl();
  ~NetworkContextImpl() override;

  // The "Network" directory, created when missing. |error| is logged when
  // the documents folder is unknown (the directory is then relative).
  static base::FilePath NetworkDirectory(const char* error);
  void EnsureKvStorage();

  std::atomic<HttpDnsResolverFactory> resolver_factory_{
      &CreateEmptyHttpDnsResolver};
  base::WeakPtr<HttpDnsResolver> resolver_;
  std::unique_ptr<TypedKeyValueStorage> kv_storage_;
};

#endif  // NETWORK_NETWORK_CONTEXT_H_
