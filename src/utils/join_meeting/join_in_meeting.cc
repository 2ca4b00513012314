/*
 * Drives a join as a chain of asynchronous service calls, where a callback either starts the next
 * step or ends in PresentError. Both Joining entry points make the meeting info first and then the
 * window that is handed it, and both roads end in SignalWindow with the info the room returned.
 * The Join and CreateMeeting callbacks carry a weak pointer to the joiner plus copies of the hooks
 * and the window pointer, so a failure is still shown after the joiner is gone. Leaving runs apart
 * from this: TryLeaveMeeting counts the leaves sent from a held room, and RunWhenLeft queues
 * closures until that count is back at zero or a timer fires.
 */
#include "utils/join_meeting/join_in_meeting.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include "base/bind.h"
#include "base/logging.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "main/proc_life_delegate.h"
#include "meeting_cgi.pb.h"
#include "meeting_model.pb.h"
#include "model/current_login.h"
#include "ui/base/notice_sound.h"
#include "ui/base/toast_widget2.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/main_controller.h"
#include "ui/widgets/custom_message_box.h"
#include "utils/ipc/ipc_package.h"
#include "utils/join_meeting/join_error_text.h"
#include "utils/meeting_config/meeting_config.h"

namespace {

constexpr int kShowKind = 1;
constexpr uint32_t kAddTypeSelf = 1;
// Decides the ticket in OnAddMemberReply: for this meeting type the command's own sdkbuffer is set
// aside for the reply's voip_buffer.
constexpr uint32_t kMeetingTypeStartFuture = 2;

// The meeting's own toast: centred over the meeting's main widget, as every
// other notice of the meeting UI.
void ShowJoinErrorTip(const QString& text) {
  zuv::ToastWidget2::showTip(text, zuv::ToastWidget2::ICON_NONE, zuv::ToastWidget2::POSITION_CENTER,
                             /*force=*/false, 20, nullptr);
}

// Folds a missing service and a missing info into one null result, so callers test a single
// pointer.
std::shared_ptr<meeting::MeetingInfo> CurrentMeetingInfo(meeting::MeetingService* service) {
  return service ? service->GetMeetingInfo() : nullptr;
}

// The room's answer to a join whose acknowledgement came after another
// room was up: that join is over, the other one goes on.
constexpr int kJoinSupersededCode = 2;

// Whether the join answer |code| is that of a superseded ticket while
// another room is up; such an answer shows nothing.
bool SupersededWhileAnotherRoomIsUp(const JoinInMeetingHooks& hooks, int code) {
  if (code != kJoinSupersededCode)
    return false;
  const std::shared_ptr<meeting::MeetingInfo> info =
      CurrentMeetingInfo(hooks.get_service ? hooks.get_service() : nullptr);
  // Code 2 with a group id present is swallowed. Code 2 with no info or an empty group id returns
  // false and goes on to PresentError, where it lies in 1 to 9 and so brings up the network
  // message box.
  if (!info || info->voip_group_id.empty())
    return false;
  LOG(WARNING) << "[logic] join of a superseded ticket ended, the room of group "
               << info->voip_group_id << " goes on";
  return true;
}

// The error presentation; it runs whether or not the joiner still exists.
void PresentError(const JoinInMeetingHooks& hooks,
                  QPointer<zuv::ZuvVoipMeetingMainWindow> window,
                  int code,
                  const QString& title,
                  const QString& message) {
  LOG(WARNING) << "[JoinInMeeting::ShowErrorMessage] errcode:" << code << " "
               << title.toStdString() << ":" << message.toStdString();
  // The user sees a text chosen by the code alone; title and message reach only the log. Code 11
  // gives a box, code 18900 a tip.
  const zuv::JoinErrorText shown = zuv::JoinErrorTextForCode(code);
  LOG(WARNING) << "[JoinInMeeting::ShowErrorMessage] shown " << (shown.message_box ? "box" : "tip")
               << ": " << shown.text.toStdString();
  if (shown.message_box) {
    if (hooks.show_message_box)
      hooks.show_message_box(shown.text);
  } else if (hooks.show_tip) {
    hooks.show_tip(shown.text);
  }
  if (hooks.play_close_sound)
    hooks.play_close_sound();
  // The timer captures the QPointer by value and nothing of the joiner, so it works after the
  // joiner is destroyed. A window deleted within the two seconds turns the pointer null and the
  // close is skipped.
  QTimer::singleShot(JoinInMeeting::kCloseAfterErrorMs, [window] {
    if (window)
      window->didCloseWindow();
  });
}

}  // namespace

