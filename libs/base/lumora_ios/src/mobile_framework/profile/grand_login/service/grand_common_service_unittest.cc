#include "profile/grand_login/service/grand_common_service.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/run_loop.h"
#include "common/test/log_capture_test_util.h"
#include "contact/proto/contact.pb.h"
#include "profile/grand_login/service/grand_common_task.h"
#include "profile/grand_login/service/grand_service_base.h"
#include "profile/grand_login/service/grand_service_test_util.h"
#include "protocol/protobuf_src/osslog_report.pb.h"
#include "protocol/task/login_error.h"
#include "protocol/task/protocol_task.h"

namespace grand_common_service_unittest {
namespace {

using grand_test::GrandServiceServerTest;

struct GidInfoAnswer {
  int calls = 0;
  bool success = false;
  bool had_reply = false;
  CPlx_Jvk::GetGidInfoRsp reply;
};

GrandCommonService::GidInfoCallback RecordGidInfo(GidInfoAnswer* answer) {
  return base::Bind(
      [](GidInfoAnswer* answer, bool success, const CPlx_Jvk::GetGidInfoRsp* reply) {
        ++answer->calls;
        answer->success = success;
        answer->had_reply = reply != nullptr;
        if (reply)
          answer->reply = *reply;
      },
      answer);
}

struct Done {
  int calls = 0;
  bool success = false;
  std::string error_message;
};

GrandCommonService::DoneCallback RecordDone(Done* done) {
  return base::Bind(
      [](Done* done, bool success) {
        ++done->calls;
        done->success = success;
      },
      done);
}

GrandCommonService::ClearCallback RecordClear(Done* done) {
  return base::Bind(
      [](Done* done, bool success, const std::string& message) {
        ++done->calls;
        done->success = success;
        done->error_message = message;
      },
      done);
}

class GrandCommonServiceTest : public GrandServiceServerTest {
 protected:
  GrandCommonService* Service() { return NewManager()->GetGrandCommonService(); }
};

TEST_F(GrandCommonServiceTest, GetGidInfoSendsAnEmptyRequestUnderTheGrandKeys) {
  ScopedLogCapture log;
  GrandCommonService* service = Service();
  GidInfoAnswer answer;
  service->GetGidInfo(RecordGidInfo(&answer));
  EXPECT_EQ(0, answer.calls) << "answers later, on the service's thread";
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
  base::RunLoop().RunUntilIdle();

  ASSERT_EQ(1, answer.calls);
  EXPECT_TRUE(answer.success);
  ASSERT_TRUE(answer.had_reply);
  EXPECT_EQ(grand_test::kHcvUin, answer.reply.hcv_uin());
  EXPECT_EQ("Stand-in Nick", answer.reply.hcv_info().nickname());
  EXPECT_EQ("\x01\x02\x03", answer.reply.hcv_info().hcv_id_hash());

  std::vector<protocol::test::CgiServerPeer::Seen> seen = SeenOf("GetGidInfo");
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("3010", seen[0].head["cmd"]);
  EXPECT_TRUE(seen[0].head_hex_matches);
  EXPECT_EQ(std::string(), seen[0].plain) << "an empty GetGidInfoReq";
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "GetGidInfo start: , gid:7001"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           "GetGidInfo Finish:, lc:0, sc:0, resp:hcv_uin: 990001 hcv_info {"));
}

// Failures of the three CGIs on their own paths, set through the control
// port: a refused reply head, a refusing result wrapper, refusing headers.
struct FailureCase {
  const char* name;
  const char* rules;
  int32_t error_code;
  const char* message;
};

const FailureCase kFailures[] = {
    {"head", R"([{"rsp_code": -5, "error_msg": "head says no"}])", -5, ""},
    {"wrapper", R"([{"errcode": -20, "errmsg": "vid not under this gid"}])", -20,
     "vid not under this gid"},
    {"headers", R"([{"headers": {"Error-Code": "-9", "Error-Msg": "header says no"}}])", -9,
     "header says no"},
};

