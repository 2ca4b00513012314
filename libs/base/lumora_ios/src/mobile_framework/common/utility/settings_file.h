// What the server settings files share. Each deployment setting (hosts,
// ports, keys) lives in a small JSON object file beside the program, read
// at start-up by the loader of its area:
//
//   bool LoadGapSettings(const base::FilePath& path, GapSettings* out, std::string* error) {
//     return settings_file::Load(path, "GAP settings",
//         [out](const std::string& text, std::string* reason) {
//           return ParseGapSettings(text, out, reason);
//         }, error);
//   }
//
// Errors name the file and the setting, never a value.

#ifndef COMMON_UTILITY_SETTINGS_FILE_H_
#define COMMON_UTILITY_SETTINGS_FILE_H_

#include <functional>
#include <memory>
#include <string>

namespace base {
class DictionaryValue;
class FilePath;
}  // namespace base

namespace settings_file {

// A settings file is a few hundred bytes; anything over this is refused.
constexpr size_t kMaxFileSize = 1 << 20;

// |json_text| as one JSON object; null with |error| set to "not valid JSON
// (<why>)" or "not a JSON object".
std::unique_ptr<base::DictionaryValue> ParseObject(const std::string& json_text, std::string* error);

// Reads |path| and hands its text to |parse|. On failure |error| is
// "<what> <path>: <reason>" and is logged at ERROR. The file's text is
// wiped afterwards, since it may hold keys.
bool Load(const base::FilePath& path,
          const std::string& what,
          const std::function<bool(const std::string& text, std::string* reason)>& parse,
          std::string* error);

// A host name, an address literal (IPv6 in brackets) or either with
// ":port": letters, digits and . - _ : [ ] only, so that nothing a URL
// would read as path, query or credentials gets in. Empty text passes;
// callers decide whether a setting may be empty.
bool IsHostText(const std::string& text);

}  // namespace settings_file

#endif  // COMMON_UTILITY_SETTINGS_FILE_H_
