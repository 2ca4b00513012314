// The two tasks that fetch a file's bytes from a download address with
// plain HTTP(S) GETs over libcurl and stream them into a local file. The
// download task (bzt_download_task.h) creates, starts and owns them.
//
// BztDownloadUrlTask fetches a whole file into the target and continues
// where the file ends: a target that holds N bytes is completed by a
// request for "bytes=N-", sent with "If-Range" and only when the target's
// validator (bzt_resume_validator.h) says what those N bytes are. The
// validator is written once an answer's headers are accepted, before its
// body, so a transfer that never completes (the program ended) leaves a
// target the next attempt continues. A server
// that answers such a request with 200 instead of 206 makes the connection
// start the body over at byte 0. A 206 that does not continue the same
// file where asked, or a failure status to a ranged request (416 when the
// target is as long as the file), empties the target and the task starts
// over from byte 0 once, before it reports anything.
//
// BztDownloadUrlPiece2Task fetches one byte range ("bytes=B-E") of a file
// downloaded as two ranges at once, writing at the range's own offsets into
// the shared data file, the target path + "-m".
//
//   scoped_refptr<BztDownloadUrlTask> task = new BztDownloadUrlTask(
//       url, size, cookie, referer, path, /*restart=*/false, dispatcher,
//       base::Bind(&Owner::OnBytes, owner));
//   task->set_statistics(statistics);
//   task->Start();
//
// Neither needs login keys nor retries: the owner decides what follows a
// failure. A host name is first resolved through HTTP DNS so that the
// connection can pin it. Log lines show the address without its query.
//
// Threading: client thread 7 only; callbacks run synchronously there.

#ifndef CONVERSATION_PROTOCOL_BZT_BZT_DOWNLOAD_URL_TASK_H_
#define CONVERSATION_PROTOCOL_BZT_BZT_DOWNLOAD_URL_TASK_H_

#include <cstdint>
#include <string>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "conversation/protocol/bzt/bzt_download_statistics.h"
#include "conversation/protocol/bzt/bzt_resume_validator.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/protocol_task.h"

namespace CPlx_Jvk {
class CorpConfig;
}  // namespace CPlx_Jvk

namespace network {
class BaseConnection;
class NetWorkBuffer;
}  // namespace network

namespace conversation {
namespace protocol {

// Whether the corporation configuration asks for an explicit "Host"
// header: its first option "curl_add_host_header" holds a whole signed
// decimal number other than 0.
bool WantsHostHeader(const CPlx_Jvk::CorpConfig* config);

// Where the tasks read the current corporation configuration; null (the
// default) means none was ever set.
using CorpConfigSource = const CPlx_Jvk::CorpConfig* (*)();
void SetBztCorpConfigSource(CorpConfigSource source);

// Wall-clock milliseconds; tests may replace the clock (null restores it).
using BztClock = uint64_t (*)();
uint64_t BztNowMs();
void SetBztClockForTesting(BztClock clock);

// What the two tasks share: address, headers, DNS and statistics.
class BztDownloadUrlTaskBase : public ProtocolTask {
 public:
  static constexpr int64_t kTransferTimeoutMs = 30000;
  static constexpr uint64_t kProgressIntervalMs = 100;

  // ProtocolTask:
  std::string CreateUrl() override;
  void DoCommand() override;
  int OnResponse(network::ProtocolErrorCode error_code,
                 const HeaderList& headers,
                 const std::string& body,
                 int64_t extra) override;
  void Cancel() override;

  virtual HeaderList GetRequestHeaders();

  void set_statistics(scoped_refptr<BztDownloadStatistics> statistics) {
    statistics_ = std::move(statistics);
  }
  uint64_t downloaded() const { return downloaded_; }
  uint64_t total() const { return total_; }

 protected:
  BztDownloadUrlTaskBase(const std::string& url,
                         uint64_t expected_size,
                         const std::string& cookie,
                         const std::string& referer,
                         const base::FilePath& path,
                         bool restart,
                         scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher);
  ~BztDownloadUrlTaskBase() override;

  // The throttle: true when (downloaded, total) is to be reported now.
  bool TakeProgress(uint64_t downloaded, uint64_t total, int64_t dltotal, int64_t dlnow);
  // The common part of the libcurl set-up: address, headers, GET, time-out.
  void ConfigCommon(network::CurlConnection* connection);
  void AttachCallbacks(network::CurlConnection* connection);
  virtual bool statistics_frozen() const { return false; }
  // Asked by the connection while it transfers: true ends the transfer.
  virtual bool StopsTransfer();

