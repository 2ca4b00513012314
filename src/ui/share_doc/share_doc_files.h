// The file transfers of the document presentation: page pictures are
// downloaded by URL, the presenter's document is uploaded, both through the
// current account's file-transfer manager (BztFileManager).
//
//   zuv::ShareDocFiles* files = zuv::GetShareDocFiles();
//   if (files)
//     files->DownloadByUrl(url, base::Bind(&Layout::onPage, AsWeakPtr(), url, index),
//                          zuv::ShareDocFiles::Progress());
//
// GetShareDocFiles() is null while no account is logged in; tests put a
// transfer of their own in its place with SetShareDocFilesForTesting().
//
// Threading: client thread 0 (the Qt main thread); callbacks come back
// there, possibly inside the call when the file is at hand already.

#ifndef UI_SHARE_DOC_SHARE_DOC_FILES_H_
#define UI_SHARE_DOC_SHARE_DOC_FILES_H_

#include <stdint.h>

#include <string>

#include "base/callback.h"

namespace zuv {

class ShareDocFiles {
 public:
  // (code, file id or unused text, local path or MD5); code 0 is success.
  using Done = base::Callback<void(int64_t, const std::string&, const std::string&)>;
  // (identifying text, transferred, total).
  using Progress = base::Callback<void(const std::string&, uint64_t, uint64_t)>;

  // Downloads |url| into the account's cache; |done| gets the local path.
  virtual void DownloadByUrl(const std::string& url, const Done& done, const Progress& progress) = 0;
  // Uploads the local file |path| (UTF-8) in the clear; |done| gets the
  // service's file id and the file's MD5.
  virtual void UploadLocalFile(const std::string& path, const Done& done,
                               const Progress& progress) = 0;
  // Stops the upload of |path|; true when there was one.
  virtual bool StopUpload(const std::string& path) = 0;

 protected:
  virtual ~ShareDocFiles() = default;
};

// The current account's transfers, or null.
ShareDocFiles* GetShareDocFiles();
// |files| answers GetShareDocFiles() until reset with null.
void SetShareDocFilesForTesting(ShareDocFiles* files);

}  // namespace zuv

#endif  // UI_SHARE_DOC_SHARE_DOC_FILES_H_
