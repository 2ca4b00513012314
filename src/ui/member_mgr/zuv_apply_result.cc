#include "ui/member_mgr/zuv_apply_result.h"

#include <QObject>
#include <QString>

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_controller.h"
#include "ui/toolbar/zuv_ui_utils.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {
namespace apply {

int applyKind(const meeting::cgi::pb::PVControlApplyMsg* request) {
  if (!request)
    return -1;
  if (request->control_type() != kControlOpenCamera)
    return 0;
  if (request->subtype() == 3)
    return 2;
  return request->subtype() == 2 ? 1 : 0;
}

void handleApplyResult(QWidget* parent, bool agree, uint64_t applicantVid,
                       const meeting::cgi::pb::PVControlResp& resp) {
  LOG(WARNING) << "[UI] handleApplyResult agree:" << agree << " vid:" << applicantVid
               << " result_type:" << resp.result_type() << " control_type:" << resp.control_type();
  switch (resp.result_type()) {
    case kResultLimited:
      if (resp.control_type() == kControlOpenCamera) {
        UiUtils::Box box;
        box.parent = parent;
        box.title = QObject::tr("Number of speaking members reaches the limit. Disable a member's mic and camera.");
        box.ok = QObject::tr("Disable");
        box.cancel = QObject::tr("Not now");
        box.icon = 1;
        if (UiUtils::RunMessageBox(box) == 1) {
          if (MainController* controller = MainController::instance())
            controller->showMemberManager(true);
        }
      } else {
        UiUtils::ShowPVControlRespResultType(
            parent, QObject::tr("Number of speaking members reaches the limit. Mute a member first."));
      }
      return;
    case kResultSucc:
      ToastWidget2::showTip(agree ? QObject::tr("Agreed") : QObject::tr("Rejected"), ToastWidget2::ICON_COMPLETE,
                            ToastWidget2::POSITION_CENTER, false, 20, nullptr);
      if (meeting::MeetingService* service = GetCurrentMeetingInterface())
        service->ClearPVControlApplyMsgByApplyVid(applicantVid);
      return;
    default:
      return;
  }
}

}  // namespace apply
}  // namespace zuv