// static
JoinInMeetingHooks JoinInMeetingHooks::Default() {
  // A test that fills in its own hooks may leave the configuration, box, tip and sound ones empty,
  // as they are checked before each call. The joiner calls get_service and login_vid without a
  // check, so these two must be set.
  JoinInMeetingHooks hooks;
  hooks.get_service = &meeting::MeetingService::GetInstance;
  hooks.login_vid = &login::GetCurrentLoginVid;
  hooks.init_meeting_config = [] { zuv::MeetingConfig::GetInstance()->Init(); };
  hooks.show_message_box = [](const QString& text) {
    // Over the meeting window, modal: the window stays until the user has
    // read why the join failed.
    zuv::MainController* controller = zuv::MainController::instance();
    CustomMessageBox::showOKMessageBox(controller ? controller->mainWindow().data() : nullptr,
                                       text);
  };
  hooks.show_tip = &ShowJoinErrorTip;
  hooks.play_close_sound = [] { zuv::NoticeSound::play(QStringLiteral(":/sound/closecall.wav")); };
  return hooks;
}

JoinInMeeting::JoinInMeeting(zuv::ProcLifeDelegate* delegate, JoinInMeetingHooks hooks)
    : delegate_(delegate), hooks_(std::move(hooks)) {
  // Observe has one case for each of these types; a type added here reaches its default branch
  // until it gets a case there.
  for (int type : {NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT, NOTIFICATION_USERINFO_UPDATED,
                   NOTIFICATION_MAIN_CLIENT_INVOKE}) {
    registrations_.Add(this, type, content::NotificationService::AllSources());
  }
}

JoinInMeeting::~JoinInMeeting() = default;

void JoinInMeeting::JoiningInImmediately(const voipapp::CmdInfo& command) {
  // The pointer is null before the first window and again after that window was deleted. While a
  // window is open, a further command skips MakeBrief and keeps the present meeting_info_ until
  // its join succeeds.
  if (!window_) {
    MakeBrief(command);
    MakeWindow();
  }
  JoinIn(command.meeting_info());
}

void JoinInMeeting::JoiningInAfterCreation(const voipapp::CmdInfo& command) {
  if (!window_) {
    MakeBrief(command);
    MakeWindow();
  }
  // Only the id goes on from here: the ticket for the room comes from the answer to CreateMeeting,
  // so the command's sdkbuffer is not used on this road.
  JoinAfterCreation(command.meeting_info().meeting_id());
}

void JoinInMeeting::MakeBrief(const voipapp::CmdInfo& command) {
  meeting::MeetingService* service = hooks_.get_service();
  if (!service) {
    // The window still opens, with an empty meeting; the join roads stop
    // without a service.
    LOG(WARNING) << "[logic] MakeBrief without meeting service";
    meeting_info_ = std::make_shared<meeting::MeetingInfo>();
    return;
  }
  // Has to come before the read below, which picks up the info that the window is then opened
  // with.
  service->MakeDummyMeetingInfo(command, true, meeting::VoipType::kLumora);
  meeting_info_ = service->GetMeetingInfo();
}

void JoinInMeeting::MakeWindow() {
  if (window_)
    return;
  // Runs before the window is constructed, and again for a new window that follows a closed one.
  if (hooks_.init_meeting_config)
    hooks_.init_meeting_config();
  zuv::ZuvVoipMeetingMainWindowShowOptions options;
  options.mode = kShowKind;
  options.meetingInfo = meeting_info_;
  window_ = new zuv::ZuvVoipMeetingMainWindow(options);
  window_->setProcLifeDelegate(delegate_);
  // Nothing in this class deletes the window. Qt does so once a close is accepted, window_ then
  // reads null, and the next command builds a new one. Destroying the joiner leaves an open window
  // as it is.
  window_->setAttribute(Qt::WA_DeleteOnClose);
  // Centred on the screen that holds the mouse cursor.
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  // screenAt() gives null when the cursor lies on no screen. With no primary screen either, the
  // window keeps its default geometry.
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  if (screen) {
    // An 800x600 window in an available area of 1920x1040 at the origin lands at x = 960 - 400 =
    // 560 and y = 520 - 300 = 220.
    window_->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window_->size(),
                                             screen->availableGeometry()));
  }
  BringWindowUp();
}

void JoinInMeeting::BringWindowUp() {
  // Clears the minimised bit alone, so a window that was maximised before it was minimised comes
  // back maximised. Callers make sure that window_ is set.
  window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window_->raise();
  window_->show();
  window_->activateWindow();
}

