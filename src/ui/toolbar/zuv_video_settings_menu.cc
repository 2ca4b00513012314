#include "ui/toolbar/zuv_video_settings_menu.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyleOption>
#include <QWidgetAction>

#include "base/common_utils.h"
#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_controller.h"
#include "ui/widgets/ui_tool.h"
#include "utils/meeting_config/meeting_config.h"

namespace zuv {

namespace {

constexpr int kStatisticsKey = 79505634;
constexpr char kBeautyKey[] = "meeting_facebeauty_level";
constexpr char kMirrorKey[] = "meeting_enable_video_mirror";
constexpr char kCheckIcon[] = ":/icons/common/check.svg";
constexpr double kVideoAspect = 1.77;

}  // namespace

void setWidgetActionVisible(QWidgetAction* action, bool visible) {
  if (!action)
    return;
  action->setVisible(visible);
  if (QWidget* widget = action->defaultWidget())
    widget->setVisible(visible);
}

// ZuvCustomMenuItem ----------------------------------------------------------------

ZuvCustomMenuItem::ZuvCustomMenuItem(QWidget* parent) : QWidget(parent) {
  setFixedHeight(28);
  setContentsMargins(15, 0, 15, 0);
  setStyleSheet(QStringLiteral("QWidget:hover {background-color:rgb(78,78,78);}"));
  setMouseTracking(true);
  auto* layout = new QHBoxLayout(this);
  layout->setAlignment(Qt::AlignVCenter);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  iconLabel_ = new QLabel(this);
  iconLabel_->setFixedSize(16, 16);
  layout->addWidget(iconLabel_);
  layout->addSpacing(4);
  textLabel_ = new QLabel(this);
  textLabel_->setMouseTracking(true);
  textLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  textLabel_->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; color:white; }"));
  layout->addWidget(textLabel_);
  layout->addSpacing(30);
  checkBox_ = new QCheckBox(this);
  checkBox_->setLayoutDirection(Qt::RightToLeft);
  checkBox_->setStyleSheet(QStringLiteral(
      "QCheckBox { spacing: 0px; }QCheckBox::indicator { width:16px; height:16px; }"
      "QCheckBox::indicator:unchecked { image:url(:/icons/common/checkbox_unchecked_black.svg);}"
      "QCheckBox::indicator:checked { image:url(:/icons/common/icon_checkbox_on_normal.svg);}"
      "QCheckBox::indicator:checked:hover { image:url(:/icons/common/icon_checkbox_on_hover.svg);}"));
  layout->addWidget(checkBox_);
  connect(checkBox_, &QCheckBox::stateChanged, this, &ZuvCustomMenuItem::checkStateChanged);
}

void ZuvCustomMenuItem::setText(const QString& text) {
  textLabel_->setText(text);
}

void ZuvCustomMenuItem::setIconStyleSheet(const QString& style) {
  iconLabel_->setStyleSheet(style);
}

void ZuvCustomMenuItem::setChecked(bool checked) {
  checkBox_->setChecked(checked);
}

void ZuvCustomMenuItem::blockCheckboxSignals(bool block) {
  checkBox_->blockSignals(block);
}

void ZuvCustomMenuItem::mouseReleaseEvent(QMouseEvent* event) {
  // The check box takes its own clicks; the rest of the row toggles it.
  if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
    checkBox_->toggle();
  QWidget::mouseReleaseEvent(event);
}

void ZuvCustomMenuItem::paintEvent(QPaintEvent* /*event*/) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// ZuvBeautySliderPopupWidget -----------------------------------------------------

constexpr int ZuvBeautySliderPopupWidget::kDefaultLevel;

