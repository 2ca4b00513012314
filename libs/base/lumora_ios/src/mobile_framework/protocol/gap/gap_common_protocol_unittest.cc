// A family CGI through CommonProtocol over the GAP long connection, end to
// end: the stand-in GAP server hands the request to the stand-in CGI server
// (tools/cgi_server) and brings its framed answer back, which the task
// unframes. Client thread 7 is a real thread; the test thread is thread 0.

#include <atomic>
#include <memory>
#include <string>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/synchronization/waitable_event.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "login/session/key_session_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "protocol/common/common_protocol.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/gap/gap_server_test_util.h"
#include "protocol/gap/gap_settings.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/simple_protocol_task2.h"

namespace {

using DefaultTask = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsDefault>;

const char kHkey[] = "0123456789abcdef";
const char kSk2[] = "fedcba9876543210";
const char kEcho[] = "lumora_echo";
constexpr uint64_t kVid = 4321;

// Complete keys at once, without a device id.
scoped_refptr<login_test::KeySession> NewKeySession() {
  scoped_refptr<login_test::KeySession> session = new login_test::KeySession(kVid, kHkey, kSk2);
  session->keys().clear_device_id();
  return session;
}

class GapContext final : public protocol::IOContext {
 public:
  scoped_refptr<LoginSession> GetLoginSession() override { return session; }
  scoped_refptr<GapHubLogicTCP> GetGapHubLogic() override { return hub; }
  scoped_refptr<network::HttpCgiTaskDispatcher> GetCgiDispatcher() override { return dispatcher; }

  scoped_refptr<login_test::KeySession> session = NewKeySession();
  scoped_refptr<GapHubLogicTCP> hub;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher;
};

struct Outcome {
  std::atomic<int> calls{0};
  std::atomic<int> error{-1};
};

void Record(Outcome* outcome, DefaultTask*, int error) {
  outcome->error = error;
  ++outcome->calls;
}

void RunStep(const base::Closure& step, base::WaitableEvent* done) {
  step.Run();
  done->Signal();
}

void StartHub(GapContext* context, const base::FilePath& data) {
  context->hub = new GapHubLogicTCP(0, 0, GapHubLogicTCP::MessageCallback(),
                                    GapHubLogicTCP::ConnectedCallback(),
                                    GapHubLogicTCP::TypingCallback(), 6, 2);
  context->hub->SetDataPath(data);
  context->hub->Start();
  context->dispatcher = new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
}

void ReadAvailable(GapContext* context, bool* available) {
  *available = context->hub->IsAvailableForCgi();
}

// The session too: it is deleted on client thread 7, which is gone after
// the test.
void Release(GapContext* context) {
  context->hub->Stop(false);
  context->hub = nullptr;
  context->dispatcher = nullptr;
  context->session = nullptr;
}

class GapCommonProtocolTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cgi_server_.Start(nullptr, kHkey, kSk2))
        << "the CGI stand-in did not start: " << cgi_server_.last_error();
    ASSERT_TRUE(gap_server_.Start()) << "the GAP server did not start: " << gap_server_.error();
    ASSERT_TRUE(gap_server_.Control(R"({"cmd": "set", "cgi": "forward", "cgi_backend": "http://)" +
                                    cgi_server_.host() + "/cgi-bin/" + kEcho + "\"}"));
    ASSERT_TRUE(data_.CreateUniqueTempDir());
    InstallGapSettings(std::make_shared<GapSettings>(gap_test::TestGapSettings(gap_server_.port())));

    ui_.reset(new LumoraThreadImpl(LumoraThread::UI, &loop_));
    io_.reset(new LumoraThreadImpl(LumoraThread::IO));
    ASSERT_TRUE(io_->StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_IO, 0)));
    RunOnIo(base::Bind(&StartHub, &context_, data_.GetPath()));
    protocol_.reset(new CommonProtocol(&context_, /*allow_long_connection=*/true, 1));
    started_ = true;
  }

  void TearDown() override {
    if (!started_)
      return;
    protocol_.reset();
    RunOnIo(base::Bind(&Release, &context_));
    io_.reset();
    ui_.reset();
    InstallGapSettings(nullptr);
  }

  void RunOnIo(const base::Closure& step) {
    base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                             base::WaitableEvent::InitialState::NOT_SIGNALED);
    io_->task_runner()->PostTask(FROM_HERE, base::Bind(&RunStep, step, &done));
    done.Wait();
  }

  bool HubAvailable() {
    bool available = false;
    RunOnIo(base::Bind(&ReadAvailable, &context_, &available));
    return available;
  }

  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoopForIO loop_;
  protocol::test::CgiServerPeer cgi_server_;
  gap_test::GapServerPeer gap_server_;
  base::ScopedTempDir data_;
  std::unique_ptr<LumoraThreadImpl> ui_;
  std::unique_ptr<LumoraThreadImpl> io_;
  GapContext context_;
  std::unique_ptr<CommonProtocol> protocol_;
  bool started_ = false;
};

TEST_F(GapCommonProtocolTest, CgiTravelsOverGapToTheCgiServerAndBack) {
  ASSERT_TRUE(network::test::PumpUntil([this] { return HubAvailable(); }));
  qdxcgi::QdxResponseHead request;
  request.set_message("over the long connection");
  scoped_refptr<DefaultTask> task = new DefaultTask(request, 31, kEcho);
  task->set_transport_option(0);
  Outcome outcome;
  task->SetCompletionCallback(base::Bind(&Record, &outcome));
  protocol_->DoTask(task.get(), true);
  ASSERT_TRUE(network::test::PumpUntil([&] { return outcome.calls > 0; }));

  EXPECT_EQ(0, outcome.error.load());
  EXPECT_EQ(ProtocolTask::CHANNEL_LONG_CONNECTION, task->channel_type());
  EXPECT_EQ(LumoraProtocolTask::SEND_CHANNEL_LONG_CONNECTION, task->send_channel());
  EXPECT_EQ(request.SerializeAsString(), task->response_tail())
      << "the CGI server's echo came back over GAP and was unframed";

  std::vector<protocol::test::CgiServerPeer::Seen> seen = cgi_server_.Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(0, seen[0].unframe);
  EXPECT_EQ(request.SerializeAsString(), seen[0].plain);
  EXPECT_EQ(std::to_string(kVid), seen[0].head.at("vid"));
  auto transfers = gap_server_.Received(11);
  ASSERT_EQ(1u, transfers.size());
}

}  // namespace
