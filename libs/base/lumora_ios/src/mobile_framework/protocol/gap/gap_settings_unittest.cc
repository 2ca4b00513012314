/*
 * Checks the settings parser, the file loader and the installed instance. The good values come
 * from the repository's test settings file, whose key is compared with the one openssl derives
 * from the test private key and then reused to build JSON for the refusal cases.
 */
#include "protocol/gap/gap_settings.h"

#include <string>

#include "base/files/file_path.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "login/auth/test/crypto_test_support.h"

namespace {

using crypto_test::ReadFile;

TEST(GapSettingsTest, TheRepositoryTestValuesLoadAndMatchTheServerKey) {
  GapSettings settings;
  std::string error;
  ASSERT_TRUE(LoadGapSettings(base::FilePath(LUMORA_GAP_TEST_SETTINGS), &settings, &error)) << error;
  EXPECT_EQ("127.0.0.1", settings.host);
  EXPECT_EQ(8080, settings.port);
  // The comparison is byte for byte, so the PEM in the settings file must be laid out exactly as
  // openssl prints it, line feeds included.
  crypto_test::ToolResult public_half =
      crypto_test::RunTool({"openssl", "pkey", "-in", LUMORA_GAP_TEST_PRIVATE_KEY, "-pubout"});
  ASSERT_EQ(0, public_half.exit_code) << public_half.err;
  EXPECT_EQ(public_half.out, settings.rsa_public_key_pem);
}

TEST(GapSettingsTest, RefusalsNameTheSetting) {
  GapSettings good;
  std::string error;
  ASSERT_TRUE(LoadGapSettings(base::FilePath(LUMORA_GAP_TEST_SETTINGS), &good, &error));
  std::string pem_json;
  // A JSON string cannot hold a raw line feed, so each one becomes a backslash and an n. The other
  // characters of PEM text need no escape.
  for (char c : good.rsa_public_key_pem) {
    if (c == '\n')
      pem_json += "\\n";
    else
      pem_json += c;
  }
  const std::string key = "\"gap_rsa_public_key\": \"" + pem_json + "\"";
  // Each row after the two malformed texts breaks one setting and keeps those the parser checks
  // before it valid, so the expected message can only come from the broken one. Ports 0 and 65536
  // lie just outside the accepted range.
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"[]", "not a JSON object"},
      {"{", "not valid JSON"},
      {"{\"gap_port\": 8080, " + key + "}", "missing setting \"gap_host\""},
      {"{\"gap_host\": \"\", \"gap_port\": 8080, " + key + "}", "\"gap_host\" must be a non-empty"},
      {"{\"gap_host\": \"a b\", \"gap_port\": 8080, " + key + "}", "\"gap_host\" must be a host"},
      {"{\"gap_host\": \"h/../x\", \"gap_port\": 8080, " + key + "}", "\"gap_host\" must be a host"},
      {"{\"gap_host\": \"h\", " + key + "}", "missing setting \"gap_port\""},
      {"{\"gap_host\": \"h\", \"gap_port\": 0, " + key + "}", "\"gap_port\" must be a number"},
      {"{\"gap_host\": \"h\", \"gap_port\": 65536, " + key + "}", "\"gap_port\" must be a number"},
      {"{\"gap_host\": \"h\", \"gap_port\": \"80\", " + key + "}", "\"gap_port\" must be a number"},
      {"{\"gap_host\": \"h\", \"gap_port\": 80}", "missing setting \"gap_rsa_public_key\""},
      {"{\"gap_host\": \"h\", \"gap_port\": 80, \"gap_rsa_public_key\": \"junk\"}",
       "\"gap_rsa_public_key\" must be the PEM text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GapSettings out;
    // A marker value: if the parser wrote to |out| before it had finished checking, the marker
    // would be gone.
    out.host = "unchanged";
    std::string why;
    EXPECT_FALSE(ParseGapSettings(c.text, &out, &why));
    EXPECT_NE(std::string::npos, why.find(c.error)) << why;
    EXPECT_EQ("unchanged", out.host);
  }

  // The counterpart to the refusals: the same key with a valid host and port passes, and the
  // unknown setting "other" does no harm.
  GapSettings parsed;
  ASSERT_TRUE(ParseGapSettings("{\"gap_host\": \"gap.example.test\", \"gap_port\": 18080, " + key +
                                   ", \"other\": 1}",
                               &parsed, &error))
      << error;
  EXPECT_EQ("gap.example.test", parsed.host);
  EXPECT_EQ(18080, parsed.port);

  // Must exist before the load below, since it has to be listening when the error is logged.
  ScopedLogCapture log;
  GapSettings missing;
  EXPECT_FALSE(LoadGapSettings(base::FilePath("/nonexistent/gap.json"), &missing, &error));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "GAP settings /nonexistent/gap.json: cannot read"));
}

TEST(GapSettingsTest, InstalledSettingsAreShared) {
  auto settings = std::make_shared<GapSettings>();
  settings->host = "127.0.0.7";
  InstallGapSettings(settings);
  EXPECT_EQ("127.0.0.7", GetGapSettings()->host);
  // Installing null also clears the process-wide state, so tests that run later do not see this
  // host.
  InstallGapSettings(nullptr);
  EXPECT_EQ(nullptr, GetGapSettings());
}

}  // namespace