ZuvBeautySliderPopupWidget::ZuvBeautySliderPopupWidget(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(300, 48);
  setObjectName(QStringLiteral("beauty_window"));
  auto* frame = new QFrame(this);
  frame->setFixedSize(300, 48);
  frame->setStyleSheet(QStringLiteral("QFrame { background-color:rgba(10,10,10,75%); border-radius:5px}"));
  auto* low = new QLabel(this);
  low->setFixedSize(20, 20);
  low->setStyleSheet(QStringLiteral("background:transparent; image:url(:/icons/btn_icon_beauty1.svg);"));
  auto* high = new QLabel(this);
  high->setFixedSize(20, 20);
  high->setStyleSheet(QStringLiteral("background:transparent; image:url(:/icons/btn_icon_beauty2.svg);"));
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, 100);
  slider_->setFixedHeight(20);
  slider_->setFixedWidth(132);
  slider_->setStyleSheet(QStringLiteral(
      "QSlider::groove:horizontal { background-color:rgba(10,10,10,75%); height: 4px;}"
      "QSlider::handle:horizontal { background: #159CFF; width: 12px; height: 12px; margin-top: -4px; "
      "margin-bottom: -4px; border-radius: 6px;}"
      "QSlider::add-page:horizontal { background: #FFFFFF; border: none; border-radius: 2px; }"
      "QSlider::sub-page:horizontal { background: #5AA4F0; border: none; border-radius: 2px; }"));
  slider_->installEventFilter(this);
  okButton_ = new QPushButton(tr("OK"), this);
  okButton_->setFixedSize(72, 28);
  okButton_->setStyleSheet(QStringLiteral(
      "QPushButton { color:white; font-size:12px; font-family:'Microsoft YaHei'; border:none; "
      "border-radius:3px; background:qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0886F0, "
      "stop:0.5 #1E90F5, stop:1 #41ACF8); }"
      "QPushButton:hover { background:#1E90F5; }"
      "QPushButton:pressed { background:#41ACF8; }"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 10, 10, 10);
  layout->addWidget(low);
  layout->addWidget(slider_);
  layout->addWidget(high);
  layout->addStretch();
  layout->addWidget(okButton_);
  connect(okButton_, &QPushButton::clicked, this, &ZuvBeautySliderPopupWidget::onApplyClicked);
  connect(slider_, &QSlider::valueChanged, this, &ZuvBeautySliderPopupWidget::applyValue);
  controller_ = MainController::instance();
  mainWindow_ = controller_ ? controller_->mainWindow() : QPointer<QWidget>();
  if (mainWindow_)
    mainWindow_->installEventFilter(this);
  cu::setWindowPopupLevel(this);
}

ZuvBeautySliderPopupWidget::~ZuvBeautySliderPopupWidget() {
  if (mainWindow_)
    mainWindow_->removeEventFilter(this);
}

// static
int ZuvBeautySliderPopupWidget::levelAtX(double x, int width, int minimum, int maximum) {
  if (width <= 0)
    return minimum;
  const double share = static_cast<double>(qRound(x)) / width;
  return minimum + static_cast<int>(share * (maximum - minimum));
}

// static
QPoint ZuvBeautySliderPopupWidget::popupPosition(const QSize& parent, const QSize& popup) {
  const int w = parent.width();
  const int h = parent.height();
  int videoWidth = w;
  int videoHeight = static_cast<int>(w / kVideoAspect);
  if (h < videoHeight) {
    videoWidth = static_cast<int>(h * kVideoAspect);
    videoHeight = h;
  }
  const int x = videoWidth / 2 - popup.width() / 2 + (w - videoWidth) / 2;
  const int y = videoHeight - popup.height() - 40;
  return QPoint(x, y);
}

void ZuvBeautySliderPopupWidget::applyValue(int value) {
  level_ = value;
  meeting::MeetingService* service = controller_ ? controller_->meetingService() : nullptr;
  if (service)
    service->SetFaceBeautyLevel(value);
}

void ZuvBeautySliderPopupWidget::onApplyClicked() {
  MeetingConfig::GetInstance()->SetMeetingConfig(QString::fromLatin1(kBeautyKey), level_);
  emit applied();
  close();
}

void ZuvBeautySliderPopupWidget::adjustPosition() {
  QWidget* parent = parentWidget();
  if (!parent || !parent->isVisible())
    return;
  move(parent->mapToGlobal(popupPosition(parent->size(), size())));
}

void ZuvBeautySliderPopupWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const int stored = MeetingConfig::GetInstance()->GetIntValue(QString::fromLatin1(kBeautyKey), kDefaultLevel);
  if (slider_->value() != stored)
    slider_->setValue(stored);
  else
    level_ = stored;
  adjustPosition();
}

void ZuvBeautySliderPopupWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool ZuvBeautySliderPopupWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == slider_) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::LeftButton) {
        const int value =
            levelAtX(press->localPos().x(), slider_->width(), slider_->minimum(), slider_->maximum());
        if (value != slider_->value())
          slider_->setValue(value);
      }
    } else if (event->type() == QEvent::WindowDeactivate) {
      close();
    }
  } else if (watched == mainWindow_.data() &&
             (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    adjustPosition();
  }
  return QWidget::eventFilter(watched, event);
}

// ZuvVideoSettingsMenu -------------------------------------------------------------

ZuvVideoSettingsMenu::ZuvVideoSettingsMenu(QWidget* parent, const std::shared_ptr<MainController>& controller)
    : QMenu(parent), controller_(controller) {
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  UiTool::addCssClass(this, QStringLiteral("common-menu-style"), false);
  setMinimumWidth(180);
  if (controller_) {
    connect(controller_.get(), &MainController::cameraDeviceChanged, this,
            &ZuvVideoSettingsMenu::onCameraDeviceChanged);
  }
  createCamerasAction();
  createVideoSettingAction();
  if (controller_)
    controller_->addMeetingObserver(this);
}

ZuvVideoSettingsMenu::~ZuvVideoSettingsMenu() {
  if (controller_)
    controller_->removeMeetingObserver(this);
}

bool ZuvVideoSettingsMenu::isCameraAction(QAction* action) const {
  return action && action != beautyAction_ && action != mirrorAction_;
}

bool ZuvVideoSettingsMenu::isSupportBeauty() const {
  meeting::MeetingService* service = controller_ ? controller_->meetingService() : nullptr;
  return service && service->IsSupportFaceBeauty();
}

void ZuvVideoSettingsMenu::onCameraDeviceChanged(std::vector<std::string> devices, bool changed) {
  LOG(INFO) << "[ZuvVideoSettingsMenu::onCameraDeviceChanged] cameras:" << devices.size()
            << " changed:" << changed;
}

void ZuvVideoSettingsMenu::createCamerasAction() {
  meeting::MeetingService* service = controller_ ? controller_->meetingService() : nullptr;
  if (!service)
    return;
  const std::list<std::string> cameras = service->GetCameraList();
  if (cameras.size() < 2)
    return;
  const QString current = QString::fromStdString(service->GetCurrentCamera());
  QAction* before = beautyAction_;
  auto* title = new QWidgetAction(this);
  auto* label = new QLabel(tr("Select Camera"), this);
  label->setStyleSheet(QStringLiteral(
      "QLabel { font:10px; color:rgba(255,255,255,0.5); padding-left:13px; padding-bottom:2px; }"));
  title->setDefaultWidget(label);
  insertAction(before, title);
  for (const std::string& camera : cameras) {
    auto* action = new QAction(QString::fromStdString(camera), this);
    if (action->text() == current)
      action->setIcon(QIcon(QString::fromLatin1(kCheckIcon)));
    connect(action, &QAction::triggered, this, &ZuvVideoSettingsMenu::onCameraSelectedAction);
    insertAction(before, action);
  }
  QAction* separator = new QAction(this);
  separator->setSeparator(true);
  insertAction(before, separator);
  currentCamera_ = current;
  cameraItems_ = true;
}