  const bool restart_;
  const std::string url_;
  const uint64_t expected_size_;
  const std::string cookie_;
  const std::string referer_;
  const base::FilePath path_;
  uint64_t downloaded_ = 0;
  uint64_t total_ = 0;
  uint64_t last_progress_time_ = 0;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  scoped_refptr<BztDownloadStatistics> statistics_;
  base::WeakPtr<network::NetWorkBuffer> buffer_;

  void Schedule(int resolve_result);

 private:
  virtual void ProgressFeedBack(network::BaseConnection* connection,
                                int64_t dltotal,
                                int64_t dlnow,
                                int64_t ultotal,
                                int64_t ulnow) = 0;
};

class BztDownloadUrlTask final : public BztDownloadUrlTaskBase {
 public:
  // (success, finished, downloaded, total).
  using Callback = base::Callback<void(bool, bool, uint64_t, uint64_t)>;

  BztDownloadUrlTask(const std::string& url,
                     uint64_t expected_size,
                     const std::string& cookie,
                     const std::string& referer,
                     const base::FilePath& path,
                     bool restart,
                     scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                     const Callback& callback);

  void ConfigTaskAndConnection(network::CurlConnection* connection) override;
  int OnResponse(network::ProtocolErrorCode error_code,
                 const HeaderList& headers,
                 const std::string& body,
                 int64_t extra) override;
  void DoCallback(bool success) override;

  uint64_t resume_offset() const { return resume_offset_; }

 private:
  ~BztDownloadUrlTask() override;
  void ProgressFeedBack(network::BaseConnection* connection,
                        int64_t dltotal,
                        int64_t dlnow,
                        int64_t ultotal,
                        int64_t ulnow) override;
  bool StopsTransfer() override;
  // Judges the answer's status line and headers once they are all in,
  // before its body, and writes the validator of an accepted one.
  void CheckAnswer(network::CurlConnection* connection);
  // After a failed transfer: the validator with the length the target now
  // holds, or none.
  void KeepValidator();
  // Empties the target and sends the request again without a range.
  void StartOver();

  uint64_t resume_offset_ = 0;
  Callback callback_;
  // What the target held when this request was set up (resume_offset_ > 0).
  BztResumeValidator asked_;
  // What the answer says the target holds; empty tag: nothing known.
  BztResumeValidator answered_;
  // A request was set up for it (ConfigTaskAndConnection ran).
  bool set_up_ = false;
  bool answer_checked_ = false;
  int64_t answer_status_ = 0;
  // The answer does not continue the target: nothing more is written.
  bool refused_ = false;
  bool started_over_ = false;
};

class BztDownloadUrlPiece2Task final : public BztDownloadUrlTaskBase {
 public:
  // (task id, success, finished, range origin, range end, downloaded, total).
  using Callback =
      base::Callback<void(uint64_t, bool, bool, uint64_t, uint64_t, uint64_t, uint64_t)>;

  BztDownloadUrlPiece2Task(uint64_t task_id,
                           const std::string& url,
                           uint64_t expected_size,
                           const std::string& cookie,
                           const std::string& referer,
                           const base::FilePath& path,
                           bool restart,
                           uint64_t range_begin,
                           uint64_t range_end,
                           scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                           const Callback& callback,
                           uint64_t range_origin);

  void ConfigTaskAndConnection(network::CurlConnection* connection) override;
  void DoCallback(bool success) override;

  void set_range_done(bool done) { range_done_ = done; }
  bool range_done() const { return range_done_; }
  void set_statistics_frozen(bool frozen) { statistics_frozen_ = frozen; }
  bool statistics_frozen() const override { return statistics_frozen_; }
  uint64_t range_begin() const { return range_begin_; }
  uint64_t range_end() const { return range_end_; }

 private:
  ~BztDownloadUrlPiece2Task() override;
  void ProgressFeedBack(network::BaseConnection* connection,
                        int64_t dltotal,
                        int64_t dlnow,
                        int64_t ultotal,
                        int64_t ulnow) override;

  Callback callback_;
  const uint64_t task_id_;
  const uint64_t range_begin_;
  const uint64_t range_end_;
  bool range_done_ = false;
  bool statistics_frozen_ = false;
  const uint64_t range_origin_;
};

}  // namespace protocol
}  // namespace conversation

#endif  // CONVERSATION_PROTOCOL_BZT_BZT_DOWNLOAD_URL_TASK_H_
