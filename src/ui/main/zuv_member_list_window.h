// zuv::ZuvMemberListWindow: the member management column of the meeting
// main window. The window places it (docked beside its client area, or
// over a dark mask in overlay mode) and shows or hides it; this widget
// only lists the meeting's members under a title. The full panel (search,
// invitations, host actions) replaces this one where the window makes it
// (MakeMemberListWindow in zuv_main_frames.h).
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_MEMBER_LIST_WINDOW_H_
#define UI_MAIN_ZUV_MEMBER_LIST_WINDOW_H_

#include <memory>

#include <QWidget>

#include "ui/main_controller/meeting_observer.h"

class QLabel;
class QListWidget;

namespace zuv {

class MainController;

class ZuvMemberListWindow final : public QWidget, public MeetingObserver {
  Q_OBJECT

 public:
  static constexpr int kWidth = 280;

  ZuvMemberListWindow(QWidget* window, const std::shared_ptr<MainController>& controller);
  ~ZuvMemberListWindow() override;

  // The title above the list ("Participants" or the host's wording).
  void changeManageText(const QString& text);
  QString manageText() const;
  int memberCount() const;

  // MeetingObserver:
  void OnMemberJoined(const std::shared_ptr<meeting::MeetingMember>& member) override;
  void OnMemberLeaved(const std::shared_ptr<meeting::MeetingMember>& member) override;
  void OnGroupChanged() override;

 private:
  void refresh();

  std::shared_ptr<MainController> controller_;
  QLabel* title_ = nullptr;
  QListWidget* list_ = nullptr;
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_MEMBER_LIST_WINDOW_H_
