/*
 * Turns JSON text into a checked GapSettings and publishes one instance for the whole process.
 * Loading a file hands its text to the parser through a callback, so both routes apply the same
 * checks. Installing and reading meet at one shared pointer that is swapped atomically, and a
 * reader keeps the snapshot it fetched for as long as it holds it.
 */
#include "protocol/gap/gap_settings.h"

#include <atomic>
#include <utility>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "base/values.h"
#include "common/utility/settings_file.h"
#include "network/http_dns_settings.h"
#include "protocol/gap/rsa_pkcs1.h"

namespace {

bool ReadTextSetting(const base::DictionaryValue& settings,
                     const char* name,
                     std::string* out,
                     std::string* error) {
  const base::Value* value = nullptr;
  if (!settings.GetWithoutPathExpansion(name, &value)) {
    *error = std::string("missing setting \"") + name + "\"";
    return false;
  }
  if (!value->is_string() || value->GetString().empty()) {
    *error = std::string("setting \"") + name + "\" must be a non-empty text";
    return false;
  }
  *out = value->GetString();
  return true;
}

// The pointer object is created on first use and never deleted, so threads still running at exit
// can read it. Use the returned reference only through std::atomic_load and std::atomic_store; a
// plain read or assignment would race with other threads.
std::shared_ptr<const GapSettings>& InstalledSettings() {
  static std::shared_ptr<const GapSettings>* installed = new std::shared_ptr<const GapSettings>();
  return *installed;
}

}  // namespace

bool ParseGapSettings(const std::string& json_text, GapSettings* out, std::string* error) {
  std::unique_ptr<base::DictionaryValue> root = settings_file::ParseObject(json_text, error);
  if (!root)
    return false;
  const base::DictionaryValue* settings = root.get();
  // Filled field by field and moved to the caller only after the last check, which is what leaves
  // |out| unchanged on failure.
  GapSettings parsed;
  if (!ReadTextSetting(*settings, "gap_host", &parsed.host, error))
    return false;
  if (!settings_file::IsHostText(parsed.host)) {
    *error = "setting \"gap_host\" must be a host name or an address literal";
    return false;
  }
  const base::Value* port = nullptr;
  if (!settings->GetWithoutPathExpansion("gap_port", &port)) {
    *error = "missing setting \"gap_port\"";
    return false;
  }
  // The type test comes first, so the text "80" is refused. The range test keeps the cast below
  // lossless: 65536 would otherwise become port 0.
  if (!port->is_int() || port->GetInt() < 1 || port->GetInt() > 65535) {
    *error = "setting \"gap_port\" must be a number from 1 to 65535";
    return false;
  }
  parsed.port = static_cast<uint16_t>(port->GetInt());
  if (!ReadTextSetting(*settings, "gap_rsa_public_key", &parsed.rsa_public_key_pem, error))
    return false;
  rsa_pkcs1::PemStatus status = rsa_pkcs1::PemStatus::kOk;
  // The parsed key is dropped at once; only the PEM text is kept. Parsing here makes a bad key
  // fail at load time instead of at the first connection.
  if (!rsa_pkcs1::ReadRsaPem(parsed.rsa_public_key_pem.data(), parsed.rsa_public_key_pem.size(),
                             rsa_pkcs1::PemKind::kPublic, &status)) {
    *error = "setting \"gap_rsa_public_key\" must be the PEM text of an RSA public key";
    return false;
  }
  *out = std::move(parsed);
  return true;
}

bool LoadGapSettings(const base::FilePath& path, GapSettings* out, std::string* error) {
  return settings_file::Load(
      path, "GAP settings",
      [out](const std::string& text, std::string* reason) { return ParseGapSettings(text, out, reason); },
      error);
}

void InstallGapSettings(std::shared_ptr<const GapSettings> settings) {
  // HTTP DNS keeps the GAP host's addresses fresh.
  network::SetGapServerHost(settings ? settings->host : std::string());
  // Comes after the host was read, because the move empties |settings|.
  std::atomic_store(&InstalledSettings(), std::move(settings));
}

std::shared_ptr<const GapSettings> GetGapSettings() {
  return std::atomic_load(&InstalledSettings());
}
