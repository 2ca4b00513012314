/*
 * Reads small settings files whole, passes the text to a caller's parser and turns each failure
 * into one logged message. ParseObject() and IsHostText() are checks that report to their caller
 * without logging.
 */
#include "common/utility/settings_file.h"

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/values.h"

namespace settings_file {

namespace {

// A 253-character name with ":65535".
constexpr size_t kMaxHostTextLength = 253 + 6;

// Writes through a volatile pointer, since the compiler could drop plain stores to a string that
// is about to be destroyed.
void Wipe(std::string* text) {
  volatile char* bytes = text->empty() ? nullptr : &(*text)[0];
  for (size_t i = 0; i < text->size(); ++i)
    bytes[i] = 0;
}

}  // namespace

std::unique_ptr<base::DictionaryValue> ParseObject(const std::string& json_text, std::string* error) {
  int code = 0;
  std::string message;
  std::unique_ptr<base::Value> root =
      base::JSONReader::ReadAndReturnError(json_text, base::JSON_PARSE_RFC, &code, &message);
  if (!root) {
    *error = "not valid JSON (" + message + ")";
    return nullptr;
  }
  if (!root->is_dict()) {
    *error = "not a JSON object";
    return nullptr;
  }
  return base::DictionaryValue::From(std::move(root));
}

// Calls |parse| only after a successful read; its reason then completes the message. |*error| is
// left alone on success.
bool Load(const base::FilePath& path,
          const std::string& what,
          const std::function<bool(const std::string& text, std::string* reason)>& parse,
          std::string* error) {
  std::string text;
  std::string reason;
  bool parsed = false;
  const base::OwnFileStatus status = base::ReadOwnFile(path, kMaxFileSize, &text);
  if (status == base::OwnFileStatus::kNotRegular)
    reason = "the file is not a regular file";
  else if (status != base::OwnFileStatus::kOk)
    reason = "cannot read the file (missing, unreadable or over 1 MiB)";
  else
    parsed = parse(text, &reason);
  // Done before the result is looked at, so the text is cleared after success and failure alike.
  Wipe(&text);
  if (parsed)
    return true;
  *error = what + " " + path.value() + ": " + reason;
  LOG(ERROR) << *error;
  return false;
}

// Checks length and characters only, not the form: "[::1]:80" passes, and so does an empty text.
bool IsHostText(const std::string& text) {
  if (text.size() > kMaxHostTextLength)
    return false;
  for (char c : text) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    if (!allowed)
      return false;
  }
  return true;
}

}  // namespace settings_file
