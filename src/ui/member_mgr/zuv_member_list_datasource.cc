#include "ui/member_mgr/zuv_member_list_datasource.h"

#include <algorithm>
#include <ctime>
#include <tuple>

#include <QTimer>

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/main_controller/main_controller.h"
#include "ui/toolbar/zuv_utility.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {

namespace {

using MemberPtr = std::shared_ptr<meeting::MeetingMember>;

constexpr uint32_t kReasonRemoved = 1003;
constexpr uint32_t kReasonRejoin = 1002;

ZuvMemberListDatasource::Clock RealClock() {
  ZuvMemberListDatasource::Clock clock;
  clock.nowSeconds = [] { return static_cast<int64_t>(std::time(nullptr)); };
  clock.startTimer = [](int ms, std::function<void()> task) {
    QTimer::singleShot(ms, Qt::CoarseTimer, std::move(task));
  };
  return clock;
}

int Score(const MemberPtr& member) {
  return (member->IsCameraOpen() ? 16 : 0) + (member->IsMuted() ? 0 : 1);
}

// 0 a name beginning with a to z, 1 any other name, 2 no name.
int NameClass(const QString& name) {
  if (name.isEmpty())
    return 2;
  const QChar first = name.at(0);
  return first >= QLatin1Char('a') && first <= QLatin1Char('z') ? 0 : 1;
}

bool IsResult(int32_t status) {
  return status >= kInviteUnhandled && status <= kInviteBusy;
}

}  // namespace

constexpr int ZuvMemberListDatasource::kResultShowMs;
constexpr int64_t ZuvMemberListDatasource::kResultExpireSeconds;

ZuvMemberListDatasource::ZuvMemberListDatasource(const std::shared_ptr<MainController>& controller)
    : ZuvMemberListDatasource(controller, RealClock()) {}

ZuvMemberListDatasource::ZuvMemberListDatasource(const std::shared_ptr<MainController>& controller,
                                                 Clock clock)
    : controller_(controller), clock_(std::move(clock)) {
  if (controller_)
    controller_->addMeetingObserver(this);
  connect(this, &ZuvMemberListDatasource::memberChanged, this, &ZuvMemberListDatasource::refresh,
          Qt::QueuedConnection);
}

ZuvMemberListDatasource::~ZuvMemberListDatasource() {
  if (controller_)
    controller_->removeMeetingObserver(this);
}

// static
QString ZuvMemberListDatasource::getUsername(const MemberPtr& member) {
  if (!member)
    return QString();
  if (member->IsHcv()) {
    const std::string alias = member->Alias();
    if (!alias.empty())
      return QString::fromStdString(alias);
  }
  return QString::fromStdString(member->LumoraMemberInfo().name);
}

// static
bool ZuvMemberListDatasource::itemLessThan(const ZuvMemberListItem& a, const ZuvMemberListItem& b) {
  const int scoreA = a.member ? Score(a.member) : 0;
  const int scoreB = b.member ? Score(b.member) : 0;
  if (scoreA != scoreB)
    return scoreA > scoreB;
  if (a.sortName != b.sortName) {
    // An empty name has no place among the letters: it goes last, so the
    // order stays a strict weak ordering.
    const int classA = NameClass(a.sortName);
    const int classB = NameClass(b.sortName);
    if (classA != classB)
      return classA < classB;
    return a.sortName < b.sortName;
  }
  const uint32_t enterA = a.member ? a.member->EnterTime() : 0;
  const uint32_t enterB = b.member ? b.member->EnterTime() : 0;
  const uint64_t vidA = a.member ? a.member->Vid() : 0;
  const uint64_t vidB = b.member ? b.member->Vid() : 0;
  return std::tie(enterA, vidA) < std::tie(enterB, vidB);
}

// static
void ZuvMemberListDatasource::sortItems(std::vector<ZuvMemberListItem>& items) {
  std::sort(items.begin(), items.end(), &ZuvMemberListDatasource::itemLessThan);
}

void ZuvMemberListDatasource::reloadData() {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  std::shared_ptr<meeting::MeetingInfo> info = service ? service->GetMeetingInfo() : nullptr;
  if (!info)
    return;
  std::vector<ZuvMemberListItem> previous;
  previous.swap(items_);
  std::vector<ZuvMemberListItem> joined;
  std::vector<ZuvMemberListItem> unjoined;
  std::vector<uint64_t> expired;
  for (const auto& entry : info->members) {
    const MemberPtr& member = entry.second;
    if (!member || member->LeaveReason() == kReasonRemoved ||
        (member->IsHcv() && member->EnterTime() == 0)) {
      continue;
    }
    if (member->Status() == meeting::MemberStatus::kInRoom)
      joined.push_back(createJoinedMemberItem(member));
    else
      unjoined.push_back(createUnjoinMemberItem(previous, member, expired));
  }
  joinedCount_ = static_cast<int32_t>(joined.size());
  unjoinCount_ = static_cast<int32_t>(unjoined.size());
  sortItems(joined);
  sortItems(unjoined);
  ZuvMemberListItem header;
  header.type = kMemberListJoinedHeader;
  items_.push_back(header);
  items_.insert(items_.end(), joined.begin(), joined.end());
  if (!unjoined.empty()) {
    header.type = kMemberListUnjoinHeader;
    items_.push_back(header);
    items_.insert(items_.end(), unjoined.begin(), unjoined.end());
  }
  if (!expired.empty() && delegate_)
    delegate_->onMemberListStatusUpdate(expired);
}

ZuvMemberListItem ZuvMemberListDatasource::createJoinedMemberItem(const MemberPtr& member) {
  ZuvMemberListItem item;
  item.type = kMemberListJoined;
  item.member = member;
  item.sortName = utility::GetUserPinyinName(getUsername(member));
  return item;
}

