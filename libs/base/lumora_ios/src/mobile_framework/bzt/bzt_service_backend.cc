#include "bzt/bzt_service_backend.h"

#include "base/bind.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/utility/url_util.h"
#include "conversation/protocol/bigcdn/bigcdn_upload_task.h"
#include "conversation/protocol/bzt/bzt_download_task.h"
#include "conversation/protocol/bzt/bzt_upload_task.h"
#include "login/session/login_session.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/compound_cgi_task_dispatcher.h"

namespace {

template <typename Callback, typename... Args>
void RunCallback(const Callback& callback, Args... args) {
  if (!callback.is_null())
    callback.Run(args...);
}

}  // namespace

BztServiceBackend::BztServiceBackend(scoped_refptr<LoginSession> session,
                                     scoped_refptr<GapHubLogicTCP> hub)
    : login_session_(std::move(session)), gap_hub_(std::move(hub)) {
  if (base::ThreadTaskRunnerHandle::IsSet())
    reply_runner_ = base::ThreadTaskRunnerHandle::Get();
}

BztServiceBackend::~BztServiceBackend() {
  // Let go with transfers running (the account's file manager went): they
  // end here, and their answers find no back end.
  weak_factory_.InvalidateWeakPtrs();
  std::list<Entry> tasks;
  tasks.swap(tasks_);
  for (Entry& entry : tasks) {
    entry.task->RemoveObserver(this);
    entry.task->Cancel();
  }
  for (network::CompoundCgiTaskDispatcher* dispatcher :
       {conversation_dispatcher_.get(), file_extra_dispatcher_.get(), scale_image_dispatcher_.get()}) {
    if (dispatcher)
      dispatcher->Close();
  }
  tasks.clear();
  reply_runner_ = nullptr;
  conversation_dispatcher_ = nullptr;
  file_extra_dispatcher_ = nullptr;
  scale_image_dispatcher_ = nullptr;
  gap_hub_ = nullptr;
  login_session_ = nullptr;
}

std::string BztServiceBackend::DownloadText(const pb::BztDownloadParam& request) {
  pb::BztDownloadParam shown(request);
  shown.clear_cookie();
  shown.clear_encrypt_key();
  shown.clear_random_key();
  shown.clear_session_id();
  shown.clear_check_code();
  // A signed address carries its token in the query.
  if (request.has_file_url())
    shown.set_file_url(UrlForLog(request.file_url()));
  return shown.ShortDebugString();
}

std::string BztServiceBackend::UploadText(const pb::BztUploadParam& request) {
  return request.ShortDebugString();
}

void BztServiceBackend::Init(scoped_refptr<network::HttpCgiTaskDispatcher> shared_dispatcher) {
  conversation_dispatcher_ = new network::CompoundCgiTaskDispatcher(
      false, "lumora_conversation_handler", gap_hub_, shared_dispatcher, false, 1);
  scale_image_dispatcher_ = new network::CompoundCgiTaskDispatcher(
      false, "dispatcher_for_bzt_scaleImage", gap_hub_, shared_dispatcher, false, 3);
  file_extra_dispatcher_ = new network::CompoundCgiTaskDispatcher(
      false, "dispatcher_for_file_extra", gap_hub_, shared_dispatcher, false, 1);
}

void BztServiceBackend::StartDownload(const pb::BztDownloadParam& request,
                                      const DownloadFinish& finish,
                                      const DownloadProgress& progress) {
  const std::string text = DownloadText(request);
  LOG(WARNING) << "Bzt download start! [" << text << "]";
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher =
      request.scaleimage() ? scale_image_dispatcher_ : conversation_dispatcher_;
  scoped_refptr<conversation::protocol::BztDownloadTask> task =
      new conversation::protocol::BztDownloadTask(
          login_session_, request.file_id(), request.file_size(), request.file_url(),
          base::FilePath(request.temp_path()), dispatcher,
          base::Bind(&BztServiceBackend::OnDownloadFinish, weak_factory_.GetWeakPtr(),
                     text, finish),
          base::Bind(&BztServiceBackend::OnProgress, weak_factory_.GetWeakPtr(),
                     progress));
  task->set_cookie(request.cookie());
  task->set_referer(request.referer());
  task->set_check_code(request.check_code());
  task->set_check_bid(request.check_bid());
  task->set_use_lumora_bzt(request.use_lumora_bzt());
  task->set_scale_image(request.scaleimage());
  tasks_.push_back({task, kDownload, request.file_id(), request.file_url(), std::string()});
  task->AddObserver(this);
  if (request.bzt_concurrent_download() != 0 && !request.scaleimage())
    task->SetSecondRangeDispatcher(file_extra_dispatcher_);
  task->Start();
}

