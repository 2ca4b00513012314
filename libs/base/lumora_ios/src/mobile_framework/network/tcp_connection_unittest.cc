// The TCP connection and its request-response and duplex forms against a
// real length-prefix echo server on loopback. Timers and time-outs run in
// virtual time; the bytes travel for real.

#include "network/tcp_connection.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_types.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/casual_tcp_connection.h"
#include "network/loopback_peers_test_util.h"
#include "network/net_errors.h"
#include "network/tcp_connect_statistics.h"

namespace network {
namespace {

using test::ClosedLoopbackPort;
using test::Frame;
using test::FrameEchoServer;
using test::LoopbackSockAddr;
using Task = TcpConnection::Task;

// 8 bytes, big-endian.
std::string SeqBytes(uint64_t seq) {
  // Starting at shift 56 puts the most significant byte first: 258 becomes six zero bytes, then 1
  // and 2. GetSequence() below reads the same order back.
  std::string bytes;
  for (int shift = 56; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<char>((seq >> shift) & 0xff));
  return bytes;
}

// Packets whose body starts with the 8-byte sequence number they answer.
class SequencedSerialization final : public LengthPrefixPacketSerialization<int> {
 public:
  uint64_t GetSequence() override {
    // A body too short to hold a number reads as 0, the number heartbeats carry. Tasks are
    // expected to get another one, so such a packet completes no request.
    if (body_.size() < 8)
      return 0;
    uint64_t seq = 0;
    // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would be
    // sign-extended and its ones would overwrite the bytes already gathered above it.
    for (int i = 0; i < 8; ++i)
      seq = (seq << 8) | static_cast<unsigned char>(body_[i]);
    return seq;
  }

 private:
  // Private because the object is reference counted: it goes away with its last reference, not
  // through a delete or the end of a scope.
  ~SequencedSerialization() override = default;
};

class SequencedConnection final : public CasualTcpConnection {
 public:
  using CasualTcpConnection::CasualTcpConnection;

 protected:
  // Plugs the sequence-reading framing into the connection; without it a packet could not be
  // matched to its task by number.
  scoped_refptr<PacketSerialization> CreatePacketSerialization() override {
    return new SequencedSerialization();
  }
};

// What one task heard.
struct Outcome {
  // Lists rather than single values, so that a callback run twice shows up in the comparison
  // instead of overwriting the first call.
  std::vector<std::pair<int, std::string>> completions;
  std::vector<int> sent;
  // A task is prepared anew for each write, so a resent one counts 2.
  int prepares = 0;

  void OnDone(TcpConnection* connection, ProtocolErrorCode code, const std::string& response) {
    completions.emplace_back(code, response);
  }
  void OnSent(TcpConnection* connection, ProtocolErrorCode code) { sent.push_back(code); }
};

// Stands in for name resolution: the address is bound in advance, and host and port are ignored.
std::vector<std::string> AnswerAddress(const std::string& address,
                                       const std::string& host,
                                       uint16_t port) {
  return {address};
}

// The first three arguments are bound by the test and the connection supplies the task. This runs
// when the connection needs the task's content or callbacks, not when Send() is called, so
// whatever |outcome| points to must still exist then.
void PrepareRequest(const std::string& text, Outcome* outcome, bool resend, Task* task) {
  ++outcome->prepares;
  task->set_name(text);
  // The number goes in front of the text because the server echoes the body unchanged; that is how
  // the answer carries the number of its request.
  task->set_payload(Frame(SeqBytes(task->sequence()) + text));
  task->set_resend_after_reconnect(resend);
  task->set_completion_callback(base::Bind(&Outcome::OnDone, base::Unretained(outcome)));
  task->set_sent_callback(base::Bind(&Outcome::OnSent, base::Unretained(outcome)));
}

// Answers the next of |answers| to each new socket; nothing once used up.
std::vector<std::string> NextAnswer(std::deque<std::vector<std::string>>* answers,
                                    const std::string& host,
                                    uint16_t port) {
  // An empty answer makes the connect fail with ERR_NAME_RESOLUTION_FAILED. The queue is reached
  // through a raw pointer, so it must outlive the connection that holds the callback.
  if (answers->empty())
    return {};
  // Copied before the pop, which destroys the front element.
  std::vector<std::string> answer = answers->front();
  answers->pop_front();
  return answer;
}

// Sequence 0 belongs to no task, so an echoed heartbeat arrives at the connection's data callback
// instead of completing a request.
std::string Heartbeat() {
  return Frame(SeqBytes(0) + "HB");
}

// RecordReport() is a free function without a fixture to write to, so SetUp() publishes the
// running fixture's list here and TearDown() clears it.
std::vector<ConnectStatisticsReport>* g_reports = nullptr;

void RecordReport(const ConnectStatisticsReport& report) {
  if (g_reports)
    g_reports->push_back(report);
}

class TcpConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    // The statistics are shared by the whole process and drop a failure that repeats the previous
    // one, so what an earlier test left behind could swallow a report expected here.
    TcpConnectStatistics::ResetForTesting();
    g_reports = &reports_;
    TcpConnectStatistics::SetReporter(&RecordReport);
  }
  void TearDown() override {
    // The connection goes first, while the reporter, the outcomes and the server still exist: its
    // destruction runs the callbacks of unfinished tasks.
    connection_.reset();
    TcpConnectStatistics::SetReporter(nullptr);
    g_reports = nullptr;
  }

