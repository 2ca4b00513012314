// The main-client queries of the meeting windows over the real IPC link to
// the stand-in main client: the small-avatar cache, the document switch and
// the profile card with its refresh of the meeting member.

#include "model/main_client_queries.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/room/voip_member.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "model/test/main_client_link_test_util.h"

namespace zuv {
namespace {

const uint64_t kColleague = 8444249301320682u;
const uint64_t kStranger = 8444249301329999u;  // unknown to the stand-in

// Colleague One has an empty smallImagePath, which drives the fallback to imagePath in the profile
// refresh; Colleague Two has both paths.
const char kScenario[] = R"({
  "extends": "default",
  "users": {
    "8444249301320682": {"name": "Colleague One", "imagePath": "/avatars/682.png",
                         "smallImagePath": ""},
    "8444249301320683": {"name": "Colleague Two", "imagePath": "/avatars/683.png",
                         "smallImagePath": "/avatars/683-small.png"}
  }
})";

using model_test::Names;

class MainClientQueriesTest : public model_test::MainClientLinkTest {
 protected:
  std::string Scenario() const override { return kScenario; }

  // Pastes both arguments into the control message as raw text, so reply must be valid JSON and
  // command must need no escaping. A failed ASSERT leaves only this helper, not the calling test,
  // though the test is still marked as failed.
  void SetReply(const std::string& command, const std::string& reply) {
    ASSERT_TRUE(stand_in_.ControlOk(R"({"op":"set_reply","command":")" + command +
                                    R"(","reply":)" + reply + "}"));
  }
};

// Relies on kColleague not being in the process-wide cache yet; a test run earlier in the same
// process that got a path for this vid would make the first call answer at once.
TEST_F(MainClientQueriesTest, SmallAvatarIsAskedOnceAndThenCached) {
  std::vector<std::string> paths;
  const SmallAvatarCallback keep = [&paths](const std::string& path) { paths.push_back(path); };
  GetUserSmallAvatarPathByIPC(kColleague, keep);
  EXPECT_TRUE(paths.empty());  // the first answer comes from the main client
  auto record = Sent("lumora_getContactsInfo");
  ASSERT_TRUE(record);
  const rapidjson::Value& data = (*record)["data"];
  // The names are compared in order. The query adds the first four itself; ac_id and message are
  // put in by the IPC layer.
  EXPECT_EQ((std::vector<std::string>{"docId", "no_encrypt_response", "contacts", "avatar_size",
                                      "ac_id", "message"}),
            Names(data));
  EXPECT_STREQ("", data["docId"].GetString());
  EXPECT_TRUE(data["no_encrypt_response"].GetBool());
  ASSERT_EQ(1u, data["contacts"].Size());
  EXPECT_STREQ("8444249301320682", data["contacts"][0].GetString());
  EXPECT_STREQ("40", data["avatar_size"].GetString());
  ASSERT_TRUE(WaitFor([&] { return paths.size() == 1; }));
  // The query reads imagePath and never smallImagePath, so this is the ordinary picture path even
  // though a small size was asked for.
  EXPECT_EQ("/avatars/682.png", paths[0]);

  // Answered before the call returns, with nothing sent.
  GetUserSmallAvatarPathByIPC(kColleague, keep);
  // There is no WaitFor here on purpose: the cached answer must already be in the list when the
  // call returns.
  ASSERT_EQ(2u, paths.size());
  EXPECT_EQ("/avatars/682.png", paths[1]);
  EXPECT_TRUE(log_.Contains("small avatar hit cache, vid:8444249301320682"));
  GetUserSmallAvatarPathByIPC(kColleague, SmallAvatarCallback());  // a null callback
  // Still one package after three calls, so neither cache hit sent anything, with or without a
  // callback.
  EXPECT_EQ(1u, stand_in_.Records("lumora_getContactsInfo").size());
}

TEST_F(MainClientQueriesTest, AnEmptyAnswerIsNotKept) {
  std::vector<std::string> paths;
  const SmallAvatarCallback keep = [&paths](const std::string& path) { paths.push_back(path); };
  GetUserSmallAvatarPathByIPC(kStranger, keep);
  ASSERT_TRUE(WaitFor([&] { return paths.size() == 1; }));
  EXPECT_EQ("", paths[0]);
  EXPECT_TRUE(log_.Contains("ipc failed to find url, vid:8444249301329999"));
  GetUserSmallAvatarPathByIPC(kStranger, keep);
  // A second package proves that the empty path did not enter the cache.
  EXPECT_TRUE(Sent("lumora_getContactsInfo", 2));  // asked again
  // The callback holds paths by reference, so the second reply has to be taken in before the list
  // goes out of scope.
  ASSERT_TRUE(WaitFor([&] { return paths.size() == 2; }));
}

