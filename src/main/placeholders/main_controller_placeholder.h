// Placeholder of the meeting UI controller, until the meeting window lands
// (see README.md): there is no meeting UI, so there is no controller.
//
//   zuv::MainController* controller = zuv::MainController::instance();
//   QWidget* window = controller ? controller->mainWindow().data() : nullptr;
//
// Threading: client thread 0 (the Qt main thread) only.

#ifndef MAIN_PLACEHOLDERS_MAIN_CONTROLLER_PLACEHOLDER_H_
#define MAIN_PLACEHOLDERS_MAIN_CONTROLLER_PLACEHOLDER_H_

#include <QPointer>
#include <QWidget>

namespace zuv {

class MainController final {
 public:
  // Null while no meeting UI exists: always, in this build.
  static MainController* instance() { return nullptr; }

  // The meeting main window, null when there is none.
  QPointer<QWidget> mainWindow() const { return QPointer<QWidget>(); }

 private:
  MainController() = default;
};

}  // namespace zuv

#endif  // MAIN_PLACEHOLDERS_MAIN_CONTROLLER_PLACEHOLDER_H_