  template <typename Connection = SequencedConnection>
  void Create(uint16_t port) {
    // Unretained works because the fixture owns the connection and TearDown() destroys it before
    // the fixture itself goes away.
    connection_.reset(
        new Connection(base::Bind(&TcpConnectionTest::OnData, base::Unretained(this)),
                       base::Bind(&TcpConnectionTest::OnConnect, base::Unretained(this))));
    connection_->SetHost("127.0.0.1", port, base::Bind(&AnswerAddress, LoopbackSockAddr(port)));
  }
  void CreateForServer() { Create(server_.port()); }

  Outcome* NewOutcome() {
    // A deque keeps its elements in place when it grows at the end. In a vector, a later
    // NewOutcome() could move the earlier ones and leave the pointers bound into callbacks
    // dangling.
    outcomes_.emplace_back();
    return &outcomes_.back();
  }

  scoped_refptr<Task> Request(uint32_t priority,
                              const std::string& text,
                              Outcome* outcome,
                              bool resend = true) {
    // Only binds the preparation. The returned reference lets a test read the task's sequence
    // number even after the connection has let go of the task.
    return connection_->Send(priority, base::Bind(&PrepareRequest, text, outcome, resend),
                             TcpConnection::TransferStateCallback());
  }

  // The body the echo server returns for |task|'s request.
  static std::string Answer(const scoped_refptr<Task>& task, const std::string& text) {
    // Has no length prefix, because the framing strips that before a response is delivered.
    return SeqBytes(task->sequence()) + text;
  }

  // Both sides have to be driven while waiting: socket events come from the real message loop,
  // while tasks posted to this thread sit in the mock runner until it is run.
  bool Pump(const std::function<bool()>& done) { return test::PumpUntil(done, mock_.task_runner()); }
  // Lets the loop and the server exchange what is in flight, briefly.
  void Drain() {
    // For checks that something did not happen, where there is no condition to wait for. Twenty
    // rounds with a real sleep of 1 ms give a wrongly sent packet time to arrive; virtual time
    // does not move.
    for (int i = 0; i < 20; ++i) {
      base::RunLoop().RunUntilIdle();
      mock_->RunUntilIdle();
      usleep(1000);
    }
  }
  // Moves virtual time and runs the timers that fall due. Bytes those timers write still travel in
  // real time, so a check on the server needs Pump() or Drain() afterwards.
  void Forward(int64_t ms) { mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(ms)); }

  // Until both ends see the connection.
  bool ConnectAndWait() {
    connection_->Connect();
    // The client's handshake can finish in the kernel before the server has accepted the socket.
    // Waiting for the client alone would let a following SendToClients() find nobody to send to.
    return Pump([this] {
      return connection_->state() == TcpConnection::STATE_CONNECTED &&
             server_.connected_clients() >= 1;
    });
  }

  bool WaitForFrames(size_t count) {
    // Counts the frames since the start of the test, not since the last call: after one request,
    // waiting for a heartbeat means waiting for 2.
    return Pump([this, count] { return server_.frames().size() >= count; });
  }


 public:
  // Hears packets that match no task, and also the error code once the connection fails without a
  // reconnect to follow.
  void OnData(TcpConnection* connection, ProtocolErrorCode code, const std::string& data) {
    data_.emplace_back(code, data);
  }
  // Public because the duplex test takes this address through the base fixture's name, which C++
  // does not allow a derived class for a protected member.
  void OnConnect(TcpConnection* connection, ProtocolErrorCode code) { connects_.push_back(code); }

 protected:

  void NotifyReachable(bool reachable) {
    // Details keeps a pointer to the local |reachable|, which is enough because observers are
    // called before Notify() returns.
    bus_.Notify(NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources(),
                content::Details<const bool>(&reachable));
  }

  // Order matters from here on: the mock runner replaces the task runner of the existing loop and
  // puts it back when destroyed, so it must be built after the loop and destroyed before it.
  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  FrameEchoServer server_;
  std::vector<ConnectStatisticsReport> reports_;
  std::vector<std::pair<int, std::string>> data_;
  std::vector<int> connects_;
  // Outlive the connection, whose destruction still completes tasks.
  std::deque<Outcome> outcomes_;
  std::unique_ptr<TcpConnection> connection_;
};

TEST_F(TcpConnectionTest, AnswersCompleteTheirTasksBySequence) {
  CreateForServer();
  Outcome* first = NewOutcome();
  Outcome* second = NewOutcome();
  // Sending while disconnected starts the connect; the tasks wait for it.
  scoped_refptr<Task> a = Request(1000, "first", first);
  scoped_refptr<Task> b = Request(1000, "second", second);
  // The connect finishes asynchronously, so right after Send() neither task has been written and
  // both wait in the queue.
  EXPECT_EQ(TcpConnection::STATE_CONNECTING, connection_->state());
  EXPECT_EQ(b->sequence(), a->sequence() + 1);
  EXPECT_NE(0u, a->sequence());

  ASSERT_TRUE(Pump([&] { return first->completions.size() + second->completions.size() == 2; }));
  EXPECT_EQ(std::vector<int>{PROTOCOL_ERROR_OK}, connects_);
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{0, Answer(a, "first")}}),
            first->completions);
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{0, Answer(b, "second")}}),
            second->completions);
  EXPECT_EQ(std::vector<int>{0}, first->sent);
  EXPECT_EQ(1, first->prepares);
  // A packet that completes a task is not passed to the data callback as well.
  EXPECT_TRUE(data_.empty());
  EXPECT_EQ(0u, connection_->in_flight_task_count());
  EXPECT_EQ("127.0.0.1", connection_->peer_address());
  EXPECT_EQ(1u, connection_->peer_family());
  ASSERT_EQ(1u, reports_.size());
  EXPECT_EQ("TCP_conn_ipv4_succ", reports_[0].event_name);

  // No prepare step, no task.
  EXPECT_FALSE(connection_->Send(1000, TcpConnection::PrepareCallback(),
                                 TcpConnection::TransferStateCallback()));
  EXPECT_EQ(0u, connection_->queued_task_count());
}

