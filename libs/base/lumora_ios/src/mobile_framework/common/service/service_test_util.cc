/*
 * Lets a test run service code on a single thread with a context it controls. The thread scopes
 * point the UI and IO thread ids at a task runner, by default the calling thread's own, so tasks
 * for both ids can queue on one loop and run when it is pumped. The fake context answers from its
 * own members, so references it returns last only as long as it does and show later changes made
 * by the test.
 */
#include "common/service/service_test_util.h"

#include "base/run_loop.h"
#include "base/strings/string_number_conversions.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"

ScopedThreadZero::ScopedThreadZero() {
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI,
                                                 base::ThreadTaskRunnerHandle::Get());
}

ScopedThreadZero::~ScopedThreadZero() {
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
}

ScopedThreadSeven::ScopedThreadSeven() {
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO,
                                                 base::ThreadTaskRunnerHandle::Get());
}

ScopedThreadSeven::ScopedThreadSeven(base::TestMockTimeTaskRunner* mock) : mock_(mock) {
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, mock_);
}

ScopedThreadSeven::~ScopedThreadSeven() {
  // Queued tasks hold back ends; dropped after the redirection, their
  // deletion would be posted to no thread.
  if (mock_)
    mock_->RunUntilIdle();
  else
    base::RunLoop().RunUntilIdle();
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
}

FakeServiceContext::FakeServiceContext() = default;

FakeServiceContext::~FakeServiceContext() = default;

const CPlx_Jvk::CorpConfig& FakeServiceContext::GetCorpConfig() {
  return corp_config_;
}

// With entries "5" and then "7" for |key| the result is 7; a missing key gives 0.
int64_t FakeServiceContext::GetCorpConfigInt64(const std::string& key) {
  // As a profile reads its options: the last entry wins, whole numbers only.
  std::string text;
  for (const auto& option : corp_config_.options()) {
    if (option.key() == key)
      text = option.value();
  }
  int64_t value = 0;
  // The conversion may leave a partial number in |value| when it fails, so text such as "12ab" has
  // to yield 0 explicitly.
  return base::StringToInt64(text, &value) ? value : 0;
}

protocol::IOContext* FakeServiceContext::GetIOContext() {
  return io_context_;
}

service::ServiceNotifier* FakeServiceContext::GetServiceNotifier() {
  return &notifier_;
}

const std::list<service::ServiceBase*>& FakeServiceContext::GetServices() {
  return services_;
}

service::ServiceBase* FakeServiceContext::GetBusinessService(uint64_t /*key*/) {
  return nullptr;
}

base::FilePath FakeServiceContext::GetProfilePath() {
  return profile_path_;
}

const CPlx_Jvk::UserInfo& FakeServiceContext::GetUserInfo() {
  return user_info_;
}
