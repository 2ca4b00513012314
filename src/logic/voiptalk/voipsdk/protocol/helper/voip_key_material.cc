/*
 * Turns a JSON settings text into RSA and AES key material and publishes it process-wide. Loading
 * hands the file's text to the parser, which checks each hexadecimal setting, joins the two AES
 * halves into raw bytes and moves the result out only when everything has passed. Installing is a
 * separate step that swaps one shared pointer atomically; readers take their own reference to
 * whatever is installed at that moment.
 */
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"

#include <openssl/crypto.h>

#include <cctype>
#include <cstddef>
#include <utility>

#include "base/files/file_path.h"
#include "base/values.h"
#include "common/utility/settings_file.h"

namespace lumora {
namespace voip_protocol {

namespace {

constexpr size_t kModulusDigits = 512;  // 2048-bit moduli
constexpr size_t kMaxExponentDigits = 8;
constexpr size_t kAesHalfDigits = 16;  // 8 bytes

// Accepts an empty text, so the length bounds in ReadHexSetting are what refuse one. The cast is
// needed because isxdigit is undefined for negative char values.
bool IsHexText(const std::string& text) {
  for (char c : text) {
    if (!isxdigit(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  return (tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

// Turns each pair of digits into one byte, high digit first: "1F" gives 1 * 16 + 15 = 31. A last
// unpaired digit would be dropped, which the fixed even length of the AES halves rules out.
void AppendHexBytes(const std::string& hex, std::string* out) {
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out->push_back(static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1])));
}

// Reads one hexadecimal text of |min_digits| to |max_digits| digits. The
// message names the setting, never its value.
bool ReadHexSetting(const base::DictionaryValue& settings,
                    const char* name,
                    size_t min_digits,
                    size_t max_digits,
                    std::string* out,
                    std::string* error) {
  const base::Value* value = nullptr;
  if (!settings.GetWithoutPathExpansion(name, &value)) {
    *error = std::string("missing setting \"") + name + "\"";
    return false;
  }
  const std::string* text = value->is_string() ? &value->GetString() : nullptr;
  // A value that is not a string leaves |text| null and is refused like a bad length, so a JSON
  // number such as 65537 does not pass.
  if (!text || text->size() < min_digits || text->size() > max_digits ||
      !IsHexText(*text)) {
    *error = std::string("setting \"") + name + "\" must be a text of ";
    if (min_digits == max_digits)
      *error += std::to_string(min_digits);
    else
      *error += std::to_string(min_digits) + " to " + std::to_string(max_digits);
    *error += " hexadecimal digits";
    return false;
  }
  *out = *text;
  return true;
}

// Allocated on first use and never deleted, so no destructor runs at exit while another thread may
// still be reading. The pointer must be accessed through the atomic functions, as in the two
// callers below.
std::shared_ptr<const VoipKeyMaterial>& InstalledMaterial() {
  static std::shared_ptr<const VoipKeyMaterial>* installed =
      new std::shared_ptr<const VoipKeyMaterial>();
  return *installed;
}

}  // namespace

VoipKeyMaterial::VoipKeyMaterial() = default;

VoipKeyMaterial::VoipKeyMaterial(VoipKeyMaterial&& other) noexcept {
  *this = std::move(other);
}

// Copies the AES key and wipes the source, so no stray copy of it stays in
// a moved-from string's inline buffer.
VoipKeyMaterial& VoipKeyMaterial::operator=(VoipKeyMaterial&& other) noexcept {
  if (this == &other)
    return *this;
  base_rsa_modulus_hex = std::move(other.base_rsa_modulus_hex);
  base_rsa_exponent_hex = std::move(other.base_rsa_exponent_hex);
  rsa_modulus_hex = std::move(other.rsa_modulus_hex);
  rsa_exponent_hex = std::move(other.rsa_exponent_hex);
  // The old key is erased before the assignment can reuse or release its buffer. For an empty key
  // the size is zero and nothing is wiped.
  OPENSSL_cleanse(&const_aes_key[0], const_aes_key.size());
  const_aes_key = other.const_aes_key;
  OPENSSL_cleanse(&other.const_aes_key[0], other.const_aes_key.size());
  other.const_aes_key.clear();
  return *this;
}

VoipKeyMaterial::~VoipKeyMaterial() {
  OPENSSL_cleanse(&const_aes_key[0], const_aes_key.size());
}

bool ParseVoipKeyMaterial(const std::string& json_text,
                          VoipKeyMaterial* out,
                          std::string* error) {
  std::unique_ptr<base::DictionaryValue> root = settings_file::ParseObject(json_text, error);
  if (!root)
    return false;
  const base::DictionaryValue* settings = root.get();

  VoipKeyMaterial keys;
  std::string first_half;
  std::string second_half;
  // The chain stops at the first setting that fails, so |error| describes that one. The digits go
  // into locals, which keeps |out| untouched until all six have passed.
  if (!ReadHexSetting(*settings, "voip_base_rsa_modulus", kModulusDigits,
                      kModulusDigits, &keys.base_rsa_modulus_hex, error) ||
      !ReadHexSetting(*settings, "voip_base_rsa_exponent", 1, kMaxExponentDigits,
                      &keys.base_rsa_exponent_hex, error) ||
      !ReadHexSetting(*settings, "voip_rsa_modulus", kModulusDigits,
                      kModulusDigits, &keys.rsa_modulus_hex, error) ||
      !ReadHexSetting(*settings, "voip_rsa_exponent", 1, kMaxExponentDigits,
                      &keys.rsa_exponent_hex, error) ||
      !ReadHexSetting(*settings, "voip_aes_const_key_first_half", kAesHalfDigits,
                      kAesHalfDigits, &first_half, error) ||
      !ReadHexSetting(*settings, "voip_aes_const_key_second_half",
                      kAesHalfDigits, kAesHalfDigits, &second_half, error)) {
    return false;
  }
  AppendHexBytes(first_half, &keys.const_aes_key);
  AppendHexBytes(second_half, &keys.const_aes_key);
  OPENSSL_cleanse(&first_half[0], first_half.size());
  OPENSSL_cleanse(&second_half[0], second_half.size());
  *out = std::move(keys);
  return true;
}

bool LoadVoipKeyMaterial(const base::FilePath& path,
                         VoipKeyMaterial* out,
                         std::string* error) {
  return settings_file::Load(
      path, "voip key settings",
      [out](const std::string& text, std::string* reason) { return ParseVoipKeyMaterial(text, out, reason); },
      error);
}

// A reader that already holds the previous material keeps it alive through its own reference; it
// is destroyed, and its AES key wiped, when the last reference goes.
void InstallVoipKeyMaterial(std::shared_ptr<const VoipKeyMaterial> keys) {
  std::atomic_store(&InstalledMaterial(), std::move(keys));
}

std::shared_ptr<const VoipKeyMaterial> GetVoipKeyMaterial() {
  return std::atomic_load(&InstalledMaterial());
}

}  // namespace voip_protocol
}  // namespace lumora
