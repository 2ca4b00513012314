// SimpleProtocolTask2<Traits>: turns one CGI request message into a
// running family CGI task with one completion callback. The traits decide
// where that callback runs:
//
//   using Task = protocol::SimpleProtocolTask2<
//       protocol::SimpleProtocolTask2CallbackTraitsAsync>;
//   scoped_refptr<Task> task = new Task(request, kCmdGetUser, "getuser");
//   task->info()->response.reset(new GetUserResponse);
//   task->SetCompletionCallback(base::Bind(&Owner::OnUser, weak_this));
//   common_protocol->DoTask(task.get(), true);
//
// Default traits: the callback runs on client thread 7 inside DoCallback.
// Async traits: it is posted to the thread that constructed the task.
// A failure reports the task's error code, or 100 when none was recorded;
// the callback runs once.
//
// Threading: constructed on a thread with a message loop; then thread 7.

#ifndef PROTOCOL_TASK_SIMPLE_PROTOCOL_TASK2_H_
#define PROTOCOL_TASK_SIMPLE_PROTOCOL_TASK2_H_

#include <cstdint>
#include <string>

#include "base/bind.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/single_thread_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "google/protobuf/message.h"
#include "network/curl_connection.h"
#include "network/http_mock_connection.h"
#include "protocol/http2/http2_task.h"
#include "protocol/task/lumora_protocol_task.h"

namespace protocol {

struct SimpleProtocolTask2CallbackTraitsDefault {
  template <typename Task>
  static void Deliver(const scoped_refptr<base::SingleThreadTaskRunner>& /*runner*/,
                      const typename Task::CompletionCallback& callback,
                      Task* task,
                      int error) {
    callback.Run(task, error);
  }
};

struct SimpleProtocolTask2CallbackTraitsAsync {
  template <typename Task>
  static void Deliver(const scoped_refptr<base::SingleThreadTaskRunner>& runner,
                      const typename Task::CompletionCallback& callback,
                      Task* task,
                      int error) {
    if (!runner)
      return;
    runner->PostTask(FROM_HERE, base::Bind(&Task::RunCompletion, callback,
                                           scoped_refptr<Task>(task), error));
  }
};

template <typename Traits>
class SimpleProtocolTask2 : public LumoraProtocolTask {
 public:
  using CompletionCallback = base::Callback<void(SimpleProtocolTask2*, int)>;
  using KeysReadyCallback = base::Callback<void(uint64_t)>;
  using ProgressCallback = base::Callback<void(int64_t, int64_t)>;

  // Failures without a recorded code report this.
  static constexpr int kUnknownError = 100;

  SimpleProtocolTask2(const google::protobuf::Message& request, int32_t cmd, const std::string& name)
      : LumoraProtocolTask(name) {
    if (base::ThreadTaskRunnerHandle::IsSet())
      task_runner_ = base::ThreadTaskRunnerHandle::Get();
    scoped_refptr<CgiProtocolInfo> info = new CgiProtocolInfo();
    info->name = name;
    info->cmd = cmd;
    info->request.reset(request.New());
    info->request->CopyFrom(request);
    set_info(info);
  }

  void SetCompletionCallback(const CompletionCallback& callback) { completion_ = callback; }
  void SetKeysReadyCallback(const KeysReadyCallback& callback, uint64_t value) {
    keys_ready_ = callback;
    keys_ready_value_ = value;
  }
  virtual void SetProgressCallback(const ProgressCallback& callback) { progress_ = callback; }

  // Copies the keys whose vid, device_id and vid_token the head carries.
  virtual void ApplyLoginKeys(const lumora::LoginKeys& keys,
                              const CPlx_Jvk::UserInfo& /*user_info*/,
                              uint64_t value) {
    info()->login_keys.CopyFrom(keys);
    if (!keys_ready_.is_null())
      keys_ready_.Run(value);
  }

  // ProtocolTask:
  bool NeedAuth() override { return true; }
  void OnProgress(void* /*connection*/, int64_t current, int64_t total) override {
    if (!progress_.is_null())
      progress_.Run(current, total);
  }
  void DoCommand() override {
    ApplyLoginKeys(keys(), user_info(), keys_ready_value_);
    if (!auth_callback().is_null())
      auth_callback().Run();
  }
  void DoCallback(bool success) override {
    const CompletionCallback callback = completion_;
    completion_.Reset();
    if (callback.is_null())
      return;
    int error = 0;
    if (!success)
      error = error_code() != 0 ? error_code() : kUnknownError;
    Traits::Deliver(task_runner_, callback, this, error);
  }

  // Every road reports progress through a hook on its connection (libcurl's
  // on each socket event); the hand-made one also reports queueing.
  void ConfigTaskAndConnection(network::CurlConnection* connection) override {
    if (!progress_.is_null()) {
      connection->SetProgressCallback(
          base::Bind(&SimpleProtocolTask2::OnConnectionProgress, scoped_refptr<SimpleProtocolTask2>(this)));
    }
    LumoraProtocolTask::ConfigTaskAndConnection(connection);
  }
  void ConfigTaskAndConnection(network::HttpMockConnection* connection) override {
    if (!progress_.is_null()) {
      connection->SetProgressCallback(
          base::Bind(&SimpleProtocolTask2::OnTransferProgress, scoped_refptr<SimpleProtocolTask2>(this)));
    }
    connection->SetRunStateCallback(
        base::Bind(&ProtocolTask::SetRunState, scoped_refptr<ProtocolTask>(this)));
    LumoraProtocolTask::ConfigTaskAndConnection(connection);
  }
  void ConfigHttp2Task(http2::Http2Task* task) override {
    if (!progress_.is_null()) {
      task->progress =
          base::Bind(&SimpleProtocolTask2::OnTransferProgress, scoped_refptr<SimpleProtocolTask2>(this));
    }
    LumoraProtocolTask::ConfigHttp2Task(task);
  }

  // LumoraProtocolTask:
  void SetDispatcher(void* /*dispatcher*/) override {}
  int OnLumoraResponse(network::ProtocolErrorCode code,
                       google::protobuf::Message* /*request*/,
                       google::protobuf::Message* /*response*/) override {
    set_state(code == network::PROTOCOL_ERROR_OK ? STATE_SUCCEEDED : STATE_FAILED);
    Process();
    return 0;
  }

  // (0, download total, download now, upload total, upload now) of both
  // roads: the download once it has begun, the upload before.
  void OnTransferProgress(int64_t, int64_t download_total, int64_t download_now,
                          int64_t upload_total, int64_t upload_now) {
    if (download_total > 0 || download_now > 0)
      OnProgress(nullptr, download_now, download_total);
    else
      OnProgress(nullptr, upload_now, upload_total);
  }

  // libcurl's: (connection, receive total, received, send total, sent).
  void OnConnectionProgress(network::BaseConnection* /*connection*/, int64_t download_total,
                            int64_t download_now, int64_t upload_total, int64_t upload_now) {
    OnTransferProgress(0, download_total, download_now, upload_total, upload_now);
  }

  static void RunCompletion(const CompletionCallback& callback,
                            scoped_refptr<SimpleProtocolTask2> task,
                            int error) {
    callback.Run(task.get(), error);
  }

 protected:
  ~SimpleProtocolTask2() override = default;

 private:
  CompletionCallback completion_;
  KeysReadyCallback keys_ready_;
  uint64_t keys_ready_value_ = 0;
  ProgressCallback progress_;
  scoped_refptr<base::SingleThreadTaskRunner> task_runner_;
};

}  // namespace protocol

#endif  // PROTOCOL_TASK_SIMPLE_PROTOCOL_TASK2_H_
