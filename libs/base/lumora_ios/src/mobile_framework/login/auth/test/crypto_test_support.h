// Helpers for crypto tests that check our bytes against independent tools
// (the openssl command, python3) run as real child processes.
//
//   crypto_test::TempDir dir;
//   crypto_test::WriteFile(dir.File("in"), plain);
//   auto result = crypto_test::RunTool(
//       {"openssl", "enc", "-aes-128-cbc", "-K", key_hex, "-iv", iv_hex,
//        "-in", dir.File("in")});
//   EXPECT_EQ(result.exit_code, 0) << result.err;
//
// Test-only; not thread-safe beyond what each call says.

#ifndef LOGIN_AUTH_TEST_CRYPTO_TEST_SUPPORT_H_
#define LOGIN_AUTH_TEST_CRYPTO_TEST_SUPPORT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/files/scoped_temp_dir.h"

namespace crypto_test {

// A fresh folder under $TMPDIR (or /tmp), removed with its files.
class TempDir final {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  base::ScopedTempDir dir_;
  std::string path_;
};

struct ToolResult {
  int exit_code = -1;  // -1 when the tool could not be started or was killed
  std::string out;
  std::string err;
};

// Runs |argv| (looked up on PATH, no shell) with |input| on its standard
// input and waits for it.
ToolResult RunTool(const std::vector<std::string>& argv,
                   const std::string& input = std::string());

// Makes, with openssl, the PEM keys the RSA tests read, in |dir|:
// "private.pem" (RSA, 1024 bits), "public.pem" (its public half),
// "locked.pem" (RSA under the passphrase "open sesame"), "ec.pem" and
// "ec_public.pem" (P-256). A command that fails fails the calling test.
void MakePemKeys(const TempDir& dir);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

std::string Hex(const std::string& bytes);
std::string Hex(const unsigned char* bytes, size_t len);
// Lower- or upper-case hex without separators.
std::string Unhex(const std::string& hex);

// The bytes of |s| as the crypto functions take them, and back.
inline const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
std::string Bytes(const unsigned char* bytes, size_t len);
// |len| bytes that follow a simple deterministic pattern.
std::string Pattern(size_t len, unsigned seed = 1);

}  // namespace crypto_test

#endif  // LOGIN_AUTH_TEST_CRYPTO_TEST_SUPPORT_H_
