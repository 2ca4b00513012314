// The UI models over member records as the room keeps them, with the
// account kSelfVid logged in and the registry's meeting service live.

#include <stdlib.h>
#include <time.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTranslator>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/test/ui_test_util.h"
#include "ui/ui_meeting.h"
#include "ui/ui_member.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberStatus;
using zuv::UiMeeting;
using zuv::UiMember;

constexpr uint64_t kOther = 2000;
// Shifting this vid right by 48 bits gives 28, the kind number of these accounts; the 5 is the
// account's part in the low bits.
constexpr uint64_t kHcvVid = (28ULL << 48) | 5;  // a consumer-messenger account

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class UiModelsTest : public MeetingServiceFixture {};

// One member in a voice and in a video meeting: below the stage by each
// rule, and on the stage (the same rule in both).
TEST_F(UiModelsTest, UnderAndUpperRulesOfVoiceAndVideoMeetings) {
  // The under expectation is split by meeting type because the rules differ; one upper value
  // serves both types.
  struct Case {
    const char* name;
    MemberFields member;
    bool under_in_voice;
    bool under_in_video;
    bool upper;
  };
  // Sets no leave reason, because the rows for the user vary the status, stage, microphone and
  // camera.
  auto self = [](MemberStatus status, uint32_t stage, bool muted, bool camera) {
    MemberFields f;
    f.vid = kSelfVid;
    f.status = status;
    f.stage = stage;
    f.muted = muted;
    f.camera = camera;
    return f;
  };
  // Leaves muted and camera at the defaults of MemberFields; the rows for others turn on status,
  // stage and leave reason.
  auto other = [](MemberStatus status, uint32_t stage, uint32_t reason) {
    MemberFields f;
    f.vid = kOther;
    f.status = status;
    f.stage = stage;
    f.reason = reason;
    return f;
  };
  const MemberStatus kWaiting = MemberStatus::kWaiting, kIn = MemberStatus::kInRoom,
                     kLeft = MemberStatus::kLeft;
  // Two pairs of rows are easy to misread. The user at stage 1, muted with the camera on, is not
  // below in a video meeting, while another member at stage 1 is: the "not 2" rule applies to
  // others. A removed member has stage 0 like the busy one, yet is never below, so the leave
  // reason outranks the stage rule.
  const Case cases[] = {
      // The user: waiting or muted is below in a voice meeting; in a video
      // meeting only off stage, or muted with the camera off.
      {"self waiting", self(kWaiting, 0, false, false), true, true, false},
      {"self on audio stage, muted", self(kIn, 1, true, true), true, false, true},
      {"self on stage, muted, camera off", self(kIn, 2, true, false), true, true, true},
      {"self on stage, speaking", self(kIn, 2, false, false), false, false, true},
      {"self off stage, speaking", self(kIn, 0, false, false), true, true, false},
      // Others: waiting below; removed or left normally never; no answer
      // below; busy below in voice only by its own test (in video by the
      // stage rule, as a left member has stage 0).
      {"other waiting", other(kWaiting, 0, 0), true, true, false},
      {"other removed", other(kLeft, 0, 1003), false, false, false},
      {"other left normally, still in the room", other(kIn, 2, 100), false, false, true},
      {"other left, no answer", other(kLeft, 0, 7), true, true, false},
      {"other left busy", other(kLeft, 0, 4), true, true, false},
      {"other joined, busy reason not yet left", other(kIn, 2, 4), false, false, true},
      {"other joined off stage", other(kIn, 0, 0), true, true, false},
      // Stage state 1 is on stage, and below the stage in a video meeting
      // (it is not 2): both tests hold at once.
      {"other on audio stage", other(kIn, 1, 0), false, true, true},
      {"other on video stage", other(kIn, 2, 0), false, false, true},
  };
  for (const Case& c : cases) {
    // Names the row in each failure message, since all rows share the same assertions.
    SCOPED_TRACE(c.name);
    std::shared_ptr<meeting::VoipMember> member = MakeMember(c.member);
    // The second argument of Record() sets the meeting type, 0 for voice and 1 for video. Both
    // records hold the same member object, so a differing answer can come only from the type.
    UiMeeting voice(Record({member}, 0));
    UiMeeting video(Record({member}, 1));
    EXPECT_EQ(c.under_in_voice, voice.isMemberUnder(member));
    EXPECT_EQ(c.under_in_video, video.isMemberUnder(member));
    EXPECT_EQ(c.upper, voice.isMemberUpper(member));
    EXPECT_EQ(c.upper, video.isMemberUpper(member));
    // Without a record the video rule applies.
    EXPECT_EQ(c.under_in_video, UiMeeting(nullptr).isMemberUnder(member));
  }
  // A null member is neither below nor on the stage, even when the model has a record.
  EXPECT_FALSE(UiMeeting(Record({})).isMemberUnder(nullptr));
  EXPECT_FALSE(UiMeeting(Record({})).isMemberUpper(nullptr));
}

