// The member list's rows over the registry's meeting service: the order of
// members, the rows of members not in the meeting and their invite status
// on a virtual clock, and when the window is told.

#include "ui/member_mgr/zuv_member_list_datasource.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberStatus;
using zuv::ZuvMemberListDatasource;
using zuv::ZuvMemberListItem;

// The window's side: what it was told, and whether it is shown.
struct FakeWindow : zuv::ZuvMemberListDatasourceDelegate {
  void onMemberListUpdate(const std::vector<uint64_t>& vids) override { updates.push_back(vids); }
  void onMemberListStatusUpdate(const std::vector<uint64_t>& vids) override { statuses.push_back(vids); }
  bool onMemberListWindowIsVisbile() override { return visible; }
  std::vector<std::vector<uint64_t>> updates;
  std::vector<std::vector<uint64_t>> statuses;
  bool visible = true;
};

// Virtual seconds and the timers started on them.
struct VirtualClock {
  // The returned functions hold a pointer to this object, so it must outlive the datasource they
  // are given to. The fixture keeps that by declaring clock_ before source_ and releasing source_
  // in TearDown.
  ZuvMemberListDatasource::Clock clock() {
    ZuvMemberListDatasource::Clock c;
    // Integer division drops the milliseconds: 1700000002999 still reads as 1700000002.
    c.nowSeconds = [this] { return now_ms / 1000; };
    c.startTimer = [this](int ms, std::function<void()> task) { timers.push_back({now_ms + ms, std::move(task)}); };
    return c;
  }
  // Moves time first and then runs what is due, in the order the timers were started rather than
  // by due time. A task therefore sees the end of the step as the present. A timer due exactly at
  // now_ms runs too.
  void Advance(int64_t ms) {
    now_ms += ms;
    for (size_t i = 0; i < timers.size();) {
      if (timers[i].first <= now_ms) {
        // The task is moved out and its entry erased before the call, since the task may start a
        // timer and grow the vector. The index stays put afterwards because the erase has shifted
        // the next timer into this slot.
        auto task = std::move(timers[i].second);
        timers.erase(timers.begin() + static_cast<long>(i));
        task();
      } else {
        ++i;
      }
    }
  }
  int64_t now_ms = 1700000000000;
  std::vector<std::pair<int64_t, std::function<void()>>> timers;
};

// A member whose microphone and camera the test sets; the rest is the
// room's record.
class DeviceStateMember final : public meeting::MeetingMember {
 public:
  // Wraps a finished record and answers the camera and mute questions itself; the other overrides
  // forward. The shared pointer keeps the record alive as long as the wrapper.
  DeviceStateMember(std::shared_ptr<meeting::MeetingMember> record, bool camera, bool muted)
      : record_(std::move(record)), camera_(camera), muted_(muted) {}
  bool IsHcv() const override { return record_->IsHcv(); }
  uint32_t Uuid() const override { return record_->Uuid(); }
  int32_t MemberId() const override { return record_->MemberId(); }
  uint32_t ConferenceAbility() const override { return record_->ConferenceAbility(); }
  uint64_t Vid() const override { return record_->Vid(); }
  uint64_t EngineId(meeting::EngineType type) const override { return record_->EngineId(type); }
  MemberStatus Status() const override { return record_->Status(); }
  bool IsSystemCall() const override { return record_->IsSystemCall(); }
  bool IsCameraOpen() const override { return camera_; }
  bool IsMuted() const override { return muted_; }
  uint32_t VoiceLevel() const override { return record_->VoiceLevel(); }
  uint32_t EnterTime() const override { return record_->EnterTime(); }
  uint32_t OpenVoiceTimestamp() const override { return record_->OpenVoiceTimestamp(); }
  uint32_t VideoBeginTime() const override { return record_->VideoBeginTime(); }
  const meeting::LumoraMemberInfo& LumoraMemberInfo() override { return record_->LumoraMemberInfo(); }
  std::string CameraStreamId() const override { return record_->CameraStreamId(); }
  std::string ScreenStreamId() const override { return record_->ScreenStreamId(); }
  bool HasScreenData() const override { return record_->HasScreenData(); }
  uint32_t LeaveReason() const override { return record_->LeaveReason(); }
  bool IsOnStage() const override { return record_->IsOnStage(); }
  std::string Alias() const override { return record_->Alias(); }
  bool IsAudioAvailable() const override { return record_->IsAudioAvailable(); }
  bool IsCameraAvailable() const override { return record_->IsCameraAvailable(); }
  bool IsRemoved() const override { return record_->IsRemoved(); }

 private:
  std::shared_ptr<meeting::MeetingMember> record_;
  bool camera_;
  bool muted_;
};

