// The signalling's fixed key material: the two RSA public keys that encipher
// the activation and refresh requests, and the constant AES key of the
// client reports sent before a session exists. The values are the servers';
// they come from a settings file read at start-up, never from the source:
//
//   lumora::voip_protocol::VoipKeyMaterial keys;
//   std::string error;
//   if (!lumora::voip_protocol::LoadVoipKeyMaterial(path, &keys, &error))
//     return false;  // |error| names the file and the setting, no values
//   lumora::voip_protocol::InstallVoipKeyMaterial(
//       std::make_shared<const VoipKeyMaterial>(std::move(keys)));
//
// The settings file is one JSON object of hexadecimal texts:
//   "voip_base_rsa_modulus"   512 digits (2048 bits), crypt method 7
//   "voip_base_rsa_exponent"  1 to 8 digits, e.g. "010001"
//   "voip_rsa_modulus"        512 digits, crypt method 5
//   "voip_rsa_exponent"       1 to 8 digits
//   "voip_aes_const_key_first_half", "voip_aes_const_key_second_half"
//                             16 digits each: the two 8-byte halves of the
//                             constant AES key, crypt method 3
// Other settings in the file are ignored. The repository's test values are
// in voip_keys.test.json beside this file.
//
// Threading: the installed material is immutable and shared; installing and
// reading may happen on any thread.

#ifndef LOGIC_VOIPTALK_VOIPSDK_PROTOCOL_HELPER_VOIP_KEY_MATERIAL_H_
#define LOGIC_VOIPTALK_VOIPSDK_PROTOCOL_HELPER_VOIP_KEY_MATERIAL_H_

#include <memory>
#include <string>

namespace base {
class FilePath;
}  // namespace base

namespace lumora {
namespace voip_protocol {

struct VoipKeyMaterial final {
  VoipKeyMaterial();
  VoipKeyMaterial(VoipKeyMaterial&& other) noexcept;
  VoipKeyMaterial& operator=(VoipKeyMaterial&& other) noexcept;
  // Wipes the AES key.
  ~VoipKeyMaterial();

  VoipKeyMaterial(const VoipKeyMaterial&) = delete;
  VoipKeyMaterial& operator=(const VoipKeyMaterial&) = delete;

  std::string base_rsa_modulus_hex;
  std::string base_rsa_exponent_hex;
  std::string rsa_modulus_hex;
  std::string rsa_exponent_hex;
  std::string const_aes_key;  // 16 bytes: the first half, then the second
};

// Reads the settings from JSON text. On failure |out| is unchanged and
// |error| says which setting is missing or malformed.
bool ParseVoipKeyMaterial(const std::string& json_text,
                          VoipKeyMaterial* out,
                          std::string* error);

// ParseVoipKeyMaterial on the file's contents; failures also name the file
// and are logged at ERROR.
bool LoadVoipKeyMaterial(const base::FilePath& path,
                         VoipKeyMaterial* out,
                         std::string* error);

// The material that the package codec uses from now on; null removes it.
void InstallVoipKeyMaterial(std::shared_ptr<const VoipKeyMaterial> keys);
// Null until material is installed.
std::shared_ptr<const VoipKeyMaterial> GetVoipKeyMaterial();

}  // namespace voip_protocol
}  // namespace lumora

#endif  // LOGIC_VOIPTALK_VOIPSDK_PROTOCOL_HELPER_VOIP_KEY_MATERIAL_H_
