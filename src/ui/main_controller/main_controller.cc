// The controller, its registries and its event fan-out. The member observer
// diverter lives here too, so that every trace line of the fan-out carries
// this file's name.

#include "ui/main_controller/main_controller.h"

#include <utility>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "model/current_login.h"
#include "ui/base/async_tasks/zuv_async_task_manager.h"
#include "ui/main_controller/controller_notices.h"
#include "ui/main_controller/member_listener_bridge.h"
#include "ui/main_controller/member_observer_diverter.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/meeting_utils/json_utils.h"

namespace zuv {

namespace {

// The most recently constructed controller owns this pointer, since the constructor overwrites it
// unconditionally. The destructor clears it only if it still points at the dying object: build A
// then B and destroy A, and B stays current; destroy B as well and it becomes null, so callers of
// instance() have to allow for null.
MainController* g_current_controller = nullptr;

// Zero stands for "no member", so callers that compare the result with another vid have to rule
// out zero first.
uint64_t VidOf(const MainController::MemberPtr& member) {
  return member ? member->Vid() : 0;
}

// The size is passed explicitly, so the conversion does not depend on a terminator and does not
// stop at an embedded zero byte.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Locks each entry of a snapshot of |entries| and calls |event| on the
// observers still alive.
template <typename Holder, typename Observer>
void NotifySnapshot(const std::vector<std::weak_ptr<Holder>>& entries,
                    const std::function<void(Observer*)>& event) {
  // Handlers may add or remove observers, which would invalidate iterators into the live vector,
  // so the walk uses a copy. With A, B and C registered, if A removes B during the event, B is
  // still called as long as its holder is alive, and an observer added by A waits for the next
  // event.
  const std::vector<std::weak_ptr<Holder>> snapshot = entries;
  for (const auto& entry : snapshot) {
    // The lock comes right before each call, so an observer whose holder was released by an
    // earlier handler in the same walk is skipped. The second test covers a holder that outlives
    // its observer pointer.
    std::shared_ptr<Holder> holder = entry.lock();
    if (holder && holder->observer)
      event(holder->observer);
  }
}

// The first entry of |entries| that is alive and points at |observer|.
template <typename Holder, typename Observer>
typename std::vector<std::weak_ptr<Holder>>::iterator FindLive(
    std::vector<std::weak_ptr<Holder>>& entries, const Observer* observer) {
  // Expired entries never match, so an observer created at the address of a dead one counts as new
  // and can be registered normally.
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    std::shared_ptr<Holder> holder = it->lock();
    if (holder && holder->observer == observer)
      return it;
  }
  return entries.end();
}

}  // namespace

// MemberObserverDiverter ------------------------------------------------------

MemberObserverDiverter::MemberObserverDiverter() = default;

MemberObserverDiverter::~MemberObserverDiverter() = default;

void MemberObserverDiverter::addObserver(MemberObserver* observer) {
  // A second registration is ignored, which is what keeps an observer from receiving the same
  // event twice.
  if (!observer || FindLive(observers_, observer) != observers_.end())
    return;
  LOG(WARNING) << "[MemberObserverDiverter::addObserver] observer:" << static_cast<const void*>(observer);
  // The list keeps only a weak reference to the holder. Registration therefore does not extend
  // anyone's life, and an observer that goes away without calling removeObserver is simply passed
  // over.
  observers_.push_back(observer->holder());
}

void MemberObserverDiverter::removeObserver(MemberObserver* observer) {
  // Unknown observers end in a silent return. Erasing a single entry is enough, because
  // addObserver lets in no live duplicates.
  auto it = FindLive(observers_, observer);
  if (it == observers_.end())
    return;
  LOG(WARNING) << "[MemberObserverDiverter::removeObserver] observer:"
               << static_cast<const void*>(observer);
  observers_.erase(it);
}

// The method can be const because the walk runs over a snapshot; a handler may still change
// observers_ through addObserver or removeObserver meanwhile.
void MemberObserverDiverter::notify(const std::function<void(MemberObserver*)>& event) const {
  NotifySnapshot(observers_, event);
}

// MainController: life and accessors -------------------------------------------

