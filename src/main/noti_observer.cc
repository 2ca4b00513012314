#include "main/noti_observer.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "base/base64.h"
#include "base/bind.h"
#include "base/common_utils.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_service.h"
#include "rapidjson/document.h"
#include "ui/main/main_controller.h"
#include "utils/ipc/ipc_package.h"
#include "utils/ipc/lumora_ipc_delegate.h"
#include "utils/meeting_utils/json_utils.h"

namespace zuv {

const char kNotiOpenIndieMeeting[] = "lumora_openIndieMeeting";
const char kNotiDidRefreshAvatar[] = "lumora_didRefreshAvatar";
const char kNotiDidLogout[] = "lumora_didLogout";
const char kNotiDockWindowAction[] = "lumora_dockWindowAction";
const char kNotiDebugAction[] = "lumora_debugAction";

}  // namespace zuv

namespace {

constexpr base::TimeDelta kAvatarNotifyDelay = base::TimeDelta::FromMilliseconds(500);

// How an empty notification shows in the log. Payloads are never logged:
// a launch command carries proxy credentials.
std::string Describe(const char* name, const std::string& payload) {
  return base::StringPrintf("{name = %s; object = %zu bytes}", name, payload.size());
}

// The JSON object that |payload| carries as Base64 text. False, with
// |error| set, when it is not Base64 or not a JSON object.
bool DecodeJsonPayload(const std::string& payload, rapidjson::Document* json, std::string* error) {
  std::string bytes;
  if (!base::Base64Decode(payload, &bytes)) {
    *error = "not Base64";
    return false;
  }
  const JsonParseResult parsed = ParseJsonText(bytes, json);
  if (!parsed.ok()) {
    *error = base::StringPrintf("%s (offset %zu)", parsed.message.c_str(), parsed.offset);
    return false;
  }
  if (!json->IsObject()) {
    *error = "not a JSON object";
    return false;
  }
  return true;
}

// A missing or non-string member reads as empty.
std::string StringMember(const rapidjson::Value& object, const char* key) {
  std::string value;
  GetStringFromJsonObject(object, key, value);
  return value;
}

// The decimal value of |text| when it is non-empty and only digits, else 0.
uint64_t VidFromText(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  uint64_t vid = 0;
  return base::StringToUint64(text, &vid) ? vid : 0;
}

// The name as far as it is plain text of a sane length; it came from
// outside.
std::string LoggableName(const std::string& name) {
  constexpr size_t kMaxShown = 64;
  std::string shown;
  for (char c : name.substr(0, kMaxShown))
    shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (name.size() > kMaxShown)
    shown += base::StringPrintf("... (%zu bytes)", name.size());
  return shown;
}

QWidget* ControllerMainWindow() {
  zuv::MainController* controller = zuv::MainController::instance();
  return controller ? controller->mainWindow().data() : nullptr;
}

void NotifyUserInfoUpdated(const IPCAvatarDetails& details) {
  content::NotificationService* service = content::NotificationService::current();
  if (!service)
    return;
  service->Notify(NOTIFICATION_USERINFO_UPDATED, content::NotificationService::AllSources(),
                  content::Details<const IPCAvatarDetails>(&details));
}

void NotifyLogout() {
  content::NotificationService* service = content::NotificationService::current();
  if (!service)
    return;
  service->Notify(NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT, content::NotificationService::AllSources(),
                  content::NotificationService::NoDetails());
}

}  // namespace

// static
ZuvApplicationNotiObserver* ZuvApplicationNotiObserver::sharedInstance() {
  static ZuvApplicationNotiObserver* instance = new ZuvApplicationNotiObserver();
  return instance;
}

ZuvApplicationNotiObserver::ZuvApplicationNotiObserver() = default;

ZuvApplicationNotiObserver::~ZuvApplicationNotiObserver() = default;

void ZuvApplicationNotiObserver::registDistNotis() {
  ipc::LumoraIPCDelegate::GetInstance()->SetNotificationHandler(
      base::Bind(&ZuvApplicationNotiObserver::notiFromIPCName, base::Unretained(this)));
}

void ZuvApplicationNotiObserver::unregistDistNotis() {
  ipc::LumoraIPCDelegate::GetInstance()->SetNotificationHandler(
      ipc::LumoraIPCDelegate::NotificationHandler());
}