TEST_F(GrandCommonServiceTest, FailuresReachEveryCallerAsFalse) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    GrandCommonService* service = Service();
    context_.bindings.clear();
    context_.expired_flag_restores = 0;

    ASSERT_TRUE(server_.AddFaults("GetGidInfo", c.rules)) << server_.last_error();
    GidInfoAnswer info;
    service->GetGidInfo(RecordGidInfo(&info));
    ASSERT_TRUE(PumpUntil([&] { return info.calls > 0; }));
    EXPECT_FALSE(info.success);
    EXPECT_TRUE(info.had_reply) << "the reply is passed as it is";

    ASSERT_TRUE(server_.AddFaults("GetGidInfo", c.rules)) << server_.last_error();
    Done refresh;
    service->RefreshHcvInfo(true, RecordDone(&refresh));
    ASSERT_TRUE(PumpUntil([&] { return refresh.calls > 0; }));
    EXPECT_FALSE(refresh.success);
    EXPECT_TRUE(context_.bindings.empty()) << "nothing changes in the grand profile";
    EXPECT_EQ(0, context_.expired_flag_restores);

    ASSERT_TRUE(server_.AddFaults("ClearGidData", c.rules)) << server_.last_error();
    Done clear;
    service->ClearGidData(grand_test::kUnbindVid, RecordClear(&clear));
    ASSERT_TRUE(PumpUntil([&] { return clear.calls > 0; }));
    EXPECT_FALSE(clear.success);
    EXPECT_EQ(c.message, clear.error_message);
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "ClearGidData Finish:, lc:100, sc:" +
                                                       std::to_string(c.error_code) +
                                                       ", error_message:" + c.message));

    ASSERT_TRUE(server_.AddFaults("report_net_struct", c.rules)) << server_.last_error();
    manager_->GetGrandCommonService()->ReportNetworkStruct(CPlx_Jvk::ReportNetworkEnvReq());
    ASSERT_TRUE(PumpUntil([&] {
      return log.Contains(logging::LOG_WARNING, "ReportNetworkStruct Finish:, lc:100");
    }));
  }
  // Refused, the stand-in kept its binding.
  Done refresh;
  manager_->GetGrandCommonService()->RefreshHcvInfo(false, RecordDone(&refresh));
  ASSERT_TRUE(PumpUntil([&] { return refresh.calls > 0; }));
  ASSERT_EQ(1u, context_.bindings.size());
  EXPECT_TRUE(context_.bindings[0].is_bind);
}

TEST_F(GrandCommonServiceTest, RefreshHcvInfoHandsTheBindingToTheGrandProfile) {
  ScopedLogCapture log;
  GrandCommonService* service = Service();
  Done bound;
  service->RefreshHcvInfo(false, RecordDone(&bound));
  ASSERT_TRUE(PumpUntil([&] { return bound.calls > 0; }));
  EXPECT_TRUE(bound.success);
  ASSERT_EQ(1u, context_.bindings.size());
  EXPECT_TRUE(context_.bindings[0].is_bind);
  EXPECT_EQ("stand-in-unionid", context_.bindings[0].hcv_info.unionid());
  EXPECT_EQ(0, context_.expired_flag_restores) << "not asked to";
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "RefreshHcvInfo start: , gid:7001"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "RefreshHcvInfo Finish:, lc:0, sc:0"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           "RefreshHcvInfo hcv_uin: 990001, hcv_info size: 13"));

  // Unbound at the server: hcv_uin 0 records the account as not bound and
  // clears the expired mark.
  Done cleared;
  service->ClearGidData(grand_test::kUnbindVid, RecordClear(&cleared));
  ASSERT_TRUE(PumpUntil([&] { return cleared.calls > 0; }));
  ASSERT_TRUE(cleared.success);
  Done unbound;
  service->RefreshHcvInfo(true, RecordDone(&unbound));
  ASSERT_TRUE(PumpUntil([&] { return unbound.calls > 0; }));
  EXPECT_TRUE(unbound.success);
  ASSERT_EQ(2u, context_.bindings.size());
  EXPECT_FALSE(context_.bindings[1].is_bind);
  EXPECT_FALSE(context_.bindings[1].hcv_info.has_unionid());
  EXPECT_EQ(1, context_.expired_flag_restores);
  EXPECT_EQ(2u, SeenOf("GetGidInfo").size());
}

