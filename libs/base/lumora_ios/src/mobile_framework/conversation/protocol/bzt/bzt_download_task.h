// BztDownloadTask downloads one file of the file-transfer service to a
// local path: it asks the CGI "get_bzt_download_url" for the address when
// it was given a file id, fetches the file as one range or, above 5 MiB
// with a second dispatcher, as two ranges at once, continues what a former
// attempt left on disk, deciphers the file when the server gave a key and
// checks its MD5.
//
// Files of a download with target path P:
//   P        the target. One range writes into it directly.
//   P + "-m" the data file of a two-range download (both ranges write at
//            their own offsets); moved onto P when both are complete.
//   P + "-f" the progress record of a two-range download.
//   P + ".tmp" the enciphered file while it is deciphered into P.
// A failed download leaves what it fetched for the next attempt; a file
// whose MD5 differs from the server's, or that cannot be deciphered, is
// deleted and the download fails.
//
// P must lie inside a "qdxfiledownload" directory, given without "." or
// ".." components; any other target is refused before anything on disk is
// touched (the task may recursively replace a non-directory that stands
// where P's directory belongs).
//
//   scoped_refptr<BztDownloadTask> task = new BztDownloadTask(
//       session, file_id, size, url, path, dispatcher,
//       base::Bind(&Backend::OnResult, weak), base::Bind(&Backend::OnProgress, weak));
//   task->SetSecondRangeDispatcher(file_extra_dispatcher);
//   task->Start();
//
// Result codes: 0 success; 400, 402, 410, 411, 2020 for the CGI's head
// codes; 1 for every other failure, a cancelled download included.
//
// At quit the program cancels the downloads in flight
// (CancelRunningDownloads) instead of leaving them where the stopped
// threads find them: each ends as a cancelled download does, its owner told
// and its statistics written, with what it fetched left for the next
// attempt.
//
// Threading: created, started and run on client thread 7; the callbacks
// run synchronously there.

#ifndef CONVERSATION_PROTOCOL_BZT_BZT_DOWNLOAD_TASK_H_
#define CONVERSATION_PROTOCOL_BZT_BZT_DOWNLOAD_TASK_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "conversation/protocol/bzt/bzt_download_statistics.h"
#include "model/proto/qdx_file.pb.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/lumora_protocol_task.h"
#include "protocol/task/simple_protocol_task2.h"
#include "protocol/task/task_login_session.h"

namespace network {
class NetWorkFileBuffer;
}  // namespace network

namespace conversation {
namespace protocol {

// Whether |path| is absolute, free of "." and ".." components and inside a
// directory named "qdxfiledownload".
bool IsInsideDownloadRoot(const base::FilePath& path);

class BztDownloadTask final : public LumoraProtocolTask {
 public:
  using ResultCallback = base::Callback<void(int32_t, const std::string&)>;
  using ProgressCallback = base::Callback<void(const std::string&, uint64_t, uint64_t)>;
  using UrlTask = ::protocol::SimpleProtocolTask2<::protocol::SimpleProtocolTask2CallbackTraitsDefault>;

  enum DownloadState {
    STATE_GET_URL = 8,
    STATE_DOWNLOAD = 9,
  };

  static constexpr int32_t kCmdGetDownloadUrl = 23;
  static constexpr int64_t kTwoRangeThreshold = 5242880;
  static constexpr uint64_t kResumeOverlap = 16384;
  static constexpr uint64_t kCacheSaveIntervalMs = 3000;
  static constexpr uint64_t kDecryptBlock = 1048576;
  static constexpr int64_t kMd5CheckLimit = 52428800;
  static constexpr size_t kMd5Chunk = 8192;
  static constexpr size_t kMaxCacheFile = 4096;

  // Cancels every download that has begun (DoCommand) and not yet called
  // back; |all_ended| runs once the last of them has called back, at once
  // when none runs. Client thread 7.
  static void CancelRunningDownloads(const base::Closure& all_ended);
  static size_t RunningDownloadCountForTesting();

  BztDownloadTask(scoped_refptr<TaskLoginSession> session,
                  const std::string& file_id,
                  int64_t file_size,
                  const std::string& url,
                  const base::FilePath& path,
                  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                  const ResultCallback& result_callback,
                  const ProgressCallback& progress_callback);

