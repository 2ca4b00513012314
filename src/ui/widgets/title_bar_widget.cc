/*
 * Builds a row of three areas, fills two of them with buttons from a parameter list, and turns
 * clicks into signals for the owner. The constructor must make the layouts before the buttons that
 * go into them. Afterwards a resize of the centre area, seen through an event filter, leads to a
 * fresh measurement of the visible content and, where there is room, new fixed widths for the side
 * areas.
 */
#include "ui/widgets/title_bar_widget.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QSysInfo>

#include "ui/widgets/ui_tool.h"

namespace {

const char kMaxIconPath[] = ":/icons/common/icon_max_normal.svg";
const char kRestoreIconPath[] = ":/icons/common/icon_return_normal.svg";

}  // namespace

TitleBarWidget::TitleBarWidget(QWidget* parent, QFlags<TitleBarSysButtonType> buttons)
    : BaseWidget(parent), buttons_(buttons) {
  setAttribute(Qt::WA_MouseTracking);
  setStyleSheet(QStringLiteral("font:12px; font-family:'Microsoft YaHei';"));
  UiTool::addCssClass(this, QStringLiteral("sys-title-bar"), false);
  initControls();
  createSysButtons(sysButtonsCreateParams());
}

void TitleBarWidget::initControls() {
  stick_area_layout_ = new QHBoxLayout();
  stick_area_layout_->setMargin(0);
  stick_area_layout_->setSpacing(0);
  stick_area_layout_->setContentsMargins(0, 5, 0, 0);
  stick_area_layout_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  stick_area_ = new QWidget(this);
  stick_area_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  stick_area_->setLayout(stick_area_layout_);

  sys_button_area_layout_ = new QHBoxLayout();
  sys_button_area_layout_->setMargin(0);
  sys_button_area_layout_->setSpacing(0);
  sys_button_area_layout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  sys_button_area_ = new QWidget(this);
  sys_button_area_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  sys_button_area_->setContentsMargins(0, 0, 0, 0);
  sys_button_area_->setLayout(sys_button_area_layout_);

  centerLayout = new QHBoxLayout();
  centerLayout->setMargin(0);
  center_widget_ = new QWidget(this);
  center_widget_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  center_widget_->setLayout(centerLayout);
  // The centre takes the stretch, so its size changes with the bar and with its neighbours;
  // watching it catches both.
  center_widget_->installEventFilter(this);

  main_layout_ = new QHBoxLayout();
  main_layout_->setMargin(0);
  main_layout_->setAlignment(Qt::AlignVCenter);
  if (isMacOSX()) {
    main_layout_->addWidget(sys_button_area_);
    main_layout_->addWidget(center_widget_, 1);
    main_layout_->addWidget(stick_area_);
  } else {
    main_layout_->addWidget(stick_area_);
    main_layout_->addWidget(center_widget_, 1);
    main_layout_->addWidget(sys_button_area_);
  }
  setLayout(main_layout_);
}

// Each entry points at the member that will receive the button. Stick and maximise are checkable
// because clicked(bool) then carries the new state; for the others it is false.
QList<TitleBarWidget::SysButtonCreateParams> TitleBarWidget::sysButtonsCreateParams() {
  const SysButtonCreateParams stick = {SysButtonStick,
                                       QStringLiteral("sys-stick-button"),
                                       QString::fromLatin1(SLOT(onStickButtonClick(bool))),
                                       tr("Sticky on top", "置顶"),
                                       true,
                                       &stickButton};
  const SysButtonCreateParams mini = {SysButtonSwitch,
                                      QStringLiteral("sys-switch-button"),
                                      QString::fromLatin1(SLOT(onSwitchButtonClick(bool))),
                                      tr("Mini window", "迷你窗"),
                                      false,
                                      &switchButton};
  const SysButtonCreateParams min = {SysButtonMin,
                                     QStringLiteral("sys-min-button"),
                                     QString::fromLatin1(SLOT(onMinButtonClick(bool))),
                                     tr("Minimize", "最小化"),
                                     false,
                                     &minButton};
  const SysButtonCreateParams max = {SysButtonMax,
                                     QStringLiteral("sys-max-button"),
                                     QString::fromLatin1(SLOT(onMaxButtonClick(bool))),
                                     tr("Maximize", "最大化"),
                                     true,
                                     &maxButton};
  const SysButtonCreateParams close = {SysButtonClose,
                                       QStringLiteral("sys-close-button"),
                                       QString::fromLatin1(SLOT(onCloseButtonClick(bool))),
                                       tr("Close", "关闭"),
                                       false,
                                       &closeButton};
  // createSysButton() sends stick and mini to one area and the rest to the other, so the order
  // counts within each area: here the stick area reads mini, stick, and otherwise stick, mini.
  if (isMacOSX())
    return {close, min, max, mini, stick};
  return {stick, mini, min, max, close};
}

void TitleBarWidget::createSysButtons(const QList<SysButtonCreateParams>& params) {
  for (const SysButtonCreateParams& p : params)
    createSysButton(p);
  sys_button_area_layout_->addSpacing(0);
  updateMaxButtonUI(false);
}