// Which leave predicates hold for a status and a leave reason.
TEST_F(UiModelsTest, LeaveReasonPredicates) {
  // The holds text lists the names of the predicates that are true, in the order of the add()
  // calls below and separated by spaces; an empty text means that none is.
  struct Case {
    MemberStatus status;
    uint32_t reason;
    const char* holds;
  };
  const MemberStatus kIn = MemberStatus::kInRoom, kLeft = MemberStatus::kLeft;
  // Each of the seven predicates has at least one row where it holds. Reasons 6 and 0 show that a
  // member can have left without any of them being true, so callers cannot take the seven as a
  // complete split of the left members.
  const Case cases[] = {
      {kLeft, 1, "rejected"},       {kLeft, 2, "no-answer"},     {kLeft, 7, "no-answer"},
      {kLeft, 202, "no-answer"},    {kLeft, 3, "busy"},          {kLeft, 4, "busy"},
      {kLeft, 5, "busy"},           {kLeft, 8, "busy"},          {kLeft, 10, "busy"},
      {kLeft, 1003, "removed"},     {kLeft, 100, "normal"},      {kLeft, 1002, "closed"},
      {kLeft, 1004, "old"},         {kLeft, 6, ""},              {kLeft, 0, ""},
      // Before the status turns to 20 only the reason-only predicates hold.
      {kIn, 3, ""},                 {kIn, 1, ""},                {kIn, 7, ""},
      {kIn, 1003, ""},              {kIn, 100, "normal"},        {kIn, 1002, "closed"},
      {MemberStatus::kWaiting, 1004, "old"},
  };
  for (const Case& c : cases) {
    // The stage is 0 in every row, so the outcome depends on the status and the reason alone.
    UiMember member(MakeMember(kOther, c.status, 0, c.reason));
    std::string holds;
    // Collecting the names instead of testing one predicate per row also proves that no other one
    // holds: if two were true for reason 1, the text might read "rejected busy" and would not
    // match "rejected".
    auto add = [&holds](bool yes, const char* name) {
      if (yes)
        holds += std::string(holds.empty() ? "" : " ") + name;
    };
    add(member.isMemberLeavedForReject(), "rejected");
    add(member.isMemberNoAnswer(), "no-answer");
    add(member.isMemberLeavedForBusy(), "busy");
    add(member.isMemberLeavedForRemoved(), "removed");
    add(member.isMemberLeavedNormal(), "normal");
    add(member.isMemberLeavedForRoomClosed(), "closed");
    add(member.isMemberOldVersion(), "old");
    // One side is a std::string, so the characters are compared and not the pointers.
    EXPECT_EQ(c.holds, holds) << "status " << static_cast<int>(c.status) << " reason " << c.reason;
    // isMemberLeaved() follows the status whatever the reason: false for reason 100 while in the
    // room, true for reason 0 once left.
    EXPECT_EQ(c.status == kLeft, member.isMemberLeaved());
  }
}

