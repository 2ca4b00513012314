#include "common/runtime/lumora_runtime.h"

#include <signal.h>

#include <memory>

#include "base/at_exit.h"
#include "base/logging.h"
#include "base/metrics/statistics_recorder.h"
#include "common/lumora_main_loop.h"
#include "common/notification/notification_service_impl.h"
#include "common/runtime/lumora_main_delegate.h"

namespace {

// The process type that names the day's log file with "_encrypt".
constexpr int kEncryptNamingProcessType = 2;

class LumoraRuntimeImpl final : public LumoraRuntime {
 public:
  LumoraRuntimeImpl() = default;

  ~LumoraRuntimeImpl() override {
    if (is_initialized_ && !is_shutdown_)
      Shutdown();
  }

  int Initialize(LumoraMainDelegate* delegate) override {
    is_initialized_ = true;
    delegate_ = delegate;

    // The old manager (a second start) runs its callbacks before the new
    // one exists.
    at_exit_manager_.reset();
    at_exit_manager_.reset(new base::AtExitManager());
    base::StatisticsRecorder::Initialize();
    notification_service_.reset();
    notification_service_.reset(new content::NotificationServiceImpl());

    if (delegate_) {
      int exit_code = 0;
      if (delegate_->ShouldExitEarly(&exit_code))
        return exit_code;
      delegate_->SetLogEncrypt(process_type_ == kEncryptNamingProcessType);
      delegate_->OnStartup();
    }

    LOG(WARNING) << "Lumora AppLaunch";

    if (delegate_)
      delegate_->OnPreMainLoop();

    main_loop_.reset();
    main_loop_.reset(new LumoraMainLoop());
    main_loop_->PrepareMainThread();
    main_loop_->StartClientThreads();

    if (delegate_)
      delegate_->OnThreadsCreated();

    const int result_code = main_loop_->GetResultCode();
    if (result_code > 0)
      return result_code;

    threads_started_ = true;
    // A peer that closes a socket must not end the process.
    signal(SIGPIPE, SIG_IGN);
    return -1;
  }

  int Run() override {
    if (!main_loop_)
      return 0;
    main_loop_->AttachMainLoop();
    return main_loop_->GetResultCode();
  }

  void Shutdown() override {
    if (at_exit_manager_)
      base::AtExitManager::ProcessCallbacksNow(true);
    if (threads_started_ && main_loop_)
      main_loop_->StopClientThreads();
    if (delegate_)
      delegate_->OnShutdown();
    main_loop_.reset();
    notification_service_.reset();
    at_exit_manager_.reset();
    delegate_ = nullptr;
    is_shutdown_ = true;
  }

  void SetProcessType(int type) override { process_type_ = type; }

 private:
  bool is_initialized_ = false;
  bool is_shutdown_ = false;
  bool threads_started_ = false;
  int process_type_ = 0;
  std::unique_ptr<base::AtExitManager> at_exit_manager_;
  std::unique_ptr<LumoraMainLoop> main_loop_;
  std::unique_ptr<content::NotificationServiceImpl> notification_service_;
  LumoraMainDelegate* delegate_ = nullptr;  // not owned
};

}  // namespace

// static
LumoraRuntime* LumoraRuntime::Create() {
  return new LumoraRuntimeImpl();
}
