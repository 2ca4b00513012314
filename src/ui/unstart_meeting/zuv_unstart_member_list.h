// zuv::ZuvUnstartMemeberList (spelled so): the strip under the host's tile
// of a meeting not yet started: a grey line that counts the invitees who
// will be called when the meeting starts, and up to eight of their tiles
// side by side, centred.
//
//   auto* invitees = new zuv::ZuvUnstartMemeberList(controller, layout);
//   invitees->updateList(vids);   // asks the main client about them
//
// Each call with ids sends one user-information request over IPC; each
// answer with records rebuilds the whole row. An answer that comes after
// the strip is gone is dropped; an empty one changes nothing.
//
// Threading: the Qt main thread only; the answer arrives there.

#ifndef UI_UNSTART_MEETING_ZUV_UNSTART_MEMBER_LIST_H_
#define UI_UNSTART_MEETING_ZUV_UNSTART_MEMBER_LIST_H_

#include <memory>
#include <vector>

#include <QWidget>

#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/meeting/room/lumora_user_info.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace zuv {

class MainController;
class ZuvUnstartMemberItem;

class ZuvUnstartMemeberList : public QWidget, public base::SupportsWeakPtr<ZuvUnstartMemeberList> {
  Q_OBJECT

 public:
  ZuvUnstartMemeberList(const std::shared_ptr<MainController>& controller, QWidget* parent);
  ~ZuvUnstartMemeberList() override;

  // Requests the user information of |vids|; nothing for none.
  void updateList(const std::vector<unsigned long long>& vids);
  // The answer of that request.
  void onLumoraUserInfo(const meeting::LumoraUserInfoList& records);

  QLabel* titleLabel() const { return titleLabel_; }
  // The tiles, left to right.
  std::vector<ZuvUnstartMemberItem*> tiles() const;

 private:
  void clearRow();

  QLabel* titleLabel_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  std::shared_ptr<MainController> controller_;
  const int maxTiles_ = 8;
};

}  // namespace zuv

#endif  // UI_UNSTART_MEETING_ZUV_UNSTART_MEMBER_LIST_H_