// A model built on null must answer every query without a crash. Lists, counts and texts come back
// empty, the "all closed" queries say no and the permission queries say yes, so a missing record
// never blocks the user's microphone or camera.
TEST_F(UiModelsTest, WithoutARecordQueriesAnswerEmptyAndTheRestrictionsAllow) {
  UiMeeting none(nullptr);
  EXPECT_FALSE(none.isVideoMeeting());
  EXPECT_FALSE(none.isVoiceMeeting());
  EXPECT_EQ(0, none.meetingType());
  EXPECT_EQ(0u, none.meetingId());
  EXPECT_EQ(nullptr, none.presenter());
  EXPECT_EQ(nullptr, none.self());
  EXPECT_TRUE(none.presenterName().isEmpty());
  EXPECT_TRUE(none.meetingTime().isEmpty());
  EXPECT_FALSE(none.isMePresenter());
  EXPECT_TRUE(none.upperMembers().empty());
  EXPECT_TRUE(none.underMembers().empty());
  EXPECT_TRUE(none.memberIdList().empty());
  EXPECT_EQ(0u, none.membersEnterMeetingCount());
  EXPECT_EQ(0u, none.membersCount());
  EXPECT_TRUE(none.meetingMembers().empty());
  EXPECT_FALSE(none.IsCloseAllAudio());
  EXPECT_FALSE(none.IsCloseAllCamera());
  EXPECT_TRUE(none.CanOpenAudio());
  EXPECT_TRUE(none.CanOpenCamera());
  // The two limits are not zero without a record: the model falls back to 30 and 16.
  EXPECT_EQ(30u, none.maxUpperCount());
  EXPECT_EQ(16u, none.maxEnterWithBeepCount());
}

TEST_F(UiModelsTest, HostRestrictionsAreBitsOfTheConferenceStatus) {
  // The four flags are independent answers drawn from one bit field; closing everybody's audio is
  // a different bit from forbidding members to unmute.
  struct Case {
    uint32_t bits;
    bool all_audio_closed, all_cameras_closed, may_unmute, may_open_camera;
  };
  // Rows with a single bit tie each bit to one answer: 0x01 closes all audio, 0x10 closes all
  // cameras, 0x04 takes away unmuting and 0x08 takes away opening the camera. 0x1d is the sum of
  // these four, so all the answers flip together, and the last row shows that other bits change
  // none of them.
  const Case cases[] = {
      {0x00, false, false, true, true}, {0x01, true, false, true, true},
      {0x04, false, false, false, true}, {0x08, false, false, true, false},
      {0x10, false, true, true, true},  {0x1d, true, true, false, false},
      {0x02 | 0x20 | 0x100, false, false, true, true},  // bits the UI ignores
  };
  // The test keeps its own pointer to the record, so that the loop can change the bits under an
  // existing model.
  auto info = Record({});
  UiMeeting meeting(info);
  for (const Case& c : cases) {
    info->conference.set_rkvmeetingstatus(c.bits);  // read at the call
    // The streamed value appears in decimal when a check fails, so the 0x1d row is reported as 29.
    EXPECT_EQ(c.all_audio_closed, meeting.IsCloseAllAudio()) << c.bits;
    EXPECT_EQ(c.all_cameras_closed, meeting.IsCloseAllCamera()) << c.bits;
    EXPECT_EQ(c.may_unmute, meeting.CanOpenAudio()) << c.bits;
    EXPECT_EQ(c.may_open_camera, meeting.CanOpenCamera()) << c.bits;
  }
}

