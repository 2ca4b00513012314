#include "main/placeholders/main_window_placeholder.h"

namespace zuv {

ZuvMainWindow::ZuvMainWindow() : QMainWindow(nullptr) {
  setFixedWidth(300);
  updateWindowTitle();
}

ZuvMainWindow::~ZuvMainWindow() = default;

void ZuvMainWindow::updateWindowTitle() {
  setWindowTitle(QStringLiteral("Lumora meeting"));
}

}  // namespace zuv
