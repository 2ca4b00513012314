// The toolbar's two share buttons: the main client picks the screen or the
// document, then the meeting service starts the share.

#include <memory>
#include <string>

#include "base/bind.h"
#include "base/common_utils.h"
#include "base/logging.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_device.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "model/ipc_requests.h"
#include "ui/main_controller/main_controller.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/meeting_utils/json_utils.h"

namespace zuv {

namespace {

constexpr char kShowSelectWindow[] = "lumora_showSelectWindow";
constexpr char kSelectDocuments[] = "lumora_selectDocuments";

const rapidjson::Value* InnerData(const std::shared_ptr<rapidjson::Document>& reply) {
  const rapidjson::Value* outer = nullptr;
  const rapidjson::Value* inner = nullptr;
  if (!reply || !GetJsonObjectFromJsonObject(*reply, "data", &outer) ||
      !GetJsonObjectFromJsonObject(*outer, "data", &inner)) {
    return nullptr;
  }
  return inner;
}

void OnScreenPicked(base::WeakPtr<MainController> controller, std::shared_ptr<rapidjson::Document> reply) {
  const rapidjson::Value* data = InnerData(reply);
  if (!controller || !data)
    return;
  long long windowId = 0;
  std::string deviceId;
  std::string windowName;
  if (!GetInt64FromJsonObject(*data, "window_id", windowId) ||
      !GetStringFromJsonObject(*data, "device_id", deviceId) ||
      !GetStringFromJsonObject(*data, "window_name", windowName)) {
    return;
  }
  LOG(WARNING) << "mac ipc rcv: window_id[" << windowId << "], device_id[" << deviceId
               << "]   [isSharingScreen:" << controller->isSharingScreen()
               << "]  [isSharingDoc:" << controller->isSharingDocument() << "]";
  if (windowId == 0 && deviceId.empty())
    return;
  meeting::MeetingService* service = controller->meetingService();
  if (!service)
    return;
  if (service->ScreenShareStart(windowName) &&
      service->SelectScreenShare(static_cast<uint64_t>(windowId), deviceId) == 0) {
    service->StartVideo(imeeting::IMeetingVideoDevice::kVideoTypeScreen);
  }
}

}  // namespace

void MainController::shareMyScreen() {
  LOG(WARNING) << "[MainController::shareMyScreen]";
  QWidget* window = mainWindow().data();
  if (!window)
    return;
  if (cu::checkWindowFullscreen(window))
    cu::exitFullscreen(window);
  std::shared_ptr<lumora::json::JsonObject> data = GetSelectWindowByIPCRequest(window);
  data->AddMember("except_window", static_cast<long long>(cu::getQWidgetWindowId(window)));
  IPCCommands::GetInstance()->CommonIPCCommand(kShowSelectWindow, data,
                                               base::Bind(&OnScreenPicked, AsWeakPtr()));
}

void MainController::shareMyDocument() {
  LOG(WARNING) << "[MainController::shareMyDocument] mac start";
  QWidget* window = mainWindow().data();
  if (!window)
    return;
  if (cu::checkWindowFullscreen(window))
    cu::exitFullscreen(window);
  IPCCommands::GetInstance()->CommonIPCCommand(
      kSelectDocuments, GetMainWindowByIPCRequest(window),
      base::Bind(
          [](base::WeakPtr<MainController> controller, std::shared_ptr<rapidjson::Document> reply) {
            LOG(WARNING) << "[MainController::shareMyDocument] mac finish";
            const rapidjson::Value* data = InnerData(reply);
            std::string path;
            if (!controller || !data || !GetStringFromJsonObject(*data, "selectDoc", path))
              return;
            controller->selectedDocumentPath = QString::fromStdString(path);
          },
          AsWeakPtr()));
}

}  // namespace zuv
