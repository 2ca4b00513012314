/*
 * Moves render views into and out of one widget's black frame, following the stream id the widget
 * is given. Setting an id gives back the former stream's view, asks the current source for a new
 * one and wires its clicks; a reset or the destructor undoes this. The attached_ flag says that a
 * view was asked for, the frame's children say whether one came, and a view is given back only
 * when both hold. Clicks from either kind of view end in the clicked signal. The avatar picture is
 * loaded apart from this, through avatar_picture_.
 */
#include "ui/component/video_render_widget.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariant>

#include "base/common_utils.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_video_device_rkv_impl.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_opengl_view.h"

namespace {

// The meeting service's views; nothing without a service.
class ServiceViewSource final : public VideoRenderWidget::ViewSource {
 public:
  std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> CreateRenderView(
      const std::string& stream_id) override {
    meeting::MeetingService* service = meeting::MeetingService::GetInstance();
    return service ? service->CreateRenderView(stream_id) : nullptr;
  }
  void DetroyRenderView(const std::string& stream_id) override {
    if (meeting::MeetingService* service = meeting::MeetingService::GetInstance())
      service->DetroyRenderView(stream_id);
  }
};

VideoRenderWidget::ViewSource* g_test_source = nullptr;

// Looked up at each use and not kept by the widget, so a view goes back to whichever source is set
// at that moment. A test has to keep its source in place until its widgets are gone.
VideoRenderWidget::ViewSource* CurrentSource() {
  static ServiceViewSource service_source;
  return g_test_source ? g_test_source : &service_source;
}

// The SDK view keeps the member vid as a property; its clicks reach the
// widget through an event filter.
constexpr char kVidProperty[] = "vid";

}  // namespace

void VideoRenderWidget::SetViewSourceForTesting(ViewSource* source) {
  g_test_source = source;
}

