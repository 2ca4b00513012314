/*
 * Builds a parentless window, 300 pixels wide, whose title is set on construction.
 */
#include "ui/main/zuv_main_window.h"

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
