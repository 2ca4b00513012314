/*
 * Builds the widgets that the main widget stacks, and offers a few casts and calls that spare it
 * most of their classes. Nothing built here is kept: a frame belongs to its Qt parent, or to the
 * caller while it has none. The document functions also wire the frame's signals and start its
 * work before they return, so a result may arrive before the caller has put the frame in the
 * stack. The helpers at the end accept any frame, null included, and do nothing when it is of
 * another class.
 */
#include "ui/main/zuv_main_frames.h"

#include <QFileInfo>

#include "base/logging.h"
#include "ui/base/zuv_css_class.h"
#include "ui/main/zuv_main_widget.h"
#include "ui/main_controller/main_controller.h"
#include "ui/member_mgr/zuv_member_list_window.h"
#include "ui/share_doc/zuv_voip_document_layout.h"
#include "ui/share_doc/zuv_voip_document_load_widget.h"
#include "ui/share_doc/zuv_voip_document_upload_widget.h"
#include "ui/share_screen/zuv_voip_screen_layout.h"
#include "ui/widgets/floating_scroll_bar.h"
#include "ui/unstart_meeting/zuv_unstart_meeting_widget.h"
#include "ui/video/zuv_voip_video_widget.h"
#include "ui/voice/voip_voice_layout.h"

namespace zuv {

QWidget* MakeMainFrame(ZuvMainFrame kind, QWidget* parent,
                       const std::shared_ptr<MainController>& controller) {
  // The switch has no default, so a value outside the enumerators falls through to the last
  // return. The null given there and for the document kinds is ignored by
  // ZuvMainWidget::showFrame.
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
    case ZuvMainFrame::kShareDocument:
      // Made with their document by the functions below.
      return nullptr;
  }
  return nullptr;
}

QWidget* MakeUploadDocumentFrame(QWidget* parent, const std::shared_ptr<MainController>& controller,
                                 const QString& path) {
  auto* upload = new ZuvVoipDocumentUploadWidget(parent, controller);
  upload->upload(path);
  return upload;
}

QWidget* MakeLoadDocumentFrame(QWidget* parent, const std::shared_ptr<MainController>& controller,
                               const std::vector<std::string>& urls,
                               std::function<void(bool loaded)> done) {
  auto* load = new ZuvVoipDocumentLoadWidget(parent, controller);
  // Both connections are made before load() so that a result emitted during that call is not
  // missed. With the frame itself as context they end when it is deleted. The callback is invoked
  // unchecked, so it must not be empty.
  QObject::connect(load, &ZuvVoipDocumentLoadWidget::load_finished, load, [done] { done(true); });
  QObject::connect(load, &ZuvVoipDocumentLoadWidget::load_failed, load, [done] { done(false); });
  if (!urls.empty())
    load->load(urls[0]);
  return load;
}

QWidget* MakeShareDocumentFrame(ZuvMainWidget* mainWidget,
                                const std::shared_ptr<MainController>& controller,
                                uint64_t presenterVid, const std::vector<std::string>& urls,
                                std::function<void()> ready) {
  auto* layout = new ZuvVoipDocumentLayout(nullptr, controller);
  layout->setParent(mainWidget);
  if (ready) {
    // The flag lives on the heap because the lambda's captures are const and copies of it must
    // share one state. It is set before ready() runs, so a signal emitted again from inside that
    // call is ignored too.
    auto once = std::make_shared<bool>(false);
    QObject::connect(layout, &ZuvVoipDocumentLayout::readyToShow, mainWidget, [ready, once] {
      if (*once)
        return;
      *once = true;
      ready();
    });
  }
  // Without a controller there is no own member, and the mode stays viewer. A non-null member
  // therefore also proves that the controller can be dereferenced below.
  std::shared_ptr<meeting::MeetingMember> self = controller ? controller->meeting().self() : nullptr;
  ZuvVoipDocumentLayout::DOC_SHARE_MODE mode = ZuvVoipDocumentLayout::DOC_SHARE_MODE_VIEWER;
  if (self && self->Vid() == presenterVid) {
    static const QStringList kPictures = {"png", "jpg", "jpeg", "bmp"};
    // As written: "PNG" is presented as a document.
    const QString suffix = QFileInfo(controller->selectedDocumentPath).suffix();
    // For the presenter, a selected path ending in "photo.png" gives the picture mode and
    // "slides.pdf" the plain sharer mode. Everyone else stays a viewer whatever the path is.
    mode = kPictures.contains(suffix) ? ZuvVoipDocumentLayout::DOC_SHARE_MODE_SHARER_PICTURE
                                      : ZuvVoipDocumentLayout::DOC_SHARE_MODE_SHARER;
  }
  layout->setOperateMode(mode);
  QObject::connect(layout, &ZuvVoipDocumentLayout::showMemberList, mainWidget,
                   &ZuvMainWidget::onShowMemberList);
  QObject::connect(mainWidget, &ZuvMainWidget::showMemberListButton, layout,
                   &ZuvVoipDocumentLayout::onShowMemberListButton);
  // Comes last, so the mode and the connections are in place before pages start to load.
  layout->loadDocumentList(urls);
  return layout;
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

// qobject_cast gives null for a null frame as well as for another class, so an empty stack needs
// no check by the caller.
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
