/*
 * Reads the log-upload host from JSON text and checks it before handing it out.
 * LoadLogUploadSettings gives settings_file::Load a parser that calls ParseLogUploadSettings, so
 * text from a file and text passed in directly go through the same check.
 */
#include "main/log_upload_settings.h"

#include <memory>

#include "base/files/file_path.h"
#include "base/values.h"
#include "common/utility/settings_file.h"

namespace macvigilo {

bool ParseLogUploadSettings(const std::string& json_text, LogUploadSettings* out, std::string* error) {
  std::unique_ptr<base::DictionaryValue> settings = settings_file::ParseObject(json_text, error);
  if (!settings)
    return false;
  // Filled aside and copied to |out| only once the host has passed, so a failed parse leaves the
  // caller's settings as they were.
  LogUploadSettings parsed;
  if (!settings->GetString("log_upload_host", &parsed.log_upload_host) ||
      parsed.log_upload_host.empty() || !settings_file::IsHostText(parsed.log_upload_host)) {
    *error = "setting \"log_upload_host\" must be a host or host:port text";
    return false;
  }
  *out = parsed;
  return true;
}

bool LoadLogUploadSettings(const base::FilePath& path, LogUploadSettings* out, std::string* error) {
  return settings_file::Load(path, "log upload settings",
                             [out](const std::string& text, std::string* reason) {
                               return ParseLogUploadSettings(text, out, reason);
                             },
                             error);
}

}  // namespace macvigilo
