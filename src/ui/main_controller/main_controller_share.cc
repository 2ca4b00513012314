// Starting a share from the window: the conflict check, the main client's
// pickers, the document size limits, and the stop of the user's own share
// that stands in the way. The old way waited for that stop in nested
// event loops; here the start goes on from the end event instead, on a
// later turn of the loop, and is dropped with the controller.

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include "base/bind.h"
#include "base/common_utils.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "model/current_login.h"
#include "model/ipc_requests.h"
#include "ui/main_controller/main_controller.h"
#include "ui/widgets/custom_message_box.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/meeting_utils/json_utils.h"

namespace zuv {

namespace {

// A second document click within this time of the first does nothing.
constexpr int kDocumentPickerGuardMs = 5000;

bool g_document_picker_pending = false;
const MainController::ShareHooks* g_share_hooks = nullptr;

// The main client's answer: "data"."data" of the reply package.
const rapidjson::Value* ReplyData(const std::shared_ptr<rapidjson::Document>& reply) {
  const rapidjson::Value* outer = nullptr;
  const rapidjson::Value* inner = nullptr;
  if (!reply || !reply->IsObject() || !GetJsonObjectFromJsonObject(*reply, "data", &outer) ||
      !GetJsonObjectFromJsonObject(*outer, "data", &inner)) {
    return nullptr;
  }
  return inner;
}

}  // namespace

// static
void MainController::setShareHooksForTesting(const ShareHooks* hooks) {
  g_share_hooks = hooks;
}

// static
bool MainController::isDocumentPickerPending() {
  return g_document_picker_pending;
}

// static
int64_t MainController::documentSizeLimit(const QString& suffix) {
  static const char* const kOffice[] = {"pdf", "doc", "docx", "ppt", "pptx", "xlsx", "xls"};
  static const char* const kPictures[] = {"png", "jpg", "jpeg", "bmp"};
  for (const char* office : kOffice) {
    if (suffix == QLatin1String(office))
      return 52428800;
  }
  for (const char* picture : kPictures) {
    if (suffix == QLatin1String(picture))
      return 31457280;
  }
  return 2097152;
}

// static
bool MainController::getScreenMsgFromIPC(const std::shared_ptr<rapidjson::Document>& reply,
                                         bool* isDesktop, int64_t* windowId, std::string* deviceId) {
  const rapidjson::Value* data = ReplyData(reply);
  bool ok = false;
  if (!data || !GetBoolFromJsonObject(*data, "is_ok", ok) || !ok)
    return false;
  bool desktop = false;
  long long window = 0;
  std::string device;
  if (!GetBoolFromJsonObject(*data, "is_desktop", desktop) ||
      !GetInt64FromJsonObject(*data, "window_id", window) ||
      !GetStringFromJsonObject(*data, "device_id", device)) {
    return false;
  }
  if (isDesktop)
    *isDesktop = desktop;
  if (windowId)
    *windowId = window;
  if (deviceId)
    *deviceId = device;
  return true;
}

void MainController::showShareMessage(const QString& text) {
  QWidget* parent = mainWindow_.data();
  if (g_share_hooks && g_share_hooks->show_message_box) {
    g_share_hooks->show_message_box(parent, tr("Reminder"), text);
    return;
  }
  CustomMessageBox::showMiddleTitleTextMessageBox(parent, tr("Reminder"), text, tr("OK"), QString(),
                                                  CustomMessageBox::NoIcon);
}

bool MainController::checkSharingStatus() {
  MainWindowDelegate* window = windowDelegate();
  if (!window)
    return false;
  const uint64_t self = login::GetCurrentLoginVid();
  uint64_t sharer = 0;
  bool screen = false;
  if (sharingScreen_ && window->currentScreenSharerVid() != 0 &&
      window->currentScreenSharerVid() != self) {
    sharer = window->currentScreenSharerVid();
    screen = true;
  } else if (sharingDocument_ && window->currentDocSharerVid() != 0 &&
             window->currentDocSharerVid() != self) {
    sharer = window->currentDocSharerVid();
  }
  if (sharer == 0)
    return false;
  QString text;
  if (getCorpFromVid(sharer) == getCorpFromVid(self)) {
    text = screen ? tr("%1 is being share", "shareMyDoc - is sharing screen")
                  : tr("%1 is being share", "shareMyDoc - is sharing Doc");
    text = text.arg(getNameFromVid(sharer));
  } else {
    text = screen ? tr("%1-%2 is being share", "shareMyDoc - is sharing screen")
                  : tr("%1-%2 is being share", "shareMyDoc - is sharing Doc");
    text = text.arg(getNameFromVid(sharer), getCorpFromVid(sharer));
  }
  // The box may run a modal loop; callers stop on true and touch nothing.
  showShareMessage(text);
  return true;
}

void MainController::shareMyScreen() {
  LOG(WARNING) << "[MainController::shareMyScreen]";
  QWidget* window = mainWindow_.data();
  if (!window || checkSharingStatus())
    return;
  if (cu::checkWindowFullscreen(window))
    cu::exitFullscreen(window);
  std::shared_ptr<lumora::json::JsonObject> data = GetSelectWindowByIPCRequest(window);
  data->AddMember("except_window", static_cast<long long>(cu::getQWidgetWindowId(window)));
  IPCCommands::GetInstance()->CommonIPCCommand(
      ipc::command::kShowSelectWindow, data, base::Bind(&MainController::onScreenPickerReply, AsWeakPtr()));
}

void MainController::onScreenPickerReply(std::shared_ptr<rapidjson::Document> reply) {
  if (checkSharingStatus())
    return;
  const rapidjson::Value* data = ReplyData(reply);
  long long windowId = 0;
  std::string deviceId;
  std::string windowName;
  if (!data || !GetInt64FromJsonObject(*data, "window_id", windowId) ||
      !GetStringFromJsonObject(*data, "device_id", deviceId) ||
      !GetStringFromJsonObject(*data, "window_name", windowName)) {
    LOG(WARNING) << "[MainController::shareMyScreen] picker reply without the window";
    return;
  }
  LOG(WARNING) << "mac ipc rcv: window_id[" << windowId << "], device_id[" << deviceId
               << "]   [isSharingScreen:" << (sharingScreen_ ? 1 : 0)
               << "]  [isSharingDoc:" << (sharingDocument_ ? 1 : 0) << "]";
  if (windowId == 0 && deviceId.empty())
    return;
  const bool screen = sharingScreen_;
  const bool document = sharingDocument_;
  if ((screen && !stopOwnShareFor(true)) || (document && !stopOwnShareFor(false)))
    return;
  const base::WeakPtr<MainController> weak = AsWeakPtr();
  const int64_t id = windowId;
  auto start = [weak, id, deviceId, windowName] {
    if (weak)
      weak->startScreenShare(id, deviceId, windowName);
  };
  if (screen || document)
    continueAfterShareEnd(start);
  else
    start();
}

void MainController::startScreenShare(int64_t windowId, const std::string& deviceId,
                                      const std::string& windowName) {
  if (!service_ || !service_->ScreenShareStart(windowName))
    return;
  if (service_->SelectScreenShare(static_cast<uint64_t>(windowId), deviceId) != 0)
    return;
  if (service_->StartVideo(imeeting::IMeetingVideoDevice::kVideoTypeScreen) != 0)
    return;
  ownScreenShareStarted_ = true;
}

bool MainController::stopOwnShareFor(bool screen) {
  MainWindowDelegate* window = windowDelegate();
  if (window)
    window->setSuppressShareStoppedTip(true);
  const bool stopped = service_ && (screen ? service_->ScreenShareStop() : service_->DocShareStop());
  if (!stopped) {
    // The room holds no share of ours to stop: starting anew on top of
    // what the window still shows would leave that share without an end.
    LOG(WARNING) << "[MainController] the room refused to stop the current "
                 << (screen ? "screen" : "document") << " share; the new share is not started";
    if (MainWindowDelegate* still = windowDelegate())
      still->setSuppressShareStoppedTip(false);
  }
  return stopped;
}

void MainController::continueAfterShareEnd(std::function<void()> next) {
  if (sharingScreen_ || sharingDocument_) {
    // The end reaches the window later: OnScreenShareEnd / OnDocShareEnd
    // run it then.
    afterShareEnd_ = std::move(next);
    return;
  }
  afterShareEnd_ = nullptr;
  QTimer::singleShot(0, this, std::move(next));
}

void MainController::shareMyDocument() {
  LOG(WARNING) << "[MainController::shareMyDocument] mac start";
  QWidget* window = mainWindow_.data();
  if (!window || checkSharingStatus())
    return;
  if (cu::checkWindowFullscreen(window))
    cu::exitFullscreen(window);
  if (g_document_picker_pending) {
    LOG(WARNING) << "share btn clicking";
    return;
  }
  g_document_picker_pending = true;
  // Process-wide: a late timer may clear a newer request's flag, as the
  // guard is only against double clicks.
  QTimer::singleShot(kDocumentPickerGuardMs, qApp, [] { g_document_picker_pending = false; });
  IPCCommands::GetInstance()->CommonIPCCommand(
      ipc::command::kSelectDocuments, GetMainWindowByIPCRequest(window),
      base::Bind(&MainController::onDocumentPickerReply, AsWeakPtr()));
}

void MainController::onDocumentPickerReply(std::shared_ptr<rapidjson::Document> reply) {
  g_document_picker_pending = false;
  LOG(WARNING) << "[MainController::shareMyDocument] mac finish";
  const rapidjson::Value* data = ReplyData(reply);
  std::string path;
  if (!data || !GetStringFromJsonObject(*data, "selectDoc", path))
    return;
  selectedDocumentPath = QString::fromUtf8(path.data(), static_cast<int>(path.size()));
  doShareSelectDoc();
}

void MainController::doShareSelectDoc() {
  if (selectedDocumentPath.isEmpty() || checkSharingStatus())
    return;
  const QFileInfo file(selectedDocumentPath);
  if (file.size() >= documentSizeLimit(file.suffix())) {
    LOG(WARNING) << "[MainController::doShareSelectDoc] document too large: " << file.size();
    showShareMessage(tr("Exceed document maximum size. Unable to share."));
    return;
  }
  const QString path = selectedDocumentPath;
  auto upload = [this, path] {
    if (MainWindowDelegate* window = windowDelegate())
      window->switchToUploadDocumentFrame(path);
  };
  if (!sharingScreen_) {
    upload();
    return;
  }
  // The user's own screen share ends first, properly: its end message
  // goes out and the window hears its end before the upload frame shows.
  if (!stopOwnShareFor(true))
    return;
  continueAfterShareEnd(upload);
}

void MainController::doHandleUploadFileFailed() {
  if (MainWindowDelegate* window = windowDelegate())
    window->handleUploadFileFailed();
}

}  // namespace zuv