void BztServiceBackend::StartUpload(const pb::BztUploadParam& request,
                                    const UploadFinish& finish,
                                    const UploadProgress& progress) {
  const std::string text = UploadText(request);
  LOG(WARNING) << "Bzt upload start! [" << text << "]";
  const auto done = base::Bind(&BztServiceBackend::OnUploadFinish,
                               weak_factory_.GetWeakPtr(), text, finish);
  const auto moved =
      base::Bind(&BztServiceBackend::OnProgress, weak_factory_.GetWeakPtr(), progress);
  scoped_refptr<ProtocolTask> task;
  if (request.use_big_cdn()) {
    scoped_refptr<conversation::protocol::BigCdnUploadTask> upload =
        new conversation::protocol::BigCdnUploadTask(
            login_session_, base::FilePath(request.file_path()), request.cloud_bzt_dir_buffer(),
            conversation_dispatcher_, done, moved);
    upload->set_aes_encrypt(request.encrypt());
    task = upload;
  } else {
    scoped_refptr<conversation::protocol::BztUploadTask> upload =
        new conversation::protocol::BztUploadTask(
            login_session_, base::FilePath(request.file_path()), request.cloud_bzt_dir_buffer(),
            conversation_dispatcher_, done, moved, false);
    upload->set_use_store(request.use_lumora_bzt());
    upload->set_aes_encrypt(request.encrypt());
    task = upload;
  }
  tasks_.push_back({task, kUpload, std::string(), std::string(), request.file_path()});
  task->AddObserver(this);
  task->Start();
}

void BztServiceBackend::StopDownload(const std::string& file_id_or_url) {
  LOG(WARNING) << "Bzt stop download! file_id: " << UrlForLog(file_id_or_url);
  for (Entry& entry : tasks_) {
    if (entry.kind != kDownload || entry.task->IsCanceled())
      continue;
    // The manager stops a download by the text it was asked for: the file
    // id, or the URL of a download that has none.
    const bool by_id = entry.file_id == file_id_or_url;
    const bool by_url = entry.file_id.empty() && !entry.file_url.empty() &&
                        entry.file_url == file_id_or_url;
    if (by_id || by_url) {
      // A task may finish inside Cancel() and leave the list.
      scoped_refptr<ProtocolTask> task = entry.task;
      task->Cancel();
      return;
    }
  }
  LOG(ERROR) << "Bzt stop download failed! file_id: " << UrlForLog(file_id_or_url);
}

void BztServiceBackend::StopUpload(const std::string& path) {
  LOG(WARNING) << "Bzt stop upload! file_path: " << path;
  for (Entry& entry : tasks_) {
    if (entry.kind == kUpload && entry.path == path) {
      scoped_refptr<ProtocolTask> task = entry.task;
      task->Cancel();
      return;
    }
  }
  LOG(ERROR) << "Bzt stop upload failed! file_path: " << path;
}

void BztServiceBackend::OnTaskComplete(ProtocolTask* task) {
  for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
    if (it->task.get() == task) {
      // Keep the task alive until its own finish step has returned.
      scoped_refptr<ProtocolTask> keep = it->task;
      tasks_.erase(it);
      return;
    }
  }
}

void BztServiceBackend::OnDownloadFinish(const std::string& request_text,
                                         const DownloadFinish& finish,
                                         int32_t code,
                                         const std::string& file_id) {
  LOG(WARNING) << "Bzt download finish! lec: " << code << " file_id: " << file_id << " ["
               << request_text << "]";
  if (reply_runner_) {
    reply_runner_->PostTask(FROM_HERE,
                            base::Bind(&RunCallback<DownloadFinish, int32_t, std::string>, finish,
                                       code, file_id));
  }
}

void BztServiceBackend::OnUploadFinish(const std::string& request_text,
                                       const UploadFinish& finish,
                                       int32_t code,
                                       const std::string& file_id,
                                       const std::string& md5) {
  LOG(WARNING) << "Bzt upload finish! lec: " << code << " file_id: " << file_id
               << " file_md5: " << md5 << " [" << request_text << "]";
  if (reply_runner_) {
    reply_runner_->PostTask(FROM_HERE,
                            base::Bind(&RunCallback<UploadFinish, int32_t, std::string, std::string>,
                                       finish, code, file_id, md5));
  }
}

void BztServiceBackend::OnProgress(const DownloadProgress& progress,
                                   const std::string& text,
                                   uint64_t transferred,
                                   uint64_t total) {
  if (reply_runner_) {
    reply_runner_->PostTask(
        FROM_HERE, base::Bind(&RunCallback<DownloadProgress, std::string, uint64_t, uint64_t>,
                              progress, text, transferred, total));
  }
}