TEST_F(GrandCommonServiceTest, ReportNetworkStructSendsTheCallersReport) {
  ScopedLogCapture log;
  CPlx_Jvk::ReportNetworkEnvReq report;
  report.set_ssid("office-wlan");
  report.set_bssid("00:11:22:33:44:55");
  report.set_proxy("127.0.0.9:3128");
  report.set_hostname("desk-7");
  report.set_domain("corp.test");
  report.set_tracemac(std::string("\x00\x01", 2));
  report.set_tracert("1 127.0.0.1");
  report.set_scene(CPlx_Jvk::ReportNetworkEnvReq::ReportTimeTypeAppEnterForground);
  Service()->ReportNetworkStruct(report);
  ASSERT_TRUE(PumpUntil([&] {
    return log.Contains(logging::LOG_WARNING, "ReportNetworkStruct Finish:, lc:0, sc:0, resp:");
  }));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "ReportNetworkStruct START"));

  std::vector<protocol::test::CgiServerPeer::Seen> seen = SeenOf("report_net_struct");
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("402", seen[0].head["cmd"]);
  CPlx_Jvk::ReportNetworkEnvReq decoded;
  ASSERT_TRUE(decoded.ParseFromString(seen[0].plain));
  EXPECT_EQ(report.SerializeAsString(), decoded.SerializeAsString())
      << decoded.ShortDebugString();
}

TEST_F(GrandCommonServiceTest, ClearGidDataSendsTheVidAndPassesTheServersMessage) {
  GrandCommonService* service = Service();
  Done done;
  service->ClearGidData(grand_test::kVid, RecordClear(&done));
  ASSERT_TRUE(PumpUntil([&] { return done.calls > 0; }));
  EXPECT_TRUE(done.success);
  EXPECT_EQ("", done.error_message);

  // The stand-in refuses vid 0 in its result wrapper.
  Done refused;
  service->ClearGidData(0, RecordClear(&refused));
  ASSERT_TRUE(PumpUntil([&] { return refused.calls > 0; }));
  EXPECT_FALSE(refused.success);
  EXPECT_EQ("no vid", refused.error_message);

  std::vector<protocol::test::CgiServerPeer::Seen> seen = SeenOf("ClearGidData");
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("608", seen[0].head["cmd"]);
  std::vector<uint64_t> vids;
  for (const auto& request : seen) {
    CPlx_Jvk::ClearGidDataReq decoded;
    ASSERT_TRUE(decoded.ParseFromString(request.plain));
    vids.push_back(decoded.vid());
  }
  EXPECT_EQ((std::vector<uint64_t>{grand_test::kVid, 0}), vids);
}

TEST_F(GrandCommonServiceTest, WithoutCallbacksTheCgisStillGoOutAndLog) {
  ScopedLogCapture log;
  GrandCommonService* service = Service();
  service->GetGidInfo(GrandCommonService::GidInfoCallback());
  service->RefreshHcvInfo(true, GrandCommonService::DoneCallback());
  service->ClearGidData(grand_test::kVid, GrandCommonService::ClearCallback());
  ASSERT_TRUE(PumpUntil([&] {
    return log.Contains(logging::LOG_WARNING, "GetGidInfo Finish:") &&
           log.Contains(logging::LOG_WARNING, "RefreshHcvInfo Finish:") &&
           log.Contains(logging::LOG_WARNING, "ClearGidData Finish:, lc:0, sc:0");
  }));
  EXPECT_EQ(2u, SeenOf("GetGidInfo").size());
  EXPECT_EQ(1u, SeenOf("ClearGidData").size());
  EXPECT_EQ(1u, context_.bindings.size()) << "the refresh still reports the binding";
  EXPECT_EQ(1, context_.expired_flag_restores);
}

TEST_F(GrandCommonServiceTest, AReplyAfterTheManagerIsGoneIsDropped) {
  ScopedLogCapture log;
  ASSERT_TRUE(server_.AddFaults("GetGidInfo", R"([{"hold": true, "count": 2}])"));
  GidInfoAnswer answer;
  Done refresh;
  Service()->GetGidInfo(RecordGidInfo(&answer));
  manager_->GetGrandCommonService()->RefreshHcvInfo(true, RecordDone(&refresh));
  auto arrived = [&] {
    size_t count = 0;
    for (const auto& request : server_.Requests())
      count += request.cgi == "GetGidInfo" ? 1 : 0;
    return count;
  };
  ASSERT_TRUE(PumpUntil([&] { return arrived() == 2u; }));

  manager_.reset();
  ASSERT_TRUE(server_.Release());
  ASSERT_TRUE(PumpUntil([&] { return SeenOf("GetGidInfo").size() == 2u; }));
  // Give the answers time to come back to a client that no longer waits.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(0, answer.calls);
  EXPECT_EQ(0, refresh.calls);
  EXPECT_TRUE(context_.bindings.empty());
  EXPECT_EQ(0, context_.expired_flag_restores);
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "GetGidInfo Finish:"));
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "RefreshHcvInfo Finish:"));
}

