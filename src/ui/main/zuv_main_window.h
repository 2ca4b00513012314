// The hidden start-up window. Start-up creates it and never shows it.
// Until the developer window lands, the build links a placeholder
// implementation (main/placeholders, see README.md): an empty main window
// with its title.
//
//   auto* window = new zuv::ZuvMainWindow();
//   window->setAttribute(Qt::WA_DeleteOnClose);
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_MAIN_WINDOW_H_
#define UI_MAIN_ZUV_MAIN_WINDOW_H_

#include <QMainWindow>

namespace zuv {

class ZuvMainWindow final : public QMainWindow {
 public:
  ZuvMainWindow();
  ~ZuvMainWindow() override;

  void updateWindowTitle();
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_MAIN_WINDOW_H_