TEST_F(TcpConnectionTest, PacketCompletesOnlyTheTaskItMatches) {
  CreateForServer();
  ASSERT_TRUE(ConnectAndWait());
  // With the echo off both requests stay in flight, and the test alone decides which answer comes
  // and in what order.
  server_.SetSilent(true);
  Outcome* older = NewOutcome();
  Outcome* newer = NewOutcome();
  scoped_refptr<Task> a = Request(1000, "older", older);
  scoped_refptr<Task> b = Request(1000, "newer", newer);
  ASSERT_TRUE(WaitForFrames(2));

  // Both frames travel in one write. The first answers the later request, which a connection
  // matching by order would give to the older one; the second carries a number no task has.
  server_.SendToClients(Frame(SeqBytes(b->sequence()) + "for newer") +
                        Frame(SeqBytes(424242) + "for nobody"));
  ASSERT_TRUE(Pump([&] { return !newer->completions.empty() && !data_.empty(); }));
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{0, SeqBytes(b->sequence()) + "for newer"}}),
            newer->completions);
  EXPECT_TRUE(older->completions.empty());
  EXPECT_EQ(1u, connection_->in_flight_task_count());
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{0, SeqBytes(424242) + "for nobody"}}), data_);
}

TEST_F(TcpConnectionTest, EqualPrioritiesRunInTheOrderQueued) {
  CreateForServer();
  // Queued while connecting, then written in one pass after the connect.
  const std::vector<std::pair<uint32_t, std::string>> sends = {
      {1000, "a"}, {2000, "b"}, {1000, "c"}, {3000, "d"}, {1000, "e"}, {2000, "f"}};
  std::vector<scoped_refptr<Task>> tasks;
  // Priorities and texts are mixed so that neither the sending order nor the alphabet gives the
  // expected result by chance.
  for (const auto& send : sends)
    tasks.push_back(Request(send.first, send.second, NewOutcome()));
  EXPECT_EQ(sends.size(), connection_->queued_task_count());
  ASSERT_TRUE(WaitForFrames(sends.size()));
  std::vector<std::string> order;
  for (const std::string& body : server_.frames())
    order.push_back(body.substr(8));
  // Highest priority first, and within one priority the order of sending: d (3000), then b and f
  // (2000), then a, c and e (1000).
  EXPECT_EQ((std::vector<std::string>{"d", "b", "f", "a", "c", "e"}), order);
}

// The priority gate, released with or without running the queue.
class TcpConnectionGateTest : public TcpConnectionTest, public testing::WithParamInterface<bool> {};

TEST_P(TcpConnectionGateTest, GateHoldsLowerPriorities) {
  const bool run_on_release = GetParam();
  CreateForServer();
  ASSERT_TRUE(ConnectAndWait());
  // Returns the previous minimum, 0 for a new connection. The minimum itself passes: 3000 goes out
  // below while 2000 is held.
  EXPECT_EQ(0u, connection_->SetMinTaskPriority(3000, false));

  Outcome* low = NewOutcome();
  Request(2000, "low", low);
  Request(3000, "mid", NewOutcome());
  Request(4000, "high", NewOutcome());
  ASSERT_TRUE(WaitForFrames(2));
  // Gives the held task time to reach the server in case the gate leaked; the exact count after it
  // is the real check.
  Drain();
  ASSERT_EQ(2u, server_.frames().size());
  // "mid" arrives before "high" because the link is up and each task can go out as soon as it is
  // sent; priority orders tasks that wait together.
  EXPECT_EQ("mid", server_.frames()[0].substr(8));
  EXPECT_EQ("high", server_.frames()[1].substr(8));
  EXPECT_EQ(1u, connection_->queued_task_count());
  // Preparation waits for the gate too, so a held task has built no payload yet.
  EXPECT_EQ(0, low->prepares);

  EXPECT_EQ(3000u, connection_->SetMinTaskPriority(0, run_on_release));
  if (!run_on_release) {
    Drain();
    EXPECT_EQ(2u, server_.frames().size());
    // The next queue processing lets it out, ahead of a lower priority.
    Request(1000, "later", NewOutcome());
  }
  // Released with a run, only "low" is added to the two frames. Released without one, it takes the
  // extra request to start the queue, which makes four.
  ASSERT_TRUE(WaitForFrames(run_on_release ? 3 : 4));
  EXPECT_EQ("low", server_.frames()[2].substr(8));
  ASSERT_TRUE(Pump([&] { return !low->completions.empty(); }));
  EXPECT_EQ(PROTOCOL_ERROR_OK, low->completions[0].first);
}

INSTANTIATE_TEST_SUITE_P(Release, TcpConnectionGateTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "RunAtOnce" : "RunLater");
                         });

