/*
 * Keeps style classes in a dynamic widget property and re-polishes widgets so that sheets see the
 * change, and offers helpers for scaling, screens and voice level icons. The class functions share
 * one path: read the list, change it, write it back, then refresh. The scaling functions share a
 * factor computed on first use, which needs a live QApplication.
 */
#include "ui/widgets/ui_tool.h"

#include <cmath>

#include <QApplication>
#include <QDesktopWidget>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QVariant>
#include <QVector>
#include <QWidget>

namespace {

const char kCssClassProperty[] = "css-class";

// Only stores the list. Setting a dynamic property does not restyle the widget, so callers run
// updateStyle() afterwards.
void writeCssClass(QWidget* w, const QStringList& classes) {
  w->setProperty(kCssClassProperty, classes);
}

// Children that are not widgets are not polished, but their own children
// are visited.
void repolish(QObject* object) {
  if (object->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(object);
    // The style has to drop what it applied before it can evaluate the property selectors again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
  }
  for (QObject* child : object->children())
    repolish(child);
}

}  // namespace

// With updateNow false the class is stored but not shown until a later polish, which lets a caller
// group several changes.
void UiTool::addCssClass(QWidget* w, const QString& cls, bool updateNow) {
  if (!w || cls.isEmpty())
    return;
  QStringList classes = cssClass(w);
  if (classes.contains(cls))
    return;
  classes.append(cls);
  writeCssClass(w, classes);
  if (updateNow)
    updateStyle(w);
}

void UiTool::removeCssClass(QWidget* w, const QString& cls) {
  if (!w || cls.isEmpty())
    return;
  QStringList classes = cssClass(w);
  // Removing one entry is enough, since addCssClass() and toggleCssClass() do not store
  // duplicates.
  if (!classes.removeOne(cls))
    return;
  writeCssClass(w, classes);
  updateStyle(w);
}

bool UiTool::hasCssClass(QWidget* w, const QString& cls) {
  if (!w || cls.isEmpty())
    return false;
  return cssClass(w).contains(cls);
}

bool UiTool::toggleCssClass(QWidget* w, const QString& cls) {
  if (!w || cls.isEmpty())
    return false;
  QStringList classes = cssClass(w);
  // removeOne() returns true when the class was there, so the negation is the state afterwards.
  // Toggling "b" on [a, b] leaves [a] and returns false; toggling it again appends it and returns
  // true.
  const bool present = !classes.removeOne(cls);
  if (present)
    classes.append(cls);
  writeCssClass(w, classes);
  updateStyle(w);
  return present;
}

void UiTool::clearCssClass(QWidget* w) {
  if (!w)
    return;
  writeCssClass(w, QStringList());
  updateStyle(w);
}

QStringList UiTool::cssClass(const QWidget* w) {
  if (!w)
    return QStringList();
  // A property never set yields an invalid QVariant, which converts to an empty list.
  return w->property(kCssClassProperty).toStringList();
}

void UiTool::setCssProperty(QWidget* w, const char* name, const QString& value) {
  if (!w || !name)
    return;
  w->setProperty(name, value);
  updateStyle(w);
}

QString UiTool::cssProperty(QWidget* w, const char* name) {
  if (!w || !name)
    return QString();
  return w->property(name).toString();
}

void UiTool::updateStyle(QWidget* w) {
  if (w)
    repolish(w);
}

void UiTool::bindQssFile(QWidget* w, const QString& path) {
  if (!w)
    return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return;
  QByteArray bytes = file.readAll();
  // For "a{}", a NUL and further bytes, nul is 3 and only "a{}" is kept.
  const int nul = bytes.indexOf('\0');
  if (nul >= 0)
    bytes.truncate(nul);
  w->setStyleSheet(QString::fromUtf8(bytes));
}

QString UiTool::getElidedText(const QString& text, const QFont& font, int width,
                              Qt::TextElideMode mode, int flags) {
  return QFontMetrics(font).elidedText(text, mode, width, flags);
}

