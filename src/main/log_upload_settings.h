// Where crash and stall reports are uploaded: the host of the family's
// log-upload service, read at start-up from a settings file beside the
// program, like the other server settings:
//
//   log_upload_settings.json   {"log_upload_host": "logs.example.test:443"}
//
// The upload goes to https://<host>/cgi-bin/log_upload?... over TLS
// verified against the process's trusted roots (the built-in ones, or the
// deployment's from cgi_endpoints.json). Without the file nothing is
// uploaded and the reports stay on disk.
//
// Threading: loaded once on the main thread; read from any thread.

#ifndef MAIN_LOG_UPLOAD_SETTINGS_H_
#define MAIN_LOG_UPLOAD_SETTINGS_H_

#include <string>

namespace base {
class FilePath;
}  // namespace base

namespace macvigilo {

constexpr char kLogUploadSettingsFile[] = "log_upload_settings.json";

struct LogUploadSettings {
  std::string log_upload_host;
};

// False with |error| naming the setting (never a value) when the text is
// not a JSON object with a host text in "log_upload_host".
bool ParseLogUploadSettings(const std::string& json_text, LogUploadSettings* out, std::string* error);
bool LoadLogUploadSettings(const base::FilePath& path, LogUploadSettings* out, std::string* error);

}  // namespace macvigilo

#endif  // MAIN_LOG_UPLOAD_SETTINGS_H_