// A grand service of its base alone: the test builds its tasks, whose
// completions reach the test, not a service.
class BareGrandService final : public grandservice::GrandServiceBase {
 public:
  explicit BareGrandService(grandservice::GrandServiceContext* context) : GrandServiceBase(context) {}
};

struct TaskEnd {
  int calls = 0;
  LoginError error;
};

using GidInfoTask = GrandCommonTask<CPlx_Jvk::GetGidInfoReq, CPlx_Jvk::GetGidInfoRsp>;

scoped_refptr<GidInfoTask> NewGidInfoTask(TaskEnd* end) {
  scoped_refptr<GidInfoTask> task =
      new GidInfoTask("GetGidInfo", "GetGidInfo", 3010, std::make_unique<CPlx_Jvk::GetGidInfoReq>(),
                      std::make_unique<CPlx_Jvk::GetGidInfoRsp>());
  task->set_completion(base::Bind(
      [](TaskEnd* end, const LoginError& error, CPlx_Jvk::GetGidInfoRsp*) {
        ++end->calls;
        end->error = error;
      },
      end));
  return task;
}

// A grand service that goes (the grand logout, its manager replaced) with
// its request in flight ends that request: the task hears 12 at once, not
// once the held answer comes, and nothing more of it reaches the server,
// no key refresh after a late -401, no retry after a dropped link or a
// 500. The next service's request is answered and comes last.
TEST_F(GrandCommonServiceTest, AServiceThatGoesEndsItsRequestInFlight) {
  const struct {
    const char* what;
    const char* rule;
  } faults[] = {
      {"answer held", R"("hold": true)"},
      {"-401 held", R"("rsp_code": -401, "hold": true)"},
      {"network error held", R"("close": true, "hold": true)"},
      {"500 held", R"("http_status": 500, "hold": true)"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    ASSERT_TRUE(server_.Reset()) << server_.last_error();
    ASSERT_TRUE(server_.AddFaults("GetGidInfo", std::string("[{") + fault.rule + "}]"))
        << server_.last_error();
    std::unique_ptr<BareGrandService> service(new BareGrandService(&context_));
    TaskEnd end;
    scoped_refptr<GidInfoTask> task = NewGidInfoTask(&end);
    service->DoTask(task);
    ASSERT_TRUE(PumpUntil([&] { return server_.Requests().size() == 1u; }));
    ASSERT_EQ(0, end.calls);

    service.reset();
    ASSERT_TRUE(PumpUntil([&] { return end.calls > 0; }));
    EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, end.error.pec);
    EXPECT_TRUE(task->given_up_by_dispatcher());

    // The late answer reaches a client that sends nothing for it; a key
    // refresh or a retry still to come would hold the task.
    ASSERT_TRUE(server_.Release()) << server_.last_error();
    ASSERT_TRUE(PumpUntil([&] { return task->HasOneRef(); })) << "something still holds the task";
    BareGrandService next(&context_);
    TaskEnd probe;
    next.DoTask(NewGidInfoTask(&probe));
    ASSERT_TRUE(PumpUntil([&] { return probe.calls > 0; }));
    EXPECT_EQ(0, probe.error.pec);
    EXPECT_EQ(0, probe.error.error_code);
    EXPECT_EQ(1, end.calls);
    const std::vector<protocol::test::CgiServerPeer::Seen> seen = server_.Requests();
    ASSERT_EQ(2u, seen.size()) << "sent after the service went";
    for (const auto& request : seen)
      EXPECT_EQ("GetGidInfo", request.cgi);
  }
}

}  // namespace
}  // namespace grand_common_service_unittest