MainController::MainController(const std::shared_ptr<meeting::MeetingInfo>& meetingInfo)
    : meetingInfo_(meetingInfo) {
  // The constructor dereferences the record below without further checks, and setMeeting refuses
  // null, so from here on the controller holds a record.
  if (!meetingInfo_) {
    LOG(ERROR) << "[MainController::MainController] no meeting record, using an empty one";
    meetingInfo_ = std::make_shared<meeting::MeetingInfo>();
  }
  LOG(WARNING) << "[MainController::MainController] group_id:" << meetingInfo_->voip_group_id;
  g_current_controller = this;
  InstallControllerToastHost();
  // The pointer is remembered so that the destructor can compare it with the instance current at
  // that time. With no service the controller still works, but receives no room events through a
  // registration.
  service_ = meeting::MeetingService::GetInstance();
  if (service_)
    service_->RegisterListener(this);
  // Covers members already in the record when the controller is made; those who come later get
  // their bridge in OnMemberJoined or OnMemberJoinedBatch.
  bridgeMembersOf(*meetingInfo_);
  // The controller is the QObject parent, so the manager is destroyed with it even if
  // onAboutToQuit never runs.
  asyncTaskManager_ = new ZuvAsyncTaskManager(this);
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &MainController::onAboutToQuit);
}

// Bridges and the task manager need no step here: the bridges unregister themselves as the map is
// destroyed, and a manager not yet released goes with its QObject parent.
MainController::~MainController() {
  LOG(WARNING) << "[MainController::~MainController]";
  if (g_current_controller == this)
    g_current_controller = nullptr;
  // The registry may have replaced (and deleted) the service meanwhile.
  if (service_ && service_ == meeting::MeetingService::GetInstance())
    service_->RemoveListener(this);
}

// static
MainController* MainController::instance() {
  return g_current_controller;
}

void MainController::setMainWindow(MainWindowDelegate* window) {
  windowDelegate_ = window;
  // mainWindow_ follows the life of the widget, which the raw delegate pointer cannot do. The two
  // have to be set together, because windowDelegate() judges one by the other.
  mainWindow_ = window ? window->windowWidget() : nullptr;
  // The control message handler is made by the first window and then kept: neither a second window
  // nor a call with null replaces it.
  if (window && !pvControlHandler_)
    pvControlHandler_ = window->makeControlMessageHandler(*this);
}

// The gate for each use of the window in this class. Once the widget is destroyed mainWindow_
// reads null, and the delegate is no longer handed out although the raw pointer is still set.
// Reading windowDelegate_ directly would lose that protection.
MainWindowDelegate* MainController::windowDelegate() const {
  return mainWindow_ ? windowDelegate_ : nullptr;
}

void MainController::setMeeting(const std::shared_ptr<meeting::MeetingInfo>& meetingInfo) {
  // Null leaves the record, the bridges and the observers untouched, unlike the constructor, which
  // substitutes an empty record.
  if (!meetingInfo) {
    LOG(ERROR) << "[MainController::setMeeting] no meeting record, keeping the current one";
    return;
  }
  LOG(WARNING) << "[MainController::setMeeting] group_id:" << meetingInfo->voip_group_id;
  // Members the observers never heard of: the room puts the user's own
  // member into the record on entering without announcing it, and the
  // tiles were built from the record the window opened with.
  std::vector<MemberPtr> unheard;
  // This must run before the bridges are cleared, as their keys are the only list of known
  // members. With bridges for 1 and 2 and a new record of 1, 2 and 3, only 3 is unheard; after the
  // clear all three would be announced as joining. The test uses the map key while bridges are
  // stored by Vid(), so the two have to agree.
  for (const auto& entry : meetingInfo->members) {
    if (entry.second && memberListenerBridges_.count(entry.first) == 0)
      unheard.push_back(entry.second);
  }
  meetingInfo_ = meetingInfo;
  // The old bridges are tied to the member objects of the previous record. Clearing them also
  // drops members absent from the new record; no leave event is sent for those.
  memberListenerBridges_.clear();
  bridgeMembersOf(*meetingInfo_);
  // Announced last, when the new record and its bridges are in place. OnMemberJoined bridges the
  // member once more, which just replaces the bridge made a moment ago.
  for (const MemberPtr& member : unheard)
    OnMemberJoined(member);
}

