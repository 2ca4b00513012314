/*
 * Translates stick and pop-up requests into cu::SetWindowLevel calls that differ only in level.
 */
#include "ui/widgets/ui_tool_mac.h"

#include "base/window_level.h"

void UiToolMac::setWindowStickOnTop(QWidget* w, bool on) {
  cu::SetWindowLevel(w, on ? cu::kFloatingWindowLevel : cu::kNormalWindowLevel);
}

void UiToolMac::setWindowPopupLevel(QWidget* w) {
  cu::SetWindowLevel(w, cu::kPopUpMenuWindowLevel);
}