// static
const ZuvMemberListItem* ZuvMemberListDatasource::findItem(const std::vector<ZuvMemberListItem>& items,
                                                           const MemberPtr& member) {
  for (const ZuvMemberListItem& item : items) {
    if (item.member && item.member->Vid() == member->Vid())
      return &item;
  }
  return nullptr;
}

ZuvMemberListItem ZuvMemberListDatasource::createUnjoinMemberItem(
    const std::vector<ZuvMemberListItem>& previous,
    const MemberPtr& member,
    std::vector<uint64_t>& expired) {
  const ZuvMemberListItem* before = findItem(previous, member);
  ZuvMemberListItem item = before ? *before : ZuvMemberListItem();
  item.type = kMemberListUnjoin;
  item.member = member;
  int64_t time = 0;
  item.inviteStatus = getInviteStatus(item, member, time, expired);
  item.statusTime = time;
  item.sortName = utility::GetUserPinyinName(getUsername(member));
  return item;
}

int32_t ZuvMemberListDatasource::resultOfLeave(const MemberPtr& member, int64_t& time) {
  int32_t result = kInviteUnhandled;
  switch (static_cast<int64_t>(static_cast<int32_t>(member->LeaveReason()))) {
    case 3:
    case 4:
    case 5:
    case 8:
    case 10:
    case 5001:
      result = kInviteBusy;
      break;
    case 1:
      result = kInviteDeclined;
      break;
    case 1004:
      result = kInviteLowVersion;
      break;
    case 100:
      result = kInviteIdle;
      break;
    default:
      result = kInviteUnhandled;
  }
  time = clock_.nowSeconds();
  clock_.startTimer(kResultShowMs,
                    base::WeakBind(this, "invite", &ZuvMemberListDatasource::onTimeout, member->Vid()));
  return result;
}

int32_t ZuvMemberListDatasource::getInviteStatus(const ZuvMemberListItem& previous,
                                                 const MemberPtr& member,
                                                 int64_t& time,
                                                 std::vector<uint64_t>& expired) {
  const int32_t before = previous.inviteStatus;
  const meeting::MemberStatus status = member->Status();
  const bool waiting = status == meeting::MemberStatus::kWaiting;
  const bool left = status == meeting::MemberStatus::kLeft;
  time = 0;
  if (before == kInviteNone || before == kInviteIdle) {
    if (waiting)
      return kInviteInviting;
    if (left)
      return resultOfLeave(member, time);
    return before;
  }
  if (before == kInviteInviting)
    return left ? resultOfLeave(member, time) : kInviteInviting;
  if (IsResult(before)) {
    if (waiting)
      return kInviteInviting;
    if (left) {
      if (clock_.nowSeconds() - previous.statusTime < kResultExpireSeconds)
        return before;
      expired.push_back(member->Vid());
      return kInviteIdle;
    }
    return before;
  }
  return before;
}

void ZuvMemberListDatasource::onTimeout(uint64_t vid) {
  for (ZuvMemberListItem& item : items_) {
    if (item.type == kMemberListUnjoin && item.member && item.member->Vid() == vid &&
        IsResult(item.inviteStatus)) {
      item.inviteStatus = kInviteIdle;
      if (delegate_)
        delegate_->onMemberListStatusUpdate({vid});
      return;
    }
  }
}

void ZuvMemberListDatasource::noteChanged(const MemberPtr& member) {
  if (member)
    changedMemberIds_.insert(member->Vid());
}

void ZuvMemberListDatasource::OnMemberJoinedBatch(const std::vector<MemberPtr>& members) {
  for (const MemberPtr& member : members)
    noteChanged(member);
  if (!delegate_ || delegate_->onMemberListWindowIsVisbile())
    emit memberChanged();
}

void ZuvMemberListDatasource::OnMemberLeaved(const MemberPtr& member) {
  noteChanged(member);
  if (!delegate_ || delegate_->onMemberListWindowIsVisbile())
    emit memberChanged();
}

void ZuvMemberListDatasource::OnMuteChanged(const MemberPtr& member, bool /*muted*/) {
  noteChanged(member);
  if (!delegate_ || delegate_->onMemberListWindowIsVisbile())
    emit memberChanged();
}

void ZuvMemberListDatasource::OnCameraChanged(const MemberPtr& member, bool /*open*/) {
  noteChanged(member);
  if (!delegate_ || delegate_->onMemberListWindowIsVisbile())
    emit memberChanged();
}

void ZuvMemberListDatasource::OnStatusChanged(const MemberPtr& member, meeting::MemberStatus previous) {
  if (!member)
    return;
  const bool left = member->Status() == meeting::MemberStatus::kLeft;
  if (left && member->LeaveReason() == kReasonRejoin)
    return;
  // The reported status is the one before the change; a left member told
  // again of its leave changes nothing.
  if (previous == meeting::MemberStatus::kLeft && left && member->LeaveReason() > 0)
    return;
  noteChanged(member);
  if (!delegate_ || delegate_->onMemberListWindowIsVisbile())
    emit memberChanged();
}

void ZuvMemberListDatasource::OnLumoraMemberInfoReady(const std::vector<uint64_t>& vids) {
  reloadData();
  if (delegate_)
    delegate_->onMemberListUpdate(vids);
}

void ZuvMemberListDatasource::refresh() {
  if (!delegate_ || !delegate_->onMemberListWindowIsVisbile() || changedMemberIds_.empty())
    return;
  reloadData();
  const std::vector<uint64_t> vids(changedMemberIds_.begin(), changedMemberIds_.end());
  changedMemberIds_.clear();
  delegate_->onMemberListUpdate(vids);
}

}  // namespace zuv