// Returned as a QPointer so that a caller who keeps it sees null after the window is destroyed.
QPointer<QWidget> MainController::mainWindow() const {
  return mainWindow_;
}

// Null before setMainWindow and again after the window is gone, so the result should be checked
// and not stored. The same goes for the three getters that follow.
ZuvVoipMeetingMainWindow* MainController::getMainWindow() const {
  MainWindowDelegate* window = windowDelegate();
  return window ? window->meetingMainWindow() : nullptr;
}

QWidget* MainController::getMainWidget() const {
  MainWindowDelegate* window = windowDelegate();
  return window ? window->mainWidgetOfWindow() : nullptr;
}

ZuvToolBarWidget* MainController::getToolBarWidget() const {
  MainWindowDelegate* window = windowDelegate();
  return window ? window->toolBarOfWindow() : nullptr;
}

ZuvVoipVideoWidget* MainController::videoWidget() const {
  MainWindowDelegate* window = windowDelegate();
  return window ? window->currentVideoWidget() : nullptr;
}

void MainController::switchMyselfVideoToLargeMode() {
  if (MainWindowDelegate* window = windowDelegate())
    window->switchMyselfVideoToLargeMode();
}

void MainController::switchToSmallVideoMode() {
  if (MainWindowDelegate* window = windowDelegate())
    window->switchToSmallVideoMode();
}

// Created on first use, because only the window can make it. A call without a window creates
// nothing, and a later call tries again.
ZuvVoipDocumentSharedocInfoManager* MainController::sharedocInfoManager() {
  if (!sharedocInfoManager_) {
    if (MainWindowDelegate* window = windowDelegate())
      sharedocInfoManager_ = window->makeSharedocInfoManager(this);
  }
  return sharedocInfoManager_;
}

// Uses the same window call as showMemberManager; the first argument, false here and true there,
// is how the window can tell the two apart.
void MainController::clickedManageMember() {
  if (MainWindowDelegate* window = windowDelegate())
    window->setMemberListWindowVisible(false, false);
}

void MainController::showMemberManager(bool visible) {
  if (MainWindowDelegate* window = windowDelegate())
    window->setMemberListWindowVisible(true, visible);
}

// Looks in the service's current record, not in meetingInfo_, which may be a different object. The
// placeholder covers a missing service or record, an unknown vid and a null member; a known member
// whose name is empty yields an empty string.
QString MainController::getNameFromVid(uint64_t vid) const {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  std::shared_ptr<meeting::MeetingInfo> live = service ? service->GetMeetingInfo() : nullptr;
  if (live) {
    // The map is copied by value, so the iterator below belongs to a local map and stays valid if
    // the record's own map changes.
    const UiMeeting::MemberMap members = live->members;
    auto it = members.find(vid);
    if (it != members.end() && it->second)
      return FromUtf8(it->second->LumoraMemberInfo().name);
  }
  return tr("No Name");
}

// Same lookup and same fallbacks as getNameFromVid, but for the corporation name.
QString MainController::getCorpFromVid(uint64_t vid) const {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  std::shared_ptr<meeting::MeetingInfo> live = service ? service->GetMeetingInfo() : nullptr;
  if (live) {
    const UiMeeting::MemberMap members = live->members;
    auto it = members.find(vid);
    if (it != members.end() && it->second)
      return FromUtf8(it->second->LumoraMemberInfo().corp_name);
  }
  return tr("No Corp");
}

void MainController::getExceptWindow(std::shared_ptr<lumora::json::JsonObject>& data) const {
  if (!data)
    return;
  QWidget* window = mainWindow_.data();
  // winId() makes Qt create a native window if the widget has none yet, so this call can have a
  // side effect. Without a window the handle is sent as 0.
  const long long native_id = window ? static_cast<long long>(window->winId()) : 0;
  data->AddMember("parent_hwnd", native_id);
  data->AddMember("except_windows", IPCLoop::GetInstance()->CreateNewRequestJSONArray());
}

