/*
 * Turns requests into jobs, kept in one map for downloads (by MD5 key) and one for uploads (by
 * local path), and lets the service do the transfers. A start either joins a running job or marks
 * a job running, stamps it with a fresh owner key and hands it to the service. The service's
 * reports come back to the progress and finish handlers, which drop those bearing an older owner
 * key. A download passes through a ".tmp" file to its final path, and the presence of that final
 * file is what answers later requests.
 */
#include "bzt/bzt_file_manager.h"

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/md5.h"
#include "bzt/bzt_service.h"
#include "common/runtime/unique_id.h"
#include "common/service/service_context.h"
#include "common/utility/url_util.h"

namespace {

constexpr char kDownloadDirectory[] = "qdxfiledownload";
// The download was whole but could not take its final place.
constexpr int32_t kPlaceFailed = 1;

// A missing or unreadable file counts as 0 bytes, so callers can compare sizes without testing for
// existence first.
int64_t SizeOf(const base::FilePath& path) {
  int64_t size = 0;
  if (!base::GetFileSize(path, &size))
    return 0;
  return size;
}

// A free function, so that the task posted to the IO thread needs nothing from the manager and can
// run after it is gone.
void DeleteTemporary(const base::FilePath& path) {
  LOG(WARNING) << "BztDownloadFile download finished and delete tmp file!";
  base::DeleteFile(path, false);
}

}  // namespace

// Only the path is worked out here; the directory itself is made when a download starts.
BztFileManager::BztFileManager(service::ServiceContext* context)
    : ServiceBase(context),
      jobs_(new Jobs),
      service_(new BztService(context)),
      download_dir_(context->GetProfilePath().Append(kDownloadDirectory)) {}

BztFileManager::~BztFileManager() = default;

// Hashing turns a URL with slashes and query text into one plain file name of fixed length. The
// same key names the job in the map and the file on disk.
std::string BztFileManager::DownloadKey(const std::string& file_id_or_url) {
  return base::MD5String(file_id_or_url);
}

// Presence alone is tested, not size or content. This relies on unfinished data staying under the
// ".tmp" name, so nothing may write partial data to the bare key.
std::string BztFileManager::CheckDownloadedFile(const std::string& key) const {
  const base::FilePath path = download_dir_.Append(key);
  return base::PathExists(path) ? path.value() : std::string();
}

void BztFileManager::DownloadByUrl(const std::string& url,
                                   const DoneCallback& done,
                                   const ProgressCallback& progress) {
  pb::BztDownloadParam request;
  request.set_file_url(url);
  DownloadByBztParam(request, done, progress);
}

void BztFileManager::DownloadByBztParam(const pb::BztDownloadParam& request,
                                        const DoneCallback& done,
                                        const ProgressCallback& progress) {
  if (request.file_id().empty() && request.file_url().empty()) {
    LOG(ERROR) << "BZTLOG DownloadByBztParam empty BZT file_id and file_url!";
    if (!done.is_null())
      done.Run(1, request.file_id(), std::string());
    return;
  }
  // The file id wins when both are set. A file asked for once by id and once by URL therefore has
  // two keys, two jobs and two cached files.
  const std::string key =
      DownloadKey(request.file_id().empty() ? request.file_url() : request.file_id());
  const std::string present = CheckDownloadedFile(key);
  // A cache hit answers before this call returns, with code 0 and an empty file id, and creates no
  // job.
  if (!present.empty()) {
    if (!done.is_null())
      done.Run(0, std::string(), present);
    return;
  }
  BztDownloadFile(key, request, done, progress);
}