TEST_F(TcpConnectionTest, QueuedAndInFlightTasksTimeOutApart) {
  CreateForServer();
  // Must be set before the requests below, since a task takes its time-out when it is created.
  connection_->GetConfiguration()->task_timeout_ms = 5000;
  ASSERT_TRUE(ConnectAndWait());
  server_.SetSilent(true);
  // The gate splits the two tasks: "held" stays in the queue while "unanswered" is written and
  // waits for a response, so one time-out meets both states.
  connection_->SetMinTaskPriority(3000, false);
  Outcome* queued = NewOutcome();
  Outcome* in_flight = NewOutcome();
  Request(2000, "held", queued);
  scoped_refptr<Task> sent = Request(3000, "unanswered", in_flight);
  ASSERT_TRUE(WaitForFrames(1));

  ScopedLogCapture log;
  // One millisecond short of the limit, then the last one, which pins the time-out to exactly 5000
  // ms for both tasks.
  Forward(4999);
  EXPECT_TRUE(queued->completions.empty());
  EXPECT_TRUE(in_flight->completions.empty());
  Forward(1);
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{PROTOCOL_ERROR_TIMEOUT, ""}}),
            queued->completions);
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{PROTOCOL_ERROR_TIMEOUT, ""}}),
            in_flight->completions);
  const std::string tag = "tcp(" + std::to_string(connection_->instance_id()) + "): ";
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR, tag + "Request Task \"held\" timeout error"));
  EXPECT_TRUE(
      log.HasLineStartingWith(logging::LOG_ERROR, tag + "Response Task \"unanswered\" timeout error"));
  // A task that timed out in the queue was prepared for its completion
  // but is never written.
  EXPECT_EQ(1, queued->prepares);
  // Opening the gate and running the queue would write the timed-out task now if it were still
  // queued; the server's count of 1 shows it is gone.
  connection_->SetMinTaskPriority(0, true);
  Drain();
  EXPECT_EQ(1u, server_.frames().size());

  // A late answer no longer finds its task.
  server_.SendToClients(Frame(SeqBytes(sent->sequence()) + "late"));
  // The number matches no task any more, so the packet goes to the data callback and the
  // completion recorded earlier stays the only one.
  ASSERT_TRUE(Pump([&] { return !data_.empty(); }));
  EXPECT_EQ(1u, in_flight->completions.size());
  EXPECT_EQ(SeqBytes(sent->sequence()) + "late", data_[0].second);
}

TEST_F(TcpConnectionTest, InFlightTaskIsResentAfterReconnect) {
  CreateForServer();
  ASSERT_TRUE(ConnectAndWait());
  server_.SetSilent(true);
  Outcome* resent = NewOutcome();
  Outcome* not_resent = NewOutcome();
  scoped_refptr<Task> task = Request(1000, "again", resent);
  Request(1000, "once", not_resent, /*resend=*/false);
  ASSERT_TRUE(WaitForFrames(2));

  ScopedLogCapture log;
  server_.DropClients();
  ASSERT_TRUE(Pump([&] { return connection_->state() == TcpConnection::STATE_DISCONNECTED; }));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "ReadData fail ret 0(OK)"));
  // The wait is 1000, not 2000: losing an established link is not a failed connect, so the
  // interval has not grown.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Schedule reconnect after 1000"));
  // The one to be resent waits in the queue; the other completed, once.
  EXPECT_EQ(1u, connection_->queued_task_count());
  EXPECT_TRUE(resent->completions.empty());
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{PROTOCOL_ERROR_CANCELLED, ""}}),
            not_resent->completions);
  // While a reconnect is scheduled the loss is not reported to the owner's data callback.
  EXPECT_TRUE(data_.empty());

  // The echo must be back before the reconnect fires, or the resent request would stay unanswered
  // again.
  server_.SetSilent(false);
  Forward(999);
  // Would let a connect started too early reach the server, so that the accept count after it
  // means something.
  Drain();
  EXPECT_EQ(1, server_.accepted());
  Forward(1);
  ASSERT_TRUE(Pump([&] { return !resent->completions.empty(); }));
  EXPECT_EQ(2, server_.accepted());
  // Prepared once for each write, so the payload and callbacks are set again for the second link.
  EXPECT_EQ(2, resent->prepares);
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{0, Answer(task, "again")}}),
            resent->completions);
  // Still one completion: the task cancelled when the link dropped is not sent or completed again
  // after the reconnect.
  EXPECT_EQ(1u, not_resent->completions.size());
  EXPECT_EQ(std::vector<int>({PROTOCOL_ERROR_OK, PROTOCOL_ERROR_OK}), connects_);
}

// A probe on a read time-out: kept when data answers in time, else the
// link is rebuilt.
class TcpConnectionProbeTest : public TcpConnectionTest,
                               public testing::WithParamInterface<bool> {};

