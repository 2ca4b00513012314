// Helpers for tests of services and the registry.
//
//   base::MessageLoop loop;
//   ScopedThreadZero thread_zero;     // this thread is client thread 0
//   ScopedThreadSeven thread_seven;   // and thread 7, the protocol's
//   FakeServiceContext context;
//   RecordingService service(&context, "push", &journal);

#ifndef COMMON_SERVICE_SERVICE_TEST_UTIL_H_
#define COMMON_SERVICE_SERVICE_TEST_UTIL_H_

#include <stdint.h>

#include <list>
#include <map>
#include <string>

#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/message_loop/message_loop.h"
#include "common/service/service_context.h"
#include "common/service/service_notifier.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/protobuf_src/corpinfo.pb.h"

// Makes the calling thread client thread 0 while it lives, as services
// expect; the thread needs a task runner (a message loop).
class ScopedThreadZero final {
 public:
  ScopedThreadZero();
  ~ScopedThreadZero();
  ScopedThreadZero(const ScopedThreadZero&) = delete;
  ScopedThreadZero& operator=(const ScopedThreadZero&) = delete;
};

namespace base {
class TestMockTimeTaskRunner;
}  // namespace base

// Makes the calling thread client thread 7 while it lives: each service's
// protocol back end is set up and deleted there. Its end first runs what
// is queued for the thread (those deletions), so it must be made before
// the services and outlive whatever holds them. Without |mock| the thread's
// own message loop runs the tasks; with it, the mock-time runner does.
class ScopedThreadSeven final {
 public:
  ScopedThreadSeven();
  explicit ScopedThreadSeven(base::TestMockTimeTaskRunner* mock);
  ~ScopedThreadSeven();
  ScopedThreadSeven(const ScopedThreadSeven&) = delete;
  ScopedThreadSeven& operator=(const ScopedThreadSeven&) = delete;

 private:
  scoped_refptr<base::TestMockTimeTaskRunner> mock_;
};

// A corporation configuration, a notifier of its own, a protocol context
// when one is set, and the profile directory and user record the test sets.
class FakeServiceContext final : public service::ServiceContext {
 public:
  FakeServiceContext();
  ~FakeServiceContext();

  const CPlx_Jvk::CorpConfig& GetCorpConfig() override;
  // The corporation configuration's option |key| read as a profile reads it.
  int64_t GetCorpConfigInt64(const std::string& key) override;
  protocol::IOContext* GetIOContext() override;
  service::ServiceNotifier* GetServiceNotifier() override;
  const std::list<service::ServiceBase*>& GetServices() override;
  service::ServiceBase* GetBusinessService(uint64_t key) override;
  base::FilePath GetProfilePath() override;
  const CPlx_Jvk::UserInfo& GetUserInfo() override;
  TypedKeyValueStorage* GetStorage() override { return storage_; }
  // What the test set for |key|, else 0.
  int64_t GetGlobalConfigInt64(const std::string& key) override {
    auto found = global_config_.find(key);
    return found == global_config_.end() ? 0 : found->second;
  }

  void set_io_context(protocol::IOContext* io_context) { io_context_ = io_context; }
  void set_profile_path(const base::FilePath& path) { profile_path_ = path; }
  CPlx_Jvk::UserInfo* mutable_user_info() { return &user_info_; }
  CPlx_Jvk::CorpConfig* mutable_corp_config() { return &corp_config_; }
  void set_storage(TypedKeyValueStorage* storage) { storage_ = storage; }
  void set_global_config(const std::string& key, int64_t value) { global_config_[key] = value; }
  // What GetServices() answers, as a profile answers with its registry's.
  std::list<service::ServiceBase*>* mutable_services() { return &services_; }

 private:
  protocol::IOContext* io_context_ = nullptr;
  TypedKeyValueStorage* storage_ = nullptr;  // not owned
  std::map<std::string, int64_t> global_config_;
  base::FilePath profile_path_;
  CPlx_Jvk::UserInfo user_info_;
  CPlx_Jvk::CorpConfig corp_config_;
  service::ServiceNotifier notifier_;
  std::list<service::ServiceBase*> services_;
};

#endif  // COMMON_SERVICE_SERVICE_TEST_UTIL_H_
