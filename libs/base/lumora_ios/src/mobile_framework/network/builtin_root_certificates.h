// The trust anchors of every TLS connection of the transport layer: five
// public root CA certificates in PEM form, in this order:
//
//   1  DigiCert Global Root CA                 valid 2006-11-10 to 2031-11-10
//   2  GlobalSign Root CA                      valid 1998-09-01 to 2028-01-28
//   3  GlobalSign (unit GlobalSign Root CA - R2) valid 2006-12-15 to 2021-12-15
//   4  GlobalSign (unit GlobalSign Root CA - R3) valid 2009-03-18 to 2029-03-18
//   5  GlobalSign (unit GlobalSign Root CA - R6) valid 2014-12-10 to 2034-12-10
//
// The texts live in network/certs/root_ca_<n>.pem and are compiled in. A
// root that has expired stays listed: verification checks the validity of
// every certificate of a chain, the anchor included, so an expired root can
// never make a chain valid. Callers must not switch that check off.
//
//   for (const std::string& pem : network::GetBuiltinRootCertificates())
//     AddToTrustStore(pem);
//
// Threading: the list is built on first use and never changes; any thread.

#ifndef NETWORK_BUILTIN_ROOT_CERTIFICATES_H_
#define NETWORK_BUILTIN_ROOT_CERTIFICATES_H_

#include <string>
#include <vector>

namespace network {

const std::vector<std::string>& GetBuiltinRootCertificates();

// The roots every TLS connection of this layer trusts: the built-in ones,
// unless the deployment's settings (InstallTrustedRoots) or a test has put
// its own authority in their place.
const std::vector<std::string>& GetTrustedRootCertificates();
// The deployment's own roots (PEM texts) in place of the built-in ones,
// from start-up on; an empty list puts the built-in ones back. Installed
// before the first connection; a root installed once stays valid memory.
void InstallTrustedRoots(const std::vector<std::string>& pems);
// Tests only: |pems| (kept by the caller) replaces the built-in roots until
// called again with null.
void SetTrustedRootsForTesting(const std::vector<std::string>* pems);

}  // namespace network

#endif  // NETWORK_BUILTIN_ROOT_CERTIFICATES_H_