// The two share end handlers run the pending afterShareEnd_ action only while both flags are down,
// so a reset made before or during an end event lets that action go ahead. The action itself and
// ownScreenShareStarted_ are left alone.
void MainController::resetShareStatus() {
  sharingScreen_ = false;
  sharingDocument_ = false;
}

void MainController::onAboutToQuit() {
  // Its destruction waits for the running picture task.
  ZuvAsyncTaskManager* manager = asyncTaskManager_;
  // Cleared before the deletion is scheduled, so asyncManager() returns null at once and a second
  // call finds nothing to release. The object itself lives until the deferred delete is processed,
  // or until the controller, still its parent, is destroyed.
  asyncTaskManager_ = nullptr;
  if (manager)
    manager->deleteLater();
}

// Registries --------------------------------------------------------------------

void MainController::addMeetingObserver(MeetingObserver* observer) {
  LOG(WARNING) << "[MainController::addMeetingObserver] observer:" << static_cast<const void*>(observer);
  // Null and already registered observers are dropped, after the trace line, so the log can show
  // more additions than there are entries.
  if (!observer || FindLive(meetingObservers_, observer) != meetingObservers_.end())
    return;
  meetingObservers_.push_back(observer->holder());
}

void MainController::removeMeetingObserver(MeetingObserver* observer) {
  LOG(WARNING) << "[MainController::removeMeetingObserver] observer:"
               << static_cast<const void*>(observer);
  // An observer that is not registered is ignored. When called from inside a handler, the removal
  // counts from the next event on, since the running walk has its own snapshot.
  auto it = FindLive(meetingObservers_, observer);
  if (it != meetingObservers_.end())
    meetingObservers_.erase(it);
}

void MainController::addMemberObserver(uint64_t vid, MemberObserver* observer) {
  // The vid need not belong to a present member: indexing creates the slot, so an observer can
  // register before the member joins. Nothing in OnMemberLeaved removes it, so the registration
  // also serves a member who comes back.
  std::shared_ptr<MemberObserverDiverter>& diverter = memberObservers_[vid];
  if (!diverter)
    diverter = std::make_shared<MemberObserverDiverter>();
  diverter->addObserver(observer);
}

void MainController::removeMemberObserver(uint64_t vid, MemberObserver* observer) {
  // Uses find and not indexing, so removing from an unknown vid does not create a slot. A diverter
  // that becomes empty stays in the map for reuse.
  auto it = memberObservers_.find(vid);
  if (it != memberObservers_.end())
    it->second->removeObserver(observer);
}

void MainController::addMemberListenerBridge(const MemberPtr& member) {
  if (!member) {
    LOG(ERROR) << "[MainController::addMemberListenerBridge] no member";
    return;
  }
  // Made before the old one goes, so the member never misses an event; the
  // old bridge unregisters itself when released.
  auto bridge = std::make_shared<MemberListenerBridge>(this, member);
  // One bridge per vid: adding a member again replaces the previous bridge, so the member's events
  // are not forwarded twice.
  memberListenerBridges_[member->Vid()] = bridge;
}

// Dropping the bridge ends the forwarding of this member's events. Erasing a vid that has no
// bridge does nothing.
void MainController::removeMemberListenerBridge(const MemberPtr& member) {
  if (member)
    memberListenerBridges_.erase(member->Vid());
}

// A null entry in the record is logged and skipped by addMemberListenerBridge, and the rest are
// still bridged.
void MainController::bridgeMembersOf(const meeting::MeetingInfo& info) {
  for (const auto& entry : info.members)
    addMemberListenerBridge(entry.second);
}

// Observers are called synchronously in order of registration, all before this returns. That is
// why callers may capture arguments and locals by reference; a queued delivery would leave those
// references dangling.
void MainController::notifyMeetingObservers(const std::function<void(MeetingObserver*)>& event) {
  NotifySnapshot(meetingObservers_, event);
}

