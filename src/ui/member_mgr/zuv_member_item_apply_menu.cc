#include "ui/member_mgr/zuv_member_item_apply_menu.h"

#include <QAction>
#include <QKeyEvent>

#include "base/bind.h"
#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "model/pv_control.h"
#include "ui/member_mgr/zuv_apply_result.h"
#include "ui/ui_member.h"
#include "ui/widgets/ui_tool.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {

ZuvMemberItemApplyMenu::ZuvMemberItemApplyMenu(QWidget* parent,
                                               const std::shared_ptr<meeting::MeetingMember>& member)
    : QMenu(parent) {
  if (member)
    member_ = std::make_shared<UiMember>(member);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  UiTool::addCssClass(this, QStringLiteral("common-menu-style"), true);
  micCameraAction_ = new QAction(tr("Agree to Enable Mic and Camera"), this);
  micAction_ = new QAction(tr("Agree to Enable Mic Only"), this);
  cameraAction_ = new QAction(tr("Agree to Enable Camera Only"), this);
  rejectAction_ = new QAction(tr("Reject"), this);
  addAction(micCameraAction_);
  addAction(micAction_);
  addAction(cameraAction_);
  addAction(rejectAction_);
  bindActionForMenu();
}

ZuvMemberItemApplyMenu::~ZuvMemberItemApplyMenu() = default;

void ZuvMemberItemApplyMenu::setApplyMsg(const std::shared_ptr<meeting::cgi::pb::PVControlApplyMsg>& request) {
  request_ = request;
  setApplyType(apply::applyKind(request.get()));
}

void ZuvMemberItemApplyMenu::setApplyType(int type) {
  switch (type) {
    case kApplyMicAndCamera:
      micCameraAction_->setVisible(true);
      micAction_->setVisible(true);
      micAction_->setText(tr("Agree to Enable Mic Only"));
      cameraAction_->setVisible(true);
      cameraAction_->setText(tr("Agree to Enable Camera Only"));
      rejectAction_->setText(tr("Reject"));
      break;
    case kApplyCamera:
      micCameraAction_->setVisible(false);
      micAction_->setVisible(false);
      cameraAction_->setVisible(true);
      cameraAction_->setText(tr("Agree to Enable Camera"));
      rejectAction_->setText(tr("Reject to Enable Camera"));
      break;
    case kApplyMic:
      micCameraAction_->setVisible(false);
      micAction_->setVisible(true);
      micAction_->setText(tr("Agree to Enable Mic"));
      cameraAction_->setVisible(false);
      rejectAction_->setText(tr("Reject to Enable Mic"));
      break;
    default:
      break;
  }
}

void ZuvMemberItemApplyMenu::hideRejectAction(bool visible) {
  rejectAction_->setVisible(visible);
}

void ZuvMemberItemApplyMenu::bindActionForMenu() {
  connect(micCameraAction_, &QAction::triggered, this, [this] { doAgreeMicCameraAction(); });
  connect(micAction_, &QAction::triggered, this, [this] { doAgreeMicAction(); });
  connect(cameraAction_, &QAction::triggered, this, [this] { doAgreeCameraAction(); });
  connect(rejectAction_, &QAction::triggered, this, [this] { doRejectApplyAction(); });
}

void ZuvMemberItemApplyMenu::doAgreeMicCameraAction() {
  if (!request_)
    return;
  doPvControl(true, request_->control_type(), request_->subtype());
  QdxOssUtil::LogOfflineKV(apply::kStatisticsKey, "meeting_agree_both", 0);
}

void ZuvMemberItemApplyMenu::doAgreeMicAction() {
  if (!request_)
    return;
  doPvControl(true, request_->control_type(), 1);
  QdxOssUtil::LogOfflineKV(apply::kStatisticsKey, "meeting_justagree_mic", 0);
}

void ZuvMemberItemApplyMenu::doAgreeCameraAction() {
  if (!request_)
    return;
  doPvControl(true, request_->control_type(), 2);
  QdxOssUtil::LogOfflineKV(apply::kStatisticsKey, "meeting_justagree_video", 0);
}

void ZuvMemberItemApplyMenu::doRejectApplyAction() {
  if (!request_)
    return;
  doPvControl(false, apply::kAdminRejectApply, request_->subtype());
  QdxOssUtil::LogOfflineKV(apply::kStatisticsKey, "meeting_refuse_both", 0);
}

void ZuvMemberItemApplyMenu::doPvControl(bool agree, uint32_t control_type, uint32_t sub_type) {
  emit buttonTrigger(false);
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service || !member_) {
    // Nothing went out, so no answer will come to enable the buttons again.
    LOG(ERROR) << "[UI] ZuvMemberItemApplyMenu::doPvControl: no meeting service or member, nothing sent";
    emit buttonTrigger(true);
    return;
  }
  PvControlInfo info;
  info.control_type = control_type;
  info.subtype = sub_type;
  info.control_type_shadow = agree ? apply::kAdminAgreeApply : apply::kAdminRejectApply;
  info.vids = {member_->vId()};
  const uint64_t vid = member_->vId();
  service->MeetingControl(
      *GetPvControlReq(info),
      base::Bind(
          [](base::WeakPtr<ZuvMemberItemApplyMenu> menu, bool agreed, uint64_t applicant, long long error,
             const std::string& text, const meeting::cgi::pb::PVControlResp& resp) {
            if (!menu)
              return;
            emit menu->buttonTrigger(true);
            if (error == 0)
              apply::handleApplyResult(menu.get(), agreed, applicant, resp);
            else
              LOG(ERROR) << "operator()" << " errCode: " << error << ", errMsg: " << text;
          },
          AsWeakPtr(), agree, vid));
}

void ZuvMemberItemApplyMenu::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QMenu::keyPressEvent(event);
}

}  // namespace zuv