void ZuvApplicationNotiObserver::notiFromIPCName(const std::string& name,
                                                 const std::string& payload) {
  if (name == zuv::kNotiOpenIndieMeeting) {
    noti_meetingProtoInfo(payload);
  } else if (name == zuv::kNotiDidRefreshAvatar) {
    noti_userAvatar(payload);
  } else if (name == zuv::kNotiDidLogout) {
    noti_logout(payload);
  } else if (name == zuv::kNotiDockWindowAction) {
    noti_dockWindowAction(payload);
  } else if (name == zuv::kNotiDebugAction) {
    noti_debugAction(payload);
  } else {
    LOG(WARNING) << "[logic] unknown notification from the main client: "
                 << LoggableName(name);
  }
}

void ZuvApplicationNotiObserver::noti_meetingProtoInfo(const std::string& payload) {
  if (payload.empty()) {
    LOG(WARNING) << "invalid mac noti : " << Describe(zuv::kNotiOpenIndieMeeting, payload);
    return;
  }
  if (!mainapp_) {
    LOG(WARNING) << "invalid mainappPtr";
    return;
  }
  mainapp_->DoMacMeetingProtoNoti(payload);
}

void ZuvApplicationNotiObserver::noti_userAvatar(const std::string& payload) {
  if (payload.empty()) {
    LOG(WARNING) << "invalid mac noti : " << Describe(zuv::kNotiDidRefreshAvatar, payload);
    return;
  }
  rapidjson::Document json;
  std::string error;
  if (!DecodeJsonPayload(payload, &json, &error)) {
    LOG(WARNING) << "invalid refresh avatar message, err:" << error;
    return;
  }
  IPCAvatarDetails details;
  details.vid = VidFromText(StringMember(json, "vid"));
  details.imagePath = StringMember(json, "imagePath");
  details.smallImagePath = StringMember(json, "smallImagePath");
  LumoraThread::PostDelayedTask(LumoraThread::UI, FROM_HERE,
                                base::Bind(&NotifyUserInfoUpdated, details), kAvatarNotifyDelay);
}

void ZuvApplicationNotiObserver::noti_logout(const std::string& /*payload*/) {
  LOG(WARNING) << "rec lumora noti logout now";
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE, base::Bind(&NotifyLogout));
}

void ZuvApplicationNotiObserver::noti_dockWindowAction(const std::string& payload) {
  QPointer<QWidget> window = window_finder_ ? window_finder_() : ControllerMainWindow();
  QWidget* top = window ? window->window() : nullptr;
  if (top)
    top->winId();  // makes the native window when there is none yet
  QWindow* native = top ? top->windowHandle() : nullptr;
  if (!native) {
    LOG(WARNING) << "no meetingwnd";
    return;
  }
  const bool hidden = window->isHidden();
  if (payload.empty()) {
    LOG(WARNING) << "invalid mac noti : " << Describe(zuv::kNotiDockWindowAction, payload);
    return;
  }
  rapidjson::Document json;
  std::string error;
  if (!DecodeJsonPayload(payload, &json, &error)) {
    LOG(WARNING) << "invalid noti_dockWindowAction message, err:" << error;
    return;
  }
  const std::string action = StringMember(json, "windowAction");
  LOG(WARNING) << "noti_dockWindowAction: " << action;
  if (action == "closeApp") {
    if (mainapp_)
      mainapp_->QuitProcessMac();
  } else if (action == "makeKeyOrderFront") {
    if (!hidden) {
      native->raise();
      native->requestActivate();
    }
  } else if (action == "orderOut") {
    // Brought forward without taking the focus.
    if (!hidden)
      native->raise();
  } else {
    LOG(WARNING) << "un support window action : " << action;
  }
}

void ZuvApplicationNotiObserver::noti_debugAction(const std::string& payload) {
  if (payload.empty()) {
    LOG(WARNING) << "invalid mac noti : " << Describe(zuv::kNotiDebugAction, payload);
    return;
  }
  rapidjson::Document json;
  std::string error;
  if (!DecodeJsonPayload(payload, &json, &error)) {
    LOG(WARNING) << "invalid noti_debugAction message, err:" << error;
    return;
  }
  const std::string action = StringMember(json, "action");
  LOG(WARNING) << "noti_debugAction: " << action;
  if (action == "doCrash") {
#ifndef NDEBUG
    cu::debugMakeACrash();
#else
    LOG(WARNING) << "noti_debugAction: no crash trigger in release builds";
#endif
  }
}
