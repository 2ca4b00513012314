/*
 * Picks the object that carries out file transfers: the test's own if one is set, otherwise one
 * static adapter that forwards to the current profile's manager. The lookup walks from the
 * application down to that manager, and a null at any step gives null. Since each successful
 * lookup repoints the same adapter, a pointer handed out earlier follows the latest manager.
 */
#include "ui/share_doc/share_doc_files.h"

#include <atomic>

#include "base/files/file_path.h"
#include "bzt/bzt_file_manager.h"
#include "common/runtime/application.h"
#include "common/service/service_manager.h"
#include "profile/profile.h"
#include "profile/profile_manager.h"

namespace zuv {

namespace {

// Not owned: the test keeps its object alive until it sets null again.
std::atomic<ShareDocFiles*> g_files_for_testing{nullptr};

// The current profile's file-transfer manager, narrowed.
class AccountShareDocFiles final : public ShareDocFiles {
 public:
  // Must precede the transfer calls, which use |manager_| without a null test; GetShareDocFiles
  // passes only a non-null manager.
  void Reset(BztFileManager* manager) { manager_ = manager; }

  void DownloadByUrl(const std::string& url, const Done& done, const Progress& progress) override {
    manager_->DownloadByUrl(url, done, progress);
  }
  void UploadLocalFile(const std::string& path, const Done& done,
                       const Progress& progress) override {
    manager_->UploadLocalFile(base::FilePath(path), /*encrypt=*/false, done, progress);
  }
  bool StopUpload(const std::string& path) override { return manager_->StopUpload(path); }

 private:
  BztFileManager* manager_ = nullptr;
};

}  // namespace

ShareDocFiles* GetShareDocFiles() {
  if (ShareDocFiles* files = g_files_for_testing.load())
    return files;
  lumora::Application* application = lumora::Application::GetInstance();
  lumora::ProfileManager* profiles = application ? application->GetProfileManager() : nullptr;
  lumora::Profile* profile = profiles ? profiles->GetCurrentProfile() : nullptr;
  lumora::ServiceManager* services = profile ? profile->GetServiceManager() : nullptr;
  BztFileManager* manager = services ? services->GetBztFileManager() : nullptr;
  if (!manager)
    return nullptr;
  // Thread 0 only; the manager may change with the account, so it is
  // looked up on every call.
  static AccountShareDocFiles files;
  files.Reset(manager);
  return &files;
}

void SetShareDocFilesForTesting(ShareDocFiles* files) {
  g_files_for_testing.store(files);
}

}  // namespace zuv