// Gives each test a controller, a datasource on the virtual clock and a recording window, with no
// members in the room. Tests change the room through Add, then call reloadData or raise an event,
// and read the result with Rows.
class MemberListDatasourceTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    live()->members.clear();
    controller_ = std::make_shared<zuv::MainController>(live());
    source_ = std::make_unique<ZuvMemberListDatasource>(controller_, clock_.clock());
    source_->setDelegate(&window_);
  }
  void TearDown() override {
    source_.reset();
    controller_.reset();
  }

  std::shared_ptr<meeting::VoipMember> Add(const MemberFields& fields) {
    auto member = MakeMember(fields);
    // Adding a vid again replaces the record, which is how the tests move one person from waiting
    // to left.
    live()->members[fields.vid] = member;
    return member;
  }
  void Names(const std::string& contacts) { SupplyUserInfo(contacts); }
  // Rows as "type:vid:status".
  std::vector<std::string> Rows() const {
    // A header has no member and prints "-", so "1:-" is the joined header. Only rows of type
    // kMemberListUnjoin carry the third part: "4:31:2" is such a row for vid 31 with invite status
    // 2.
    std::vector<std::string> rows;
    for (const ZuvMemberListItem& item : source_->getItems()) {
      rows.push_back(std::to_string(item.type) + ":" +
                     (item.member ? std::to_string(item.member->Vid()) : std::string("-")) +
                     (item.type == zuv::kMemberListUnjoin ? ":" + std::to_string(item.inviteStatus) : ""));
    }
    return rows;
  }

  VirtualClock clock_;
  FakeWindow window_;
  std::shared_ptr<zuv::MainController> controller_;
  std::unique_ptr<ZuvMemberListDatasource> source_;
};

MemberFields Fields(uint64_t vid, MemberStatus status = MemberStatus::kInRoom, uint32_t reason = 0) {
  MemberFields fields;
  fields.vid = vid;
  fields.status = status;
  fields.reason = reason;
  // A nonzero enter time marks the member as having entered; a test that needs the opposite sets
  // it to 0 afterwards.
  fields.enter_time = 100;
  return fields;
}

// The numbers beside the rows are scores, highest first: an open camera is worth 16 and an open
// microphone 1. So vid 12, muted with the camera on, scores 16 and comes before vid 13 with 1,
// whatever their names are. Names, enter times and vids decide just between equal scores.
TEST_F(MemberListDatasourceTest, TheOrderIsAStrictWeakOrderingOverScoresNamesTimesAndVids) {
  struct Row {
    uint64_t vid;
    bool camera;
    bool muted;
    const char* sort;
    uint32_t enter;
  };
  // Expected order, first to last.
  const Row rows[] = {
      {11, true, false, "zoe", 5},     // 17
      {12, true, true, "adam", 5},     // 16
      {13, false, false, "zed", 5},    // 1: a letter first ...
      {14, false, false, "9lives", 5}, // ... then other characters
      {15, false, false, "", 1},       // empty names after all names
      {16, false, false, "", 2},       //   then by enter time
      {10, false, true, "bob", 7},     // 0
      {17, false, true, "bob", 7},     //   equal names and times: by vid
      {18, false, true, "bob", 9},
      {19, false, true, "", 0},
  };
  std::vector<ZuvMemberListItem> items;
  for (const Row& row : rows) {
    MemberFields fields = Fields(row.vid);
    fields.enter_time = row.enter;
    ZuvMemberListItem item;
    item.type = zuv::kMemberListJoined;
    item.member = std::make_shared<DeviceStateMember>(MakeMember(fields), row.camera, row.muted);
    item.sortName = QString::fromUtf8(row.sort);
    items.push_back(item);
  }
  // Irreflexive and asymmetric over every pair; transitive by the sort.
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_FALSE(ZuvMemberListDatasource::itemLessThan(items[i], items[i])) << i;
    for (size_t j = i + 1; j < items.size(); ++j) {
      EXPECT_TRUE(ZuvMemberListDatasource::itemLessThan(items[i], items[j])) << i << " " << j;
      EXPECT_FALSE(ZuvMemberListDatasource::itemLessThan(items[j], items[i])) << j << " " << i;
    }
  }
  std::vector<ZuvMemberListItem> shuffled(items.rbegin(), items.rend());
  // The swap puts vids 18 and 14 out of place in the reversed list, so the input is neither sorted
  // nor exactly backwards.
  std::swap(shuffled[1], shuffled[6]);
  ZuvMemberListDatasource::sortItems(shuffled);
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(items[i].member->Vid(), shuffled[i].member->Vid()) << i;
}