  void SetSecondRangeDispatcher(scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher);

  // Set by the back end right after construction.
  void set_cookie(const std::string& cookie) { cookie_ = cookie; }
  void set_referer(const std::string& referer) { referer_ = referer; }
  void set_check_code(const std::string& code) { check_code_ = code; }
  void set_check_bid(const std::string& bid) { check_bid_ = bid; }
  void set_use_lumora_bzt(bool use) { use_lumora_bzt_ = use; }
  void set_scale_image(bool scale) { scale_image_ = scale; }

  // ProtocolTask:
  void ConfigTaskAndConnection(network::CurlConnection* connection) override;
  void Cancel() override;
  void DoCommand() override;
  void Process() override;
  void DoCallback(bool success) override;

  // What a "get_bzt_download_url" reply would set, for tests that fetch
  // from a plain address: the hex key and the MD5.
  void SetUrlReplyForTesting(const std::string& aes_key_hex, const std::string& md5) {
    aes_key_ = aes_key_hex;
    file_md5_ = md5;
  }

  // For tests: puts |task| (or nothing) in sub-task slot |slot| (0 or 1),
  // as the download's own steps do.
  void SetSubTaskForTesting(size_t slot, scoped_refptr<ProtocolTask> task) {
    sub_task_[slot] = std::move(task);
  }

  // For tests: what the run decided.
  bool concurrent() const { return concurrent_; }
  int md5_state() const { return md5_state_; }
  int32_t result_code() const { return result_code_; }
  const scoped_refptr<BztDownloadStatistics>& statistics() const { return statistics_; }

 private:
  ~BztDownloadTask() override;

  void GetDownloadUrl();
  void OnGetDownloadUrl(UrlTask* task, int result);
  void DoDownloadFile();
  void StartOneRange();
  void StartTwoRanges();
  // Reads P + "-f"; false when it is missing, damaged or does not fit this
  // file, so that the download starts afresh. |unreadable_now| says it is
  // there but cannot be read now: this attempt fails and keeps it.
  bool LoadProgressCache(bool* unreadable_now);
  void NewProgressCache();
  void SaveProgressCache();
  void OnDownloadFilePieceCallback2(uint64_t task_id,
                                    bool success,
                                    bool finished,
                                    uint64_t range_origin,
                                    uint64_t range_end,
                                    uint64_t downloaded,
                                    uint64_t total);
  void OnDownloadFileCallback(bool success, bool finished, uint64_t downloaded, uint64_t total);
  // Moves the data into place, deciphers and checks it; false on failure.
  bool CompleteFile();
  bool DecryptFile();
  void Report(bool success);
  void Fail(int32_t code);
  std::string P(const char* suffix) const { return path_.value() + suffix; }

  const base::FilePath path_;
  const std::string file_id_;
  int64_t file_size_;
  std::string url_;
  std::string cookie_;
  std::string referer_;
  std::string check_code_;
  std::string check_bid_;
  std::string aes_key_;
  std::string file_md5_;
  bool scale_image_ = false;
  std::string image_size_;
  bool use_lumora_bzt_ = false;
  bool restart_ = false;
  scoped_refptr<TaskLoginSession> session_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  scoped_refptr<network::HttpCgiTaskDispatcher> second_dispatcher_;
  ResultCallback result_callback_;
  ProgressCallback progress_callback_;
  scoped_refptr<ProtocolTask> sub_task_[2];
  scoped_refptr<BztDownloadStatistics> statistics_;
  std::unique_ptr<network::NetWorkFileBuffer> main_file_;
  std::shared_ptr<pb::BztConcurrentDownloadCache> cache_;
  std::mutex cache_lock_;
  uint64_t last_cache_save_ = 0;
  uint64_t download_start_ = 0;
  uint64_t download_end_ = 0;
  uint64_t bytes_at_start_ = 0;
  int64_t final_length_ = -1;
  bool user_aborted_ = false;
  bool concurrent_ = false;
  bool transfer_started_ = false;
  int md5_state_ = kMd5NotCompared;
  int32_t result_code_ = 0;
};

}  // namespace protocol
}  // namespace conversation

#endif  // CONVERSATION_PROTOCOL_BZT_BZT_DOWNLOAD_TASK_H_
