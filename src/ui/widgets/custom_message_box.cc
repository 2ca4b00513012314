/*
 * Assembles a question or notice from optional parts and turns the answer into a number. The
 * constructor creates a label or button only when its text or icon is given, so the member of an
 * omitted part stays null. The showNormalMessageBox() overloads end in showBox(), which picks a
 * modal run or a modeless window by the parent, while the middle-title variant runs modally by
 * itself. Clicks arrive in onButtonClicked(), which records the button before it ends the dialog.
 */
#include "ui/widgets/custom_message_box.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/owned_modal.h"
#include "ui/widgets/ui_tool.h"
#include "ui/widgets/ui_tool_mac.h"

namespace {

const char kInfoIconPath[] = ":/icons/common/tips_info.svg";

// NoIcon gives a null QIcon, for which the constructor adds no icon label.
QIcon iconOfType(CustomMessageBox::IconType type) {
  return type == CustomMessageBox::InfoIcon ? QIcon(QString::fromLatin1(kInfoIconPath)) : QIcon();
}

QPushButton* newBoxButton(const QString& text, const char* css_class, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFlat(true);
  button->setMinimumSize(80, 26);
  UiTool::addCssClass(button, QString::fromLatin1(css_class), false);
  return button;
}

QLabel* newTextLabel(const QString& text, const char* style, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setStyleSheet(QString::fromLatin1(style));
  label->setTextFormat(Qt::PlainText);
  label->setOpenExternalLinks(false);
  label->setWordWrap(true);
  label->setText(text);
  return label;
}

// Parentless boxes are shown modeless and own themselves; a box with a
// parent may go with it while it runs.
int showBox(CustomMessageBox* box, QWidget* parent) {
  if (parent)
    return ExecOwnedModal(box);
  // No caller gets a pointer to this box, so closing it has to delete it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  // Adds to the frameless dialog flags set by CustomDialog. It has to come before show(), because
  // changing the flags of a visible window hides it.
  box->setWindowFlags(box->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
  box->show();
  return -1;
}

}  // namespace

CustomMessageBox::CustomMessageBox(QWidget* parent, const QString& text,
                                   const QString& informativeText, const QString& okText,
                                   const QString& cancelText, const QIcon& icon)
    : CustomDialog(parent) {
  // Overrides the size limits that CustomDialog set, so long texts cannot stretch the box.
  setFixedSize(438, 178);
  button_box_ = new QDialogButtonBox(this);
  if (!okText.isEmpty()) {
    ok_button_ = newBoxButton(okText, "message-box-ok-button", nullptr);
    // The button box takes ownership of the parentless button. Roles affect its placement; the
    // result is decided in onButtonClicked().
    button_box_->addButton(ok_button_, QDialogButtonBox::YesRole);
  }
  if (!cancelText.isEmpty()) {
    cancel_button_ = newBoxButton(cancelText, "message-box-cancel-button", nullptr);
    button_box_->addButton(cancel_button_, QDialogButtonBox::NoRole);
  }
  button_box_->setContentsMargins(20, 20, 20, 20);

  text_layout_ = new QVBoxLayout();
  text_layout_->setMargin(0);
  text_layout_->setSpacing(10);
  if (!text.isEmpty()) {
    text_label_ = newTextLabel(text, "color:white; font-size:14px;", this);
    text_layout_->addWidget(text_label_);
  }
  if (!informativeText.isEmpty()) {
    informative_label_ = newTextLabel(informativeText, "color:rgb(130,130,130); font-size:12px",
                                      this);
    text_layout_->addWidget(informative_label_);
  }

  auto* row = new QHBoxLayout();
  row->setContentsMargins(32, 3, 32, 0);
  row->setSpacing(10);
  if (!icon.isNull()) {
    icon_label_ = new QLabel(this);
    icon_label_->setFixedSize(20, 20);
    icon_label_->setPixmap(icon.pixmap(20, 20));
    icon_label_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_label_, 0, Qt::AlignTop);
  }
  row->addLayout(text_layout_);

