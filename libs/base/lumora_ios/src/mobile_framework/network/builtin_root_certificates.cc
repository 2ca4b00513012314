#include "network/builtin_root_certificates.h"

#include <atomic>
#include <memory>
#include <mutex>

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
  // Every list installed stays held here, so a replaced one is kept, not
  // lost.
  static std::mutex* const lock = new std::mutex();
  static auto* const installed = new std::vector<std::unique_ptr<const std::vector<std::string>>>();
  const std::vector<std::string>* roots = nullptr;
  if (!pems.empty()) {
    std::lock_guard<std::mutex> hold(*lock);
    installed->emplace_back(new std::vector<std::string>(pems));
    roots = installed->back().get();
  }
  g_installed_roots.store(roots);
}

void SetTrustedRootsForTesting(const std::vector<std::string>* pems) {
  g_test_roots.store(pems);
}

}  // namespace network
