#include "base/base_paths_posix.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"

namespace base {

namespace {

// The absolute path in |name|, or empty.
FilePath AbsolutePathFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/')
    return FilePath();
  return FilePath(value).StripTrailingSeparators();
}

// Reads one value of user-dirs.dirs: "$HOME/Documents" or "/abs/path", in
// double quotes, with backslash escapes. Empty when it is neither.
FilePath ParseUserDirValue(StringPiece value, const FilePath& home) {
  value = TrimWhitespaceASCII(value, TRIM_ALL);
  if (value.size() < 2 || value.front() != '"')
    return FilePath();
  std::string text;
  bool closed = false;
  for (size_t i = 1; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      text.push_back(value[++i]);
    } else if (c == '"') {
      closed = true;
      break;
    } else {
      text.push_back(c);
    }
  }
  if (!closed)
    return FilePath();
  constexpr StringPiece kHome = "$HOME";
  if (StartsWith(text, kHome, CompareCase::SENSITIVE)) {
    StringPiece rest = StringPiece(text).substr(kHome.size());
    if (!rest.empty() && rest.front() != '/')
      return FilePath();  // "$HOMEX" is not the home directory.
    FilePath result = home.Append(rest);
    return result.StripTrailingSeparators();
  }
  if (text.empty() || text.front() != '/')
    return FilePath();
  return FilePath(text).StripTrailingSeparators();
}

}  // namespace

bool GetHomeDirectory(FilePath* result) {
  FilePath home = AbsolutePathFromEnvironment("HOME");
  if (home.empty()) {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
      home = FilePath(found->pw_dir).StripTrailingSeparators();
    }
  }
  if (home.empty())
    return false;
  *result = home;
  return true;
}

bool GetXDGDirectory(const char* env_name, const char* fallback_in_home, FilePath* result) {
  FilePath path = AbsolutePathFromEnvironment(env_name);
  if (path.empty()) {
    FilePath home;
    if (!GetHomeDirectory(&home))
      return false;
    path = home.Append(fallback_in_home);
  }
  *result = path;
  return true;
}

bool GetXDGUserDirectory(const char* name, const char* fallback_in_home, FilePath* result) {
  FilePath home;
  if (!GetHomeDirectory(&home))
    return false;
  FilePath config;
  std::string contents;
  if (GetXDGDirectory("XDG_CONFIG_HOME", ".config", &config) &&
      ReadFileToStringWithMaxSize(config.Append("user-dirs.dirs"), &contents, 64 * 1024)) {
    const std::string variable = std::string("XDG_") + name + "_DIR";
    FilePath found;
    for (const std::string& line :
         SplitString(contents, "\n", TRIM_WHITESPACE, SPLIT_WANT_NONEMPTY)) {
      if (!StartsWith(line, variable, CompareCase::SENSITIVE))
        continue;
      StringPiece rest =
          TrimWhitespaceASCII(StringPiece(line).substr(variable.size()), TRIM_LEADING);
      if (rest.empty() || rest.front() != '=')
        continue;
      FilePath value = ParseUserDirValue(rest.substr(1), home);
      if (!value.empty())
        found = value;  // The last valid line wins, as in a shell.
    }
    if (!found.empty()) {
      *result = found;
      return true;
    }
  }
  *result = home.Append(fallback_in_home);
  return true;
}

bool PathProviderPosix(int key, FilePath* result) {
  switch (key) {
    case DIR_APP_DATA:
      return GetXDGDirectory("XDG_DATA_HOME", ".local/share", result);
    case DIR_USER_DOCUMENTS:
      return GetXDGUserDirectory("DOCUMENTS", "Documents", result);
    case DIR_USER_LIBRARY:
      return GetXDGDirectory("XDG_CONFIG_HOME", ".config", result);
    case DIR_CACHE:
      return GetXDGDirectory("XDG_CACHE_HOME", ".cache", result);
    case DIR_USER_DESKTOP:
      return GetXDGUserDirectory("DESKTOP", "Desktop", result);
    default:
      return false;
  }
}

}  // namespace base
