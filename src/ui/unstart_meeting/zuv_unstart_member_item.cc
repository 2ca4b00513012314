/*
 * Builds the tile's widgets by hand and leaves their content to the updater. The constructor hands
 * the same member to the base class, the updater and the UI record, then runs setupUi(), which
 * makes the form first and lets the updater fill it second. The raw pointers in the form only give
 * access: the widgets themselves belong to the Qt parent chain that starts at the tile.
 */
#include "ui/unstart_meeting/zuv_unstart_member_item.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>

#include "ui/base/zuv_css_class.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/wlabel.h"

namespace zuv {

// The widgets of the form "UnstartMemberItem"; all are children of the
// tile.
struct ZuvUnstartMemberItem::Form {
  QHBoxLayout* horizontalLayout = nullptr;
  AvatarWidget* avatar_widget = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  WLabel* name_label = nullptr;
};

ZuvUnstartMemberItem::ZuvUnstartMemberItem(QWidget* parent,
                                           ZuvVoipItemStyle style,
                                           const std::shared_ptr<meeting::MeetingMember>& member)
    : ZuvVoipStyledItem(parent, style, member), updater_(member, style, false), uiMember_(member) {
  setupUi();
  initCssClass();
}

// Defined here because the unique_ptr needs the complete Form to delete it, and the header only
// declares that struct.
ZuvUnstartMemberItem::~ZuvUnstartMemberItem() = default;

void ZuvUnstartMemberItem::setupUi() {
  setupForm();
  // Must follow setupForm(), whose new label still shows a placeholder that the member's name has
  // to replace.
  updater_.setupUi(this);
}

void ZuvUnstartMemberItem::initCssClass() {
  setUnderMemberItemCssClass(this);
}

AvatarWidget* ZuvUnstartMemberItem::avatarWidget() const {
  // Null until setupForm() has run, so callers that may come earlier have to check.
  return form_ ? form_->avatar_widget : nullptr;
}

WLabel* ZuvUnstartMemberItem::nameLabel() const {
  return form_ ? form_->name_label : nullptr;
}

void ZuvUnstartMemberItem::setupForm() {
  // A second set-up replaces the first form instead of stacking a second
  // one beside it.
  if (form_) {
    // Deleting the avatar also deletes its children, the vertical layout and the name label. The
    // outer layout is the tile's own child and needs its own delete, as a widget accepts no second
    // layout while it has one.
    delete form_->avatar_widget;
    delete form_->horizontalLayout;
  }
  form_ = std::make_unique<Form>();

  // A name set by the owner is kept, also when the form is built again.
  if (objectName().isEmpty())
    setObjectName("UnstartMemberItem");
  resize(40, 40);
  setMinimumSize(QSize(40, 40));
  setMaximumSize(QSize(40, 40));
  setFocusPolicy(Qt::NoFocus);

  form_->horizontalLayout = new QHBoxLayout(this);
  form_->horizontalLayout->setSpacing(0);
  form_->horizontalLayout->setObjectName("horizontalLayout");
  form_->horizontalLayout->setContentsMargins(0, 0, 0, 0);

  form_->avatar_widget = new AvatarWidget(this);
  form_->avatar_widget->setObjectName("avatar_widget");
  form_->avatar_widget->setMinimumSize(QSize(40, 40));
  form_->avatar_widget->setMaximumSize(QSize(40, 40));

  form_->verticalLayout = new QVBoxLayout(form_->avatar_widget);
  form_->verticalLayout->setSpacing(0);
  form_->verticalLayout->setObjectName("verticalLayout");
  form_->verticalLayout->setContentsMargins(0, 0, 0, 0);
  // The spacer takes the height the label leaves and so pushes the name down to the avatar's lower
  // edge.
  form_->verticalLayout->addItem(new QSpacerItem(20, 14, QSizePolicy::Minimum, QSizePolicy::Expanding));

  form_->name_label = new WLabel(form_->avatar_widget);
  form_->name_label->setObjectName("name_label");
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHorizontalStretch(1);
  policy.setVerticalStretch(1);
  // setSizePolicy() replaces the whole policy, so the label's own height-for-width flag is carried
  // over.
  policy.setHeightForWidth(form_->name_label->sizePolicy().hasHeightForWidth());
  form_->name_label->setSizePolicy(policy);
  form_->name_label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  form_->verticalLayout->addWidget(form_->name_label);

  form_->horizontalLayout->addWidget(form_->avatar_widget);

  setWindowTitle(QString());
  form_->name_label->setText(QCoreApplication::translate("UnstartMemberItem", "Name"));
  form_->name_label->setProperty("css-class",
                                 QVariant(QCoreApplication::translate("UnstartMemberItem", "member-name")));
}

}  // namespace zuv