VideoRenderWidget::VideoRenderWidget(QWidget* parent, Qt::WindowFlags flags)
    : BaseWidget(parent, flags) {
  native_frame_ = new NativeRenderWidget(this);
  native_frame_->setObjectName("native_frame");
  native_frame_->setStyleSheet("background-color:black;");
  // The attached view fills the frame and follows its size.
  auto* frame_layout = new QVBoxLayout(native_frame_);
  frame_layout->setContentsMargins(0, 0, 0, 0);
  frame_layout->setSpacing(0);
  QPointer<VideoRenderWidget> self(this);
  // The handler is handed to views the widget does not own, so it holds a guarded pointer: once
  // the widget is gone, self is null and a late call does nothing.
  click_handler_ = [self] {
    if (self)
      emit self->clicked(QCursor::pos());
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(native_frame_, 1);
  setContentsMargins(0, 0, 0, 0);
  setAutoFillBackground(true);
  LOG(WARNING) << "[]VideoRenderWidget alloc" << ", this:" << static_cast<void*>(this);
}

VideoRenderWidget::~VideoRenderWidget() {
  LOG(WARNING) << "[]VideoRenderWidget dealloc" << ", this:" << static_cast<void*>(this)
               << ", vid_:" << vid_ << ", stream_id_:" << stream_id_.toStdString();
  // Both calls are needed: resetVideoStream returns early without a stream id or an attachment,
  // and Qt would delete a view still in the frame together with its parent.
  resetVideoStream();
  releaseFrameChildren();
}

void VideoRenderWidget::setVideoStreamId(const QString& id) {
  const QString previous = stream_id_;
  stream_id_ = id;
  updateVideoStreamIdMac(previous);
}

void VideoRenderWidget::updateVideoStreamIdMac(const QString& previous) {
  if (stream_id_.isEmpty()) {
    LOG(WARNING) << "no stream id";
    return;
  }
  const std::string stream_id = stream_id_.toStdString();
  const bool has_child = cu::checkVideoWidgetHasChildRenderViewMac(native_frame_);
  // The flag alone does not prove that there is a view: if "a" got none and "b" is set next, the
  // frame is empty and nothing is given back for "a".
  if (attached_ && has_child) {
    // The view shown is the previous stream's: that one goes back.
    releaseFrameChildren();
    CurrentSource()->DetroyRenderView(previous.isEmpty() ? stream_id : previous.toStdString());
  }
  // Set before the answer is known: a stream without a view still counts
  // as attached until it is reset.
  attached_ = true;
  std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> record =
      CurrentSource()->CreateRenderView(stream_id);
  if (!record) {
    LOG(WARNING) << "no render view with streamid: " << stream_id;
    return;
  }
  // An SDK view wins when the record has both kinds. It reports clicks through eventFilter, the
  // yuv view through the handler set on it.
  QWidget* view = record->sdk_view.data();
  if (view) {
    if (auto* sdk_view = dynamic_cast<imeeting::RkvRenderView*>(view)) {
      sdk_view->setProperty(kVidProperty, QVariant::fromValue<qulonglong>(vid_));
      sdk_view->installEventFilter(this);
    }
  } else {
    view = record->yuv_view.data();
    // A dynamic_cast of null gives null, so the cast may stand before the test of view.
    if (auto* yuv_view = dynamic_cast<imeeting::QvxOpenGLView*>(view))
      yuv_view->setClickHandler(click_handler_);
    if (!view) {
      LOG(WARNING) << "no mac render view" << ", streamid:" << stream_id;
      return;
    }
  }
  // Qt hides a widget when its parent changes, so show() has to come after setParent. The geometry
  // is set by hand because the layout places the view only when it is next activated.
  view->setParent(native_frame_);
  view->setGeometry(native_frame_->rect());
  native_frame_->layout()->addWidget(view);
  view->show();
  if (auto* sdk_view = dynamic_cast<imeeting::RkvRenderView*>(view))
    sdk_view->setStreamId(stream_id);
  LOG(WARNING) << "render_widget_ " << vid_ << ", has child : " << has_child
               << " this:" << static_cast<void*>(this) << ", created child:" << static_cast<void*>(view);
}

// The flag is cleared before the frame is looked at, so a second reset, such as the destructor's
// after an explicit one, returns at once and does not give the view back twice.
void VideoRenderWidget::resetVideoStream() {
  if (stream_id_.isEmpty() || !attached_)
    return;
  attached_ = false;
  const bool has_child = cu::checkVideoWidgetHasChildRenderViewMac(native_frame_);
  LOG(WARNING) << "resetVideoStream" << ", vid_:" << vid_ << ", has_child:" << has_child
               << ", child_info:" << cu::videoWidgetChildInfoMac(native_frame_)
               << ", this:" << static_cast<void*>(this);
  if (!has_child)
    return;
  releaseFrameChildren();
  CurrentSource()->DetroyRenderView(stream_id_.toStdString());
}

void VideoRenderWidget::releaseFrameChildren() {
  // The views are the media side's: out of the frame, never deleted here.
  for (QWidget* child : native_frame_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // The filter and the handler lead back to this widget, so they go before the view does.
    // Clearing the parent also takes the view out of the frame's layout; the loop walks a list
    // already built, so that does not disturb it.
    child->removeEventFilter(this);
    if (auto* yuv_view = dynamic_cast<imeeting::QvxOpenGLView*>(child))
      yuv_view->setClickHandler(nullptr);
    child->hide();
    child->setParent(nullptr);
  }
}

// A view already in the frame keeps the vid property it got when it was attached, so the vid has
// to be set before the stream id.
void VideoRenderWidget::setVideoMemberVid(uint64_t vid) {
  LOG(WARNING) << "setVideoMemberVid" << ", vid:" << vid;
  vid_ = vid;
}

void VideoRenderWidget::setRenderAvatar(bool on) {
  if (render_avatar_ == on)
    return;
  render_avatar_ = on;
  update();
}

void VideoRenderWidget::setAvatarIconPath(const QString& path) {
  if (path == avatar_icon_path_)
    return;
  avatar_icon_path_ = path;
  avatar_pixmap_ = QPixmap();
  if (path.isEmpty()) {
    avatar_picture_.Clear();
    return;
  }
  avatar_picture_.Ask(ui::PictureLoadRequest::OfFile(path, AvatarBox(), Qt::KeepAspectRatio,
                                                     ui::PictureUse::kIcon));
}

QSize VideoRenderWidget::AvatarBox() const {
  // The floor of 64 applies to each side before scaling: a 40x100 widget at a pixel ratio of 2
  // gives 64x100, then 128x200.
  return size().expandedTo(QSize(64, 64)) * devicePixelRatioF();
}

void VideoRenderWidget::onRenderWidgetPressUp() {
  emit clicked(QCursor::pos());
}

void VideoRenderWidget::resizeEvent(QResizeEvent* event) {
  BaseWidget::resizeEvent(event);
  avatar_picture_.AskAgainIfDue(AvatarBox());
}

bool VideoRenderWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      dynamic_cast<imeeting::RkvRenderView*>(watched) != nullptr) {
    // Returning true keeps the left press from the SDK view itself; other buttons and events go on
    // to the base class.
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      if (click_handler_)
        click_handler_();
      return true;
    }
  }
  return BaseWidget::eventFilter(watched, event);
}
