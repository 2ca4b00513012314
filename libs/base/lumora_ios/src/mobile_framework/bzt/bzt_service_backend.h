// BztServiceBackend runs the file-transfer tasks of one account on client
// thread 7: it owns the three named CGI dispatchers, creates the download
// and upload tasks, keeps every running task alive until it completes,
// cancels tasks on request and posts every result back to the thread that
// created it (client thread 0), in the order the results arrived.
//
//   scoped_refptr<BztServiceBackend> backend = new BztServiceBackend(session, hub);  // thread 0
//   LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
//       base::Bind(&BztServiceBackend::Init, backend, shared_dispatcher));
//
// Dispatchers: "lumora_conversation_handler" (1 connection: every
// download and upload, and the CGIs of the uploads), "dispatcher_for_file_extra" (1:
// second ranges), "dispatcher_for_bzt_scaleImage" (3: scaled images).
//
// StopDownload cancels the oldest running download whose file id, or
// whose request URL, is the given text; StopUpload the oldest upload of
// the path (again, when it was cancelled before).
//
// The tasks hold it only weakly: its last release (the account's manager
// going) cancels the tasks still running and closes its dispatchers, which
// ends their requests; no result is posted then.
//
// Threading: constructed on the replying thread; every other operation on
// client thread 7. The last release deletes it on thread 7.

#ifndef BZT_BZT_SERVICE_BACKEND_H_
#define BZT_BZT_SERVICE_BACKEND_H_

#include <cstdint>
#include <list>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/single_thread_task_runner.h"
#include "common/lumora_thread.h"
#include "model/proto/qdx_file.pb.h"
#include "protocol/task/protocol_task.h"

class GapHubLogicTCP;
class LoginSession;

namespace network {
class CompoundCgiTaskDispatcher;
class HttpCgiTaskDispatcher;
}  // namespace network

class BztServiceBackend final
    : public ProtocolTask::Observer,
      public base::RefCountedThreadSafe<BztServiceBackend, LumoraThread::DeleteOnIOThread> {
 public:
  // (code, file id).
  using DownloadFinish = base::Callback<void(int32_t, const std::string&)>;
  // (text, transferred, total).
  using DownloadProgress = base::Callback<void(const std::string&, uint64_t, uint64_t)>;
  // (code, file id, file MD5).
  using UploadFinish = base::Callback<void(int32_t, const std::string&, const std::string&)>;
  // (file id, transferred, total).
  using UploadProgress = base::Callback<void(const std::string&, uint64_t, uint64_t)>;

  BztServiceBackend(scoped_refptr<LoginSession> session, scoped_refptr<GapHubLogicTCP> hub);
  BztServiceBackend(const BztServiceBackend&) = delete;
  BztServiceBackend& operator=(const BztServiceBackend&) = delete;

  void Init(scoped_refptr<network::HttpCgiTaskDispatcher> shared_dispatcher);
  void StartDownload(const pb::BztDownloadParam& request,
                     const DownloadFinish& finish,
                     const DownloadProgress& progress);
  void StartUpload(const pb::BztUploadParam& request,
                   const UploadFinish& finish,
                   const UploadProgress& progress);
  void StopDownload(const std::string& file_id_or_url);
  void StopUpload(const std::string& path);

  // ProtocolTask::Observer:
  void OnTaskComplete(ProtocolTask* task) override;

  // For tests: the tasks still listed.
  size_t task_count() const { return tasks_.size(); }

  // The request as a log line may show it: without cookies, keys, session
  // ids and check codes, and its address without query (UrlForLog).
  static std::string DownloadText(const pb::BztDownloadParam& request);
  static std::string UploadText(const pb::BztUploadParam& request);

 private:
  friend class base::RefCountedThreadSafe<BztServiceBackend, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<BztServiceBackend>;

  enum Kind { kDownload, kUpload };
  struct Entry {
    scoped_refptr<ProtocolTask> task;
    Kind kind;
    std::string file_id;
    std::string file_url;
    std::string path;
  };

  ~BztServiceBackend();

  void OnDownloadFinish(const std::string& request_text,
                        const DownloadFinish& finish,
                        int32_t code,
                        const std::string& file_id);
  void OnUploadFinish(const std::string& request_text,
                      const UploadFinish& finish,
                      int32_t code,
                      const std::string& file_id,
                      const std::string& md5);
  void OnProgress(const DownloadProgress& progress,
                  const std::string& text,
                  uint64_t transferred,
                  uint64_t total);

  scoped_refptr<LoginSession> login_session_;
  scoped_refptr<GapHubLogicTCP> gap_hub_;
  scoped_refptr<network::CompoundCgiTaskDispatcher> conversation_dispatcher_;
  scoped_refptr<network::CompoundCgiTaskDispatcher> file_extra_dispatcher_;
  scoped_refptr<network::CompoundCgiTaskDispatcher> scale_image_dispatcher_;
  scoped_refptr<base::SingleThreadTaskRunner> reply_runner_;
  std::list<Entry> tasks_;
  base::WeakPtrFactory<BztServiceBackend> weak_factory_{this};
};

#endif  // BZT_BZT_SERVICE_BACKEND_H_