  customLayout()->addLayout(row);
  // The stretch takes up spare height, holding the texts at the top and the buttons at the bottom.
  customLayout()->addStretch();
  customLayout()->addWidget(button_box_, 0, Qt::AlignBottom);

  UiToolMac::setWindowPopupLevel(this);
  // Connected to the button box and not to single buttons, so buttons added later through
  // addButton() are covered as well.
  connect(button_box_, &QDialogButtonBox::clicked, this, &CustomMessageBox::onButtonClicked);
}

void CustomMessageBox::addWidget(QWidget* widget) {
  text_layout_->addWidget(widget);
}

void CustomMessageBox::addButton(QPushButton* button) {
  button_box_->addButton(button, QDialogButtonBox::AcceptRole);
}

void CustomMessageBox::onButtonClicked(QAbstractButton* button) {
  // Stored first, because accept() and reject() end the modal run, after which the caller may ask
  // for clickedButton().
  clicked_button_ = button;
  // Without a cancel text cancel_button_ is null. The first test keeps a null argument from
  // matching it, so that case accepts, as does a button from addButton().
  if (button && button == cancel_button_)
    reject();
  else
    accept();
}

// static
QPushButton* CustomMessageBox::redButton(const QString& text) {
  // Has no parent until addButton() hands it to a button box; until then the caller owns it.
  auto* button = new QPushButton(text);
  button->setMinimumSize(80, 26);
  UiTool::addCssClass(button, QStringLiteral("message-box-red-button"), false);
  return button;
}

// static
QPushButton* CustomMessageBox::redBorderButton(const QString& text) {
  auto* button = new QPushButton(text);
  button->setMinimumSize(80, 26);
  UiTool::addCssClass(button, QStringLiteral("message-box-red-border-button"), false);
  return button;
}

// static
int CustomMessageBox::showNormalMessageBox(QWidget* parent, const QString& text,
                                           const QString& informativeText,
                                           const QString& okText, const QString& cancelText,
                                           const QIcon& icon) {
  return showBox(new CustomMessageBox(parent, text, informativeText, okText, cancelText, icon),
                 parent);
}

// static
int CustomMessageBox::showNormalMessageBox(QWidget* parent, const QString& text,
                                           const QString& informativeText,
                                           const QString& okText, const QString& cancelText,
                                           IconType iconType) {
  return showNormalMessageBox(parent, text, informativeText, okText, cancelText,
                              iconOfType(iconType));
}

// static
int CustomMessageBox::showNormalMessageBox(QWidget* parent, const QString& text,
                                           const QString& informativeText,
                                           const QString& okText) {
  // The empty cancel text leaves out the cancel button, and passing QIcon() selects the overload
  // that takes an icon.
  return showNormalMessageBox(parent, text, informativeText, okText, QString(), QIcon());
}

// static
int CustomMessageBox::showOKMessageBox(QWidget* parent, const QString& text) {
  return showNormalMessageBox(parent, text, QString(), tr("OK"));
}

// static
int CustomMessageBox::showIKnowMessageBox(QWidget* parent, const QString& text) {
  return showNormalMessageBox(parent, text, QString(), tr("Get it"));
}

// static
int CustomMessageBox::showMiddleTitleTextMessageBox(QWidget* parent, const QString& title,
                                                    const QString& text, const QString& okText,
                                                    const QString& cancelText,
                                                    IconType iconType) {
  // The main text stays empty, so |text| appears as the grey secondary label. Going round
  // showBox() is what keeps the box modal with a null parent, so -1 is not returned here.
  auto* box = new CustomMessageBox(parent, QString(), text, okText, cancelText, iconOfType(iconType));
  box->setWindowTitle(title);
  box->text_layout_->setContentsMargins(0, 10, 0, 0);
  return ExecOwnedModal(box);
}
