#include "network/builtin_root_certificates.h"

namespace network {

namespace internal {
// Generated from the PEM files by the build.
std::vector<std::string> BuiltinRootCertificateTexts();
}  // namespace internal

const std::vector<std::string>& GetBuiltinRootCertificates() {
  static const std::vector<std::string> roots = internal::BuiltinRootCertificateTexts();
  return roots;
}

}  // namespace network
