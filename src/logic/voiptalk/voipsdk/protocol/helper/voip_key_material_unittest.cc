/*
 * Checks the key settings loader against the test settings file and against broken input, then the
 * swap and removal of the installed material. The refusal tests write a settings text to a
 * temporary file and load that, so file reading, parsing, error text and logging are exercised
 * together. A log capture is opened before each load that must fail, to look for the expected
 * error or for leaked key values. The install test works on process-wide state and returns it to
 * null.
 */
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/values.h"
#include "common/test/log_capture_test_util.h"
#include "login/auth/test/crypto_test_support.h"

namespace lumora {
namespace voip_protocol {
namespace {

const base::FilePath kTestKeys(LUMORA_VOIP_TEST_KEYS);

// Reads the file anew on each call, so a caller may alter the result without affecting the next
// one. The result is null when the text is not a JSON object.
std::unique_ptr<base::DictionaryValue> TestSettings() {
  std::string text;
  EXPECT_TRUE(base::ReadFileToString(kTestKeys, &text));
  return base::DictionaryValue::From(base::JSONReader::Read(text));
}

std::string ToJson(const base::Value& value) {
  std::string json;
  EXPECT_TRUE(base::JSONWriter::Write(value, &json));
  return json;
}

TEST(VoipKeyMaterialTest, LoadsTheShippedTestSettings) {
  VoipKeyMaterial keys;
  std::string error;
  ASSERT_TRUE(LoadVoipKeyMaterial(kTestKeys, &keys, &error)) << error;
  EXPECT_EQ(keys.base_rsa_modulus_hex.size(), 512u);
  EXPECT_EQ(keys.rsa_modulus_hex.size(), 512u);
  // Both moduli pass the same length check, so without this comparison reading one setting into
  // both fields would go unnoticed.
  EXPECT_NE(keys.base_rsa_modulus_hex, keys.rsa_modulus_hex);
  EXPECT_EQ(keys.base_rsa_exponent_hex, "010001");
  EXPECT_EQ(keys.rsa_exponent_hex, "010001");

  auto settings = TestSettings();
  ASSERT_TRUE(settings);
  std::string first, second;
  ASSERT_TRUE(settings->GetString("voip_aes_const_key_first_half", &first));
  ASSERT_TRUE(settings->GetString("voip_aes_const_key_second_half", &second));
  // The two 8-byte halves, in order.
  EXPECT_EQ(crypto_test::Hex(keys.const_aes_key), crypto_test::Hex(crypto_test::Unhex(first + second)));
  EXPECT_EQ(keys.const_aes_key.size(), 16u);
}

// Each broken settings file gives an error that names the file and the
// setting, leaves the output alone and never repeats a key value.
TEST(VoipKeyMaterialTest, RefusesMissingAndMalformedSettings) {
  struct Case {
    const char* name;
    const char* setting;  // changed or removed; null for whole-file cases
    std::unique_ptr<base::Value> value;  // null removes the setting
    std::string raw_text;                // used when not empty
    const char* error;
  };
  // The 510 digits are valid but two short, while 511 digits and a 'G' have the right length, so
  // only the digit check can refuse them. The number 65537 fails for its type, and the empty
  // exponent for its length, as an empty text holds no bad digit.
  Case cases[] = {
      {"missing modulus", "voip_rsa_modulus", nullptr, "",
       "missing setting \"voip_rsa_modulus\""},
      {"missing AES half", "voip_aes_const_key_second_half", nullptr, "",
       "missing setting \"voip_aes_const_key_second_half\""},
      {"short modulus", "voip_base_rsa_modulus",
       std::make_unique<base::Value>(std::string(510, 'A')), "",
       "setting \"voip_base_rsa_modulus\" must be a text of 512 hexadecimal digits"},
      {"modulus not hex", "voip_base_rsa_modulus",
       std::make_unique<base::Value>(std::string(511, 'A') + "G"), "",
       "setting \"voip_base_rsa_modulus\" must be a text of 512 hexadecimal digits"},
      {"exponent a number", "voip_rsa_exponent", std::make_unique<base::Value>(65537),
       "", "setting \"voip_rsa_exponent\" must be a text of 1 to 8 hexadecimal digits"},
      {"exponent empty", "voip_base_rsa_exponent",
       std::make_unique<base::Value>(std::string()), "",
       "setting \"voip_base_rsa_exponent\" must be a text of 1 to 8"},
      {"AES half too long", "voip_aes_const_key_first_half",
       std::make_unique<base::Value>(std::string(18, '1')), "",
       "setting \"voip_aes_const_key_first_half\" must be a text of 16 hexadecimal digits"},
      {"not JSON", nullptr, nullptr, "{\"voip_rsa_modulus\": ", "not valid JSON"},
      {"not an object", nullptr, nullptr, "[1, 2]", "not a JSON object"},
  };
  crypto_test::TempDir dir;
  // The reference is mutable because a case's value is moved into the settings, which means that
  // each case can run only once.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.raw_text;
    if (text.empty()) {
      auto settings = TestSettings();
      if (c.value)
        settings->SetWithoutPathExpansion(c.setting, std::move(c.value));
      else
        settings->RemoveWithoutPathExpansion(c.setting, nullptr);
      text = ToJson(*settings);
    }
    const std::string path = dir.File("keys.json");
    crypto_test::WriteFile(path, text);

    VoipKeyMaterial keys;
    keys.rsa_modulus_hex = "unchanged";
    std::string error;
    // Created anew for each case, so a message logged by an earlier one cannot satisfy the check
    // below.
    ScopedLogCapture log;
    EXPECT_FALSE(LoadVoipKeyMaterial(base::FilePath(path), &keys, &error));
    EXPECT_NE(error.find("voip key settings " + path + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(keys.rsa_modulus_hex, "unchanged");
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, c.error));
  }
}

TEST(VoipKeyMaterialTest, MissingFileIsAClearError) {
  VoipKeyMaterial keys;
  std::string error;
  ScopedLogCapture log;
  EXPECT_FALSE(LoadVoipKeyMaterial(base::FilePath("/nonexistent/voip_keys.json"),
                                   &keys, &error));
  // The whole text is compared, so a change to the loader's wording or to the limit it names has
  // to be repeated here.
  EXPECT_EQ(error,
            "voip key settings /nonexistent/voip_keys.json: cannot read the file "
            "(missing, unreadable or over 1 MiB)");
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, error));
}