TEST_F(UiModelsTest, MemberListsSkipWhoLeftButTheIdListKeepsThem) {
  // The members are handed over as 10, 30, 20, 40, out of order on purpose: the sorted results
  // below then show that the model orders by vid and does not keep the order of insertion.
  auto left = MakeMember(10, MemberStatus::kLeft, 0, 100);
  auto waiting = MakeMember(30, MemberStatus::kWaiting);
  auto on_stage = MakeMember(20, MemberStatus::kInRoom, 2);
  auto off_stage = MakeMember(40, MemberStatus::kInRoom, 0);
  UiMeeting meeting(Record({left, waiting, on_stage, off_stage}));
  std::vector<uint64_t> seen;
  // The filter notes each member it is asked about and accepts them all, so the list of calls and
  // the returned list can be checked separately.
  auto all = meeting.memberList([&seen](const UiMeeting::MemberPtr& m) {
    seen.push_back(m->Vid());
    return true;
  });
  EXPECT_EQ((std::vector<uint64_t>{20, 30, 40}), seen);  // vid order, 10 never asked
  ASSERT_EQ(3u, all.size());
  EXPECT_EQ((std::vector<uint64_t>{10, 20, 30, 40}), meeting.memberIdList());
  EXPECT_EQ(1u, meeting.upperMembers().size());
  // The same shared object comes back, not a copy of the member.
  EXPECT_EQ(on_stage, meeting.upperMembers().front());
  std::vector<uint64_t> under;
  for (const auto& m : meeting.underMembers())
    under.push_back(m->Vid());
  EXPECT_EQ((std::vector<uint64_t>{30, 40}), under);
  // Entered means in the room now, which is 20 and 40. The total of 4 also counts 30, who is
  // waiting, and 10, who has left.
  EXPECT_EQ(2u, meeting.membersEnterMeetingCount());
  EXPECT_EQ(4u, meeting.membersCount());
}

TEST_F(UiModelsTest, PresenterSelfAndNamesFollowTheRecord) {
  // The raw string is interrupted to insert kHcvVid as decimal digits; vids travel as strings in
  // this data.
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada", "corpName": "Acme", "job": "Chair",
                      "imagePath": "/p/ada.png"},
                     {"vid": ")" + std::to_string(kHcvVid) + R"(", "name": "Real Name",
                      "hcvFriend": "1"}])");
  // The alias is a field of the member, while "Real Name" comes from the user information. Having
  // both set to different texts shows which one the presenter's name uses.
  MemberFields hcv_fields;
  hcv_fields.vid = kHcvVid;
  hcv_fields.alias = "Nick";
  auto hcv = MakeMember(hcv_fields);
  auto ada = MakeMember(kOther, MemberStatus::kInRoom, 2);
  auto self = MakeMember(kSelfVid, MemberStatus::kInRoom, 2);
  auto info = Record({ada, hcv, self});
  info->topic = "Q3 \xe8\xae\xa1\xe5\x88\x92";  // UTF-8
  UiMeeting meeting(info);
  EXPECT_EQ(QString::fromUtf8("Q3 计划"), meeting.meetingTopic());
  // The user's own entry is found by the logged-in vid, not by its position in the record.
  EXPECT_EQ(self, meeting.self());

  // No entry for the presenter: no presenter, no name.
  info->conference.set_presenter_vid(9999);
  EXPECT_EQ(nullptr, meeting.presenter());
  EXPECT_TRUE(meeting.presenterName().isEmpty());
  EXPECT_FALSE(meeting.isMePresenter());

  // From here on the model stays the same and only the presenter's vid in the record changes, so
  // each new answer shows that the presenter is looked up again at the call.
  info->conference.set_presenter_vid(kOther);
  EXPECT_EQ(ada, meeting.presenter());
  EXPECT_EQ("Ada", meeting.presenterName());
  EXPECT_TRUE(meeting.isMemberPresenter(ada));
  EXPECT_FALSE(meeting.isMemberPresenter(self));

  // A consumer-messenger member shows its alias.
  info->conference.set_presenter_vid(kHcvVid);
  EXPECT_EQ("Nick", meeting.presenterName());

  // The user is the presenter only when the presenter's vid is the user's own; with 9999 above the
  // answer was false although the user is in the meeting.
  info->conference.set_presenter_vid(kSelfVid);
  EXPECT_TRUE(meeting.isMePresenter());
}