// The sort names are romanised and in lower case, so "王五" sorts as "wangwu", after "anna" and
// "bea".
TEST_F(MemberListDatasourceTest, RowsAreHeadedAndFilteredAndSortedByPinyin) {
  Names(R"([{"vid": "21", "name": "王五"}, {"vid": "22", "name": "Anna"}, {"vid": "23", "name": "李四"},
            {"vid": "24", "name": "Gone"}, {"vid": "25", "name": "Never"}])");
  Add(Fields(21));
  Add(Fields(22));
  Add(Fields(23, MemberStatus::kWaiting));
  Add(Fields(24, MemberStatus::kLeft, 1003));  // removed by the host: never listed
  // Members of the consumer chat application: listed once they entered,
  // under their alias.
  constexpr uint64_t kHcv = (28ULL << 48) + 25;
  MemberFields never = Fields(kHcv, MemberStatus::kWaiting);
  // Overrides the 100 from Fields. With no enter time this waiting member gets no row, while its
  // neighbour kHcv + 1 is listed as "Bea".
  never.enter_time = 0;
  Add(never);
  MemberFields guest = Fields(kHcv + 1);
  guest.alias = "Bea";
  Add(guest);
  source_->reloadData();
  EXPECT_EQ((std::vector<std::string>{"1:-", "2:22", "2:" + std::to_string(kHcv + 1), "2:21", "3:-",
                                      "4:23:2"}),
            Rows());
  EXPECT_EQ(3, source_->getJoinedCount());
  EXPECT_EQ(1, source_->getUnjoinCount());
  EXPECT_EQ("anna", source_->getItems()[1].sortName);
  EXPECT_EQ("bea", source_->getItems()[2].sortName);
  EXPECT_EQ("wangwu", source_->getItems()[3].sortName);
  EXPECT_EQ("lisi", source_->getItems()[5].sortName);
  live()->members.erase(kHcv);
  live()->members.erase(kHcv + 1);
  source_->reloadData();
  EXPECT_EQ((std::vector<std::string>{"1:-", "2:22", "2:21", "3:-", "4:23:2"}), Rows());
  EXPECT_EQ(2, source_->getJoinedCount());

  // Nobody inside: the joined header alone, count 0; nobody outside: no
  // second header.
  live()->members.erase(21);
  live()->members.erase(22);
  source_->reloadData();
  EXPECT_EQ((std::vector<std::string>{"1:-", "3:-", "4:23:2"}), Rows());
  EXPECT_EQ(0, source_->getJoinedCount());
  live()->members.clear();
  Add(Fields(22));
  source_->reloadData();
  EXPECT_EQ((std::vector<std::string>{"1:-", "2:22"}), Rows());
}

// After the service is reset a reload has no meeting to read, and it must keep the earlier rows
// instead of emptying the list.
TEST_F(MemberListDatasourceTest, WithoutAMeetingTheRowsStay) {
  Add(Fields(22));
  source_->reloadData();
  const std::vector<std::string> before = Rows();
  service()->Reset();
  source_->reloadData();
  EXPECT_EQ(before, Rows());
}

TEST_F(MemberListDatasourceTest, ADeclineShowsForThreeSecondsThenTheRowIsIdle) {
  auto member = Add(Fields(31, MemberStatus::kWaiting));
  source_->reloadData();
  EXPECT_EQ((std::vector<std::string>{"1:-", "3:-", "4:31:2"}), Rows());
  // The invitee declines.
  Add(Fields(31, MemberStatus::kLeft, 1));
  source_->reloadData();
  EXPECT_EQ((std::vector<std::string>{"1:-", "3:-", "4:31:4"}), Rows());
  EXPECT_EQ(clock_.now_ms / 1000, source_->getItems()[2].statusTime);
  // The two steps sit on either side of the limit: at 2999 ms the result still shows and the
  // window has heard nothing, and at 3000 ms the timer turns it to 1 and reports vid 31.
  clock_.Advance(2999);
  EXPECT_EQ("4:31:4", Rows()[2]);
  EXPECT_TRUE(window_.statuses.empty());
  clock_.Advance(1);
  EXPECT_EQ("4:31:1", Rows()[2]);
  EXPECT_EQ((std::vector<std::vector<uint64_t>>{{31}}), window_.statuses);
  // Invited again: inviting at the next rebuild.
  Add(Fields(31, MemberStatus::kWaiting));
  source_->reloadData();
  EXPECT_EQ("4:31:2", Rows()[2]);
}

