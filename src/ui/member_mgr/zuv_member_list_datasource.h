// zuv::ZuvMemberListDatasource: the rows of the member management window.
// From the meeting's member records it builds one ordered list: the header
// of the members in the meeting, those members, and, when there are any,
// the header of the members not in the meeting followed by them. Members
// not in the meeting carry an invite status; the outcome of an invitation
// shows for three seconds and then goes back to idle.
//
//   auto source = std::make_shared<zuv::ZuvMemberListDatasource>(controller);
//   source->setDelegate(window);     // the window rebuilds the rows it is told
//   source->reloadData();
//   for (const zuv::ZuvMemberListItem& row : source->getItems()) ...
//
// Member events collect the touched vids; while the window is visible a
// queued signal coalesces them into one rebuild (refresh()); while it is
// hidden they wait for the window's show, which calls refresh().
//
// Order of both member lists: camera on before off, then unmuted before
// muted; at equal scores sort names beginning with a to z before others,
// then by sort name; members with an empty sort name come after the named
// ones; ties by enter time, then vid.
//
// Threading: the Qt main thread only.

#ifndef UI_MEMBER_MGR_ZUV_MEMBER_LIST_DATASOURCE_H_
#define UI_MEMBER_MGR_ZUV_MEMBER_LIST_DATASOURCE_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QObject>
#include <QString>

#include "base/weak_bind.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "ui/main_controller/meeting_observer.h"

namespace zuv {

class MainController;

enum ZuvMemberListItemType : int32_t {
  kMemberListJoinedHeader = 1,
  kMemberListJoined = 2,
  kMemberListUnjoinHeader = 3,
  kMemberListUnjoin = 4,
};

enum ZuvMemberListInviteStatus : int32_t {
  kInviteNone = 0,
  kInviteIdle = 1,
  kInviteInviting = 2,
  kInviteUnhandled = 3,
  kInviteDeclined = 4,
  kInviteLowVersion = 5,
  kInviteBusy = 6,
};

struct ZuvMemberListItem {
  int32_t type = 0;
  // Rows of members not in the meeting only.
  int32_t inviteStatus = kInviteNone;
  // Seconds since the epoch when the current result (1, 3 to 6) was given.
  int64_t statusTime = 0;
  std::shared_ptr<meeting::MeetingMember> member;
  QString sortName;
};

class ZuvMemberListDatasourceDelegate {
 public:
  virtual ~ZuvMemberListDatasourceDelegate() = default;
  // Rebuild the rows of these members and follow the new row list.
  virtual void onMemberListUpdate(const std::vector<uint64_t>& vids) = 0;
  // Refresh the rows of these members in place.
  virtual void onMemberListStatusUpdate(const std::vector<uint64_t>& vids) = 0;
  virtual bool onMemberListWindowIsVisbile() = 0;
};

class ZuvMemberListDatasource : public QObject, public MeetingObserver, public base::WeakBindHost {
  Q_OBJECT

 public:
  // How long an invitation's outcome shows.
  static constexpr int kResultShowMs = 3000;
  // A result older than this is expired by the next rebuild.
  static constexpr int64_t kResultExpireSeconds = 4;

  // The time and timers the data source uses; tests give virtual ones.
  struct Clock {
    std::function<int64_t()> nowSeconds;
    // Runs |task| once after |ms|.
    std::function<void(int ms, std::function<void()> task)> startTimer;
  };

  explicit ZuvMemberListDatasource(const std::shared_ptr<MainController>& controller);
  ZuvMemberListDatasource(const std::shared_ptr<MainController>& controller, Clock clock);
  ~ZuvMemberListDatasource() override;

  ZuvMemberListDatasource(const ZuvMemberListDatasource&) = delete;
  ZuvMemberListDatasource& operator=(const ZuvMemberListDatasource&) = delete;

  void setDelegate(ZuvMemberListDatasourceDelegate* delegate) { delegate_ = delegate; }
  const std::vector<ZuvMemberListItem>& getItems() const { return items_; }
  int32_t getJoinedCount() const { return joinedCount_; }
  int32_t getUnjoinCount() const { return unjoinCount_; }
  // The vids waiting for the next refresh.
  const std::set<uint64_t>& changedMemberIds() const { return changedMemberIds_; }

  // Rebuilds the rows from the current meeting; without a meeting service
  // or meeting the rows stay.
  void reloadData();
  static void sortItems(std::vector<ZuvMemberListItem>& items);
  // Whether |a| goes before |b| in the member-list order.
  static bool itemLessThan(const ZuvMemberListItem& a, const ZuvMemberListItem& b);
  static QString getUsername(const std::shared_ptr<meeting::MeetingMember>& member);

  // MeetingObserver:
  void OnMemberJoinedBatch(const std::vector<std::shared_ptr<meeting::MeetingMember>>& members) override;
  void OnMemberLeaved(const std::shared_ptr<meeting::MeetingMember>& member) override;
  void OnLumoraMemberInfoReady(const std::vector<uint64_t>& vids) override;
  void OnStatusChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                       meeting::MemberStatus previous) override;
  void OnMuteChanged(const std::shared_ptr<meeting::MeetingMember>& member, bool muted) override;
  void OnCameraChanged(const std::shared_ptr<meeting::MeetingMember>& member, bool open) override;

 signals:
  void memberChanged();

 public slots:
  void refresh();

 private:
  ZuvMemberListItem createJoinedMemberItem(const std::shared_ptr<meeting::MeetingMember>& member);
  ZuvMemberListItem createUnjoinMemberItem(const std::vector<ZuvMemberListItem>& previous,
                                           const std::shared_ptr<meeting::MeetingMember>& member,
                                           std::vector<uint64_t>& expired);
  static const ZuvMemberListItem* findItem(const std::vector<ZuvMemberListItem>& items,
                                           const std::shared_ptr<meeting::MeetingMember>& member);
  int32_t getInviteStatus(const ZuvMemberListItem& previous,
                          const std::shared_ptr<meeting::MeetingMember>& member,
                          int64_t& time,
                          std::vector<uint64_t>& expired);
  int32_t resultOfLeave(const std::shared_ptr<meeting::MeetingMember>& member, int64_t& time);
  void onTimeout(uint64_t vid);
  void noteChanged(const std::shared_ptr<meeting::MeetingMember>& member);

  std::shared_ptr<MainController> controller_;
  std::vector<ZuvMemberListItem> items_;
  std::set<uint64_t> changedMemberIds_;
  ZuvMemberListDatasourceDelegate* delegate_ = nullptr;
  int32_t joinedCount_ = 0;
  int32_t unjoinCount_ = 0;
  Clock clock_;
};

}  // namespace zuv

#endif  // UI_MEMBER_MGR_ZUV_MEMBER_LIST_DATASOURCE_H_
