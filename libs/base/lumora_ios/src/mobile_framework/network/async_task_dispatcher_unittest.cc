#include "network/async_task_dispatcher.h"

#include <chrono>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_types.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/curl_connection.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_buffer.h"

namespace network {
namespace {

using test::CraftedHttpPeer;

// The test thread is client thread 7 with its own notification bus.
class AsyncTaskDispatcherTest : public testing::Test {
 public:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    dispatcher_ = new AsyncTaskDispatcher("test_dispatcher", /*fifo_for_equal_priority=*/false);
  }
  void TearDown() override {
    dispatcher_ = nullptr;
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  struct Transfer {
    int connection_id = -1;
    int code = -1;
    std::string body;
  };

  // The libcurl road of one step: a connection, a GET, the completion.
  void Send(Transfer* transfer, const std::string& url) {
    CurlConnection* connection = dispatcher_->GetFlaggedConnection();
    transfer->connection_id = connection->index();
    connection->InitEasyHandle("step", true);
    connection->SetUrl(url, false);
    dispatcher_->StartTransfer(connection, base::Bind(&AsyncTaskDispatcherTest::OnDone,
                                                      base::Unretained(this), transfer,
                                                      connection));
    dispatcher_->AsyncProcess(connection);
  }
  void OnDone(Transfer* transfer, CurlConnection* connection, ProtocolErrorCode code) {
    released_.push_back(connection->index());
    transfer->code = code;
    transfer->body = connection->GetReceiveBuffer()->GetContent();
    dispatcher_->ReleaseConnection(connection);
  }
  void Schedule(Transfer* transfer, const std::string& url, int priority = 1) {
    dispatcher_->ScheduleOrQueue(base::Bind(&AsyncTaskDispatcherTest::Send,
                                            base::Unretained(this), transfer, url),
                                 priority);
  }

  // A step that only holds a connection, for the ordering rules.
  void Hold(std::vector<CurlConnection*>* held) {
    held->push_back(dispatcher_->GetFlaggedConnection());
  }
  void Record(std::vector<std::string>* order, const std::string& name) {
    order->push_back(name);
    dispatcher_->GetFlaggedConnection();
  }
  void FillPool(std::vector<CurlConnection*>* held) {
    for (int i = 0; i < 5; ++i) {
      dispatcher_->ScheduleOrQueue(
          base::Bind(&AsyncTaskDispatcherTest::Hold, base::Unretained(this), held), 1);
    }
  }

  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  scoped_refptr<AsyncTaskDispatcher> dispatcher_;
  // Connection ids in the order their transfers completed.
  std::vector<int> released_;
};

TEST_F(AsyncTaskDispatcherTest, ASixthStepWaitsForAFreeConnection) {
  CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  ScopedLogCapture log;
  Transfer transfers[6];
  for (int i = 0; i < 5; ++i)
    Schedule(&transfers[i], crafted.Url("/slow?ms=" + std::to_string(300 + 100 * i)));
  Schedule(&transfers[5], crafted.Url("/slow?ms=10"));
  EXPECT_EQ(5u, dispatcher_->connection_count());
  EXPECT_EQ(1u, dispatcher_->pending_count());
  EXPECT_EQ(-1, transfers[5].connection_id);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           "test_dispatcher 连接池暂时没有空闲连接，当前堆积任务数: 0"));
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(i, transfers[i].connection_id);

  ASSERT_TRUE(test::PumpUntil([&] { return transfers[5].code != -1; }));
  // The first connection to come back carried the waiting step.
  ASSERT_FALSE(released_.empty());
  EXPECT_EQ(released_.front(), transfers[5].connection_id);
  EXPECT_EQ(0, transfers[released_.front()].code);
  EXPECT_EQ("slow", transfers[5].body);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "test_dispatcher 连接池连接空闲，剩余任务数: 0"));
  ASSERT_TRUE(test::PumpUntil([&] { return transfers[4].code != -1; }));
  EXPECT_EQ(5u, dispatcher_->connection_count());
}

