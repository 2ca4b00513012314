// Where the GAP long connection goes and the key that opens it: the GAP
// host name (also the key of its address list in the per-host network
// context), the port and the servers' RSA public key. The values are the
// deployment's; they come from a settings file read at start-up, never from
// the source:
//
//   GapSettings settings;
//   std::string error;
//   if (!LoadGapSettings(path, &settings, &error))
//     return false;  // |error| names the file and the setting, no values
//   InstallGapSettings(std::make_shared<const GapSettings>(settings));
//
// The settings file is one JSON object:
//   "gap_host"            host name or address literal, no blanks
//   "gap_port"            1 to 65535 (the servers listen on 8080)
//   "gap_rsa_public_key"  SubjectPublicKeyInfo PEM of an RSA key
// Other settings in the file are ignored. The repository's test values are
// in gap_settings.test.json beside this file (the private half of its key,
// for the stand-in server, in gap_rsa.test_private.pem).
//
// Threading: the installed settings are immutable and shared; installing
// and reading may happen on any thread.

#ifndef PROTOCOL_GAP_GAP_SETTINGS_H_
#define PROTOCOL_GAP_GAP_SETTINGS_H_

#include <cstdint>
#include <memory>
#include <string>

namespace base {
class FilePath;
}  // namespace base

struct GapSettings {
  std::string host;
  uint16_t port = 0;
  std::string rsa_public_key_pem;
};

// Reads the settings from JSON text. On failure |out| is unchanged and
// |error| says which setting is missing or malformed.
bool ParseGapSettings(const std::string& json_text, GapSettings* out, std::string* error);

// ParseGapSettings on the file's contents; failures also name the file and
// are logged at ERROR.
bool LoadGapSettings(const base::FilePath& path, GapSettings* out, std::string* error);

// The settings the GAP connections use from now on; null removes them.
void InstallGapSettings(std::shared_ptr<const GapSettings> settings);
// Null until settings are installed.
std::shared_ptr<const GapSettings> GetGapSettings();

#endif  // PROTOCOL_GAP_GAP_SETTINGS_H_