void JoinInMeeting::SignalWindow() {
  // A window closed while the join was under way is not opened again, even though the room is
  // joined.
  if (!window_)
    return;
  zuv::ZuvVoipMeetingMainWindowShowOptions options;
  options.mode = kShowKind;
  options.meetingInfo = meeting_info_;
  window_->signalNewOptions(options);
  BringWindowUp();
}

void JoinInMeeting::JoinIn(const voipapp::MeetingInfo& meeting_info) {
  LOG(WARNING) << "[logic] JoinIn with id == " << meeting_info.meeting_id();
  meeting::MeetingService* service = hooks_.get_service();
  // Needs MakeWindow to have run: without a window no request is sent and no error is shown.
  if (!service || !window_)
    return;
  meeting::cgi::pb::VoipMeetingAddMemberReq request;
  request.set_add_type(kAddTypeSelf);
  request.set_meeting_id(meeting_info.meeting_id());
  request.add_members()->set_vid(hooks_.login_vid());
  // The command's meeting info is bound as a copy, since the reply comes after the caller's
  // command may be gone. Bound to a weak pointer, the reply is dropped altogether once the joiner
  // is destroyed, unlike the answer to Join below.
  service->MeetingAddMember(
      request, base::Bind(&JoinInMeeting::OnAddMemberReply, AsWeakPtr(), meeting_info));
}

void JoinInMeeting::OnAddMemberReply(const voipapp::MeetingInfo& meeting_info,
                                     long long code,
                                     const std::string& message,
                                     const meeting::cgi::pb::VoipMeetingAddMemberRsp& reply) {
  // The launch command's ticket, unless the meeting was booked for later
  // or the command brought none: then the one the server hands out now.
  std::string buffer = meeting_info.sdkbuffer();
  // With "A" in the command and "B" in the reply, type 2 takes "B" and other types keep "A"; with
  // nothing in the command, "B" is taken whatever the type.
  if (meeting_info.meeting_type() == kMeetingTypeStartFuture)
    buffer = reply.voip_buffer();
  if (buffer.empty()) {
    LOG(WARNING) << "[logic] use rsp.voip_buffer ";
    buffer = reply.voip_buffer();
  }
  // A buffer that does not parse leaves what was read of the ticket; the
  // room refuses a ticket it cannot use.
  meeting::model::pb::PVMergeCreateMsg create;
  create.ParseFromString(buffer);
  const std::string ticket = create.buff();

  const uint64_t meeting_id = meeting_info.meeting_id();
  LOG(WARNING) << "[logic] InviteSelf MeetingAddMember callback with id == " << meeting_id
               << " errCode == " << code;
  if (code != 0) {
    // The error table takes an int; the meeting codes, down to -65000022, fit it unchanged.
    ShowErrorMessage(static_cast<int>(code), QStringLiteral("Enter Meeting"),
                     QString::fromStdString(message));
    return;
  }
  // Fetched anew because the reply arrives later than the call in JoinIn, and the service may no
  // longer be there.
  meeting::MeetingService* service = hooks_.get_service();
  if (!service) {
    LOG(WARNING) << "[logic] JoinIn MeetingAddMember callback instance null with id == "
                 << meeting_id;
    return;
  }
  base::WeakPtr<JoinInMeeting> self = AsWeakPtr();
  const JoinInMeetingHooks hooks = hooks_;
  const QPointer<zuv::ZuvVoipMeetingMainWindow> window = window_;
  // The answer to Join carries a code but no text, so the add-member message is kept for the log
  // line of a failed join.
  const QString add_message = QString::fromStdString(message);
  service->Join(ticket, meeting::VoipType::kLumora,
                [self, hooks, window, add_message, meeting_id](
                    int join_code, const std::shared_ptr<meeting::MeetingInfo>& info) {
                  // A missing joiner does not end the callback here: the failure branch below
                  // needs only the captured copies. Success does need the joiner, as there is a
                  // member to update.
                  if (!self) {
                    LOG(WARNING) << "[logic] JoinIn Join callback this has destroyed with meetid == "
                                 << (info ? meeting_id : 0);
                  }
                  if (join_code != 0) {
                    if (!SupersededWhileAnotherRoomIsUp(hooks, join_code)) {
                      PresentError(hooks, window, join_code, QStringLiteral("Enter Meeting"),
                                   add_message);
                    }
                    return;
                  }
                  if (!self)
                    return;
                  // Must be set before SignalWindow, which builds the window's options from
                  // meeting_info_.
                  self->meeting_info_ = info;
                  self->SignalWindow();
                });
}