TEST_F(MainClientQueriesTest, SmallAvatarAnswersOfEveryShape) {
  struct Case {
    const char* name;
    const char* reply;
    const char* path;
  };
  // The first row also shows that a contact without imagePath leaves the path found before it
  // alone. The last row sets the body itself, whose data has no inner data object, so
  // ReplyPayload() gives null.
  const Case cases[] = {
      {"the last contact with a path wins",
       R"({"data": {"contacts": [{"imagePath": "/a"}, {"imagePath": "/b"}, {"name": "c"}]}})", "/b"},
      {"a path of another type", R"({"data": {"contacts": [{"imagePath": 7}]}})", ""},
      {"contacts not an array", R"({"data": {"contacts": {"imagePath": "/a"}}})", ""},
      {"no contacts", R"({"data": {}})", ""},
      {"no payload", R"({"body": {"command": "lumora_getContactsInfo",
                                  "data": {"ac_id": "$ac_id", "message": ""}}})", ""},
  };
  // Each case takes a new vid, 1001 to 1005 for the five rows. With a shared vid, the "/b" cached
  // by the first row would answer the later ones without any request.
  uint64_t vid = 1000;
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetReply("lumora_getContactsInfo", c.reply);
    std::vector<std::string> paths;
    GetUserSmallAvatarPathByIPC(++vid, [&paths](const std::string& path) { paths.push_back(path); });
    // Sent() wants exactly this many packages in the whole test, so the counter must go up once
    // per case.
    ASSERT_TRUE(Sent("lumora_getContactsInfo", ++sent));
    ASSERT_TRUE(WaitFor([&] { return paths.size() == 1; }));
    EXPECT_EQ(c.path, paths[0]);
  }
}

TEST_F(MainClientQueriesTest, DocumentSwitchDefaultsToEnabled) {
  struct Case {
    const char* name;
    const char* reply;
    bool enabled;
  };
  // The number 0 is not read as false: only a JSON boolean replaces the default.
  const Case cases[] = {
      {"false", R"({"data": {"plenno_enabled": false}})", false},
      {"true", R"({"data": {"plenno_enabled": true}})", true},
      {"a number", R"({"data": {"plenno_enabled": 0}})", true},
      {"absent", R"({"data": {}})", true},
      {"no payload", R"({"body": {"command": "lumora_getPlennoEnabled",
                                  "data": {"ac_id": "$ac_id"}}})", true},
  };
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetReply("lumora_getPlennoEnabled", c.reply);
    std::vector<bool> answers;
    GetPlennoEnabled([&answers](bool enabled) { answers.push_back(enabled); });
    auto record = Sent("lumora_getPlennoEnabled", ++sent);
    ASSERT_TRUE(record);
    // The query adds no fields of its own; these two come from the IPC layer.
    EXPECT_EQ((std::vector<std::string>{"ac_id", "message"}), Names((*record)["data"]));
    ASSERT_TRUE(WaitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(c.enabled, answers[0]);
  }
}

// Records the member events of one member.
class InfoListener final : public meeting::MemberListener {
 public:
  void OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) override {
    // Stores a copy, because the reference is good only during the notification.
    seen.push_back(info);
  }
  std::vector<meeting::LumoraMemberInfo> seen;
};

// Adds a current meeting to the IPC fixture, with members whose events go to one shared listener.
class ProfileRefreshTest : public MainClientQueriesTest {
 protected:
  void SetUp() override {
    MainClientQueriesTest::SetUp();
    // The base SetUp() has to run first, since it sets up the threads and the notification bus.
    // Only after this Reset() is there a meeting service to take the meeting info from.
    businiss::BusinissServiceImpl::GetInstance()->Reset(&context_);
    info_ = meeting::MeetingService::GetInstance()->GetMeetingInfo();
    ASSERT_TRUE(info_);
    // A recognisable value that the test looks for in the fetch request as meetingConvID.
    info_->conversation_id = "R:10995116285961";
  }
  void TearDown() override {
    // listener_ is declared after members_ and so destroyed before them; taking it off here leaves
    // no member with a pointer to a dead listener.
    for (auto& member : members_)
      member->RemoveListener(&listener_);
    info_.reset();
    // Comes before the base TearDown(), which runs the tasks left by the departing services while
    // the threads are still redirected.
    businiss::BusinissServiceImpl::GetInstance()->Reset(nullptr);
    MainClientQueriesTest::TearDown();
  }

  // Puts the member in the meeting under its vid and also in members_, which keeps the returned
  // pointer valid for the whole test even if the meeting drops the member.
  meeting::MeetingMember* AddMember(uint64_t vid) {
    meeting::voipsdk::pb::VoiceGroupMem record;
    record.mutable_qdxmember()->set_vid(vid);
    auto member = std::make_shared<meeting::VoipMember>(record, false);
    member->RegisterListener(&listener_);
    info_->members[vid] = member;
    members_.push_back(member);
    return member.get();
  }