void MainController::notifyMemberObservers(uint64_t vid,
                                           const std::function<void(MemberObserver*)>& event) {
  // Looked up only now, after callers have finished the meeting-wide walk. An observer that a
  // meeting handler registers for this vid during an event therefore receives that same event
  // here.
  auto it = memberObservers_.find(vid);
  if (it == memberObservers_.end())
    return;
  // Held: a handler may not take the diverter away mid-walk.
  std::shared_ptr<MemberObserverDiverter> diverter = it->second;
  diverter->notify(event);
}

// Member events -----------------------------------------------------------------

void MainController::notifyOnStatusChanged(const MemberPtr& member, meeting::MemberStatus previous) {
  LOG(WARNING) << "[MainController::notifyOnStatusChanged] member:" << VidOf(member)
               << " status:" << static_cast<int>(previous);
  // The notice comes before both observer lists. The value passed along, and logged as status, is
  // the previous one, not the status the member has just entered.
  showStatusNotice(member, previous);
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnStatusChanged(member, previous); });
  notifyMemberObservers(VidOf(member), [&](MemberObserver* o) { o->OnStatusChanged(previous); });
}

void MainController::notifyOnStageStatusChanged(const MemberPtr& member, bool on_stage) {
  LOG(WARNING) << "[MainController::notifyOnStageStatusChanged] member:" << VidOf(member)
               << " status:" << on_stage;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnStageStatusChanged(member, on_stage); });
  notifyMemberObservers(VidOf(member), [&](MemberObserver* o) { o->OnStageStatusChanged(on_stage); });
}

void MainController::notifyOnMuteChanged(const MemberPtr& member, bool muted) {
  LOG(WARNING) << "[MainController::notifyOnMuteChanged] member:" << VidOf(member)
               << " isMute:" << muted;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnMuteChanged(member, muted); });
  notifyMemberObservers(VidOf(member), [&](MemberObserver* o) { o->OnMuteChanged(muted); });
}

void MainController::notifyOnCameraChanged(const MemberPtr& member, bool open) {
  LOG(WARNING) << "[MainController::notifyOnCameraChanged] member:" << VidOf(member)
               << " isOpen:" << open;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnCameraChanged(member, open); });
  notifyMemberObservers(VidOf(member), [&](MemberObserver* o) { o->OnCameraChanged(open); });
  // The user's own camera just opened: the window applies mirror and beauty.
  const uint64_t self = login::GetCurrentLoginVid();
  // Zero has to be excluded: with nobody logged in self is 0, and VidOf gives 0 for a null member,
  // so the two would compare equal. This runs after the observers, so their camera handling is
  // done before the window applies its settings.
  if (open && self != 0 && VidOf(member) == self) {
    if (MainWindowDelegate* window = windowDelegate())
      window->setMeetingVideoSettings(true);
  }
}

void MainController::notifyOnVolumeChanged(const MemberPtr& member, unsigned int level) {
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnVolumeChanged(member, level); });
  notifyMemberObservers(VidOf(member), [&](MemberObserver* o) { o->OnVolumeChanged(level); });
}

void MainController::notifyOnSystemCall(const MemberPtr& member, bool started) {
  LOG(WARNING) << "[MainController::notifyOnSystemCall] member:" << VidOf(member)
               << " is_start:" << started;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnSystemCall(member, started); });
  notifyMemberObservers(VidOf(member), [&](MemberObserver* o) { o->OnSystemCall(started); });
}

void MainController::notifyOnLumoraMemberInfoChanged(const MemberPtr& member,
                                                     const meeting::LumoraMemberInfo& info) {
  // Each list gets its own copy: a handler may change the member's record.
  const meeting::LumoraMemberInfo for_meeting = info;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnLumoraMemberInfoChanged(member, for_meeting); });
  // Taken after the first walk, so if a meeting handler changed the record that info refers to,
  // member observers get the changed values, while the meeting observers all saw the same ones.
  const meeting::LumoraMemberInfo for_member = info;
  notifyMemberObservers(VidOf(member), [&](MemberObserver* o) { o->OnLumoraMemberInfoChanged(for_member); });
}