void BztFileManager::BztDownloadFile(const std::string& key,
                                     const pb::BztDownloadParam& request,
                                     const DoneCallback& done,
                                     const ProgressCallback& progress) {
  // A joining request only adds its callbacks. Its other fields, such as the file size, have no
  // effect on the transfer under way.
  auto found = jobs_->download_jobs.find(key);
  if (found != jobs_->download_jobs.end() && found->second->running) {
    if (!done.is_null())
      found->second->download_done_callbacks.push_back(done);
    if (!progress.is_null())
      found->second->progress_callbacks.push_back(progress);
    return;
  }
  const uint64_t owner_key = GenerateUniqueId();
  const base::FilePath final_path = download_dir_.Append(key);
  // The partial file lies beside the final one as "<key>.tmp", so a rename within one directory is
  // enough to finish.
  const base::FilePath temp_path = final_path.AddExtension("tmp");
  pb::BztDownloadParam copy(request);
  copy.set_file_path(final_path.value());
  copy.set_temp_path(temp_path.value());
  Job job;
  if (found == jobs_->download_jobs.end()) {
    job = std::make_shared<BztFileTransmissionJob>();
    job->file_id = request.file_id();
    job->file_url = request.file_url();
    job->total_size = request.file_size();
    job->local_path = final_path;
    // Starts the count at what is already on disk: with no final file and 3000 bytes in the ".tmp"
    // file, max(0, 3000) gives 3000.
    job->transferred_size = std::max(SizeOf(final_path), SizeOf(temp_path));
    jobs_->download_jobs[key] = job;
  } else {
    // An entry that is not running was stopped and has not reported its end. Callbacks still
    // waiting in it are kept and will hear the new run.
    job = found->second;
  }
  // The state and owner key must be set before the service starts, because the handlers judge
  // every report by them.
  job->running = true;
  job->stopped = false;
  job->result = 0;
  job->owner_key = owner_key;
  if (!done.is_null())
    job->download_done_callbacks.push_back(done);
  if (!progress.is_null())
    job->progress_callbacks.push_back(progress);
  base::CreateDirectory(temp_path.DirName());
  const int64_t actual = SizeOf(final_path);
  if (request.file_size() != 0 && base::PathExists(final_path) && actual > request.file_size()) {
    LOG(ERROR) << "BZTLOG BztDownloadFile Error! Actual file size(" << actual
               << ") is larger than supposed file size(" << request.file_size()
               << "), force redownload! file id: " << request.file_id()
               << ", file path: " << final_path.value() << ", file url: " << UrlForLog(request.file_url());
    base::DeleteFile(final_path, false);
  }
  // Through the weak pointer, reports are dropped once the manager is destroyed. The bound job
  // pointer keeps the job alive even after it leaves the map.
  base::WeakPtr<BztFileManager> weak = base::AsWeakPtr(this);
  service_->StartDownload(
      copy, base::Bind(&BztFileManager::OnDownloadFinish, weak, job, owner_key, copy, key),
      base::Bind(&BztFileManager::OnDownloadProgress, weak, job, owner_key, copy));
}

void BztFileManager::OnDownloadFinish(Job job,
                                      uint64_t owner_key,
                                      pb::BztDownloadParam request,
                                      std::string key,
                                      int32_t code,
                                      const std::string& file_id) {
  // A stopped and restarted job is the same object with a new key. If the first run had 7 and the
  // second 8, a late end carrying 7 stops here and leaves the callbacks for run 8.
  if (job->owner_key != owner_key) {
    LOG(ERROR) << "BZTLOG BztDownloadFile completed! owner_key changed! file_id: " << job->file_id
               << " file_url: " << UrlForLog(job->file_url);
    return;
  }
  const base::FilePath final_path(request.file_path());
  const base::FilePath temp_path(request.temp_path());
  // Only a complete file takes the final place, which the next request
  // takes for a file in the cache. A failed download keeps its partial
  // ".tmp" file, which the next attempt continues.
  if (code == 0 && request.file_path() != request.temp_path() && base::PathExists(temp_path) &&
      !base::Move(temp_path, final_path)) {
    // Reached only when the move has failed. The copy already serves as the final file, so
    // removing the temporary one can wait for the IO thread.
    if (base::CopyFile(temp_path, final_path)) {
      LumoraThread::PostTask(LumoraThread::IO, FROM_HERE, base::Bind(&DeleteTemporary, temp_path));
    } else {
      // Whatever the copy left there would be served as the whole file.
      LOG(ERROR) << "BZTLOG BztDownloadFile cannot put the file in place: " << final_path.value();
      base::DeleteFile(final_path, true);
      // From here on the download counts as failed, so callers are not told of a file that is not
      // there.
      code = kPlaceFailed;
    }
  }
  job->running = false;
  job->succeeded = code == 0;
  job->result = code;
  // The list is emptied and the job removed from the map before any callback runs, so a callback
  // may ask for the same file again and get a new job. The final path is passed on failure too;
  // callers must look at the code first.
  std::list<DoneCallback> callbacks;
  callbacks.swap(job->download_done_callbacks);
  job->progress_callbacks.clear();
  auto found = jobs_->download_jobs.find(key);
  if (found != jobs_->download_jobs.end() && found->second == job)
    jobs_->download_jobs.erase(found);
  // The callbacks see the file at its final place.
  for (const DoneCallback& callback : callbacks)
    callback.Run(code, file_id, final_path.value());
}

