#include "ui/main/zuv_main_frames.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "base/logging.h"
#include "ui/main_controller/main_controller.h"

namespace zuv {

namespace {

QString Tr(const char* text) {
  return QCoreApplication::translate("zuv::ZuvMainWidget", text);
}

// Stands in for a frame whose library has not landed.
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
                       const std::shared_ptr<MainController>& /*controller*/) {
  switch (kind) {
    case ZuvMainFrame::kVoice:
      return MakePlaceholderFrame(Tr("Voice meeting"), "voice_frame", parent);
    case ZuvMainFrame::kVideo:
      return MakePlaceholderFrame(Tr("Video meeting"), "video_frame", parent);
    case ZuvMainFrame::kUnstart:
      return MakePlaceholderFrame(Tr("The meeting has not started yet"), "unstart_frame", parent);
    case ZuvMainFrame::kShareScreen:
      return MakePlaceholderFrame(Tr("Screen sharing"), "share_screen_frame", parent);
    case ZuvMainFrame::kUploadDocument:
    case ZuvMainFrame::kLoadDocument:
      return MakePlaceholderFrame(Tr("Loading the document"), "document_load_frame", parent);
    case ZuvMainFrame::kShareDocument:
      return MakePlaceholderFrame(Tr("Document sharing"), "share_document_frame", parent);
  }
  return nullptr;
}

void ShowUnstartMeetingInfo(QWidget* /*frame*/) {}

ZuvVoipVideoWidget* AsVideoWidget(QWidget* /*frame*/) {
  return nullptr;
}

void SwitchMyselfVideoToLargeMode(ZuvVoipVideoWidget* /*video*/) {}

void SwitchToSmallVideoMode(ZuvVoipVideoWidget* /*video*/) {}

}  // namespace zuv
