// What the tile and layout tests share: member records with the fields the
// order reads, a plain ordered list that journals its hooks, delayed calls
// in virtual time, and a fixture with a main controller over the real
// meeting service's record.

#ifndef UI_COMPONENT_TILES_TEST_UTIL_H_
#define UI_COMPONENT_TILES_TEST_UTIL_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "logic/voiptalk/meeting/room/voip_member.h"
#include "ui/component/delayed_call.h"
#include "ui/component/voip_item_list.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"

class QBoxLayout;

namespace zuv {
class MainController;
}  // namespace zuv

namespace tiles_test {

using MemberPtr = std::shared_ptr<meeting::MeetingMember>;
using VoipMemberPtr = std::shared_ptr<meeting::VoipMember>;

using meeting_ui_test::kAda;
using meeting_ui_test::kBo;
using meeting_ui_test::kCy;
// Member statuses, short.
constexpr meeting::MemberStatus kIn = meeting::MemberStatus::kInRoom;
constexpr meeting::MemberStatus kLeft = meeting::MemberStatus::kLeft;
constexpr meeting::MemberStatus kWaiting = meeting::MemberStatus::kWaiting;

// What compareItems and the stage rules read of a member.
struct Fields {
  uint64_t vid = 0;
  meeting::MemberStatus status = meeting::MemberStatus::kInRoom;
  bool speaking = false;  // unmuted: on the stage with audio
  uint32_t enter = 0;
  uint32_t voice = 0;  // when the microphone was last opened
  uint32_t stage = 0;  // conference ability when not speaking
  uint32_t reason = 0;
};
VoipMemberPtr Member(const Fields& fields);

// The vids of |list| in display order, read from its layout.
std::vector<uint64_t> LayoutVids(zuv::ZuvVoipItemList* list);
// The vids of its member vector.
std::vector<uint64_t> MemberVids(const zuv::ZuvVoipItemList* list);

// An ordered list in a vertical box whose tiles are plain widgets named
// after their vid; it journals its hooks.
class BoxItemList : public zuv::ZuvVoipItemList {
 public:
  explicit BoxItemList(bool withLayout = true, bool largeVideo = false);

  void makeLayout() { initLayout(); }
  std::vector<std::string> journal;

 protected:
  QWidget* createUIMemberItem(const MemberPtr& member) override;
  void onMembersOrderChanged() override;
  bool isLargeVideoMode() override { return largeVideo_; }
  void onAddVoipItem(QWidget* tile) override;
  void onRemoveVoipItem(QWidget* tile) override;
  void initLayout() override;
  void layoutAddWidget(QWidget* w) override;
  QLayoutItem* layoutItemAt(int index) override;
  void layoutRemoveItem(QLayoutItem* item, int index, bool forResort) override;
  void layoutRemoveAllItem() override;
  int layoutCount() override;
  void layoutAddItem(QLayoutItem* item, int index) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QBoxLayout* box_ = nullptr;
  bool largeVideo_;
};

// Delayed calls in virtual time while it lives.
class VirtualDelays {
 public:
  VirtualDelays();
  ~VirtualDelays();

  // Runs, in order, every call due within |msec| from now.
  void Advance(int msec);
  size_t pending() const { return calls_.size(); }

 private:
  struct Call {
    int64_t due;
    bool hasContext;
    QPointer<QObject> context;
    std::function<void()> call;
  };
  int64_t now_ = 0;
  std::vector<Call> calls_;
  zuv::DelayedCallStarter previous_;
};

// The real meeting service with a logged-in user (meeting_ui_test::kSelfVid)
// and a main controller over the service's own record.
class ControllerFixture : public meeting_ui_test::MeetingServiceFixture {
 protected:
  ~ControllerFixture() override;

  // Puts |members| into the service's record of a meeting of |type| (0
  // voice, 1 video), hosted by |presenter|, and makes the controller.
  void Start(const std::vector<VoipMemberPtr>& members,
             uint8_t type = 0,
             uint64_t presenter = 0,
             const std::string& topic = std::string());
  // The room's reports, as the room raises them.
  void Join(const VoipMemberPtr& member);
  void Leave(const VoipMemberPtr& member);
  void ChangeStatus(const VoipMemberPtr& member, meeting::MemberStatus status, uint32_t reason = 0);
  void ChangeStage(const VoipMemberPtr& member, uint32_t stage);
  void ChangeMute(const VoipMemberPtr& member, bool muted);
  void ChangeInfo(const VoipMemberPtr& member, const meeting::LumoraMemberInfo& info);

  std::shared_ptr<zuv::MainController> controller_;
};

}  // namespace tiles_test

#endif  // UI_COMPONENT_TILES_TEST_UTIL_H_