TEST_P(TcpConnectionProbeTest, ReadTimeoutSendsHeartbeatProbe) {
  const bool answered = GetParam();
  CreateForServer();
  connection_->SetKeepAliveDataProvider(base::Bind(&Heartbeat));
  ASSERT_TRUE(ConnectAndWait());
  server_.SetSilent(true);
  Outcome* outcome = NewOutcome();
  Request(1000, "slow", outcome);
  ASSERT_TRUE(WaitForFrames(1));

  ScopedLogCapture log;
  // One millisecond under the default read time-out of 20000 ms, so the request is still the only
  // frame; the next millisecond triggers the probe.
  Forward(19999);
  Drain();
  EXPECT_EQ(1u, server_.frames().size());
  Forward(1);
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_EQ(SeqBytes(0) + "HB", server_.frames()[1]);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Read timeout error"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Keep alive"));

  if (answered) {
    // Carries sequence 0, so it does not answer the request; any data is enough to show that the
    // link is alive.
    server_.SendToClients(Frame(SeqBytes(0) + "HB"));
    ASSERT_TRUE(Pump([&] { return !data_.empty(); }));
  }
  // The default time allowed for a reply to the probe. After it the connection has either kept the
  // link or given it up.
  Forward(3000);
  Drain();
  EXPECT_EQ(!answered, log.Contains(logging::LOG_ERROR, "Report heartbeat fail"));
  // Holds in both cases: the request stays in flight on a living link and goes back to the queue
  // on a dead one.
  EXPECT_TRUE(outcome->completions.empty());
  if (answered) {
    EXPECT_EQ(TcpConnection::STATE_CONNECTED, connection_->state());
    EXPECT_EQ(1u, connection_->in_flight_task_count());
    return;
  }
  // The request goes out again on a new connection.
  EXPECT_EQ(TcpConnection::STATE_DISCONNECTED, connection_->state());
  server_.SetSilent(false);
  // The failed heartbeat lengthens the keep-alive interval only, so the reconnect is still due
  // after the first 1000 ms.
  Forward(1000);
  ASSERT_TRUE(Pump([&] { return !outcome->completions.empty(); }));
  EXPECT_EQ(2, server_.accepted());
  EXPECT_EQ(PROTOCOL_ERROR_OK, outcome->completions[0].first);
}

// The generator turns the parameter into a readable suffix, DataInTime or Silence, instead of an
// index. Names must be unique and made of characters a test name may hold.
INSTANTIATE_TEST_SUITE_P(Answer, TcpConnectionProbeTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "DataInTime" : "Silence");
                         });

TEST_F(TcpConnectionTest, KeepAliveAfterSilenceAndAfterSleep) {
  CreateForServer();
  connection_->SetKeepAliveDataProvider(base::Bind(&Heartbeat));
  ASSERT_TRUE(ConnectAndWait());
  // Nothing received yet: no keep-alive is armed.
  EXPECT_TRUE(connection_->IsKeepAliveHealthy(false));
  // The answer to this request is the first successful read, and that read arms the keep-alive.
  Request(1000, "ping", NewOutcome());
  ASSERT_TRUE(WaitForFrames(1));
  ASSERT_TRUE(Pump([&] { return outcomes_.back().completions.size() == 1; }));

  // 270 s of silence after the last read: a heartbeat.
  Forward(270000);
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_EQ(SeqBytes(0) + "HB", server_.frames()[1]);
  // Its echo counts as data and arms the next keep-alive.
  ASSERT_TRUE(Pump([&] { return data_.size() == 1; }));

  // The machine sleeps past the deadline: the late keep-alive rebuilds the
  // link instead of sending.
  mock_->AdvanceMockTickClock(base::TimeDelta::FromMilliseconds(270000 + 2001));
  // AdvanceMockTickClock() moves the clock without running tasks, as a sleeping machine would. The
  // keep-alive is therefore 2001 ms overdue and has not run yet.
  EXPECT_FALSE(connection_->IsKeepAliveHealthy(false));
  EXPECT_TRUE(connection_->IsKeepAliveHealthy(true));
  ScopedLogCapture log;
  // Runs the overdue keep-alive without moving time any further, so the rebuild comes from its
  // lateness alone.
  mock_->RunUntilIdle();
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Bad keep alive, reconnect"));
  ASSERT_TRUE(Pump([&] { return server_.accepted() == 2; }));
  // Still the request and the first heartbeat: the late keep-alive wrote nothing.
  EXPECT_EQ(2u, server_.frames().size());
}

TEST_F(TcpConnectionTest, FramesSplitAndJoinedAcrossReads) {
  CreateForServer();
  std::vector<std::pair<int64_t, int64_t>> progress;
  connection_->SetProgressCallback(base::Bind(
      [](std::vector<std::pair<int64_t, int64_t>>* out, BaseConnection*, int64_t total,
         int64_t received, int64_t, int64_t) {
        // Calls without a receive total say nothing about a partly received packet and are left
        // out.
        if (total != 0)
          out->emplace_back(total, received);
      },
      &progress));
  ASSERT_TRUE(ConnectAndWait());
  const std::string third = Frame(SeqBytes(9) + "third, cut in two");
  // One write carries two whole frames and the first 10 bytes of a third, so a read has to yield
  // several packets and keep the rest for later.
  server_.SendToClients(Frame(SeqBytes(7) + "one") + Frame(SeqBytes(8) + "two") +
                        third.substr(0, 10));
  ASSERT_TRUE(Pump([&] { return data_.size() == 2 && !progress.empty(); }));
  EXPECT_EQ(SeqBytes(7) + "one", data_[0].second);
  EXPECT_EQ(SeqBytes(8) + "two", data_[1].second);
  // The third body has 8 + 17 = 25 bytes. Of the 10 bytes sent, 4 are the length prefix, so
  // progress is 6 of 25; the prefix counts in neither number.
  const std::pair<int64_t, int64_t> partial(static_cast<int64_t>(third.size()) - 4, 6);
  EXPECT_EQ(partial, progress.back());

  // The remaining 19 bytes finish the packet only if the first 10 were kept across reads.
  server_.SendToClients(third.substr(10));
  ASSERT_TRUE(Pump([&] { return data_.size() == 3; }));
  EXPECT_EQ(SeqBytes(9) + "third, cut in two", data_[2].second);
}

