// Helpers for tests of services and the registry.
//
//   base::MessageLoop loop;
//   ScopedThreadZero thread_zero;     // this thread is client thread 0
//   FakeServiceContext context;
//   RecordingService service(&context, "push", &journal);

#ifndef COMMON_SERVICE_SERVICE_TEST_UTIL_H_
#define COMMON_SERVICE_SERVICE_TEST_UTIL_H_

#include <stdint.h>

#include <list>

#include "base/message_loop/message_loop.h"
#include "common/service/service_context.h"
#include "common/service/service_notifier.h"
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

// A corporation configuration, a notifier of its own, no protocol context.
class FakeServiceContext final : public service::ServiceContext {
 public:
  FakeServiceContext();
  ~FakeServiceContext();

  const CPlx_Jvk::CorpConfig& GetCorpConfig() override;
  protocol::IOContext* GetIOContext() override;
  service::ServiceNotifier* GetServiceNotifier() override;
  const std::list<service::ServiceBase*>& GetServices() override;
  service::ServiceBase* GetBusinessService(uint64_t key) override;

 private:
  CPlx_Jvk::CorpConfig corp_config_;
  service::ServiceNotifier notifier_;
  std::list<service::ServiceBase*> services_;
};

#endif  // COMMON_SERVICE_SERVICE_TEST_UTIL_H_