void BztFileManager::OnDownloadProgress(Job job,
                                        uint64_t owner_key,
                                        pb::BztDownloadParam request,
                                        const std::string&,
                                        uint64_t transferred,
                                        uint64_t total) {
  if (job->owner_key != owner_key) {
    LOG(ERROR) << "BztDownloadFile progress! owner_key changed! file_id: " << job->file_id;
    return;
  }
  job->total_size = static_cast<int64_t>(total);
  job->transferred_size = static_cast<int64_t>(transferred);
  // After a stop the sizes are still recorded, but callers hear no more progress.
  if (!job->running)
    return;
  // Callers get the id or URL they asked with; the text sent by the service is ignored.
  const std::string& text = request.file_id().empty() ? request.file_url() : request.file_id();
  // Iterates over a copy, since a callback may join the job and so change the list.
  const auto callbacks = job->progress_callbacks;
  for (const ProgressCallback& callback : callbacks)
    callback.Run(text, transferred, total);
}

void BztFileManager::UploadLocalFile(const base::FilePath& path,
                                     bool encrypt,
                                     const DoneCallback& done,
                                     const ProgressCallback& progress) {
  pb::BztUploadParam request;
  request.set_file_path(path.value());
  request.set_encrypt(encrypt);
  request.set_use_big_cdn(true);
  BztUploadFile(request, done, progress);
}

void BztFileManager::BztUploadFile(const pb::BztUploadParam& request,
                                   const DoneCallback& done,
                                   const ProgressCallback& progress) {
  const std::string path = request.file_path();
  // Uploads are keyed by the path exactly as given, so two spellings of one path make two jobs.
  auto found = jobs_->upload_jobs.find(path);
  if (found != jobs_->upload_jobs.end() && found->second->running) {
    if (!done.is_null())
      found->second->upload_done_callbacks.push_back(done);
    if (!progress.is_null())
      found->second->progress_callbacks.push_back(progress);
    return;
  }
  const uint64_t owner_key = GenerateUniqueId();
  Job job;
  if (found == jobs_->upload_jobs.end()) {
    job = std::make_shared<BztFileTransmissionJob>();
    job->local_path = base::FilePath(path);
    jobs_->upload_jobs[path] = job;
  } else {
    // Reuses a job that failed or was stopped.
    job = found->second;
  }
  job->running = true;
  job->stopped = false;
  job->result = 0;
  job->owner_key = owner_key;
  if (!done.is_null())
    job->upload_done_callbacks.push_back(done);
  if (!progress.is_null())
    job->progress_callbacks.push_back(progress);
  const int64_t big_cdn = GetContext()->GetGlobalConfigInt64("mobile_bigcdn_enable");
  LOG(WARNING) << "BztUploadFile mobile_bigcdn_enable=" << (big_cdn == 1 ? 1 : 0);
  // Overrides the request's own choice; the setting read above is only logged.
  pb::BztUploadParam copy(request);
  copy.set_use_big_cdn(true);
  base::WeakPtr<BztFileManager> weak = base::AsWeakPtr(this);
  service_->StartUpload(copy,
                        base::Bind(&BztFileManager::OnUploadFinish, weak, job, owner_key, path),
                        base::Bind(&BztFileManager::OnUploadProgress, weak, job, owner_key, path));
}

