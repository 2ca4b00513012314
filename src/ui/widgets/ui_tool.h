// Small services of every window: style classes on widgets, a style sheet
// bound from a file, eliding, DPI-scaled sizes, screens and top windows,
// and the icons of a member's voice level.
//
// Style classes: the dynamic property "css-class" holds a QStringList of
// names; style sheets select on it with `[css-class~="name"]`. Qt evaluates
// property selectors when a widget is polished, so a change that must show
// at once is followed by a re-polish of the widget and its descendants.
//
//   UiTool::addCssClass(button, "off-state", true);
//   if (UiTool::hasCssClass(button, "off-state")) ...
//
// Threading: GUI thread only. Every UiTool function does nothing, or gives
// an empty or false result, for a null widget or an empty class name.

#ifndef UI_WIDGETS_UI_TOOL_H_
#define UI_WIDGETS_UI_TOOL_H_

#include <QIcon>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QFont;
class QWidget;

class UiTool {
 public:
  UiTool() = delete;

  // Adds |cls| when absent (and re-polishes only when |updateNow|); a class
  // already present changes nothing and re-polishes nothing.
  static void addCssClass(QWidget* w, const QString& cls, bool updateNow);
  // Removes |cls| and re-polishes, only when it was present.
  static void removeCssClass(QWidget* w, const QString& cls);
  static bool hasCssClass(QWidget* w, const QString& cls);
  // Returns whether |cls| is present afterwards; always re-polishes.
  static bool toggleCssClass(QWidget* w, const QString& cls);
  static void clearCssClass(QWidget* w);
  static QStringList cssClass(const QWidget* w);
  static void setCssProperty(QWidget* w, const char* name, const QString& value);
  static QString cssProperty(QWidget* w, const char* name);
  // Re-polishes |w| and every widget below it.
  static void updateStyle(QWidget* w);
  // Sets the file's text (UTF-8, up to the first NUL) as |w|'s own sheet; a
  // file that cannot be opened changes nothing.
  static void bindQssFile(QWidget* w, const QString& path);
  static QString getElidedText(const QString& text, const QFont& font, int width,
                               Qt::TextElideMode mode, int flags = 0);
};

namespace uihelper {

// Logical DPI of the desktop, through the pointers that are not null.
void getDpi(float* dpiX, float* dpiY);
// devicePixelRatio of the primary screen, 1.0 without one.
double primaryScreenRatio();
double dpiScaledUsingPrimaryScreenRatio(double v);
// Scaled by the desktop's logical DPI over 96, computed once.
double dpiScaled(double v);
QSize dpiScaledSize(int w, int h);
QSize dpiScaledSize(const QSize& size);
QMargins dpiScaledMargins(int left, int top, int right, int bottom);
QMargins dpiScaledMargins(const QMargins& margins);
// The outermost ancestor of |w|; |w| without a parent; null for null.
QWidget* getTopWindow(QWidget* w);
QRect screenRect();
// The mic icon of a video tile: -1 off, below 1 none, to 30 low, to 60
// medium, above that high.
QIcon getVideoVoiceLevelIcon(int level);
// The mic icon of a voice tile: below 1 none, to 30 low, to 60 medium,
// above that high (no off icon).
QIcon getVoiceLevelIcon(int level);
double twoPointtDistance(const QPoint& a, const QPoint& b);

}  // namespace uihelper

#endif  // UI_WIDGETS_UI_TOOL_H_