void MainController::notifyOnD2DRedraw(const MemberPtr& member, meeting::VideoType type) {
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnD2DRedraw(member, type); });
  notifyMemberObservers(VidOf(member), [&](MemberObserver* o) { o->OnD2DRedraw(type); });
}

void MainController::notifyOnDrawBegin(const MemberPtr& member, meeting::VideoType type) {
  LOG(WARNING) << "[MainController::notifyOnDrawBegin] member:" << VidOf(member)
               << " type:" << static_cast<int>(type);
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnDrawBegin(member, type); });
  notifyMemberObservers(VidOf(member), [&](MemberObserver* o) { o->OnDrawBegin(type); });
}

void MainController::notifyOnDrawEnd(const MemberPtr& member, meeting::VideoType type) {
  LOG(WARNING) << "[MainController::notifyOnDrawEnd] member:" << VidOf(member)
               << " type:" << static_cast<int>(type);
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnDrawEnd(member, type); });
  notifyMemberObservers(VidOf(member), [&](MemberObserver* o) { o->OnDrawEnd(type); });
}

void MainController::notifyOnVideoSizeChange(const MemberPtr& member, int width, int height) {
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnVideoSizeChange(member, width, height); });
  notifyMemberObservers(VidOf(member), [&](MemberObserver* o) { o->OnVideoSizeChange(width, height); });
}

// Room events -------------------------------------------------------------------

void MainController::OnIncomingCall(const std::shared_ptr<meeting::MeetingInfo>& info,
                                    const std::string& text) {
  LOG(WARNING) << "[MainController::OnIncomingCall] group_id:"
               << (info ? info->voip_group_id : std::string());
  // The text may refer to a string that a handler changes; the copy gives each observer the same
  // value. The other room events taking references copy for the same reason.
  const std::string copy = text;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnIncomingCall(info, copy); });
}

void MainController::OnError(meeting::ErrorType error) {
  LOG(WARNING) << "[MainController::OnError] error_code:" << static_cast<int>(error);
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnError(error); });
}

void MainController::OnMemberJoined(const MemberPtr& member) {
  LOG(WARNING) << "[MainController::OnMemberJoined] member:" << VidOf(member);
  // Bridged before the announcement, so changes that a handler triggers on the new member are
  // already forwarded.
  addMemberListenerBridge(member);
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnMemberJoined(member); });
  if (MainWindowDelegate* window = windowDelegate())
    window->updateInviteShareButtons(true);
}

void MainController::OnMemberJoinedBatch(const std::vector<MemberPtr>& members) {
  std::string vids;
  for (const MemberPtr& member : members)
    vids += std::to_string(VidOf(member)) + ",";
  LOG(WARNING) << "[MainController::OnMemberJoinedBatch] members:" << vids;
  // The whole batch is bridged before anyone is told, so a handler may act on any member in the
  // list, not only on those before it. Unlike a single join, a batch does not update the invite
  // and share buttons.
  for (const MemberPtr& member : members)
    addMemberListenerBridge(member);
  const std::vector<MemberPtr> copy = members;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnMemberJoinedBatch(copy); });
}

void MainController::OnMemberLeaved(const MemberPtr& member) {
  LOG(WARNING) << "[MainController::OnMemberLeaved] member:" << VidOf(member);
  // The bridge goes first, so anything handlers do to the leaving member no longer comes back as
  // member events.
  removeMemberListenerBridge(member);
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnMemberLeaved(member); });
}

void MainController::OnGroupChanged() {
  LOG(WARNING) << "[MainController::OnGroupChanged] ";
  if (meetingInfo_) {
    LOG(WARNING) << "[MainController::OnGroupChanged] presenter_vid:"
                 << meetingInfo_->conference.presenter_vid();
  }
  notifyMeetingObservers([](MeetingObserver* o) { o->OnGroupChanged(); });
}

void MainController::OnControlMsg(const meeting::cgi::pb::PVControlMsg& message) {
  LOG(WARNING) << "[MainController::OnControlMsg] control_type:" << message.control_type();
  // The handler acts before the observers hear of the message, so they see the state it left
  // behind. Until a window has been set there is no handler, and the observers are still notified.
  if (pvControlHandler_)
    pvControlHandler_->handleControlMsg(message);
  const meeting::cgi::pb::PVControlMsg copy = message;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnControlMsg(copy); });
}