void TitleBarWidget::createSysButton(const SysButtonCreateParams& p) {
  auto* button = new QPushButton(this);
  button->setFlat(true);
  button->setToolTip(p.toolTip);
  button->setCheckable(p.checkable);
  button->setCursor(Qt::PointingHandCursor);
  // A button without its flag is made hidden, not left out, so setMinButtonVisible() and its like
  // can show it later.
  button->setVisible(buttons_.testFlag(p.type));
  button->setStyleSheet(
      QStringLiteral("QToolTip{color:#5f5f5f;border:none;background-color:#f8f8f8;}"));
  UiTool::addCssClass(button, p.cssClass, false);
  UiTool::addCssClass(button, QStringLiteral("sys-button"), false);
  button->setIconSize(QSize(32, 24));
  if (p.target)
    *p.target = button;
  // Connected by name at run time, so a misspelt slot still compiles and then fails to connect.
  if (!p.slot.isEmpty())
    connect(button, SIGNAL(clicked(bool)), this, p.slot.toLatin1().constData());
  if (p.type == SysButtonSwitch || p.type == SysButtonStick)
    stick_area_layout_->addWidget(button);
  else
    sys_button_area_layout_->addWidget(button);
}

bool TitleBarWidget::isMacOSX() const {
  return QSysInfo::kernelType() == QLatin1String("darwin");
}

void TitleBarWidget::updateMaxButtonUI(bool maximized) {
  if (!maxButton)
    return;
  // Built on the first call and shared by all bars; QIcon needs the application object, which
  // would not exist yet for a namespace-level icon.
  static const QIcon max_icon(QString::fromLatin1(kMaxIconPath));
  static const QIcon restore_icon(QString::fromLatin1(kRestoreIconPath));
  // setChecked() does not emit clicked(), so this cannot lead back into onMaxButtonClick().
  maxButton->setChecked(maximized);
  maxButton->setIcon(maximized ? restore_icon : max_icon);
  maxButton->setToolTip(maximized ? tr("Restore", "还原") : tr("Maximize", "最大化"));
}

void TitleBarWidget::setCloseButtonVisible(bool visible) {
  if (closeButton)
    closeButton->setVisible(visible);
}

void TitleBarWidget::setMaxButtonVisible(bool visible) {
  if (maxButton)
    maxButton->setVisible(visible);
}

void TitleBarWidget::setMinButtonVisible(bool visible) {
  if (minButton)
    minButton->setVisible(visible);
}

void TitleBarWidget::setLeftWidgetHeadSpace(unsigned space) {
  // Each call puts a further spacer in front, so calls add up: 10 and then 5 give 15.
  sys_button_area_layout_->insertSpacing(0, static_cast<int>(space));
}

// Sums spacers, visible widgets and, by recursion, widgets with a layout of their own. Three
// visible 40 px buttons with spacing 6 and no margins give 120 + 2 * 6 = 132.
int TitleBarWidget::calcWidgetTotalWidthForLayout(QLayout* layout) {
  if (!layout || !layout->isEnabled())
    return 0;
  int total = 0;
  int widgets = 0;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QSpacerItem* spacer = item->spacerItem()) {
      total += spacer->geometry().width();
    } else if (QWidget* widget = item->widget()) {
      // Also false while an ancestor is hidden, so before the bar is shown its widgets add
      // nothing.
      if (!widget->isVisible())
        continue;
      QLayout* own = widget->layout();
      if (own && own->isEnabled()) {
        total += calcWidgetTotalWidthForLayout(own);
      } else {
        total += widget->width();
        ++widgets;
      }
    }
  }
  if (widgets > 1)
    total += (widgets - 1) * layout->spacing();
  const QMargins margins = layout->contentsMargins();
  return total + margins.left() + margins.right();
}

void TitleBarWidget::adjustTitlebarWidth() {
  // Measured from the contents, not from the areas, so a width fixed by an earlier run is not
  // taken as the new need.
  const int stick = calcWidgetTotalWidthForLayout(stick_area_layout_);
  const int sys = calcWidgetTotalWidthForLayout(sys_button_area_layout_);
  const int wider = std::max(stick, sys);
  const int center = calcWidgetTotalWidthForLayout(centerLayout);
  // What is left for the narrower area once the centre and the wider area have their room. At
  // width 400, with stick 60, sys 120, centre 100 and spacing 6: 400 - (100 + 120 + 12) = 168,
  // above 120, so stick is widened to 120.
  const int free_room = width() - (center + wider + 2 * main_layout_->spacing());
  if (free_room > wider) {
    if (stick > sys)
      sys_button_area_->setFixedWidth(wider);
    else
      stick_area_->setFixedWidth(wider);
  } else if (free_room > sys) {
    // Too little room for equal sides: the narrower area goes back to its own width, undoing an
    // earlier widening. In the example above, a centre of 160 leaves 108, so the next branch sets
    // stick to 60. With less room than either needs, the widths stay as they were.
    sys_button_area_->setFixedWidth(sys);
  } else if (free_room > stick) {
    stick_area_->setFixedWidth(stick);
  }
}

bool TitleBarWidget::eventFilter(QObject* obj, QEvent* ev) {
  if (obj == center_widget_ && ev->type() == QEvent::Resize)
    adjustTitlebarWidth();
  return BaseWidget::eventFilter(obj, ev);
}

void TitleBarWidget::onStickButtonClick(bool checked) {
  // The tip names what the next click will do, not the current state.
  if (stickButton)
    stickButton->setToolTip(checked ? tr("Unsticky", "取消置顶") : tr("Sticky on top", "置顶"));
  emit onStick(checked);
}

void TitleBarWidget::onSwitchButtonClick(bool) {
  emit onSwitchMini();
}

void TitleBarWidget::onMinButtonClick(bool) {
  emit onMinimize();
}

void TitleBarWidget::onMaxButtonClick(bool checked) {
  // Directly connected slots run first, so the look set from |checked| below is the one that
  // stays.
  emit onMaximize();
  updateMaxButtonUI(checked);
}

void TitleBarWidget::onCloseButtonClick(bool) {
  emit onClose();
}