void BztFileManager::OnUploadFinish(Job job,
                                    uint64_t owner_key,
                                    std::string path,
                                    int32_t code,
                                    const std::string& file_id,
                                    const std::string& md5) {
  if (job->owner_key != owner_key) {
    LOG(ERROR) << "BztUploadFile completed! owner_key changed! file_path: "
               << job->local_path.value();
    return;
  }
  job->result = code;
  // A failed job stays in the map, where GetUploadJob can still read its result and a new request
  // can restart it. A successful one is removed, so a later upload of the path starts afresh.
  if (code != 0) {
    job->running = false;
  } else {
    job->running = false;
    job->file_id = file_id;
    auto found = jobs_->upload_jobs.find(path);
    if (found != jobs_->upload_jobs.end() && found->second == job)
      jobs_->upload_jobs.erase(found);
  }
  // Swapped out first, so that a callback which retries the upload adds itself to an empty list
  // and waits for the new run.
  std::list<DoneCallback> callbacks;
  callbacks.swap(job->upload_done_callbacks);
  job->progress_callbacks.clear();
  for (const DoneCallback& callback : callbacks)
    callback.Run(code, file_id, md5);
}

void BztFileManager::OnUploadProgress(Job job,
                                      uint64_t owner_key,
                                      std::string,
                                      const std::string& file_id,
                                      uint64_t transferred,
                                      uint64_t total) {
  if (job->owner_key != owner_key) {
    LOG(ERROR) << "BztUploadFile progress! owner_key changed! file_path: "
               << job->local_path.value();
    return;
  }
  job->file_id = file_id;
  job->total_size = static_cast<int64_t>(total);
  job->transferred_size = static_cast<int64_t>(transferred);
  if (!job->running)
    return;
  const auto callbacks = job->progress_callbacks;
  for (const ProgressCallback& callback : callbacks)
    callback.Run(file_id, transferred, total);
}

// Runs no callbacks itself; they stay with the job until an end is reported. Stopping a job that
// is not running still returns true, but does not call the service.
bool BztFileManager::StopUpload(const std::string& path) {
  auto found = jobs_->upload_jobs.find(path);
  if (found == jobs_->upload_jobs.end())
    return false;
  if (found->second->running) {
    // Cleared before the service is told, so progress reported from then on reaches no caller.
    found->second->running = false;
    found->second->stopped = true;
    service_->StopUpload(path);
  }
  return true;
}

// Needs the text that formed the key: the file id if the request had one, otherwise the URL. A job
// started by id is not found by its URL.
bool BztFileManager::StopDownload(const std::string& file_id_or_url) {
  auto found = jobs_->download_jobs.find(DownloadKey(file_id_or_url));
  if (found == jobs_->download_jobs.end())
    return false;
  if (found->second->running) {
    found->second->running = false;
    found->second->stopped = true;
    service_->StopDownload(file_id_or_url);
  }
  return true;
}

// Null if the path has no job, which includes a finished, successful upload. Otherwise the caller
// shares the live job and sees its fields change.
BztFileManager::Job BztFileManager::GetUploadJob(const std::string& path) {
  auto found = jobs_->upload_jobs.find(path);
  return found == jobs_->upload_jobs.end() ? Job() : found->second;
}

void BztFileManager::GetDownloadedFilePath(const std::string& file_id_or_url,
                                           const PathCallback& callback) {
  // Empty text is answered with an empty path directly, because it too would have an MD5 key. The
  // callback runs before this returns, and no download is started.
  const std::string path =
      file_id_or_url.empty() ? std::string() : CheckDownloadedFile(DownloadKey(file_id_or_url));
  if (!callback.is_null())
    callback.Run(path);
}