void JoinInMeeting::JoinAfterCreation(uint64_t meeting_id) {
  LOG(WARNING) << "[logic] JoinAfterCreation with id == " << meeting_id;
  meeting::MeetingService* service = hooks_.get_service();
  if (!service || !window_)
    return;
  base::WeakPtr<JoinInMeeting> self = AsWeakPtr();
  const JoinInMeetingHooks hooks = hooks_;
  const QPointer<zuv::ZuvVoipMeetingMainWindow> window = window_;
  service->CreateMeeting(meeting_id, [self, hooks, window, meeting_id](int code, const std::string& message,
                                                           const std::string& ticket) {
    // The ticket admits its holder to the room: only its length is logged.
    if (!self) {
      LOG(WARNING) << "[logic] JoinAfterCreation CreateMeeting callback this has destroyed with ticket == "
                   << ticket.size();
    }
    LOG(WARNING) << "[logic] JoinAfterCreation CreateMeeting callback with ticket == "
                 << ticket.size();
    // Tested ahead of self, so a failed creation is shown even when the joiner is gone.
    if (code != 0) {
      PresentError(hooks, window, code, QStringLiteral("Create Meeting"),
                   QString::fromStdString(message));
      return;
    }
    meeting::MeetingService* service = hooks.get_service();
    // Without the joiner the new meeting is not joined; the chain stops with a log line.
    if (!service || !self) {
      LOG(WARNING) << "[logic] JoinAfterCreation CreateMeeting callback instance null with ticket == "
                   << ticket.size();
      return;
    }
    const QString create_message = QString::fromStdString(message);
    // The inner callback needs the length for its log alone, so it holds no copy of the ticket.
    const size_t ticket_length = ticket.size();
    service->Join(ticket, meeting::VoipType::kLumora,
                  [self, hooks, window, create_message, ticket_length, meeting_id](
                      int join_code, const std::shared_ptr<meeting::MeetingInfo>& info) {
                    if (!self) {
                      LOG(WARNING) << "[logic] JoinAfterCreation Join callback this has destroyed with ticket == "
                                   << ticket_length;
                    }
                    LOG(WARNING) << "[logic] JoinAfterCreation Join callback with id == "
                                 << (info ? meeting_id : 0);
                    if (join_code != 0) {
                      if (!SupersededWhileAnotherRoomIsUp(hooks, join_code)) {
                        PresentError(hooks, window, join_code, QStringLiteral("Enter Meeting"),
                                     create_message);
                      }
                      return;
                    }
                    if (!self)
                      return;
                    LOG(WARNING) << "[logic] JoinAfterCreation Join callback SignalWindow";
                    self->meeting_info_ = info;
                    self->SignalWindow();
                  });
  });
}

// An info with an empty group id counts as no room. TryLeaveMeeting relies on this to decide
// whether a leave is waited for.
bool JoinInMeeting::IsWorking() const {
  const std::shared_ptr<meeting::MeetingInfo> info = CurrentMeetingInfo(hooks_.get_service());
  return info && !info->voip_group_id.empty();
}

void JoinInMeeting::TryLeaveMeeting() {
  meeting::MeetingService* service = hooks_.get_service();
  if (!service)
    return;
  int reason = kDefaultLeaveReason;
  const std::shared_ptr<meeting::MeetingInfo> info = service->GetMeetingInfo();
  if (info) {
    auto own = info->members.find(hooks_.login_vid());
    // A member's reason of 0 means none was set: 0 leaves 100 in place, while 3 is sent as 3. The
    // own member may also be absent from the map or null.
    if (own != info->members.end() && own->second && own->second->LeaveReason() != 0)
      reason = static_cast<int>(own->second->LeaveReason());
  }
  if (!IsWorking()) {
    // With no room held the leave is still passed on, but with an empty callback and uncounted, so
    // RunWhenLeft does not wait for it.
    service->Leave(reason, meeting::MeetingService::LeaveCallback());
    return;
  }
  // Counted before Leave is called: if the answer came from within that call, a later increment
  // would leave the count at 1 with nothing left to bring it down but the timer.
  ++leaves_in_flight_;
  base::WeakPtr<JoinInMeeting> self = AsWeakPtr();
  // The code is ignored, so a leave that failed ends the wait just as one that succeeded.
  service->Leave(reason, [self](int /*code*/) {
    if (self)
      self->OnLeft();
  });
}

