// Saves pictures of a window every few seconds, as the X server shows it,
// when the environment asks for it: the demo and the end-to-end test watch
// a meeting window this way on a display nobody looks at.
//
//   LUMORA_WINDOW_GRAB_DIR=/tmp/shots LUMORA_WINDOW_GRAB_NAME=ada lumora-meeting ...
//   -> /tmp/shots/ada-0001.png, ada-0002.png, ... every LUMORA_WINDOW_GRAB_SECONDS (3)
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
  // A grabber of |window| when LUMORA_WINDOW_GRAB_DIR is set, else null.
  static ZuvWindowGrabber* CreateFromEnvironment(QWidget* window);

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
