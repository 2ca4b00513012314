/*
 * Builds a vertical column from one list of member tiles, voice or video by the meeting's type,
 * with the under-stage list below it. The lists are children of this widget, and the layout
 * controller that works on both is made last, when they exist. The meeting type is read only
 * during this one build.
 */
#include "ui/base/zuv_small_member_list_widget.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/component/voip_layout_controller.h"
#include "ui/main_controller/main_controller.h"
#include "ui/video/zuv_voip_video_item_list.h"
#include "ui/voice/voip_voice_item_list.h"

ZuvSmallMemberListWidget::ZuvSmallMemberListWidget(QWidget* parent) : BaseWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

ZuvSmallMemberListWidget::~ZuvSmallMemberListWidget() {
  // The controller watches the lists: it goes before they do.
  layout_controller_.reset();
}

void ZuvSmallMemberListWidget::initMemberList(const std::shared_ptr<zuv::MainController>& controller) {
  controller_ = controller;
  setupUi();
}

void ZuvSmallMemberListWidget::setupUi() {
  // The layout controller doubles as the mark that the build is done. A null controller builds
  // nothing and leaves a later call free to do it.
  if (layout_controller_ || !controller_)
    return;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setAlignment(Qt::AlignTop);
  zuv::ZuvVoipItemList* top = nullptr;
  if (controller_->meeting().isVoiceMeeting()) {
    voice_list_ = new zuv::ZuvVoipVoiceItemList(4, zuv::kParticipantsStyle, true);
    top = voice_list_;
  } else {
    video_list_ = new zuv::ZuvVoipVideoItemList(zuv::kParticipantsStyle, true);
    video_list_->setIsSmallMemberList(true);
    video_list_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    video_list_->setFixedWidth(kVideoListWidth);
    // The scroll area is handed over only here, so one set after the build does not reach the
    // list.
    video_list_->setScrollArea(scroll_area_);
    top = video_list_;
  }
  top->setParent(this);
  layout->addWidget(top);
  under_list_ = new zuv::ZuvVoipUnderMemberItemList(zuv::kMainStyle);
  under_list_->setParent(this);
  layout->addWidget(under_list_);
  setLayout(layout);
  layout_controller_ = std::make_shared<zuv::ZuvVoipLayoutController>(controller_, top, under_list_);
  layout_controller_ptr_ = layout_controller_.get();
}

void ZuvSmallMemberListWidget::RefreshContent() {
  if (video_list_)
    video_list_->RefreshItemVideos();
}
