#include "network/builtin_root_certificates.h"

#include <atomic>

namespace network {

namespace {
std::atomic<const std::vector<std::string>*> g_test_roots{nullptr};
std::atomic<const std::vector<std::string>*> g_installed_roots{nullptr};
}  // namespace

namespace internal {
// Generated from the PEM files by the build.
std::vector<std::string> BuiltinRootCertificateTexts();
}  // namespace internal

const std::vector<std::string>& GetBuiltinRootCertificates() {
  static const std::vector<std::string> roots = internal::BuiltinRootCertificateTexts();
  return roots;
}

const std::vector<std::string>& GetTrustedRootCertificates() {
  if (const std::vector<std::string>* roots = g_test_roots.load())
    return *roots;
  if (const std::vector<std::string>* roots = g_installed_roots.load())
    return *roots;
  return GetBuiltinRootCertificates();
}

void InstallTrustedRoots(const std::vector<std::string>& pems) {
  // Never freed: a connection being set up may still read the old list.
  g_installed_roots.store(pems.empty() ? nullptr : new std::vector<std::string>(pems));
}

void SetTrustedRootsForTesting(const std::vector<std::string>* pems) {
  g_test_roots.store(pems);
}

}  // namespace network
