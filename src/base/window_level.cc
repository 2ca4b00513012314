/*
 * Stores a numeric level on a widget's top-level window and turns it into a plain above-or-not
 * state for the window manager.
 */
#include "base/window_level.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWidget>

#include "desktop/x11_window_hints.h"

namespace cu {

namespace {

const char kWindowLevelProperty[] = "lumora-window-level";

}  // namespace

void SetWindowLevel(QWidget* widget, int level) {
  if (!widget)
    return;
  QWidget* top = widget->window();
  // Stored before the early returns, so GetWindowLevel() reports it whichever path follows.
  top->setProperty(kWindowLevelProperty, level);
  const bool above = level > kNormalWindowLevel;
  if (!top->isVisible()) {
    top->setWindowFlag(Qt::WindowStaysOnTopHint, above);
    return;
  }
  // Only under xcb is winId() an X11 window id.
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return;
  if (desktop::X11WindowHints* hints = desktop::X11WindowHints::ForDesktop())
    hints->SetKeepAbove(static_cast<uint32_t>(top->winId()), above);
}

int GetWindowLevel(const QWidget* widget) {
  if (!widget)
    return kNormalWindowLevel;
  // An unset property is an invalid QVariant, and toInt() gives 0 for it.
  return widget->window()->property(kWindowLevelProperty).toInt();
}

}  // namespace cu