void MainController::OnControlApplyMsg(const meeting::cgi::pb::PVControlApplyMsg& message) {
  LOG(WARNING) << "[MainController::OnControlApplyMsg] control_type:" << message.control_type();
  const meeting::cgi::pb::PVControlApplyMsg copy = message;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnControlApplyMsg(copy); });
}

void MainController::OnSelfJoinOk() {
  LOG(WARNING) << "[MainController::OnSelfJoinOk] ";
  notifyMeetingObservers([](MeetingObserver* o) { o->OnSelfJoinOk(); });
}

void MainController::OnSelfDeviceError(const meeting::DeviceErrorType& type) {
  LOG(WARNING) << "[MainController::OnSelfDeviceError] err_type: " << static_cast<int>(type);
  // The notice is shown whether or not an observer is registered for the error.
  showDeviceErrorNotice(type);
  const meeting::DeviceErrorType copy = type;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnSelfDeviceError(copy); });
}

void MainController::OnDocShareStart(uint64_t sharer, const std::string& topic,
                                     std::vector<std::string> pages) {
  LOG(WARNING) << "[MainController::OnDocShareStart] sharer:" << sharer << " topic:" << topic;
  // The page list came in by value, so it is already private to this call and needs no copy.
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnDocShareStart(sharer, topic, pages); });
}

void MainController::OnDocShareEnd(uint64_t sharer) {
  LOG(WARNING) << "[MainController::OnDocShareEnd] sharer:" << sharer;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnDocShareEnd(sharer); });
  // A one-shot action waits for both kinds of share to end. If a document share ends while
  // sharingScreen_ is still set, the action stays pending for a later end event. The exchange
  // empties the slot so it cannot run twice, and the zero timer runs it after this call has
  // unwound, or not at all if the controller is destroyed first.
  if (afterShareEnd_ && !sharingScreen_ && !sharingDocument_)
    QTimer::singleShot(0, this, std::exchange(afterShareEnd_, nullptr));
}

void MainController::OnDocShareOperatePage(int page) {
  LOG(WARNING) << "[MainController::OnDocShareOperatePage] pageIndex:" << page;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnDocShareOperatePage(page); });
}

void MainController::OnDocShareOperateMove(int x, int y, int scale) {
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnDocShareOperateMove(x, y, scale); });
}

void MainController::OnDocShareOperateDrawLineOnPage(int page, int from_x, int from_y, int to_x,
                                                     int to_y, bool end, std::string color) {
  notifyMeetingObservers([&](MeetingObserver* o) {
    o->OnDocShareOperateDrawLineOnPage(page, from_x, from_y, to_x, to_y, end, color);
  });
}

void MainController::OnShareError(int code, const std::string& message) {
  LOG(WARNING) << "[MainController::OnShareError] errCode:" << code << " errMsg:" << message;
  const std::string copy = message;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnShareError(code, copy); });
}

void MainController::OnScreenShareError(int code, const std::string& message) {
  LOG(WARNING) << "[MainController::OnScreenShareError] errCode:" << code << " errMsg:" << message;
  const std::string copy = message;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnScreenShareError(code, copy); });
}

void MainController::OnScreenShareStart(uint64_t sharer, const std::string& topic) {
  LOG(WARNING) << "[MainController::OnScreenShareStart] sharer:" << sharer << " topic:" << topic;
  // A share of the user's that this window did not start (another client
  // of the account, or one left over): stop it, and show nothing.
  const uint64_t self = login::GetCurrentLoginVid();
  // With the user logged in as 7, a share by 7 is stopped here unless ownScreenShareStarted_ is
  // set, while a share by 9 is announced as usual. The flag therefore has to be set before the
  // start event of the window's own share arrives. With no login self is 0 and each share is
  // announced.
  if (self != 0 && sharer == self && !ownScreenShareStarted_) {
    if (service_)
      service_->ScreenShareStop();
    return;
  }
  const std::string copy = topic;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnScreenShareStart(sharer, copy); });
}

