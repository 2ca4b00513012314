#include "ui/main/zuv_main_frames.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "base/logging.h"
#include "ui/base/zuv_css_class.h"
#include "ui/main_controller/main_controller.h"
#include "ui/member_mgr/zuv_member_list_window.h"
#include "ui/share_screen/zuv_voip_screen_layout.h"
#include "ui/unstart_meeting/zuv_unstart_meeting_widget.h"
#include "ui/video/zuv_voip_video_widget.h"
#include "ui/voice/voip_voice_layout.h"

namespace zuv {

namespace {

QString Tr(const char* text) {
  return QCoreApplication::translate("zuv::ZuvMainWidget", text);
}

// Stands in for a sharing frame until the document and screen panels land.
QWidget* MakePlaceholderFrame(const QString& text, const char* objectName, QWidget* parent) {
  auto* frame = new QWidget(parent);
  frame->setObjectName(QString::fromLatin1(objectName));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(text, frame);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("color:#787878; font-size:14px;"));
  layout->addWidget(label);
  return frame;
}

}  // namespace

QWidget* MakeMainFrame(ZuvMainFrame kind, QWidget* parent,
                       const std::shared_ptr<MainController>& controller) {
  switch (kind) {
    case ZuvMainFrame::kVoice: {
      auto* voice = new ZuvVoipVoiceLayout(kMainStyle, controller);
      voice->setParent(parent);
      return voice;
    }
    case ZuvMainFrame::kVideo: {
      auto* video = new ZuvVoipVideoWidget(kMainStyle, controller);
      video->setParent(parent);
      video->initWidget();
      return video;
    }
    case ZuvMainFrame::kUnstart:
      return new UnstartMeetingWidget(parent, controller);
    case ZuvMainFrame::kShareScreen:
      return new ZuvVoipScreenLayout(parent, controller);
    case ZuvMainFrame::kUploadDocument:
    case ZuvMainFrame::kLoadDocument:
      return MakePlaceholderFrame(Tr("Loading the document"), "document_load_frame", parent);
    case ZuvMainFrame::kShareDocument:
      return MakePlaceholderFrame(Tr("Document sharing"), "share_document_frame", parent);
  }
  return nullptr;
}

ZuvVoipScreenLayout* MakeShareScreenFrame(const std::shared_ptr<MainController>& controller) {
  return new ZuvVoipScreenLayout(nullptr, controller);
}

ZuvMemberListWindow* MakeMemberListWindow(QWidget* window,
                                          const std::shared_ptr<MainController>& controller) {
  return new ZuvMemberListWindow(window, controller);
}

void ShowUnstartMeetingInfo(QWidget* frame) {
  if (auto* unstart = qobject_cast<UnstartMeetingWidget*>(frame))
    unstart->setUnstartMeetingInfo();
}

ZuvVoipVideoWidget* AsVideoWidget(QWidget* frame) {
  return qobject_cast<ZuvVoipVideoWidget*>(frame);
}

void SwitchMyselfVideoToLargeMode(ZuvVoipVideoWidget* video) {
  if (video)
    video->switchMyselfVideoToLargeMode();
}

void SwitchToSmallVideoMode(ZuvVoipVideoWidget* video) {
  if (video)
    video->switchToSmallVideoMode();
}

}  // namespace zuv
