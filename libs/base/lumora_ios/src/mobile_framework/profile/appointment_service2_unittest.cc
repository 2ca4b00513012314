// The appointment service's day layouts (vectors of intervals and their
// expected blocks) and its busy-status request against the stand-in CGI
// server (tools/cgi_server/handlers/busy_status.py).

#include "profile/appointment_service2.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/run_loop.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "gtest/gtest.h"
#include "login/session/key_session_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace appointment2 {
namespace {

constexpr uint64_t kDay = 1700000000;  // any day start, in seconds
constexpr int64_t kHour = 3600;

struct Interval {
  uint64_t vid;
  int64_t start;  // relative to kDay
  int64_t end;
};

CPlx_Jvk::GetBusyStatusRsp Reply(const std::vector<Interval>& intervals) {
  CPlx_Jvk::GetBusyStatusRsp reply;
  for (const Interval& interval : intervals) {
    CPlx_Jvk::BusyStatus* status = reply.add_status();
    status->set_vid(interval.vid);
    status->set_corpid(interval.vid * 10);
    CPlx_Jvk::TimeInterval* time = status->add_time_interval();
    time->set_start_time(static_cast<uint64_t>(static_cast<int64_t>(kDay) + interval.start));
    time->set_end_time(static_cast<uint64_t>(static_cast<int64_t>(kDay) + interval.end));
  }
  return reply;
}

// start-stop/index/columns:vids
std::string Text(const pb::CalAppointmentBlocks& blocks) {
  std::string out;
  for (const pb::CalAppointmentBlock& block : blocks.blocks()) {
    if (!out.empty())
      out += " ";
    out += std::to_string(block.start()) + "-" + std::to_string(block.stop()) + "/" +
           std::to_string(block.index()) + "/" + std::to_string(block.columns()) + ":";
    for (int i = 0; i < block.vids_size(); ++i) {
      out += (i ? "," : "") + std::to_string(block.vids(i));
      EXPECT_EQ(block.vids(i) * 10, block.corpids(i)) << "pairs stay together";
    }
  }
  return out;
}

TEST(AppointmentLayoutTest, BlocksInKeyOrder) {
  const struct {
    const char* name;
    std::vector<Interval> intervals;
    const char* expected;
  } cases[] = {
      {"two members at once make one block",
       {{1, 9 * kHour, 10 * kHour}, {2, 9 * kHour, 10 * kHour}},
       "32400-36000/0/1:1,2"},
      {"overlaps side by side",
       {{1, 9 * kHour, 10 * kHour}, {2, 9 * kHour + 1800, 11 * kHour},
        {3, 10 * kHour + 1800, 12 * kHour}},
       "32400-36000/0/2:1 34200-39600/1/2:2 37800-43200/0/2:3"},
      {"touching blocks share a column",
       {{1, 9 * kHour, 10 * kHour}, {2, 10 * kHour, 11 * kHour}},
       "32400-36000/0/1:1 36000-39600/0/1:2"},
      {"one block inside another",
       {{1, 8 * kHour, 12 * kHour}, {2, 9 * kHour, 10 * kHour}, {3, 13 * kHour, 14 * kHour}},
       "28800-43200/0/2:1 32400-36000/1/2:2 46800-50400/0/1:3"},
      {"an end at 23:59:59 closes the day", {{1, 0, 86399}}, "0-86400/0/1:1"},
      {"across midnight into the next day", {{1, 22 * kHour, 26 * kHour}}, "79200-86400/0/1:1"},
      {"across midnight from the day before", {{1, -2 * kHour, 2 * kHour}}, "0-7200/0/1:1"},
      {"the day before, the day after and ending at its start are left out",
       {{1, -5 * kHour, -4 * kHour}, {2, 25 * kHour, 26 * kHour}, {3, -kHour, 0},
        {4, 24 * kHour, 25 * kHour}, {5, 9 * kHour, 10 * kHour}},
       "32400-36000/0/1:5"},
      {"no intervals", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Text(appointmentService2::BuildAppointmentBlocks(Reply(c.intervals), kDay)));
  }
}

TEST(AppointmentLayoutTest, PriorityLayoutPutsAllDayThenPriorityMembersFirst) {
  const struct {
    const char* name;
    std::vector<Interval> intervals;
    std::set<uint64_t> priority;
    const char* expected;
  } cases[] = {
      {"without priority the key order holds, one column count for all",
       {{1, 9 * kHour, 10 * kHour}, {2, 9 * kHour + 1800, 11 * kHour},
        {3, 13 * kHour, 14 * kHour}},
       {},
       "32400-36000/0/2:1 34200-39600/1/2:2 46800-50400/0/2:3"},
      {"a priority member's block takes the lower column",
       {{1, 9 * kHour, 10 * kHour}, {2, 9 * kHour + 1800, 11 * kHour}},
       {2},
       "34200-39600/0/2:2 32400-36000/1/2:1"},
      {"an all-day block comes first and gets index 0",
       {{1, 9 * kHour, 10 * kHour}, {2, 0, 86399}},
       {1},
       "0-86400/0/2:2 32400-36000/1/2:1"},
      {"outside the day nothing becomes all-day",
       {{1, -5 * kHour, -4 * kHour}, {2, 9 * kHour, 10 * kHour}},
       {1},
       "32400-36000/0/1:2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Text(appointmentService2::BuildAppointmentBlocksWithPriority(
                              Reply(c.intervals), kDay, c.priority)));
  }
}

// ---- against the stand-in ----------------------------------------------------------

