// zuv::ZuvMemberItemApplyMenu: the small menu with which the host answers
// one member's request to speak: agree to microphone and camera, to the
// microphone only, to the camera only, or reject. The member's row in the
// member list opens it from its hand button; a request row of the request
// list hangs it on its "Agree" button when the request asks for both.
//
//   auto* menu = new zuv::ZuvMemberItemApplyMenu(row, member);
//   menu->setApplyMsg(request);          // chooses the entries
//   menu->hideRejectAction(false);       // in the request row
//   connect(menu, &zuv::ZuvMemberItemApplyMenu::buttonTrigger, row, &Row::setButtonEnable);
//
// Each entry sends one control request about the member; the reply goes
// to zuv::apply::handleApplyResult. buttonTrigger(false) goes out when an
// entry is chosen and buttonTrigger(true) once the answer is in, or at
// once when nothing could be sent.
//
// Threading: the Qt main thread only; replies are bound to a weak pointer
// of the menu and dropped once it is gone.

#ifndef UI_MEMBER_MGR_ZUV_MEMBER_ITEM_APPLY_MENU_H_
#define UI_MEMBER_MGR_ZUV_MEMBER_ITEM_APPLY_MENU_H_

#include <stdint.h>

#include <memory>

#include <QMenu>

#include "base/memory/weak_ptr.h"

class QAction;
class QKeyEvent;

namespace meeting {
class MeetingMember;
namespace cgi {
namespace pb {
class PVControlApplyMsg;
}  // namespace pb
}  // namespace cgi
}  // namespace meeting

namespace zuv {

class UiMember;

class ZuvMemberItemApplyMenu final : public QMenu, public base::SupportsWeakPtr<ZuvMemberItemApplyMenu> {
  Q_OBJECT

 public:
  enum ApplyMessageType {
    kApplyMic = 0,
    kApplyCamera = 1,
    kApplyMicAndCamera = 2,
  };

  ZuvMemberItemApplyMenu(QWidget* parent, const std::shared_ptr<meeting::MeetingMember>& member);
  ~ZuvMemberItemApplyMenu() override;

  void setApplyMsg(const std::shared_ptr<meeting::cgi::pb::PVControlApplyMsg>& request);
  void setApplyType(int type);
  void hideRejectAction(bool visible);
  void bindActionForMenu();
  void doPvControl(bool agree, uint32_t control_type, uint32_t sub_type);

  QAction* micCameraAction() const { return micCameraAction_; }
  QAction* micAction() const { return micAction_; }
  QAction* cameraAction() const { return cameraAction_; }
  QAction* rejectAction() const { return rejectAction_; }

 signals:
  void buttonTrigger(bool enable);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void doAgreeMicCameraAction();
  void doAgreeMicAction();
  void doAgreeCameraAction();
  void doRejectApplyAction();

  std::shared_ptr<UiMember> member_;
  std::shared_ptr<meeting::cgi::pb::PVControlApplyMsg> request_;
  QAction* micCameraAction_ = nullptr;
  QAction* micAction_ = nullptr;
  QAction* cameraAction_ = nullptr;
  QAction* rejectAction_ = nullptr;
};

}  // namespace zuv

#endif  // UI_MEMBER_MGR_ZUV_MEMBER_ITEM_APPLY_MENU_H_
