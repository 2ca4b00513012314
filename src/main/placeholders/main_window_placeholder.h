// Placeholder of the hidden start-up window, until the developer window
// lands (see README.md): an empty main window with its title. Start-up
// creates it and never shows it.
//
//   auto* window = new zuv::ZuvMainWindow();
//   window->setAttribute(Qt::WA_DeleteOnClose);
//
// Threading: the Qt main thread only.

#ifndef MAIN_PLACEHOLDERS_MAIN_WINDOW_PLACEHOLDER_H_
#define MAIN_PLACEHOLDERS_MAIN_WINDOW_PLACEHOLDER_H_

#include <QMainWindow>

namespace zuv {

class ZuvMainWindow final : public QMainWindow {
 public:
  ZuvMainWindow();
  ~ZuvMainWindow() override;

  void updateWindowTitle();
};

}  // namespace zuv

#endif  // MAIN_PLACEHOLDERS_MAIN_WINDOW_PLACEHOLDER_H_