TEST_F(UiModelsTest, MemberTextsAndPictures) {
  // Ada has every field, Bo only a name, and the consumer-messenger member a corporation but no
  // picture, which covers the filled and the empty branch of the getters.
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada", "corpName": "Acme", "job": "Chair",
                      "imagePath": "/p/ada.png", "smallImagePath": "/p/ada-s.png"},
                     {"vid": "3000", "name": "Bo"},
                     {"vid": ")" + std::to_string(kHcvVid) + R"(", "name": "Real Name",
                      "hcvFriend": "1", "corpName": "Home"}])");
  UiMember ada(MakeMember(kOther, MemberStatus::kInRoom));
  UiMember bo(MakeMember(3000, MemberStatus::kInRoom));
  // The alias is left unset here, which forces memberName() to its fallback.
  MemberFields hcv_fields;
  hcv_fields.vid = kHcvVid;
  UiMember hcv_without_alias(MakeMember(hcv_fields));

  EXPECT_EQ("/p/ada.png", ada.memberIcon());
  EXPECT_EQ("/p/ada-s.png", ada.memberSmallIcon());
  EXPECT_EQ("Ada", ada.memberName());
  EXPECT_EQ("Acme", ada.cropName());
  EXPECT_EQ("Chair", ada.memberJobTitle());
  EXPECT_EQ("@Acme", ada.displayCropName());
  EXPECT_FALSE(ada.isChirraUser());
  // Fills the template the way a label would, so the colour, the name and the "@" text are checked
  // as one string.
  EXPECT_EQ("Ada<font style='color:rgb(243,128,31);font-weight:normal'>@Acme</font>",
            ada.displayStyle().arg(ada.memberName(), ada.displayCropName()));

  // Without pictures or corporation: the default avatar in both sizes, and
  // no lone "@".
  EXPECT_EQ(":/icons/avatar_test.png", bo.memberIcon());
  EXPECT_EQ(":/icons/avatar_test.png", bo.memberSmallIcon());
  EXPECT_EQ("", bo.displayCropName());

  // A consumer-messenger user without alias shows its name, in green.
  EXPECT_EQ("Real Name", hcv_without_alias.memberName());
  EXPECT_TRUE(hcv_without_alias.isChirraUser());
  EXPECT_TRUE(hcv_without_alias.isChirraFriend());
  EXPECT_FALSE(ada.isChirraFriend());
  EXPECT_EQ("%1<font style='color:rgb(46,170,73);font-weight:normal;'>%2</font>",
            hcv_without_alias.displayStyle());

  EXPECT_TRUE(UiMember(MakeMember(kSelfVid, MemberStatus::kInRoom)).isMySelf());
  EXPECT_FALSE(ada.isMySelf());
  // This is the one query that accepts a model without a member; the others would dereference the
  // null pointer.
  EXPECT_FALSE(UiMember(nullptr).isAudioAvailable());
  EXPECT_TRUE(ada.isAudioAvailable());
}

TEST_F(UiModelsTest, HostAndColleagueComeFromTheLiveMeeting) {
  // The colleague check compares these ids with the service's own corporation id, so Ada's 77 has
  // to be the user's. Cy has no corpId, which reads as 0.
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada", "corpId": 77},
                     {"vid": "3000", "name": "Bo", "corpId": 78},
                     {"vid": "4000", "name": "Cy"}])");
  UiMember same(MakeMember(kOther, MemberStatus::kInRoom));
  UiMember foreign(MakeMember(3000, MemberStatus::kInRoom));
  UiMember unnamed(MakeMember(4000, MemberStatus::kInRoom));
  EXPECT_TRUE(same.isSameCorporateUser());
  EXPECT_FALSE(foreign.isSameCorporateUser());
  EXPECT_TRUE(unnamed.isSameCorporateUser());  // corporation 0: a colleague

  // live() is the record behind the meeting service. isHost() compares vids with it, so naming
  // 3000 as presenter makes Bo the host and leaves Ada out.
  live()->conference.set_presenter_vid(3000);
  EXPECT_TRUE(foreign.isHost());
  EXPECT_FALSE(same.isHost());
  // The model built on its own record still asks the live one.
  EXPECT_FALSE(UiMember(MakeMember(kSelfVid, MemberStatus::kInRoom)).isHost());
}