TEST_F(TcpConnectionTest, LargePayloadGoesOutInChunks) {
  CreateForServer();
  connection_->GetConfiguration()->write_chunk_size = 1000;
  std::vector<int64_t> positions;
  connection_->SetProgressCallback(base::Bind(
      [](std::vector<int64_t>* out, BaseConnection*, int64_t, int64_t, int64_t total,
         int64_t sent) {
        // Keeps the reports about sending; calls without a send total are left out.
        if (total != 0)
          out->push_back(sent);
      },
      &positions));
  ASSERT_TRUE(ConnectAndWait());
  const std::string text(3500, 'x');
  Outcome* outcome = NewOutcome();
  scoped_refptr<Task> task = Request(1000, text, outcome);
  ASSERT_TRUE(Pump([&] { return !outcome->completions.empty(); }));
  // The chunks shape the writes only: the server sees one frame, and its echo arrives as a single
  // response.
  EXPECT_EQ(Answer(task, text), outcome->completions[0].second);
  // 4 + 8 + 3500 bytes in chunks of 1000.
  EXPECT_EQ((std::vector<int64_t>{1000, 2000, 3000, 3512}), positions);
}

TEST_F(TcpConnectionTest, BrokenFramingResetsTheLink) {
  CreateForServer();
  ASSERT_TRUE(ConnectAndWait());
  ScopedLogCapture log;
  // Announces a body of 2 GiB: no packet can come of it.
  server_.SendToClients(std::string("\x7f\xff\xff\xff", 4) + "junk");
  // Waits for the server to see the close, which shows that the connection dropped the link itself
  // instead of waiting for the announced bytes.
  ASSERT_TRUE(Pump([&] { return server_.connected_clients() == 0; }));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Broken packet stream, reset the link"));
  EXPECT_EQ(TcpConnection::STATE_DISCONNECTED, connection_->state());
  // Reconnects with a clean stream.
  Forward(1000);
  ASSERT_TRUE(Pump([&] { return connection_->state() == TcpConnection::STATE_CONNECTED; }));
  // This request works only if the leftover bytes went with the old link; kept in the buffer, they
  // would be read as the start of the next packet.
  Outcome* outcome = NewOutcome();
  Request(1000, "clean", outcome);
  ASSERT_TRUE(Pump([&] { return !outcome->completions.empty(); }));
  EXPECT_EQ(PROTOCOL_ERROR_OK, outcome->completions[0].first);
}

TEST_F(TcpConnectionTest, ParallelSocketTakesOverFromAFailedOne) {
  CreateForServer();
  // Each new socket takes the next answer: the first gets a port where nobody listens, the second
  // the real server.
  std::deque<std::vector<std::string>> answers = {{LoopbackSockAddr(ClosedLoopbackPort())},
                                                  {server_.address()}};
  connection_->SetHost("127.0.0.1", server_.port(), base::Bind(&NextAnswer, &answers));
  connection_->GetConfiguration()->SetTimingStrategy(
      std::make_unique<MultiSocketTcpTimingStrategy>());
  Outcome* outcome = NewOutcome();
  std::vector<int> transfer_states;
  ScopedLogCapture log;
  connection_->Send(1000, base::Bind(&PrepareRequest, "parallel", outcome, true),
                    base::Bind([](std::vector<int>* out, TransferState state) { out->push_back(state); },
                               &transfer_states));
  // The first socket fails; the next one is due 500 ms after it started,
  // so nothing gives up meanwhile.
  ASSERT_TRUE(Pump([&] { return log.Contains(logging::LOG_ERROR, "fail rv -102"); }));
  // One refused socket does not end the attempt while another is due.
  EXPECT_EQ(TcpConnection::STATE_CONNECTING, connection_->state());
  // The refusal took real time only, so the virtual clock still stands where the first socket
  // started and the full 500 ms remain.
  Forward(499);
  Drain();
  EXPECT_EQ(0, server_.accepted());
  Forward(1);
  ASSERT_TRUE(Pump([&] { return !outcome->completions.empty(); }));
  EXPECT_EQ(PROTOCOL_ERROR_OK, outcome->completions[0].first);
  // The strategy hears of a failure only when every parallel socket has failed, so no reconnect is
  // scheduled here.
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "Schedule reconnect"));
  // Told once per socket that a connect starts.
  EXPECT_EQ((std::vector<int>{TRANSFER_STATE_CONNECTING, TRANSFER_STATE_CONNECTING}),
            transfer_states);
  // The callbacks point at |answers| and |transfer_states|, locals of this test, so the connection
  // must go before they do; TearDown() would come too late.
  connection_.reset();
}

