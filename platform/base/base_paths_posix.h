// The user's folders, following the XDG base directory and user directory
// conventions:
//
//   key                       folder
//   DIR_APP_DATA (201)        $XDG_DATA_HOME, else ~/.local/share
//   DIR_USER_DOCUMENTS (202)  XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents
//   DIR_USER_LIBRARY (203)    $XDG_CONFIG_HOME, else ~/.config
//   DIR_CACHE (401)           $XDG_CACHE_HOME, else ~/.cache
//   DIR_USER_DESKTOP (9)      XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop
//
// An XDG variable that is empty or not an absolute path is ignored, as the
// conventions require. user-dirs.dirs is read from the configuration folder
// ($XDG_CONFIG_HOME, else ~/.config). The folders are not created here.
// Without a home directory ($HOME, else the user database) the keys that
// need one are unknown.

#ifndef BASE_BASE_PATHS_POSIX_H_
#define BASE_BASE_PATHS_POSIX_H_

namespace base {

class FilePath;

enum {
  PATH_USER_START = 200,

  DIR_APP_DATA,        // 201: application data ("Application Support").
  DIR_USER_DOCUMENTS,  // 202: the user's documents.
  DIR_USER_LIBRARY,    // 203: per-user configuration ("Library").

  PATH_USER_END
};

enum {
  PATH_POSIX_START = 400,

  DIR_CACHE,  // 401: per-user caches.

  PATH_POSIX_END
};

// The provider of the keys above and of DIR_USER_DESKTOP, registered by
// PathService itself.
bool PathProviderPosix(int key, FilePath* result);

// The user's home directory.
bool GetHomeDirectory(FilePath* result);
// The absolute path in environment variable |env_name|, else
// home/|fallback_in_home|.
bool GetXDGDirectory(const char* env_name, const char* fallback_in_home, FilePath* result);
// The folder named XDG_<|name|>_DIR in user-dirs.dirs (e.g. name
// "DOCUMENTS"), else home/|fallback_in_home|.
bool GetXDGUserDirectory(const char* name, const char* fallback_in_home, FilePath* result);

}  // namespace base

#endif  // BASE_BASE_PATHS_POSIX_H_