// A plain TEST, without the fixture, so that no meeting service exists.
TEST(UiModelsWithoutServiceTest, HostAndColleagueNeedTheService) {
  // The two checks below mean something only without a service, so the test stops here if one is
  // still alive.
  ASSERT_EQ(nullptr, meeting::MeetingService::GetInstance());
  UiMember member(MakeMember(kOther, MemberStatus::kInRoom));
  EXPECT_FALSE(member.isHost());
  // With a live meeting, a member of corporation 0 would be a colleague; the missing service is
  // tested before that rule.
  EXPECT_FALSE(member.isSameCorporateUser());
}

// The time line in local time, with the zh_CN catalogue installed and
// without it (the English source texts).
class MeetingTimeTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    // getenv() returns a pointer into the environment that the later setenv() may invalidate, so
    // the value is copied first.
    const char* tz = getenv("TZ");
    saved_tz_ = tz ? tz : "";
    // Tells an unset TZ from one set to an empty text, as saved_tz_ is empty in both cases.
    had_tz_ = tz != nullptr;
    // The sign in a POSIX TZ counts westwards, hence -8 for a zone east of Greenwich.
    setenv("TZ", "CST-8", 1);  // UTC+8, no zone database needed
    // Makes the C library read the changed variable before any time is converted.
    tzset();
  }
  void TearDown() override {
    // A variable that was not there is removed again, since an empty TZ is not the same as none.
    if (had_tz_)
      setenv("TZ", saved_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    // The zone belongs to the whole process, so it is reread for the tests that follow.
    tzset();
  }

  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F(MeetingTimeTest, MonthDayWeekdayAndTimeRangeInZhCn) {
  struct Case {
    // Milliseconds since the epoch in UTC; the expected texts are for UTC+8.
    uint64_t begin_ms, end_ms;
    const char* source;
    const char* zh_cn;
  };
  // In the first row 1709775000 seconds is 01:30 UTC, so 09:30 in the test's zone, and the end is
  // 4500 seconds later, 75 minutes, at 10:45. The second row is just as long but passes midnight.
  const Case cases[] = {
      // 2024-03-07 09:30 to 10:45 at UTC+8, a Thursday.
      {1709775000000ULL, 1709779500000ULL, "3Month7  Thurs. 09:30 - 10:45", "3月7日 周四 09:30 - 10:45"},
      // Sunday 23:05 to Monday 00:20: the date and weekday of the start.
      {1735484700000ULL, 1735489200000ULL, "12Month29  Sun. 23:05 - 00:20", "12月29日 周日 23:05 - 00:20"},
  };
  auto info = Record({});
  UiMeeting meeting(info);
  // This round must come before the catalogue is installed: untranslated texts fall back to their
  // English source.
  for (const Case& c : cases) {
    info->begin_time_ms = c.begin_ms;
    info->end_time_ms = c.end_ms;
    EXPECT_EQ(QString::fromUtf8(c.source), meeting.meetingTime());
  }
  QTranslator zh_cn;
  // Without the catalogue the second round would compare source texts, so a failed load ends the
  // test here.
  ASSERT_TRUE(zh_cn.load("translations/zh_CN/zuv_zh.qm", ":/"));
  QCoreApplication::installTranslator(&zh_cn);
  for (const Case& c : cases) {
    info->begin_time_ms = c.begin_ms;
    info->end_time_ms = c.end_ms;
    // EXPECT does not leave the function, so the removal below is reached even when a text
    // differs.
    EXPECT_EQ(QString::fromUtf8(c.zh_cn), meeting.meetingTime());
  }
  // The translator is application-wide; removing it gives later tests the source texts again.
  QCoreApplication::removeTranslator(&zh_cn);
}

}  // namespace
}  // namespace meeting_ui_test