void JoinInMeeting::RunWhenLeft(const base::Closure& done) {
  if (done.is_null())
    return;
  // Call TryLeaveMeeting first: with no leave counted, the closure runs at once, before this
  // method returns.
  if (leaves_in_flight_ == 0) {
    done.Run();
    return;
  }
  after_leave_.push_back(done);
  // The first waiter sets the deadline for all. A closure added 1000 ms later waits at most 500 ms
  // more; restarting the timer would put off the earlier ones.
  if (!leave_wait_timer_.IsRunning()) {
    leave_wait_timer_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(kLeaveAnswerWaitMs),
                            base::Bind(&JoinInMeeting::RunAfterLeave, AsWeakPtr()));
  }
}

void JoinInMeeting::OnLeft() {
  // Two leaves count 2, 1, 0, and the closures run at 0. An answer that comes after the timer has
  // already reset the count finds 0 and must not take it below.
  if (leaves_in_flight_ > 0)
    --leaves_in_flight_;
  if (leaves_in_flight_ == 0)
    RunAfterLeave();
}

void JoinInMeeting::RunAfterLeave() {
  // When the last answer brought us here the timer may still be pending, and would otherwise fire
  // into a later wait.
  leave_wait_timer_.Stop();
  // Waiting ends here whether the room answered or not.
  leaves_in_flight_ = 0;
  std::vector<base::Closure> waiting;
  // The list is emptied before anything runs, so a closure may call RunWhenLeft again without
  // changing the vector being walked. The count is already 0 then, and such a call runs at once
  // unless a new leave was sent.
  waiting.swap(after_leave_);
  for (const base::Closure& done : waiting)
    done.Run();
}

void JoinInMeeting::ShowErrorMessage(int code, const QString& title, const QString& message) {
  PresentError(hooks_, window_, code, title, message);
}

void JoinInMeeting::Observe(int type,
                            const content::NotificationSource& /*source*/,
                            const content::NotificationDetails& details) {
  switch (type) {
    case NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT:
      LOG(WARNING) << "[logic] Observe NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT";
      // The leave goes out before the delegate hears of the logout, so a RunWhenLeft call made
      // from OnPCLogout finds it counted.
      TryLeaveMeeting();
      if (delegate_)
        delegate_->OnPCLogout();
      break;
    case NOTIFICATION_USERINFO_UPDATED: {
      LOG(WARNING) << "[logic] Observe NOTIFICATION_USERINFO_UPDATED";
      const IPCAvatarDetails* avatar = content::Details<const IPCAvatarDetails>(details).ptr();
      if (avatar)
        OnAvatarUpdated(avatar->vid, avatar->imagePath, avatar->smallImagePath);
      break;
    }
    case NOTIFICATION_MAIN_CLIENT_INVOKE: {
      const IPCInvokeDetails* invoke = content::Details<const IPCInvokeDetails>(details).ptr();
      // A command that arrives while no window is open is dropped, not kept for the next window.
      if (!invoke || !window_)
        break;
      LOG(WARNING) << "[observer] LUMORA_INVOKE command: " << invoke->command
                   << "args:" << invoke->args.size();
      window_->onLumoraInvoke(invoke->command, invoke->args);
      break;
    }
    default:
      break;
  }
}

void JoinInMeeting::OnAvatarUpdated(uint64_t vid,
                                    const std::string& image_path,
                                    const std::string& small_image_path) {
  const std::shared_ptr<meeting::MeetingInfo> info = CurrentMeetingInfo(hooks_.get_service());
  if (!info)
    return;
  auto found = info->members.find(vid);
  if (found == info->members.end() || !found->second) {
    LOG(WARNING) << "[observer] NOTIFICATION_USERINFO_UPDATED no userinfo route" << vid
                 << "path=" << image_path << "    smallImagePath=" << small_image_path;
    return;
  }
  meeting::MeetingMember* member = found->second.get();
  // The member's own record, which LumoraMemberInfo() hands out read-only.
  auto& record = const_cast<meeting::LumoraMemberInfo&>(member->LumoraMemberInfo());
  // An empty path keeps the large image already known. The small one falls back to the large path
  // of this update: "a.png" with no small path sets both to "a.png".
  if (!image_path.empty())
    record.image_path = image_path;
  record.small_image_path = small_image_path.empty() ? image_path : small_image_path;
  LOG(WARNING) << "[observer] OnLumoraMemberInfoChanged BEGIN vid == " << vid
               << "imagePath=" << image_path << "    smallImagePath=" << small_image_path;
  // Listeners get a snapshot taken after both paths are set, so one that alters the record does
  // not change what the next one is handed.
  const meeting::LumoraMemberInfo copy = record;
  member->listeners().NotifyObservers(&meeting::MemberListener::OnLumoraMemberInfoChanged, copy);
  LOG(WARNING) << "[observer] OnLumoraMemberInfoChanged END vid == " << vid;
}