TEST(VoipKeyMaterialTest, NoKeyValueReachesTheLog) {
  auto settings = TestSettings();
  ASSERT_TRUE(settings);
  // A bad value next to good ones: the log names the setting only.
  settings->SetString("voip_aes_const_key_second_half", "0123456789ABCDEZ");
  crypto_test::TempDir dir;
  crypto_test::WriteFile(dir.File("keys.json"), ToJson(*settings));
  ScopedLogCapture log;
  VoipKeyMaterial keys;
  std::string error;
  EXPECT_FALSE(LoadVoipKeyMaterial(base::FilePath(dir.File("keys.json")), &keys, &error));
  std::string first, modulus;
  settings->GetString("voip_aes_const_key_first_half", &first);
  settings->GetString("voip_rsa_modulus", &modulus);
  // Without a logged line the loop below would check nothing and still pass.
  ASSERT_FALSE(log.lines().empty());
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.message.find("0123456789ABCDEZ"), std::string::npos);
    EXPECT_EQ(line.message.find(first), std::string::npos);
    // Searching for the first 16 digits alone also finds a modulus that was logged cut short.
    EXPECT_EQ(line.message.find(modulus.substr(0, 16)), std::string::npos);
  }
}

TEST(VoipKeyMaterialTest, InstallReplacesAndRemoves) {
  // Holds only while no earlier test in the same process has left material installed; the null
  // install at the end keeps it true for a repeated run.
  ASSERT_FALSE(GetVoipKeyMaterial());
  auto keys = std::make_shared<VoipKeyMaterial>();
  keys->rsa_exponent_hex = "03";
  InstallVoipKeyMaterial(keys);
  ASSERT_TRUE(GetVoipKeyMaterial());
  EXPECT_EQ(GetVoipKeyMaterial()->rsa_exponent_hex, "03");
  InstallVoipKeyMaterial(nullptr);
  EXPECT_FALSE(GetVoipKeyMaterial());
}

}  // namespace
}  // namespace voip_protocol
}  // namespace lumora
