// The drawn title bar of a CustomTitleBarWindow: one row of three areas,
// the stick area (stay on top, switch to the mini window), the centre area
// (the owning window's own title content, in centerLayout) and the
// system-button area (minimise, maximise or restore, close).
//
// The order follows the platform's window buttons: on macOS the system
// buttons come first (close, minimise, maximise); elsewhere, as on Linux
// desktops, the stick area leads and minimise, maximise, close end the row.
// All five buttons always exist; the flags given at construction choose
// which are visible. The narrower side area is widened to the wider one so
// that the centre content stays centred.
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_TITLE_BAR_WIDGET_H_
#define UI_WIDGETS_TITLE_BAR_WIDGET_H_

#include <QList>
#include <QString>

#include "ui/widgets/base_widget.h"

class QHBoxLayout;
class QLayout;
class QPushButton;

class TitleBarWidget : public BaseWidget {
  Q_OBJECT

 public:
  struct SysButtonCreateParams {
    TitleBarSysButtonType type;
    QString cssClass;
    // SLOT() text of the bar's slot for clicked(bool); empty for none.
    QString slot;
    QString toolTip;
    bool checkable;
    QPushButton** target;
  };

  TitleBarWidget(QWidget* parent, QFlags<TitleBarSysButtonType> buttons);

  QList<SysButtonCreateParams> sysButtonsCreateParams();
  void createSysButtons(const QList<SysButtonCreateParams>& params);
  void createSysButton(const SysButtonCreateParams& params);
  bool isMacOSX() const;
  void updateMaxButtonUI(bool maximized);
  void setCloseButtonVisible(bool visible);
  void setMaxButtonVisible(bool visible);
  void setMinButtonVisible(bool visible);
  // Room at the head of the system-button area.
  void setLeftWidgetHeadSpace(unsigned space);
  // The width the visible content of |layout| takes.
  int calcWidgetTotalWidthForLayout(QLayout* layout);
  void adjustTitlebarWidth();

  QHBoxLayout* centerLayout = nullptr;
  QPushButton* maxButton = nullptr;
  QPushButton* stickButton = nullptr;
  QPushButton* switchButton = nullptr;
  QPushButton* closeButton = nullptr;
  QPushButton* minButton = nullptr;

 signals:
  void onStick(bool sticked);
  void onMinimize();
  void onMaximize();
  void onClose();
  void onSwitchMini();

 public slots:
  void onStickButtonClick(bool checked);
  void onSwitchButtonClick(bool);
  void onMinButtonClick(bool);
  void onMaxButtonClick(bool checked);
  void onCloseButtonClick(bool);

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  friend class TitleBarWidgetTest;

  void initControls();

  QFlags<TitleBarSysButtonType> buttons_;
  QHBoxLayout* main_layout_ = nullptr;
  QHBoxLayout* stick_area_layout_ = nullptr;
  QWidget* stick_area_ = nullptr;
  QHBoxLayout* sys_button_area_layout_ = nullptr;
  QWidget* sys_button_area_ = nullptr;
  QWidget* center_widget_ = nullptr;
};

#endif  // UI_WIDGETS_TITLE_BAR_WIDGET_H_