void MainController::OnScreenShareDataReceived(uint64_t sharer) {
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnScreenShareDataReceived(sharer); });
}

void MainController::OnScreenShareSizeUpdated(int width, int height) {
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnScreenShareSizeUpdated(width, height); });
}

void MainController::OnScreenShareEnd(uint64_t sharer) {
  LOG(WARNING) << "[MainController::OnScreenShareEnd] sharer:" << sharer;
  // Sent for a share that OnScreenShareStart suppressed as well, so handlers have to cope with an
  // end they saw no start for.
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnScreenShareEnd(sharer); });
  // Same rule as in OnDocShareEnd. The flags are read after the observers have run, so a handler
  // that resets them releases the action within this same event.
  if (afterShareEnd_ && !sharingScreen_ && !sharingDocument_)
    QTimer::singleShot(0, this, std::exchange(afterShareEnd_, nullptr));
}

void MainController::OnPVControlApplyMessageChange() {
  LOG(WARNING) << "[MainController::OnPVControlApplyMessageChange]";
  // As with OnControlMsg, the handler goes first and the observers follow with its work done.
  if (pvControlHandler_)
    pvControlHandler_->handleControlApplyMsg();
  notifyMeetingObservers([](MeetingObserver* o) { o->OnPVControlApplyMessageChange(); });
}

void MainController::OnAudioRecordDeviceChanged(const std::vector<std::string>& devices,
                                                bool device_changed) {
  // Only the loss of the last recording device matters here; with at least one left there is no
  // notice and no trace line. Meeting observers are not told in either case.
  if (!devices.empty())
    return;
  LOG(WARNING) << "[MainController::OnAudioRecordDeviceChanged]";
  showMicrophoneNotice(devices, device_changed);
}

// Changes of playback devices are neither shown nor forwarded, unlike those of microphones and
// cameras.
void MainController::OnAudioPlayDeviceChanged(const std::vector<std::string>& /*devices*/) {}

void MainController::OnCameraDeviceChanged(const std::vector<std::string>& devices,
                                           bool device_changed) {
  LOG(WARNING) << "[MainController::OnCameraDeviceChanged]";
  // Goes out as a Qt signal and not through the meeting observers. Directly connected slots run
  // before the notices are shown.
  emit cameraDeviceChanged(devices, device_changed);
  showCameraNotices(devices, device_changed);
}

void MainController::OnSelectCameraChanged(const std::string& camera_id) {
  LOG(WARNING) << "[MainController::OnSelectCameraChanged] camera_id:" << camera_id;
  // A handler may select another camera in response; the copy keeps the remaining observers on the
  // id this event was raised for.
  const std::string copy = camera_id;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnSelectCameraChanged(copy); });
}

void MainController::OnMeetingsChanged(const std::vector<uint64_t>& ids) {
  LOG(WARNING) << "[MainController::OnMeetingsChanged]";
  const std::vector<uint64_t> copy = ids;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnMeetingsChanged(copy); });
}

void MainController::OnLumoraMemberInfoReady(const std::vector<uint64_t>& vids) {
  std::string list;
  // Builds text for the log only: vids 3 and 5 give "3,5,". An empty list is announced too, so
  // handlers should accept one.
  for (uint64_t vid : vids)
    list += std::to_string(vid) + ",";
  LOG(WARNING) << "[MainController::OnLumoraMemberInfoReady] vid_list:" << list;
  const std::vector<uint64_t> copy = vids;
  notifyMeetingObservers([&](MeetingObserver* o) { o->OnLumoraMemberInfoReady(copy); });
}

void MainController::OnCameraDeviceOccupied() {
  LOG(WARNING) << "[MainController::OnCameraDeviceOccupied]";
  notifyMeetingObservers([](MeetingObserver* o) { o->OnCameraDeviceOccupied(); });
}

void MainController::OnSignallingLinkChanged(bool connected) {
  LOG(WARNING) << "[MainController::OnSignallingLinkChanged] connected:" << connected;
  notifyMeetingObservers([connected](MeetingObserver* o) { o->OnSignallingLinkChanged(connected); });
}

}  // namespace zuv