void ZuvVideoSettingsMenu::createVideoSettingAction() {
  if (!controller_ || !controller_->meeting().isVideoMeeting())
    return;
  beautyAction_ = new QAction(QIcon(QStringLiteral(":/icons/more_menu_beauty.svg")), tr("Set Video Beauty"),
                              this);
  connect(beautyAction_, &QAction::triggered, this, &ZuvVideoSettingsMenu::onVideoBeautyAction);
  addAction(beautyAction_);
  mirrorItem_ = new ZuvCustomMenuItem(this);
  mirrorItem_->setIconStyleSheet(
      QStringLiteral("QLabel { background:transparent; image:url(:/icons/more_menu_mirror.svg); }"));
  mirrorItem_->setText(tr("Video Mirroring"));
  connect(mirrorItem_, &ZuvCustomMenuItem::checkStateChanged, this,
          &ZuvVideoSettingsMenu::onVideoMirrorAction);
  mirrorAction_ = new QWidgetAction(this);
  mirrorAction_->setDefaultWidget(mirrorItem_);
  addAction(mirrorAction_);
}

void ZuvVideoSettingsMenu::updateMenu() {
  for (QAction* action : actions()) {
    if (action == beautyAction_ || action == mirrorAction_)
      continue;
    removeAction(action);
    action->deleteLater();
  }
  cameraItems_ = false;
  createCamerasAction();
  if (beautyAction_) {
    const bool sharing = controller_ && (controller_->isSharingScreen() || controller_->isSharingDocument());
    beautyAction_->setVisible(isSupportBeauty() && !sharing);
  }
  if (mirrorItem_) {
    mirrorItem_->blockCheckboxSignals(true);
    mirrorItem_->setChecked(MeetingConfig::GetInstance()->GetBoolValue(QString::fromLatin1(kMirrorKey), true));
    mirrorItem_->blockCheckboxSignals(false);
  }
  adjustSize();
}

void ZuvVideoSettingsMenu::onCameraSelectedAction() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action || action->text() == currentCamera_)
    return;
  if (meeting::MeetingService* service = controller_ ? controller_->meetingService() : nullptr)
    service->SelectCamera(action->text().toStdString());
}

void ZuvVideoSettingsMenu::OnSelectCameraChanged(const std::string& camera) {
  const QString name = QString::fromStdString(camera);
  if (name != currentCamera_) {
    for (QAction* action : actions()) {
      if (!isCameraAction(action) || action->isSeparator())
        continue;
      if (action->text() == currentCamera_)
        action->setIcon(QIcon());
      else if (action->text() == name)
        action->setIcon(QIcon(QString::fromLatin1(kCheckIcon)));
    }
  }
  currentCamera_ = name;
}

void ZuvVideoSettingsMenu::onVideoBeautyAction(bool /*checked*/) {
  if (!controller_ || controller_->isSharingScreen() || controller_->isSharingDocument())
    return;
  QdxOssUtil::LogOfflineKV(kStatisticsKey, "meeting_fair_click", 0);
  if (!beautyPopup_) {
    beautyPopup_ = new ZuvBeautySliderPopupWidget(controller_->getMainWidget());
    const std::weak_ptr<MainController> weak = controller_;
    connect(beautyPopup_, &ZuvBeautySliderPopupWidget::applied, this, [weak] {
      if (std::shared_ptr<MainController> controller = weak.lock())
        controller->switchToSmallVideoMode();
    });
  }
  if (beautyPopup_->isHidden())
    controller_->switchMyselfVideoToLargeMode();
  beautyPopup_->show();
}

void ZuvVideoSettingsMenu::onVideoMirrorAction(int state) {
  const bool mirror = state == Qt::Checked;
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  if (service)
    service->SetVideoMirror(mirror);
  MeetingConfig::GetInstance()->SetBoolValue(QString::fromLatin1(kMirrorKey), mirror);
  if (service && !service->IsLocalOpenCamera() && isVisible()) {
    ToastWidget2::showTip(mirror ? tr("The mirroring effect will be enabled for the video.")
                                 : tr("The mirroring effect will be disabled for the video."),
                          ToastWidget2::ICON_COMPLETE, ToastWidget2::POSITION_CENTER, false, 20, nullptr);
  }
  const uint64_t meetingId = controller_ ? controller_->meeting().qdxMeetingId() : 0;
  QdxOssUtil::LogOfflineKV(kStatisticsKey, mirror ? "meeting_video_mirror_turnon" : "meeting_video_mirror_turnoff",
                           0, "strid=" + std::to_string(meetingId));
}

}  // namespace zuv