// Each pair is a leave reason and the invite status it must give. The last three, 0, 7 and -2,
// share status 3; the -2 travels as the unsigned 4294967294.
TEST_F(MemberListDatasourceTest, LeaveReasonsGiveTheirResults) {
  struct Case {
    int32_t reason;
    int32_t status;
  } cases[] = {{3, 6}, {4, 6}, {5, 6}, {8, 6}, {10, 6}, {5001, 6}, {1, 4},
               {1004, 5}, {100, 1}, {0, 3}, {7, 3}, {-2, 3}};
  uint64_t vid = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    live()->members.clear();
    // A new vid per case keeps the result of the previous case from being carried over, and the
    // waiting record first gives the row an invitation to be answered.
    Add(Fields(++vid, MemberStatus::kWaiting));
    source_->reloadData();
    Add(Fields(vid, MemberStatus::kLeft, static_cast<uint32_t>(c.reason)));
    source_->reloadData();
    EXPECT_EQ(c.status, source_->getItems().back().inviteStatus);
  }
}

TEST_F(MemberListDatasourceTest, AResultKeptByARebuildExpiresAtTheNextOneAfterFourSeconds) {
  Add(Fields(51, MemberStatus::kWaiting));
  source_->reloadData();
  Add(Fields(51, MemberStatus::kLeft, 3));
  source_->reloadData();
  ASSERT_EQ("4:51:6", Rows()[2]);
  // Detached here, the window hears nothing of the rebuild in between; the notice checked below
  // comes from the rebuild after it is attached again.
  source_->setDelegate(nullptr);
  clock_.Advance(500);
  source_->reloadData();  // kept; its time is cleared
  EXPECT_EQ("4:51:6", Rows()[2]);
  EXPECT_EQ(0, source_->getItems()[2].statusTime);
  source_->setDelegate(&window_);
  // A cleared time makes the result look as old as the clock itself, far beyond four seconds, so
  // this rebuild ends it without the clock moving.
  source_->reloadData();
  EXPECT_EQ("4:51:1", Rows()[2]);
  EXPECT_EQ((std::vector<std::vector<uint64_t>>{{51}}), window_.statuses);
  // The timer of the old result finds nothing to end.
  clock_.Advance(5000);
  EXPECT_EQ(1u, window_.statuses.size());
}

TEST_F(MemberListDatasourceTest, AHiddenWindowCollectsChangesUntilItIsShown) {
  auto a = Add(Fields(61));
  auto b = Add(Fields(62));
  source_->reloadData();
  window_.visible = false;
  controller_->notifyOnMuteChanged(b, false);
  controller_->notifyOnCameraChanged(a, true);
  // The condition is never met, so the loop runs for the whole time and an unwanted rebuild would
  // get its chance to show up.
  PumpUntil([] { return false; }, 100);
  EXPECT_TRUE(window_.updates.empty());
  EXPECT_EQ((std::set<uint64_t>{61, 62}), source_->changedMemberIds());
  // The show event refreshes once, with the vids in order.
  window_.visible = true;
  source_->refresh();
  EXPECT_EQ((std::vector<std::vector<uint64_t>>{{61, 62}}), window_.updates);
  EXPECT_TRUE(source_->changedMemberIds().empty());
  // Visible: events of one turn of the loop give one rebuild.
  controller_->notifyOnMuteChanged(a, true);
  controller_->notifyOnMuteChanged(b, true);
  // Still one update right after the two events, because the rebuild waits for the event loop. The
  // second pump below then gives a third update time to appear before the exact list is compared.
  EXPECT_EQ(1u, window_.updates.size());
  PumpUntil([this] { return window_.updates.size() == 2; }, 5000);
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ((std::vector<std::vector<uint64_t>>{{61, 62}, {61, 62}}), window_.updates);
  // User information reloads and tells the window whether shown or not.
  window_.visible = false;
  // No pumping here: this call rebuilds and reports before it returns.
  source_->OnLumoraMemberInfoReady({62});
  EXPECT_EQ((std::vector<uint64_t>{62}), window_.updates.back());
}

// The second argument is the status before the change. Left to left is a repeat, and reason 1002
// is a leave that belongs to a rejoin, so neither is collected; waiting to left with reason 5 is.
// The window is hidden so that collected ids stay in the set to be read.
TEST_F(MemberListDatasourceTest, ARepeatedLeaveOrARejoinLeaveIsNotAChange) {
  auto left = Add(Fields(71, MemberStatus::kLeft, 5));
  auto rejoin = Add(Fields(72, MemberStatus::kLeft, 1002));
  window_.visible = false;
  source_->OnStatusChanged(left, MemberStatus::kLeft);
  source_->OnStatusChanged(rejoin, MemberStatus::kInRoom);
  EXPECT_TRUE(source_->changedMemberIds().empty());
  source_->OnStatusChanged(left, MemberStatus::kWaiting);
  EXPECT_EQ((std::set<uint64_t>{71}), source_->changedMemberIds());
}

}  // namespace
}  // namespace meeting_ui_test
