#include "profile/grand_login/profile_session.h"

#include <string>
#include <vector>

#include "base/bind.h"
#include "base/test/simple_test_tick_clock.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_test_util.h"

namespace profile_session_unittest {
namespace {

using grand_test::GrandServerTest;

struct Answers {
  std::vector<std::string> order;
  std::vector<LoginError> errors;
  std::vector<lumora::LoginKeys> keys;
  size_t size() const { return errors.size(); }
};

void Record(Answers* answers, const std::string& who, const LoginError& error,
            const lumora::LoginKeys& keys, const CPlx_Jvk::UserInfo&) {
  answers->order.push_back(who);
  answers->errors.push_back(error);
  answers->keys.push_back(keys);
}

class ProfileSessionTest : public GrandServerTest {
 protected:
  scoped_refptr<ProfileSession> NewSession(const lumora::GrandLoginKeys& grand) {
    return new ProfileSession(lumora::LoginKeys(), CPlx_Jvk::UserInfo(), grand, dispatcher(),
                              &clock_);
  }
  void Ask(ProfileSession* session, uint64_t vid, const std::string& service, bool force,
           const std::string& who) {
    session->RequestLoginKeys(vid, service, force, base::Bind(&Record, &answers_, who));
  }
  bool WaitFor(size_t count) {
    return PumpUntil([&] { return answers_.size() >= count; });
  }

  base::SimpleTestTickClock clock_;
  Answers answers_;
};

TEST_F(ProfileSessionTest, GrandAccountFetchesStThenHkeySealedUnderSk1AndSk2) {
  scoped_refptr<ProfileSession> session = NewSession(grand_test::TicketKeys());
  EXPECT_EQ(ProfileSession::STATE_FETCH_ST, session->state());
  Ask(session.get(), 0, "lumora", false, "first");
  ASSERT_TRUE(WaitFor(1));
  EXPECT_EQ(0, answers_.errors[0].pec) << FormatProtocolError(answers_.errors[0]);
  const lumora::LoginKeys& keys = answers_.keys[0];
  EXPECT_EQ(grand_test::kSk2, keys.sk2());
  EXPECT_EQ("st:lumora:0", keys.st());
  EXPECT_EQ(grand_test::kHkey, keys.hkey());
  EXPECT_EQ("device-9", keys.device_id());
  EXPECT_EQ(ProfileSession::STATE_READY, session->state());
  EXPECT_EQ((std::vector<int>{3004, 87}), Commands());

  std::vector<protocol::test::CgiServerPeer::Seen> seen = server_.Requests();
  CPlx_Jvk::GetSt2Req st;
  ASSERT_TRUE(st.ParseFromString(seen[0].plain));
  EXPECT_EQ(grand_test::kGid, st.gid());
  ASSERT_TRUE(st.has_vice_vid());  // a gid is set: "get_st" with the own vid, 0
  EXPECT_EQ(0u, st.vice_vid());
  CPlx_Jvk::GetHKeyReq hkey;
  ASSERT_TRUE(hkey.ParseFromString(seen[1].plain));
  EXPECT_EQ(grand_test::kGid, hkey.vid()) << "the grand account's hkey names the gid";

  // What the client sealed, opened by the test's own key: the service and
  // the client's identity.
  std::string opened;
  ASSERT_EQ(0, LoginUtil::AuthAesDecrypt(grand_test::kSk1, st.crypted_req(), &opened));
  CPlx_Jvk::GetStReqPlain plain;
  ASSERT_TRUE(plain.ParseFromString(opened));
  EXPECT_EQ("lumora", plain.svc_info().svc_id());
  EXPECT_EQ("8", plain.cli_info().app_id());
  EXPECT_EQ(grand_test::kGid, plain.cli_info().vid());
  EXPECT_EQ(65538, plain.cli_info().dev_type());

  // Ready keys answer at once.
  Ask(session.get(), 0, "lumora", false, "again");
  ASSERT_EQ(2u, answers_.size());
  EXPECT_EQ(2u, Commands().size());
}

TEST_F(ProfileSessionTest, CorporationAccountStopsAfterTheSt) {
  scoped_refptr<ProfileSession> session = NewSession(grand_test::TicketKeys());
  Ask(session.get(), grand_test::kVid, "lumora", false, "vid");
  ASSERT_TRUE(WaitFor(1));
  EXPECT_EQ(0, answers_.errors[0].pec);
  EXPECT_EQ("st:lumora:5150", answers_.keys[0].st());
  EXPECT_TRUE(answers_.keys[0].hkey().empty());
  EXPECT_EQ(grand_test::kVid, answers_.keys[0].vid());
  EXPECT_EQ(std::vector<int>{3004}, Commands());
  CPlx_Jvk::GetSt2Req st;
  ASSERT_TRUE(st.ParseFromString(server_.Requests()[0].plain));
  EXPECT_EQ(grand_test::kVid, st.vice_vid());
}

TEST_F(ProfileSessionTest, RequestsDuringARunAreAnsweredTogetherInOrder) {
  scoped_refptr<ProfileSession> session = NewSession(grand_test::TicketKeys());
  Ask(session.get(), 0, "lumora", false, "a");
  Ask(session.get(), 0, "lumora", false, "b");
  Ask(session.get(), 0, "lumora", true, "c");
  EXPECT_EQ(3u, session->waiting_count());
  ASSERT_TRUE(WaitFor(3));
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), answers_.order);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(grand_test::kHkey, answers_.keys[i].hkey());
  EXPECT_EQ((std::vector<int>{3004, 87}), Commands());
}

