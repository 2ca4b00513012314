#include "network/builtin_root_certificates.h"

#include <atomic>

namespace network {

namespace {
std::atomic<const std::vector<std::string>*> g_test_roots{nullptr};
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
  const std::vector<std::string>* roots = g_test_roots.load();
  return roots ? *roots : GetBuiltinRootCertificates();
}

void SetTrustedRootsForTesting(const std::vector<std::string>* pems) {
  g_test_roots.store(pems);
}

}  // namespace network
