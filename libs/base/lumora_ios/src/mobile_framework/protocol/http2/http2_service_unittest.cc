// The HTTP/2 service attaches its logic to the profile's shared dispatcher
// on thread 7 and takes it away again when it goes.

#include "protocol/http2/http2_service.h"

#include <memory>
#include <vector>

#include "base/run_loop.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/service/service_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "login/session/login_session.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/http2/http2_connection.h"
#include "protocol/task/http2_logic.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace http2 {
namespace {

// Records the logic each attach hands over, and on which thread.
class RecordingDispatcher final : public network::HttpCgiTaskDispatcher {
 public:
  RecordingDispatcher() : HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20) {}

  // Does not call the base class, so the references in |attached| are the only ones this
  // dispatcher keeps. A detach shows up as an empty entry.
  void SetHttp2Logic(scoped_refptr<Http2Logic> logic) override {
    // Both vectors grow by one per call, so the same index in each describes the same call.
    on_io_thread.push_back(LumoraThread::CurrentlyOn(LumoraThread::IO));
    attached.push_back(logic);
  }

  std::vector<scoped_refptr<Http2Logic>> attached;
  std::vector<bool> on_io_thread;

 private:
  ~RecordingDispatcher() override = default;
};

// Gives out one dispatcher and null for the session and the hub, which is enough because
// Http2Service asks its IO context for the dispatcher alone.
class DispatcherOnlyIOContext final : public protocol::IOContext {
 public:
  explicit DispatcherOnlyIOContext(scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher)
      : dispatcher_(dispatcher) {}
  scoped_refptr<LoginSession> GetLoginSession() override { return nullptr; }
  scoped_refptr<GapHubLogicTCP> GetGapHubLogic() override { return nullptr; }
  scoped_refptr<network::HttpCgiTaskDispatcher> GetCgiDispatcher() override {
    return dispatcher_;
  }

 private:
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
};

// Replaces just the IO context and forwards every other getter to the fake. |io| is not owned and
// must outlive this object.
class ContextWithIO final : public service::ServiceContext {
 public:
  explicit ContextWithIO(protocol::IOContext* io) : io_(io) {}
  const CPlx_Jvk::CorpConfig& GetCorpConfig() override { return fake_.GetCorpConfig(); }
  protocol::IOContext* GetIOContext() override { return io_; }
  service::ServiceNotifier* GetServiceNotifier() override { return fake_.GetServiceNotifier(); }
  const std::list<service::ServiceBase*>& GetServices() override { return fake_.GetServices(); }
  service::ServiceBase* GetBusinessService(uint64_t key) override {
    return fake_.GetBusinessService(key);
  }
  base::FilePath GetProfilePath() override { return fake_.GetProfilePath(); }
  const CPlx_Jvk::UserInfo& GetUserInfo() override { return fake_.GetUserInfo(); }

 private:
  FakeServiceContext fake_;
  protocol::IOContext* io_;
};

class Http2ServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    // IO tasks land in the loop of the test's own thread and wait there until a RunLoop runs them,
    // so a test can check the state before and after thread 7 has worked.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO,
                                                   base::ThreadTaskRunnerHandle::Get());
  }
  void TearDown() override {
    // Runs what is still queued while IO still leads to this loop; ending the redirection first
    // would take that away from tasks that post or check for IO.
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  // Declared first because the thread's task runner, which SetUp() asks for, comes from this loop,
  // and because members are destroyed in reverse order.
  base::MessageLoop loop_;
  ScopedThreadZero thread_zero_;
  ScopedLogCapture log_;
};

// Follows one logic through its whole life: nothing attached after construction, one entry after
// the first drain, a second and empty entry after destruction and another drain.
TEST_F(Http2ServiceTest, AttachesItsStartedLogicToTheSharedDispatcherAndDetachesOnDestruction) {
  scoped_refptr<RecordingDispatcher> dispatcher = new RecordingDispatcher();
  DispatcherOnlyIOContext io(dispatcher);
  ContextWithIO context(&io);

  std::unique_ptr<Http2Service> service(new Http2Service(&context));
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[http2] Http2Service Start"));
  EXPECT_TRUE(dispatcher->attached.empty()) << "attaching happens on thread 7, not inline";

  // Runs the two tasks the constructor posted, Start and then the attach, so the recorded logic
  // already has its connection.
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1u, dispatcher->attached.size());
  ASSERT_TRUE(dispatcher->attached[0]);
  EXPECT_TRUE(dispatcher->on_io_thread[0]);
  EXPECT_NE(nullptr, dispatcher->attached[0]->connection()) << "the logic was started";
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[http2] Http2Logic Start!"));

  service.reset();
  // The service is gone by now, yet its detach and stop still run here, since the bound tasks hold
  // the references they need.
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(2u, dispatcher->attached.size());
  EXPECT_FALSE(dispatcher->attached[1]) << "the destructor detaches the logic";
  EXPECT_TRUE(dispatcher->on_io_thread[1]);
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[http2] Http2Logic Stop!"));
  // Entry 0 still refers to the logic; clearing it releases that reference while the loop and the
  // IO redirection are in place.
  dispatcher->attached.clear();
}

// With no IO context the constructor posts Start alone and the destructor posts Stop alone; no
// attach or detach takes place.
TEST_F(Http2ServiceTest, WithoutADispatcherTheLogicStillStartsAndStops) {
  FakeServiceContext context;  // no protocol context at all
  std::unique_ptr<Http2Service> service(new Http2Service(&context));
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[http2] Http2Logic Start!"));
  service->Stop();
  // This line is logged by Http2Service::Stop() itself, so it can be checked before the loop runs
  // again. The logic's own stop message needs the drain below.
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[http2] Http2Service Stop"));
  service.reset();
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[http2] Http2Logic Stop!"));
}

}  // namespace
}  // namespace http2