TEST_F(ProfileSessionTest, ForcedRequestWithin46SecondsKeepsTheKeys) {
  scoped_refptr<ProfileSession> session = NewSession(grand_test::TicketKeys());
  Ask(session.get(), 0, "lumora", false, "first");
  ASSERT_TRUE(WaitFor(1));
  clock_.Advance(base::TimeDelta::FromSeconds(30));
  Ask(session.get(), 0, "lumora", true, "30s");
  ASSERT_EQ(2u, answers_.size()) << "answered at once";
  EXPECT_EQ(0, answers_.errors[1].pec);
  EXPECT_EQ(2u, Commands().size());
  clock_.Advance(base::TimeDelta::FromSeconds(30));
  Ask(session.get(), 0, "lumora", true, "60s");
  EXPECT_TRUE(session->running());
  ASSERT_TRUE(WaitFor(3));
  EXPECT_EQ(0, answers_.errors[2].pec);
  EXPECT_EQ((std::vector<int>{3004, 87, 3004, 87}), Commands());
}

struct FaultCase {
  const char* service;
  uint64_t vid;
  bool local_keys;  // the grand keys already hold an st and sk2
  int32_t pec;
  int32_t code;
  std::vector<int> commands;
};

TEST_F(ProfileSessionTest, FaultsOfTheStAndHkeyReplies) {
  const FaultCase cases[] = {
      {"fault=no-st", 0, false, 100, 1909, {3004}},
      {"fault=garbage", 0, false, 100, 2909, {3004}},
      {"fault=no-hkey", 0, false, 100, 1909, {3004, 87}},
      {"fault=upgrade", grand_test::kVid, true, 8000, -2050, {3004}},
      {"fault=upgrade", 0, false, 8000, -2050, {3004}},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(std::string(c.service) + " vid " + std::to_string(c.vid));
    ASSERT_TRUE(server_.Reset());
    answers_ = Answers();
    lumora::GrandLoginKeys grand = grand_test::TicketKeys();
    if (c.local_keys) {
      grand.set_st("st:local:0");
      grand.set_sk2(grand_test::kSk2);
    }
    scoped_refptr<ProfileSession> session = NewSession(grand);
    Ask(session.get(), c.vid, c.service, false, "x");
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(c.pec, answers_.errors[0].pec);
    EXPECT_EQ(c.code, answers_.errors[0].error_code);
    EXPECT_TRUE(answers_.keys[0].sk2().empty()) << "failure carries no keys";
    EXPECT_EQ(ProfileSession::STATE_FAILED, session->state());
    EXPECT_EQ(c.commands, Commands());
  }
}

TEST_F(ProfileSessionTest, UpgradeAnswerForTheGidFallsBackToTheLocalSt) {
  lumora::GrandLoginKeys grand = grand_test::TicketKeys();
  grand.set_st("st:local:0");
  grand.set_sk2(grand_test::kSk2);
  scoped_refptr<ProfileSession> session = NewSession(grand);
  Ask(session.get(), 0, "fault=upgrade", false, "x");
  ASSERT_TRUE(WaitFor(1));
  EXPECT_EQ(0, answers_.errors[0].pec) << FormatProtocolError(answers_.errors[0]);
  EXPECT_EQ("st:local:0", answers_.keys[0].st());
  EXPECT_EQ(grand_test::kHkey, answers_.keys[0].hkey());
  EXPECT_EQ((std::vector<int>{3004, 87}), Commands());
}

TEST_F(ProfileSessionTest, RequestsThatCannotBeSealedAreNotSent) {
  // A ticket key the envelope refuses: no ST request goes out.
  lumora::GrandLoginKeys grand = grand_test::TicketKeys();
  grand.set_sk1("short");
  scoped_refptr<ProfileSession> session = NewSession(grand);
  Ask(session.get(), 0, "lumora", false, "st");
  ASSERT_EQ(1u, answers_.size());
  EXPECT_EQ(100, answers_.errors[0].pec);

  // A local sk2 the envelope refuses: the hkey request stays home too.
  grand = grand_test::TicketKeys();
  grand.set_st("st:local:0");
  grand.set_sk2("short");
  session = NewSession(grand);
  Ask(session.get(), 0, "fault=upgrade", false, "hkey");
  ASSERT_TRUE(WaitFor(2));
  EXPECT_EQ(100, answers_.errors[1].pec);
  EXPECT_EQ(1909, answers_.errors[1].error_code);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(std::vector<int>{3004}, Commands()) << "no get_grand_hkey without its sealed part";
}

TEST_F(ProfileSessionTest, DestroyedWithWaitingRequestsAnswersThemWithFailure) {
  lumora::GrandLoginKeys grand = grand_test::TicketKeys();
  grand.set_sk1("short");
  scoped_refptr<ProfileSession> session = NewSession(grand);
  Ask(session.get(), 0, "lumora", false, "failed");
  // Failed and never logged in: a plain request waits for a later run.
  Ask(session.get(), 0, "lumora", false, "waiting");
  ASSERT_EQ(1u, answers_.size());
  EXPECT_EQ(1u, session->waiting_count());
  session = nullptr;
  ASSERT_EQ(2u, answers_.size());
  EXPECT_EQ("waiting", answers_.order[1]);
  EXPECT_EQ(100, answers_.errors[1].pec);
  EXPECT_EQ(999, answers_.errors[1].error_code);
}

}  // namespace
}  // namespace profile_session_unittest