  std::shared_ptr<meeting::MeetingInfo> info_;
  std::vector<std::shared_ptr<meeting::MeetingMember>> members_;
  InfoListener listener_;
};

TEST_F(ProfileRefreshTest, TheMembersAvatarPathsFollowTheProfileAnswer) {
  struct Case {
    uint64_t vid;
    const char* image;
    const char* small_image;
  };
  const Case cases[] = {
      // No small path: both become the answer's path.
      {8444249301320682u, "/avatars/682.png", "/avatars/682.png"},
      {8444249301320683u, "/avatars/683.png", "/avatars/683-small.png"},
  };
  // One counter serves both commands, because each call sends one profile card request and one
  // contacts request.
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vid);
    meeting::MeetingMember* member = AddMember(c.vid);
    // The listener is shared by all members, so the event of the previous case must go before
    // waiting for exactly one.
    listener_.seen.clear();
    ShowUserProfileAndRefreshUser(nullptr, c.vid, QPoint(30, 40));
    auto card = Sent("lumora_viewProfile", ++sent);
    ASSERT_TRUE(card);
    EXPECT_EQ(std::to_string(c.vid), (*card)["data"]["vid"].GetString());
    auto fetch = Sent("lumora_getContactsInfo", sent);
    ASSERT_TRUE(fetch);
    EXPECT_STREQ("R:10995116285961", (*fetch)["data"]["meetingConvID"].GetString());
    ASSERT_TRUE(WaitFor([&] { return listener_.seen.size() == 1; }));
    EXPECT_EQ(c.image, listener_.seen[0].image_path);
    EXPECT_EQ(c.small_image, listener_.seen[0].small_image_path);
    // The event carried a copy; this checks that the member's own record changed as well.
    EXPECT_EQ(c.image, member->LumoraMemberInfo().image_path);
    EXPECT_EQ(c.small_image, member->LumoraMemberInfo().small_image_path);
    EXPECT_TRUE(log_.Contains("[ShowUserProfileAndRefreshUser] OnLumoraMemberInfoChanged vid = " +
                              std::to_string(c.vid) + "path=" + c.image));
  }
}

TEST_F(ProfileRefreshTest, AnswersThatChangeNoMember) {
  // The only member in the meeting, hence the "members.size = 1" in the log line below.
  AddMember(kColleague);
  // Not in the meeting: only the log line.
  ShowUserProfileAndRefreshUser(nullptr, 8444249301320683u, QPoint());
  ASSERT_TRUE(WaitFor([&] {
    return log_.Contains("[ShowUserProfileAndRefreshUser] Can't find this member. vid = "
                         "8444249301320683members.size = 1");
  }));

  // Two records, or none, for one vid are no answer.
  for (const char* reply :
       {R"({"data": {"contacts": [{"vid": "8444249301320682", "imagePath": "/x"},
                                  {"vid": "8444249301320682", "imagePath": "/y"}]}})",
        R"({"data": {"contacts": []}})"}) {
    SetReply("lumora_getContactsInfo", reply);
    // The wait below looks for a line that the previous round also logged, so the old one must be
    // gone first.
    log_.Clear();
    ShowUserProfileAndRefreshUser(nullptr, kColleague, QPoint());
    ASSERT_TRUE(WaitFor([&] {
      return log_.Contains("GetUserInfoByIPC CreateNewRequestJSONCommand callback");
    }));
  }
  // Let anything late arrive before looking.
  const int before = static_cast<int>(stand_in_.Records("lumora_getContactsInfo").size());
  // Used as a marker: its request goes out last, so once its reply is logged the earlier answers
  // have had their turn. The null callback is skipped.
  GetPlennoEnabled(nullptr);
  ASSERT_TRUE(Sent("lumora_getPlennoEnabled"));
  ASSERT_TRUE(WaitFor([&] { return log_.Contains("lumora_getPlennoEnabled CreateNewRequestJSONCommand callback"); }));
  // One fetch for the vid outside the meeting and two from the loop. All three were really sent,
  // so the empty event list is not for want of a request.
  EXPECT_EQ(3, before);
  EXPECT_TRUE(listener_.seen.empty());
}

// Uses the plain fixture, which starts no meeting service, so the function returns after showing
// the card.
TEST_F(MainClientQueriesTest, ProfileWithoutAMeetingOnlyShowsTheCard) {
  ShowUserProfileAndRefreshUser(nullptr, kColleague, QPoint(1, 2));
  ASSERT_TRUE(Sent("lumora_viewProfile"));
  // A marker again: when this later request has arrived, a contacts request sent before it would
  // already be on record.
  GetPlennoEnabled(nullptr);
  ASSERT_TRUE(Sent("lumora_getPlennoEnabled"));
  EXPECT_TRUE(stand_in_.Records("lumora_getContactsInfo").empty());
}

}  // namespace
}  // namespace zuv
