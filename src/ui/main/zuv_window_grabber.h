// Saves pictures of a window every few seconds, as the X server shows it:
// the demo and the end-to-end tests watch a meeting window this way on a
// display nobody looks at (made by the automation, zuv_meeting_automation.h).
//
//   new ZuvWindowGrabber(window, "/tmp/shots", "ada", 3);
//   -> /tmp/shots/ada-0001.png, ada-0002.png, ... every 3 s
//
// The folder must exist; a picture that cannot be written is logged once
// and the grabber stops. The file name is the given name's letters, digits,
// '-' and '_' only.
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_WINDOW_GRABBER_H_
#define UI_MAIN_ZUV_WINDOW_GRABBER_H_

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

namespace zuv {

class ZuvWindowGrabber final : public QObject {
 public:
  // A child of |window|; |seconds| from 1 to 3600.
  ZuvWindowGrabber(QWidget* window, const QString& folder, const QString& name, int seconds);

  // Saves one picture now; false when none could be written.
  bool grabNow();
  int count() const { return count_; }

 private:
  QPointer<QWidget> window_;
  QString folder_;
  QString name_;
  QTimer* timer_ = nullptr;
  int count_ = 0;
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_WINDOW_GRABBER_H_