TEST_F(TcpConnectionTest, ParallelConnectWithoutAnyAddressStillBacksOff) {
  CreateForServer();
  // Left empty, so each lookup answers with no address at all.
  std::deque<std::vector<std::string>> answers;
  connection_->SetHost("127.0.0.1", server_.port(), base::Bind(&NextAnswer, &answers));
  connection_->GetConfiguration()->SetTimingStrategy(
      std::make_unique<MultiSocketTcpTimingStrategy>());
  ScopedLogCapture log;
  Request(1000, "nowhere", NewOutcome());
  // No socket started, so no parallel one is due: the attempt is over.
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "fail rv -137(ERR_NAME_RESOLUTION_FAILED)"));
  // Checked without pumping: the lookup fails inside Send(). The failure doubles the interval
  // before it is used, hence 2000 and not 1000.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Schedule reconnect after 2000"));
  EXPECT_EQ(1u, connection_->queued_task_count());
  // The connection holds a pointer to the local |answers| and has a reconnect scheduled, so it is
  // destroyed while the queue still exists.
  connection_.reset();
}

TEST_F(TcpConnectionTest, RefusedConnectBacksOffAndReportsStatistics) {
  const uint16_t port = ClosedLoopbackPort();
  Create(port);
  Outcome* outcome = NewOutcome();
  ScopedLogCapture log;
  Request(1000, "waits", outcome);
  // The first failure already doubles the interval of 1000, so the first wait is 2000 and the next
  // 4000.
  ASSERT_TRUE(Pump([&] { return log.Contains(logging::LOG_WARNING, "Schedule reconnect after 2000"); }));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Connect 127.0.0.1 fail rv -102(ERR_CONNECTION_REFUSED)"));
  // Only fires the reconnect; the refusal arrives through the real socket, so the test pumps for
  // it next.
  Forward(2000);
  ASSERT_TRUE(Pump([&] { return log.Contains(logging::LOG_WARNING, "Schedule reconnect after 4000"); }));
  // The owner hears nothing while reconnects are armed; the task waits.
  EXPECT_TRUE(connects_.empty());
  EXPECT_TRUE(data_.empty());
  EXPECT_EQ(1u, connection_->queued_task_count());

  // The same failure twice is reported once.
  ASSERT_EQ(1u, reports_.size());
  EXPECT_EQ(TcpConnectStatistics::kFailureReportId, reports_[0].report_id);
  EXPECT_EQ(TcpConnectStatistics::kReportKey, reports_[0].key);
  EXPECT_EQ("TCP_conn_ipv4_fail", reports_[0].event_name);
  EXPECT_EQ("TCP_conn", reports_[0].category);
  EXPECT_EQ(1, reports_[0].count);
  EXPECT_EQ(net::ERR_CONNECTION_REFUSED, reports_[0].net_error);
  EXPECT_EQ("ERR_CONNECTION_REFUSED", reports_[0].error_name);

  // A success is reported and lets the same failure through again.
  TcpConnectStatistics::Record(1, 0);
  TcpConnectStatistics::Record(1, net::ERR_CONNECTION_REFUSED);
  // One report from the refused connects and two from the calls above. Without the success in
  // between, the last failure would have been dropped as a repeat.
  ASSERT_EQ(3u, reports_.size());
  EXPECT_EQ("TCP_conn_ipv4_succ", reports_[1].event_name);
  EXPECT_EQ(TcpConnectStatistics::kSuccessReportId, reports_[1].report_id);
  EXPECT_EQ(TcpConnectStatistics::kFailureReportId, reports_[2].report_id);

  // Its own time-out ends the task.
  Forward(60000);
  // The reconnects go on failing while the time passes; none of them completes the task, so its
  // time-out is the single completion.
  Drain();
  ASSERT_EQ(1u, outcome->completions.size());
  EXPECT_EQ(PROTOCOL_ERROR_TIMEOUT, outcome->completions[0].first);
}

// Never reconnects: failures reach the owner and fail every task.
class NoReconnectStrategy final : public TcpConnectionConfiguration::TimingStrategy {
 public:
  uint32_t GetReconnectInterval() override { return kNever; }
  // The answer decides what follows a failed connect: with kNever no reconnect is scheduled, and
  // the connection reports the failure instead of waiting.
  uint32_t OnConnectResult(bool success) override { return kNever; }
  uint32_t GetKeepAliveInterval() override { return kNever; }
  uint32_t OnHeartbeatResult(bool success) override { return kNever; }
  uint32_t GetMultiSocketDelay() override { return kNever; }
  uint32_t GetRemainingDelay(bool connected) override { return kNever; }
  void OnAddressFailed(const std::string& address) override {}
};

TEST_F(TcpConnectionTest, ConnectGivenUpReachesTheOwnerTwice) {
  Create(ClosedLoopbackPort());
  connection_->GetConfiguration()->SetTimingStrategy(std::make_unique<NoReconnectStrategy>());
  Outcome* outcome = NewOutcome();
  Request(1000, "doomed", outcome);
  ASSERT_TRUE(Pump([&] { return !outcome->completions.empty(); }));
  // The same code arrives once through the connect callback and once through the data callback.
  EXPECT_EQ(std::vector<int>{PROTOCOL_ERROR_SEND_RECV_FAILED}, connects_);
  ASSERT_EQ(1u, data_.size());
  EXPECT_EQ(PROTOCOL_ERROR_SEND_RECV_FAILED, data_[0].first);
  // The waiting task is told that it was cancelled, not why the connect failed; that code goes to
  // the owner only.
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{PROTOCOL_ERROR_CANCELLED, ""}}),
            outcome->completions);
  EXPECT_EQ(0u, connection_->queued_task_count());
}

