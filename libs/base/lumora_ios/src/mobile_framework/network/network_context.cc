/*
 * Creates a DNS resolver and a string store on demand, both placed in one directory that is made
 * when first needed. The resolver is tracked by a weak pointer alone, so its users decide how long
 * it lives. The store, once opened, stays with the context until the context is destroyed.
 */
#include "network/network_context.h"

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/memory/singleton.h"
#include "base/path_service.h"
#include "network/typed_key_value_storage.h"

namespace {
constexpr char kNetworkDirectory[] = "Network";
constexpr char kKvFileName[] = "network_general_kv.cache";
}  // namespace

// static
NetworkContextImpl* NetworkContextImpl::GetInstance() {
  return base::Singleton<NetworkContextImpl>::get();
}

NetworkContextImpl::NetworkContextImpl() = default;
NetworkContextImpl::~NetworkContextImpl() = default;

// static
base::FilePath NetworkContextImpl::NetworkDirectory(const char* error) {
  base::FilePath documents;
  if (!base::PathService::Get(base::DIR_USER_DOCUMENTS, &documents))
    LOG(ERROR) << error;
  base::FilePath directory = documents.Append(kNetworkDirectory);
  base::CreateDirectory(directory);
  return directory;
}

void NetworkContextImpl::SetHttpDnsResolverFactory(HttpDnsResolverFactory factory) {
  // The stored pointer is never null, so GetHttpDnsResolver() calls it unchecked. A resolver that
  // is still alive stays in use; the new factory takes effect at the next creation.
  resolver_factory_.store(factory ? factory : &CreateEmptyHttpDnsResolver);
}

scoped_refptr<HttpDnsResolver> NetworkContextImpl::GetHttpDnsResolver() {
  if (resolver_)
    return scoped_refptr<HttpDnsResolver>(resolver_.get());
  // This local reference keeps the new resolver alive until the caller has one. With the weak
  // pointer alone it would be deleted before the return.
  scoped_refptr<HttpDnsResolver> resolver = resolver_factory_.load()(
      NetworkDirectory("NetworkContext could not get app dir!"));
  resolver_ = resolver->AsWeakPtr();
  return resolver;
}

void NetworkContextImpl::EnsureKvStorage() {
  // The path is worked out once, at the first key-value call; a later change of the documents
  // folder does not move an open store.
  if (kv_storage_)
    return;
  base::FilePath directory = NetworkDirectory("InitializeKvStorage could not get app dir!");
  kv_storage_ = std::make_unique<TypedKeyValueStorage>(directory.Append(kKvFileName));
  LOG(INFO) << "InitializeKvStorage, initialize with path:" << directory.value();
}

void NetworkContextImpl::SetValue(const std::string& key, const std::string& value) {
  LOG(INFO) << "NetworkContextImpl::SetValue, key:" << key << " value:" << value;
  EnsureKvStorage();
  kv_storage_->SetValue(TypedStorageKey<std::string>(key), value);
}

std::string NetworkContextImpl::GetValue(const std::string& key) {
  LOG(INFO) << "NetworkContextImpl::GetValue, key:" << key;
  EnsureKvStorage();
  return kv_storage_->GetValue(TypedStorageKey<std::string>(key));
}

void NetworkContextImpl::DeleteKeyValue(const std::string& key) {
  LOG(INFO) << "NetworkContextImpl::DeleteKeyValue, key:" << key;
  EnsureKvStorage();
  kv_storage_->RemoveValue(TypedStorageKeyBase(key));
}