namespace uihelper {

namespace {

// The logical DPI over 96, 0 until first use.
float g_dpi_scale = 0.0f;

// A value near zero means not computed yet. At 144 DPI the factor becomes 144 / 96 = 1.5 and is
// kept, so a later DPI change is not noticed.
float dpiScale() {
  if (std::fabs(g_dpi_scale) < 0.00001f) {
    float dpi_x = 96.0f;
    getDpi(&dpi_x, nullptr);
    g_dpi_scale = dpi_x / 96.0f;
  }
  return g_dpi_scale;
}

// count must not exceed the number of paths, as the array carries no length.
QVector<QIcon> loadIcons(const char* const* paths, int count) {
  QVector<QIcon> icons;
  for (int i = 0; i < count; ++i)
    icons.append(QIcon(QString::fromLatin1(paths[i])));
  return icons;
}

}  // namespace

void getDpi(float* dpiX, float* dpiY) {
  const QWidget* desktop = QApplication::desktop();
  if (dpiX)
    *dpiX = static_cast<float>(desktop->logicalDpiX());
  if (dpiY)
    *dpiY = static_cast<float>(desktop->logicalDpiY());
}

// The ratio of device pixels to logical pixels, a different measure from the DPI factor of
// dpiScaled().
double primaryScreenRatio() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

double dpiScaledUsingPrimaryScreenRatio(double v) {
  return v * primaryScreenRatio();
}

double dpiScaled(double v) {
  return v * dpiScale();
}

// Fractions are cut off, not rounded: at 1.25, 33x21 gives 41.25 and 26.25, so 41x26.
QSize dpiScaledSize(int w, int h) {
  return QSize(static_cast<int>(w * dpiScale()), static_cast<int>(h * dpiScale()));
}

QSize dpiScaledSize(const QSize& size) {
  return dpiScaledSize(size.width(), size.height());
}

QMargins dpiScaledMargins(int left, int top, int right, int bottom) {
  const float s = dpiScale();
  return QMargins(static_cast<int>(left * s), static_cast<int>(top * s),
                  static_cast<int>(right * s), static_cast<int>(bottom * s));
}

QMargins dpiScaledMargins(const QMargins& margins) {
  return dpiScaledMargins(margins.left(), margins.top(), margins.right(), margins.bottom());
}

// Climbs parents and not windows, so a dialog with a parent yields that parent's outermost
// ancestor. The cast holds because a widget's parent is itself a widget.
QWidget* getTopWindow(QWidget* w) {
  if (!w)
    return nullptr;
  QObject* top = w;
  while (top->parent())
    top = top->parent();
  return static_cast<QWidget*>(top);
}

QRect screenRect() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect();
}

// Upper limits are inclusive: 30 is low, 31 medium, 60 medium, 61 high. Only -1 means off; 0 and
// -2 both give none.
QIcon getVideoVoiceLevelIcon(int level) {
  static const char* const kPaths[] = {
      ":/icons/mic/video/icon_off.svg", ":/icons/mic/video/icon_none.svg",
      ":/icons/mic/video/icon_low.svg", ":/icons/mic/video/icon_medium.svg",
      ":/icons/mic/video/icon_high.svg"};
  // Loaded on the first call and shared by later ones; the order of the paths must match the
  // indices below.
  static const QVector<QIcon> icons = loadIcons(kPaths, 5);
  int index;
  if (level == -1)
    index = 0;
  else if (level < 1)
    index = 1;
  else if (level <= 30)
    index = 2;
  else if (level <= 60)
    index = 3;
  else
    index = 4;
  return icons[index];
}

// Has no off state, so -1 falls under none and each index is one lower than in the video variant.
QIcon getVoiceLevelIcon(int level) {
  static const char* const kPaths[] = {
      ":/icons/mic/voice/icon_none.svg", ":/icons/mic/voice/icon_low.svg",
      ":/icons/mic/voice/icon_medium.svg", ":/icons/mic/voice/icon_high.svg"};
  static const QVector<QIcon> icons = loadIcons(kPaths, 4);
  int index;
  if (level < 1)
    index = 0;
  else if (level <= 30)
    index = 1;
  else if (level <= 60)
    index = 2;
  else
    index = 3;
  return icons[index];
}

double twoPointtDistance(const QPoint& a, const QPoint& b) {
  // The differences are widened to double before squaring, so large distances do not overflow int.
  const double dx = a.x() - b.x();
  const double dy = a.y() - b.y();
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace uihelper