TEST_F(AsyncTaskDispatcherTest, WaitingStepsStartByPriorityThenByTheTieRule) {
  struct Case {
    bool fifo;
    std::vector<std::string> expected;
  } cases[] = {
      {false, {"urgent", "c", "b", "a"}},
      {true, {"urgent", "a", "b", "c"}},
  };
  for (const Case& c : cases) {
    dispatcher_ = new AsyncTaskDispatcher("order", c.fifo);
    std::vector<CurlConnection*> held;
    FillPool(&held);
    ASSERT_EQ(5u, held.size());
    std::vector<std::string> order;
    for (const char* name : {"a", "b", "c"}) {
      dispatcher_->ScheduleOrQueue(base::Bind(&AsyncTaskDispatcherTest::Record,
                                              base::Unretained(this), &order, name),
                                   1);
    }
    dispatcher_->ScheduleOrQueue(base::Bind(&AsyncTaskDispatcherTest::Record,
                                            base::Unretained(this), &order, "urgent"),
                                 2);
    EXPECT_TRUE(order.empty());
    // Each release starts exactly one waiting step.
    for (size_t i = 0; i < 4; ++i) {
      dispatcher_->ReleaseConnection(held[i]);
      EXPECT_EQ(i + 1, order.size());
    }
    EXPECT_EQ(c.expected, order);
    dispatcher_->ReleaseConnection(nullptr);  // nothing to do
  }
}

TEST_F(AsyncTaskDispatcherTest, ANetworkChangeAbortsRunningTransfersAndRenewsEveryConnection) {
  CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  Transfer first, second;
  Schedule(&first, crafted.Url("/slow?ms=3000"));
  Schedule(&second, crafted.Url("/slow?ms=3000"));
  // Let both reach the peer.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  test::PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
  ASSERT_EQ(-1, first.code);

  {
    ScopedLogCapture log;
    const bool reachable = true;
    bus_.Notify(NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources(),
                content::Details<const bool>(&reachable));
    EXPECT_EQ(PROTOCOL_ERROR_SEND_RECV_FAILED, first.code);
    EXPECT_EQ(PROTOCOL_ERROR_SEND_RECV_FAILED, second.code);
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                             " 强制关闭正在进行的连接，触发失败回调逻辑。Dispatcher: test_dispatcher"));
  }

  // Both connections open a new TCP connection on their next request.
  ScopedLogCapture next_log;
  Transfer third;
  Schedule(&third, crafted.Url("/slow?ms=1"));
  ASSERT_TRUE(test::PumpUntil([&] { return third.code != -1; }));
  EXPECT_EQ(0, third.code);
  EXPECT_TRUE(next_log.Contains(logging::LOG_WARNING, "step 强制使用新连接! index: 0"));
}

TEST_F(AsyncTaskDispatcherTest, DestructionAnswersEveryWaitingStepWithCancelled) {
  ScopedLogCapture log;
  std::vector<CurlConnection*> held;
  FillPool(&held);
  std::vector<int> answers;
  bool ran = false;
  for (int i = 0; i < 2; ++i) {
    dispatcher_->ScheduleOrQueue(
        base::Bind([](bool* ran) { *ran = true; }, &ran), 1,
        base::Bind([](std::vector<int>* answers, ProtocolErrorCode code) {
          answers->push_back(code);
        }, &answers));
  }
  dispatcher_ = nullptr;
  EXPECT_FALSE(ran);
  EXPECT_EQ((std::vector<int>{PROTOCOL_ERROR_CANCELLED, PROTOCOL_ERROR_CANCELLED}), answers);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR,
                           "悲剧了！dispatcher析构了，还有task没有跑完！dispatcher name: "
                           "test_dispatcher task list size: 2"));
}

// A dispatcher that says when it is deleted.
class WatchedDispatcher final : public AsyncTaskDispatcher {
 public:
  explicit WatchedDispatcher(bool* deleted) : AsyncTaskDispatcher("watched", false), deleted_(deleted) {}

 private:
  ~WatchedDispatcher() override { *deleted_ = true; }
  bool* deleted_;
};

void KeepCode(scoped_refptr<AsyncTaskDispatcher> dispatcher,
              CurlConnection* connection,
              int* code,
              ProtocolErrorCode result) {
  *code = result;
  dispatcher->ReleaseConnection(connection);
}

