/*
 * Parses the built-in root certificates with OpenSSL and checks them in two ways. The first test
 * compares each parsed root with a row of expected names, key size, signature type, dates and text
 * length, so list order matters. The second puts the whole list in a trust store and verifies
 * single roots at chosen moments, which keeps the result independent of the machine's clock.
 */
#include "network/builtin_root_certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <ctime>
#include <memory>
#include <string>

#include "gtest/gtest.h"

namespace network {
namespace {

struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using ScopedX509 = std::unique_ptr<X509, X509Deleter>;

ScopedX509 ParsePem(const std::string& pem) {
  // The BIO reads the string in place without copying it, so the text must outlive the parse. A
  // text that does not parse gives a null pointer, which callers test before use.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  return ScopedX509(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

std::string NameEntry(X509* cert, int nid) {
  X509_NAME* name = X509_get_subject_name(cert);
  char text[256] = {0};
  // OpenSSL returns -1 when the subject has no such entry, and the result is then an empty string.
  // A value of 256 bytes or more would be cut to fit the array.
  if (X509_NAME_get_text_by_NID(name, nid, text, sizeof(text)) < 0)
    return std::string();
  return text;
}

// Days from |when| to the certificate time |t|, negative when |t| is earlier.
int DaysUntil(const ASN1_TIME* t, time_t when) {
  // OpenSSL splits the difference into whole days and left-over seconds of the same sign. Noon to
  // the midnight before is 0 days and -43200 seconds, so a result of 0 means less than 24 hours
  // apart in either direction.
  int days = 0;
  int seconds = 0;
  std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> from(ASN1_TIME_set(nullptr, when),
                                                             &ASN1_TIME_free);
  EXPECT_EQ(1, ASN1_TIME_diff(&days, &seconds, from.get(), t));
  return days;
}

time_t UtcDate(int year, int month, int day) {
  struct tm tm = {};
  // struct tm counts years from 1900 and months from 0: 2006-11-10 is stored as 106, 10, 10.
  // timegm reads the fields as UTC, so the local time zone does not shift the date.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  return timegm(&tm);
}

struct RootRow {
  const char* common_name;
  const char* organisation;
  const char* unit;
  int key_bits;
  int signature_nid;
  time_t not_before;
  time_t not_after;
  size_t pem_length;
};

TEST(BuiltinRootCertificatesTest, FiveRootsInOrderMatchingTheirRows) {
  const RootRow rows[] = {
      {"DigiCert Global Root CA", "DigiCert Inc", "www.digicert.com", 2048,
       NID_sha1WithRSAEncryption, UtcDate(2006, 11, 10), UtcDate(2031, 11, 10), 1335},
      {"GlobalSign Root CA", "GlobalSign nv-sa", "Root CA", 2048, NID_sha1WithRSAEncryption,
       UtcDate(1998, 9, 1), UtcDate(2028, 1, 28), 1258},
      {"GlobalSign", "GlobalSign", "GlobalSign Root CA - R2", 2048, NID_sha1WithRSAEncryption,
       UtcDate(2006, 12, 15), UtcDate(2021, 12, 15), 1351},
      {"GlobalSign", "GlobalSign", "GlobalSign Root CA - R3", 2048,
       NID_sha256WithRSAEncryption, UtcDate(2009, 3, 18), UtcDate(2029, 3, 18), 1226},
      {"GlobalSign", "GlobalSign", "GlobalSign Root CA - R6", 4096,
       NID_sha384WithRSAEncryption, UtcDate(2014, 12, 10), UtcDate(2034, 12, 10), 1967},
  };
  const std::vector<std::string>& roots = GetBuiltinRootCertificates();
  ASSERT_EQ(5u, roots.size());
  // The same address both times shows that the list is built once and then shared.
  EXPECT_EQ(&roots, &GetBuiltinRootCertificates());
  for (size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(rows[i].unit);
    const std::string& pem = roots[i];
    EXPECT_EQ(rows[i].pem_length, pem.size());
    EXPECT_EQ(0u, pem.rfind("-----BEGIN CERTIFICATE-----\n", 0));
    // The END line is 26 characters long with its newline. Finding its first occurrence exactly 26
    // from the end proves that the text holds one certificate and nothing after it.
    EXPECT_EQ(pem.size() - 26, pem.find("-----END CERTIFICATE-----\n"));
    ScopedX509 cert = ParsePem(pem);
    ASSERT_TRUE(cert);
    EXPECT_EQ(rows[i].common_name, NameEntry(cert.get(), NID_commonName));
    EXPECT_EQ(rows[i].organisation, NameEntry(cert.get(), NID_organizationName));
    EXPECT_EQ(rows[i].unit, NameEntry(cert.get(), NID_organizationalUnitName));
    EXPECT_EQ(rows[i].key_bits, EVP_PKEY_get_bits(X509_get0_pubkey(cert.get())));
    EXPECT_EQ(rows[i].signature_nid, X509_get_signature_nid(cert.get()));
    // The validity starts and ends on the day the row gives.
    EXPECT_EQ(0, DaysUntil(X509_get0_notBefore(cert.get()), rows[i].not_before));
    EXPECT_EQ(0, DaysUntil(X509_get0_notAfter(cert.get()), rows[i].not_after));
  }
}

// Verifies |cert| against a store of all built-in roots at time |when|.
int VerifyAgainstBuiltinRoots(X509* cert, time_t when) {
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                 &X509_STORE_free);
  for (const std::string& pem : GetBuiltinRootCertificates()) {
    ScopedX509 root = ParsePem(pem);
    // The store takes its own reference, so the certificate may be released at the end of each
    // round.
    EXPECT_EQ(1, X509_STORE_add_cert(store.get(), root.get()));
  }
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                       &X509_STORE_CTX_free);
  X509_STORE_CTX_init(ctx.get(), store.get(), cert, nullptr);
  // Replaces the current time in the validity check; without it the result would change as the
  // roots age.
  X509_STORE_CTX_set_time(ctx.get(), 0, when);
  X509_verify_cert(ctx.get());
  return X509_STORE_CTX_get_error(ctx.get());
}

TEST(BuiltinRootCertificatesTest, ExpiredRootStaysListedButNeverValidatesAfterExpiry) {
  // Index 2 is the R2 root, whose row ends on 2021-12-15: June 2015 lies inside its validity and
  // 2022-01-01 after it.
  ScopedX509 r2 = ParsePem(GetBuiltinRootCertificates()[2]);
  ASSERT_TRUE(r2);
  EXPECT_EQ(X509_V_OK, VerifyAgainstBuiltinRoots(r2.get(), UtcDate(2015, 6, 1)));
  EXPECT_EQ(X509_V_ERR_CERT_HAS_EXPIRED,
            VerifyAgainstBuiltinRoots(r2.get(), UtcDate(2022, 1, 1)));
  // A root still valid verifies at the same moment.
  ScopedX509 r3 = ParsePem(GetBuiltinRootCertificates()[3]);
  EXPECT_EQ(X509_V_OK, VerifyAgainstBuiltinRoots(r3.get(), UtcDate(2022, 1, 1)));
}

}  // namespace
}  // namespace network