TEST_F(TcpConnectionTest, PeerCloseWithoutReconnectGivesSocketCode) {
  CreateForServer();
  ASSERT_TRUE(ConnectAndWait());
  server_.SetSilent(true);
  Outcome* outcome = NewOutcome();
  Request(1000, "cut off", outcome);
  ASSERT_TRUE(WaitForFrames(1));
  // Rules out a reconnect but leaves the open link alone, so the peer's close below is final and
  // reaches the owner.
  connection_->Abandon();
  server_.DropClients();
  ASSERT_TRUE(Pump([&] { return !outcome->completions.empty(); }));
  // 6000 - 0: the peer closed.
  ASSERT_EQ(1u, data_.size());
  EXPECT_EQ(PROTOCOL_ERROR_TCP_SOCKET_BASE, data_[0].first);
  EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, outcome->completions[0].first);
  // Abandoned: connecting again only resets.
  ScopedLogCapture log;
  connection_->Connect();
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Connection abandoned."));
  EXPECT_EQ(TcpConnection::STATE_DISCONNECTED, connection_->state());
}

TEST_F(TcpConnectionTest, ReconnectWaitsForTheNetwork) {
  CreateForServer();
  ASSERT_TRUE(ConnectAndWait());
  // Sent before the drop, so the reconnect scheduled for the lost link finds the network already
  // gone when it fires.
  NotifyReachable(false);
  server_.DropClients();
  ASSERT_TRUE(Pump([&] { return connection_->state() == TcpConnection::STATE_DISCONNECTED; }));
  ScopedLogCapture log;
  Forward(1000);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Try reconnect but not reachable"));
  // Far longer than the first reconnect interval, to show that no connect is tried while the
  // network stays away.
  Forward(10000);
  Drain();
  EXPECT_EQ(1, server_.accepted());

  NotifyReachable(true);
  // No request is sent here: the return of the network alone brings the link back, within one
  // first reconnect interval.
  Forward(1000);
  ASSERT_TRUE(Pump([&] { return connection_->state() == TcpConnection::STATE_CONNECTED; }));
  // The client may be connected before the server has accepted, so the second accept needs a wait
  // of its own.
  EXPECT_TRUE(Pump([&] { return server_.accepted() == 2; }));
}

TEST_F(TcpConnectionTest, DestructionCompletesEveryTaskOnce) {
  CreateForServer();
  ASSERT_TRUE(ConnectAndWait());
  server_.SetSilent(true);
  // The gate leaves the two tasks of priority 1000 in the queue and lets only "waiting" through,
  // so destruction meets both queued and written tasks.
  connection_->SetMinTaskPriority(3000, false);
  Outcome* queued = NewOutcome();
  Outcome* waiting = NewOutcome();
  Outcome* fire_and_forget = NewOutcome();
  Request(1000, "queued", queued);
  Request(3000, "waiting", waiting);
  // A task without a completion callback: only its sent callback counts.
  connection_->Send(
      1000,
      base::Bind(
          [](Outcome* outcome, Task* task) {
            ++outcome->prepares;
            task->set_payload(Frame(SeqBytes(task->sequence()) + "forget"));
            // This callback is known to the task only once its preparation has run, so a task
            // cancelled in the queue has to be prepared before it can be told.
            task->set_sent_callback(base::Bind(&Outcome::OnSent, base::Unretained(outcome)));
          },
          fire_and_forget),
      TcpConnection::TransferStateCallback());
  ASSERT_TRUE(WaitForFrames(1));

  connection_.reset();
  const std::vector<std::pair<int, std::string>> cancelled = {{PROTOCOL_ERROR_CANCELLED, ""}};
  EXPECT_EQ(cancelled, queued->completions);
  EXPECT_EQ(cancelled, waiting->completions);
  EXPECT_EQ(std::vector<int>{PROTOCOL_ERROR_CANCELLED}, queued->sent);
  EXPECT_EQ(std::vector<int>{PROTOCOL_ERROR_CANCELLED}, fire_and_forget->sent);
  // Their time-outs later find nothing to do.
  Forward(60000);
  // The lists are compared whole, so a second completion from a time-out that outlived the
  // connection would fail here.
  EXPECT_EQ(cancelled, queued->completions);
  EXPECT_EQ(cancelled, waiting->completions);
}

TEST_F(TcpConnectionTest, DuplexAnswersTheOldestTask) {
  // Takes no data callback and does not use the sequence-reading framing above, so an answer is
  // matched by order alone.
  connection_.reset(new DuplexTcpConnection(
      base::Bind(&TcpConnectionTest::OnConnect, base::Unretained(this))));
  connection_->SetHost("127.0.0.1", server_.port(),
                       base::Bind(&AnswerAddress, server_.address()));
  Outcome* first = NewOutcome();
  Outcome* second = NewOutcome();
  scoped_refptr<Task> a = Request(1000, "one", first);
  scoped_refptr<Task> b = Request(1000, "two", second);
  // Equal priorities are written in the order sent and the server echoes in that order, so the
  // oldest task is the right one for each answer. The numbers in the bodies reveal a swap.
  ASSERT_TRUE(Pump([&] { return !first->completions.empty() && !second->completions.empty(); }));
  EXPECT_EQ(std::vector<int>{PROTOCOL_ERROR_OK}, connects_);
  EXPECT_EQ(Answer(a, "one"), first->completions[0].second);
  EXPECT_EQ(Answer(b, "two"), second->completions[0].second);
  EXPECT_EQ(0u, connection_->in_flight_task_count());
}

}  // namespace
}  // namespace network
