#include "protocol/gap/gap_settings.h"

#include <atomic>
#include <cctype>
#include <utility>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/values.h"
#include "network/http_dns_settings.h"
#include "protocol/gap/rsa_pkcs1.h"

namespace {

// A settings file is a few hundred bytes; refuse anything much larger.
constexpr size_t kMaxSettingsFileSize = 1 << 20;
constexpr size_t kMaxHostLength = 253;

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

bool IsHostText(const std::string& host) {
  if (host.size() > kMaxHostLength)
    return false;
  for (char c : host) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!isalnum(u) && c != '.' && c != '-' && c != ':' && c != '_')
      return false;
  }
  return true;
}

std::shared_ptr<const GapSettings>& InstalledSettings() {
  static std::shared_ptr<const GapSettings>* installed = new std::shared_ptr<const GapSettings>();
  return *installed;
}

}  // namespace

bool ParseGapSettings(const std::string& json_text, GapSettings* out, std::string* error) {
  int code = 0;
  std::string message;
  std::unique_ptr<base::Value> root =
      base::JSONReader::ReadAndReturnError(json_text, base::JSON_PARSE_RFC, &code, &message);
  if (!root) {
    *error = "not valid JSON (" + message + ")";
    return false;
  }
  const base::DictionaryValue* settings = nullptr;
  if (!root->GetAsDictionary(&settings)) {
    *error = "not a JSON object";
    return false;
  }
  GapSettings parsed;
  if (!ReadTextSetting(*settings, "gap_host", &parsed.host, error))
    return false;
  if (!IsHostText(parsed.host)) {
    *error = "setting \"gap_host\" must be a host name or an address literal";
    return false;
  }
  const base::Value* port = nullptr;
  if (!settings->GetWithoutPathExpansion("gap_port", &port)) {
    *error = "missing setting \"gap_port\"";
    return false;
  }
  if (!port->is_int() || port->GetInt() < 1 || port->GetInt() > 65535) {
    *error = "setting \"gap_port\" must be a number from 1 to 65535";
    return false;
  }
  parsed.port = static_cast<uint16_t>(port->GetInt());
  if (!ReadTextSetting(*settings, "gap_rsa_public_key", &parsed.rsa_public_key_pem, error))
    return false;
  rsa_pkcs1::PemStatus status = rsa_pkcs1::PemStatus::kOk;
  if (!rsa_pkcs1::ReadRsaPem(parsed.rsa_public_key_pem.data(), parsed.rsa_public_key_pem.size(),
                             rsa_pkcs1::PemKind::kPublic, &status)) {
    *error = "setting \"gap_rsa_public_key\" must be the PEM text of an RSA public key";
    return false;
  }
  *out = std::move(parsed);
  return true;
}

bool LoadGapSettings(const base::FilePath& path, GapSettings* out, std::string* error) {
  std::string text;
  std::string reason;
  if (!base::ReadFileToStringWithMaxSize(path, &text, kMaxSettingsFileSize)) {
    reason = "cannot read the file (missing, unreadable or over 1 MiB)";
  } else if (ParseGapSettings(text, out, &reason)) {
    return true;
  }
  *error = "GAP settings " + path.value() + ": " + reason;
  LOG(ERROR) << *error;
  return false;
}

void InstallGapSettings(std::shared_ptr<const GapSettings> settings) {
  // HTTP DNS keeps the GAP host's addresses fresh.
  network::SetGapServerHost(settings ? settings->host : std::string());
  std::atomic_store(&InstalledSettings(), std::move(settings));
}

std::shared_ptr<const GapSettings> GetGapSettings() {
  return std::atomic_load(&InstalledSettings());
}
