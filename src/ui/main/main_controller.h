// The meeting UI controller, as far as the shell uses it. Until the
// meeting window lands, the build links a placeholder implementation
// (main/placeholders, see README.md): there is no meeting UI, so there is
// no controller.
//
//   zuv::MainController* controller = zuv::MainController::instance();
//   QWidget* window = controller ? controller->mainWindow().data() : nullptr;
//
// Threading: client thread 0 (the Qt main thread) only.

#ifndef UI_MAIN_MAIN_CONTROLLER_H_
#define UI_MAIN_MAIN_CONTROLLER_H_

#include <QPointer>
#include <QWidget>

namespace zuv {

class MainController final {
 public:
  // Null while no meeting UI exists.
  static MainController* instance();

  // The meeting main window, null when there is none.
  QPointer<QWidget> mainWindow() const;

 private:
  MainController();
};

}  // namespace zuv

#endif  // UI_MAIN_MAIN_CONTROLLER_H_