TEST_F(AsyncTaskDispatcherTest, ClosingEndsTransfersAndWaitingStepsWithCancelled) {
  CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  Transfer transfers[5];
  for (Transfer& transfer : transfers)
    Schedule(&transfer, crafted.Url("/slow?ms=600000"));
  std::vector<int> answers;
  bool ran = false;
  const auto step = base::Bind([](bool* ran) { *ran = true; }, &ran);
  const auto abandon = base::Bind(
      [](std::vector<int>* answers, ProtocolErrorCode code) { answers->push_back(code); }, &answers);
  dispatcher_->ScheduleOrQueue(step, 1, abandon);
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(5u, dispatcher_->busy_count());

  {
    ScopedLogCapture log;
    dispatcher_->Close();
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                             "test_dispatcher closes with 5 transfer(s) in flight and 1 waiting"));
  }
  for (const Transfer& transfer : transfers)
    EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, transfer.code);
  EXPECT_EQ(std::vector<int>{PROTOCOL_ERROR_CANCELLED}, answers);
  EXPECT_EQ(0u, dispatcher_->busy_count());
  EXPECT_EQ(0u, dispatcher_->pending_count());

  // Later steps are abandoned at once, even with connections free.
  ScopedLogCapture later;
  dispatcher_->ScheduleOrQueue(step, 1, abandon);
  dispatcher_->Close();
  EXPECT_FALSE(ran);
  EXPECT_EQ((std::vector<int>{PROTOCOL_ERROR_CANCELLED, PROTOCOL_ERROR_CANCELLED}), answers);
  EXPECT_TRUE(later.Contains(logging::LOG_WARNING, "test_dispatcher is closed: a step is abandoned unrun"));
}

TEST_F(AsyncTaskDispatcherTest, AClosedDispatcherGoesWithItsOwnersLastReference) {
  CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  bool deleted = false;
  scoped_refptr<AsyncTaskDispatcher> owned = new WatchedDispatcher(&deleted);
  // The completion holds its dispatcher, as the CGI dispatchers' do.
  int code = -1;
  CurlConnection* connection = owned->GetFlaggedConnection();
  ASSERT_TRUE(connection->InitEasyHandle("held", true));
  connection->SetUrl(crafted.Url("/slow?ms=600000"), false);
  owned->StartTransfer(connection, base::Bind(&KeepCode, owned, connection, &code));
  ASSERT_EQ(0, owned->AsyncProcess(connection));
  base::RunLoop().RunUntilIdle();

  owned->Close();
  EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, code);
  owned = nullptr;
  EXPECT_TRUE(deleted);
}

TEST_F(AsyncTaskDispatcherTest, AFailedStartReachesTheTaskThroughTheCompletion) {
  struct Case {
    const char* name;
    bool bad_setup;  // else the transfer is started twice
    const char* log_line;
    int code;
  } cases[] = {
      {"set-up failed", true, "AsyncTaskDispatcher AsyncProcess failed! curl error code: 43",
       PROTOCOL_ERROR_OTHER},
      {"attach refused", false,
       "AsyncTaskDispatcher AsyncProcess connection perform failed! curl multi error code: ",
       PROTOCOL_ERROR_SEND_RECV_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    Transfer transfer;
    CurlConnection* connection = dispatcher_->GetFlaggedConnection();
    ASSERT_TRUE(connection->InitEasyHandle("step", true));
    connection->SetUrl("http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/",
                       false);
    if (c.bad_setup)
      connection->SetUpload(false, -5);  // libcurl refuses a size below -1
    dispatcher_->StartTransfer(connection, base::Bind(&AsyncTaskDispatcherTest::OnDone,
                                                      base::Unretained(this), &transfer,
                                                      connection));
    if (!c.bad_setup) {
      EXPECT_EQ(0, dispatcher_->AsyncProcess(connection));
    }
    EXPECT_EQ(PROTOCOL_ERROR_OTHER, dispatcher_->AsyncProcess(connection));
    EXPECT_EQ(c.code, transfer.code);
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, c.log_line));
    EXPECT_EQ(CurlConnection::kPoolStateIdle, connection->pool_state());
  }
}

TEST_F(AsyncTaskDispatcherTest, ADispatcherMadeOffThreadSevenDoesNotHearNetworkChanges) {
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  scoped_refptr<AsyncTaskDispatcher> elsewhere = new AsyncTaskDispatcher("elsewhere", false);
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
  std::vector<CurlConnection*> held;
  held.push_back(elsewhere->GetFlaggedConnection());
  const bool reachable = true;
  bus_.Notify(NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources(),
              content::Details<const bool>(&reachable));
  EXPECT_FALSE(held[0]->force_new_connection());
  elsewhere->RegisterNetworkObserver();
  bus_.Notify(NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources(),
              content::Details<const bool>(&reachable));
  EXPECT_TRUE(held[0]->force_new_connection());
}

}  // namespace
}  // namespace network