constexpr char kHkey[] = "0123456789abcdef";
constexpr char kSk2[] = "fedcba9876543210";
constexpr uint64_t kUin = 1688850001ULL;

struct Busy {
  int calls = 0;
  int code = -1;
  CPlx_Jvk::GetBusyStatusRsp reply;
};

void Keep(Busy* busy, int code, const CPlx_Jvk::GetBusyStatusRsp& reply) {
  ++busy->calls;
  busy->code = code;
  busy->reply = reply;
}

class AppointmentServiceTest : public protocol::test::CgiServerLoopTest {
 protected:
  AppointmentServiceTest() : CgiServerLoopTest(kHkey, kSk2, /*ui_on_loop=*/true) {}

  void SetUp() override {
    CgiServerLoopTest::SetUp();
    if (!started_)
      return;
    bus_.reset(new content::NotificationServiceImpl());
    io_.session = new login_test::KeySession(kUin, kHkey, kSk2);
    io_.dispatcher = new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
    context_.set_io_context(&io_);
    context_.mutable_user_info()->set_uin(kUin);
    service_.reset(new appointmentService2(&context_));
  }
  void TearDown() override {
    if (started_) {
      service_.reset();
      base::RunLoop().RunUntilIdle();
      io_.dispatcher = nullptr;
      io_.session = nullptr;
      bus_.reset();
    }
    CgiServerLoopTest::TearDown();
  }

  CPlx_Jvk::GetBusyStatusReq Sent() {
    CPlx_Jvk::GetBusyStatusReq sent;
    for (const auto& seen : server_.Requests()) {
      if (seen.cgi == appointmentService2::kTaskName) {
        EXPECT_TRUE(sent.ParseFromString(seen.plain));
      }
    }
    return sent;
  }

  std::unique_ptr<content::NotificationServiceImpl> bus_;
  login_test::ServerIo io_;
  FakeServiceContext context_;
  std::unique_ptr<appointmentService2> service_;
};

TEST_F(AppointmentServiceTest, BusyStatusAsksForEveryPairAndFillsTheGivenCorpids) {
  Busy busy;
  service_->GetBusyStatus({{7, 1}, {8, 5}, {7, 2}}, kDay, kDay + 86400, {"sched-1", "sched-2"},
                          base::Bind(&Keep, &busy));
  ASSERT_TRUE(network::test::PumpUntil([&] { return busy.calls > 0; }));
  EXPECT_EQ(0, busy.code);
  const CPlx_Jvk::GetBusyStatusReq sent = Sent();
  EXPECT_EQ((std::vector<uint64_t>{7, 8, 7}),
            std::vector<uint64_t>(sent.vids().begin(), sent.vids().end()));
  EXPECT_EQ((std::vector<uint64_t>{1, 5, 2}),
            std::vector<uint64_t>(sent.corpids().begin(), sent.corpids().end()));
  EXPECT_EQ(kDay, sent.start_time());
  EXPECT_EQ(kDay + 86400, sent.end_time());
  EXPECT_FALSE(sent.has_roomid());
  ASSERT_EQ(2, sent.exception().schdueleids_size());
  EXPECT_EQ("sched-2", sent.exception().schdueleids(1));

  ASSERT_EQ(3, busy.reply.status_size());
  EXPECT_EQ(2u, busy.reply.status(0).corpid()) << "the last corpid of a repeated vid wins";
  EXPECT_EQ(5u, busy.reply.status(1).corpid());
  EXPECT_EQ(2u, busy.reply.status(2).corpid());
  EXPECT_EQ(kDay + 3600, busy.reply.status(0).time_interval(0).start_time());
}

TEST_F(AppointmentServiceTest, NoExclusionsSendNoExceptionAndAFailureAnswersOne) {
  ASSERT_TRUE(server_.AddFaults(appointmentService2::kTaskName, R"([{"rsp_code": -1}])"))
      << server_.last_error();
  Busy busy;
  service_->GetBusyStatus({{7, 1}}, kDay, kDay + 86400, {}, base::Bind(&Keep, &busy));
  ASSERT_TRUE(network::test::PumpUntil([&] { return busy.calls > 0; }));
  EXPECT_EQ(1, busy.code);
  EXPECT_EQ(0, busy.reply.status_size());
  EXPECT_FALSE(Sent().has_exception());
}

TEST_F(AppointmentServiceTest, AnAnswerForAServiceThatIsGoneIsDropped) {
  ASSERT_TRUE(server_.AddFaults(appointmentService2::kTaskName, R"([{"hold": true}])"))
      << server_.last_error();
  Busy busy;
  service_->GetBusyStatus({{7, 1}}, kDay, kDay + 86400, {}, base::Bind(&Keep, &busy));
  service_.reset();
  // The service's close ends its request wherever it got to, on the
  // account's dispatcher too: the session is let go while the answer is
  // still held, and the end reaches no callback of the service.
  ASSERT_TRUE(network::test::PumpUntil([&] { return io_.session->HasOneRef(); }));
  for (const auto& seen : server_.Requests())
    EXPECT_EQ("received", seen.result) << "the request ended only with its answer";
  // The late answer is dropped, and nothing is sent again for it.
  ASSERT_TRUE(server_.Release()) << server_.last_error();
  ASSERT_TRUE(network::test::PumpUntil([&] {
    const auto seen = server_.Requests();
    return seen.empty() || seen[0].result != "received";
  }));
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(0, busy.calls);
  EXPECT_LE(server_.Requests().size(), 1u) << "sent again after the service went";
}

}  // namespace
}  // namespace appointment2
