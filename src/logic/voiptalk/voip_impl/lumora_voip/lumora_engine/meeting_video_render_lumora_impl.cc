#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_render_lumora_impl.h"

#include <utility>

namespace imeeting {

namespace {

QvxOpenGLView::ScaleMode ScaleModeOf(uint32_t scale_type) {
  switch (scale_type) {
    case IMeetingVideoRender::kScaleFit:
      return QvxOpenGLView::kScaleFit;
    case IMeetingVideoRender::kScaleFill:
      return QvxOpenGLView::kScaleFill;
    default:
      return QvxOpenGLView::kScaleStretch;
  }
}

// Out of its place on screen; the caller places it again or deletes it.
void Unparent(QvxOpenGLView* view) {
  if (view && view->parentWidget())
    view->setParent(nullptr);
}

}  // namespace

MeetingVideoRenderLumoraImpl::MeetingVideoRenderLumoraImpl() = default;

MeetingVideoRenderLumoraImpl::~MeetingVideoRenderLumoraImpl() {
  std::map<std::string, ViewRecord> views;
  {
    std::lock_guard<std::mutex> hold(views_lock_);
    views.swap(views_);
  }
  for (auto& entry : views)
    delete entry.second.view.data();
}

void MeetingVideoRenderLumoraImpl::SetCallback(IMeetingVideoRender::ICallback* callback) {
  callback_.store(callback, std::memory_order_release);
}

std::shared_ptr<IMeetingVideoRender::VideoRenerView> MeetingVideoRenderLumoraImpl::CreateRenderView(
    const std::string& stream_id) {
  std::lock_guard<std::mutex> hold(views_lock_);
  auto found = views_.find(stream_id);
  if (found != views_.end() && found->second.view) {
    Unparent(found->second.view.data());
    return found->second.record;
  }
  ViewRecord entry;
  QvxOpenGLView* view = new QvxOpenGLView;
  view->setObjectName(QString::fromStdString(stream_id));
  entry.view = view;
  entry.slot = view->slot();
  entry.record = std::make_shared<VideoRenerView>();
  entry.record->yuv_view = view;
  views_[stream_id] = entry;
  return entry.record;
}

void MeetingVideoRenderLumoraImpl::SetViewScaleType(const std::string& stream_id, uint32_t scale_type) {
  if (QvxOpenGLView* view = GetView(stream_id))
    view->setScaleMode(ScaleModeOf(scale_type));
}

void MeetingVideoRenderLumoraImpl::SetMirror(const std::string& stream_id, bool mirror) {
  if (QvxOpenGLView* view = GetView(stream_id))
    view->switchMirror(mirror);
}

void MeetingVideoRenderLumoraImpl::DetroyRenderView(const std::string& stream_id) {
  QPointer<QvxOpenGLView> view;
  {
    std::lock_guard<std::mutex> hold(views_lock_);
    auto found = views_.find(stream_id);
    if (found == views_.end())
      return;
    view = found->second.view;
    views_.erase(found);
  }
  // The view leaves the screen with its record.
  if (view)
    view->deleteLater();
}

void MeetingVideoRenderLumoraImpl::Render(const std::string& stream_id,
                                          const uint8_t* frame,
                                          int width,
                                          int height) {
  std::shared_ptr<QvxOpenGLView::FrameSlot> slot;
  {
    std::lock_guard<std::mutex> hold(views_lock_);
    auto found = views_.find(stream_id);
    if (found == views_.end())
      return;
    slot = found->second.slot;
  }
  // The view's renderImage, through the slot that outlives it.
  slot->Store(frame, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void MeetingVideoRenderLumoraImpl::SetVideoDataDelegate(IVideoRender::IVideoDataDalegate* delegate) {
  // No frame source is made here; frames are pushed through Render.
}

QvxOpenGLView* MeetingVideoRenderLumoraImpl::GetView(const std::string& stream_id) const {
  std::lock_guard<std::mutex> hold(views_lock_);
  auto found = views_.find(stream_id);
  return found == views_.end() ? nullptr : found->second.view.data();
}

void MeetingVideoRenderLumoraImpl::OnD2DRedraw(const char* stream_id) {
  if (IMeetingVideoRender::ICallback* callback = GetCallback())
    callback->OnD2DRedraw(stream_id);
}

void MeetingVideoRenderLumoraImpl::OnDrawBegin(const char* stream_id, const char* extra) {
  if (IMeetingVideoRender::ICallback* callback = GetCallback())
    callback->OnDrawBegin(stream_id, extra);
}

void MeetingVideoRenderLumoraImpl::OnDrawEnd(const char* stream_id, const char* extra) {
  if (IMeetingVideoRender::ICallback* callback = GetCallback())
    callback->OnDrawEnd(stream_id, extra);
}

void MeetingVideoRenderLumoraImpl::OnVideoSizeChange(const char* stream_id,
                                                     const char* extra,
                                                     int width,
                                                     int height) {
  if (IMeetingVideoRender::ICallback* callback = GetCallback())
    callback->OnVideoSizeChange(stream_id, extra, width, height);
}

}  // namespace imeeting
