// BztFileManager: the account's file transfers as the user interface sees
// them. It downloads files named by a file id or a URL into the account's
// cache "qdxfiledownload" and uploads local files (always through the big
// CDN). One job per file: repeated requests for a file share its transfer,
// and every caller hears its progress and its end.
//
// Uploading a document (what the meeting's document panel does):
//
//   BztFileManager* files = service_manager->GetBztFileManager();
//   files->UploadLocalFile(path, /*encrypt=*/false,
//       base::Bind(&Panel::OnUploaded, weak),      // (code, file id, MD5)
//       base::Bind(&Panel::OnUploadProgress, weak)); // (file id, done, total)
//   files->StopUpload(path);
//
// The file id of a good upload is what others download it by:
// DownloadByBztParam with `file_id` set asks the service for the address.
//
// Downloads answer at once when the cache already holds the file. Only a
// complete download reaches its final path; a failed one (non-zero code)
// leaves its partial ".tmp" file beside it, and the next request for the
// file continues from there.
//
// Threading: client thread 0 only; results arrive there.

#ifndef BZT_BZT_FILE_MANAGER_H_
#define BZT_BZT_FILE_MANAGER_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "common/service/service_base.h"
#include "model/proto/qdx_file.pb.h"

class BztService;

struct BztFileTransmissionJob {
  // (code, file id, local path) for downloads; (code, file id, MD5) for
  // uploads. Code 0 is success.
  using DoneCallback = base::Callback<void(int64_t, const std::string&, const std::string&)>;
  // (identifying text, transferred, total).
  using ProgressCallback = base::Callback<void(const std::string&, uint64_t, uint64_t)>;

  bool running = false;
  bool stopped = false;
  bool succeeded = false;
  std::string file_id;
  std::string file_url;
  base::FilePath local_path;
  int64_t total_size = 0;
  int64_t transferred_size = 0;
  int64_t result = 0;
  std::list<DoneCallback> upload_done_callbacks;
  std::list<DoneCallback> download_done_callbacks;
  std::list<ProgressCallback> progress_callbacks;
  uint64_t owner_key = 0;
};

class BztFileManager final : public service::ServiceBase {
 public:
  using DoneCallback = BztFileTransmissionJob::DoneCallback;
  using ProgressCallback = BztFileTransmissionJob::ProgressCallback;
  using PathCallback = base::Callback<void(const std::string&)>;
  using Job = std::shared_ptr<BztFileTransmissionJob>;

  explicit BztFileManager(service::ServiceContext* context);
  ~BztFileManager() override;
  BztFileManager(const BztFileManager&) = delete;
  BztFileManager& operator=(const BztFileManager&) = delete;

  void DownloadByBztParam(const pb::BztDownloadParam& request,
                          const DoneCallback& done,
                          const ProgressCallback& progress);
  void DownloadByUrl(const std::string& url,
                     const DoneCallback& done,
                     const ProgressCallback& progress);
  void BztUploadFile(const pb::BztUploadParam& request,
                     const DoneCallback& done,
                     const ProgressCallback& progress);
  // BztUploadFile of |path|, optionally enciphered (pictures never are).
  void UploadLocalFile(const base::FilePath& path,
                       bool encrypt,
                       const DoneCallback& done,
                       const ProgressCallback& progress);
  // True when a job exists for the path (a running one is stopped).
  bool StopUpload(const std::string& path);
  // True when a job exists for the file id or URL (a running one is
  // stopped).
  bool StopDownload(const std::string& file_id_or_url);
  Job GetUploadJob(const std::string& path);
  void GetDownloadedFilePath(const std::string& file_id_or_url, const PathCallback& callback);
  base::FilePath GetDownloadDirectory() const { return download_dir_; }

  // The cache key of a file id or URL: its MD5 as 32 lower-case digits.
  static std::string DownloadKey(const std::string& file_id_or_url);
  BztService* service_for_testing() { return service_.get(); }

 private:
  struct Jobs {
    std::map<std::string, Job> upload_jobs;
    std::map<std::string, Job> download_jobs;
  };

  std::string CheckDownloadedFile(const std::string& key) const;
  void BztDownloadFile(const std::string& key,
                       const pb::BztDownloadParam& request,
                       const DoneCallback& done,
                       const ProgressCallback& progress);
  void OnDownloadFinish(Job job,
                        uint64_t owner_key,
                        pb::BztDownloadParam request,
                        std::string key,
                        int32_t code,
                        const std::string& file_id);
  void OnDownloadProgress(Job job,
                          uint64_t owner_key,
                          pb::BztDownloadParam request,
                          const std::string& text,
                          uint64_t transferred,
                          uint64_t total);
  void OnUploadFinish(Job job,
                      uint64_t owner_key,
                      std::string path,
                      int32_t code,
                      const std::string& file_id,
                      const std::string& md5);
  void OnUploadProgress(Job job,
                        uint64_t owner_key,
                        std::string path,
                        const std::string& file_id,
                        uint64_t transferred,
                        uint64_t total);

  std::unique_ptr<Jobs> jobs_;
  std::unique_ptr<BztService> service_;
  base::FilePath download_dir_;
};

#endif  // BZT_BZT_FILE_MANAGER_H_
