/*
 * Keeps one map from stream id to a view, its shared record and its frame slot, guarded by
 * views_lock_. Creating, scaling, mirroring and destroying act on the widget, while Render copies
 * out just the slot and stores the frame after the lock is released, so a frame never touches the
 * widget from a foreign thread. Draw notifications bypass the map and go to the callback held in
 * an atomic pointer.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_render_lumora_impl.h"

#include <utility>
#include <vector>

#include <QThread>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "common/lumora_thread.h"

namespace imeeting {

namespace {

// Any value that is neither fit nor fill, 0 included, becomes stretch, so an unknown type from a
// caller still gives a usable mode.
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

using ViewList = std::vector<QPointer<QvxOpenGLView>>;

// On the views' thread: a view its window deleted meanwhile is skipped.
void DeleteViews(const std::shared_ptr<ViewList>& views) {
  // A QPointer reads null once its view is gone, and deleting null does nothing, so the loop needs
  // no test.
  for (const QPointer<QvxOpenGLView>& view : *views)
    delete view.data();
}

}  // namespace

MeetingVideoRenderLumoraImpl::MeetingVideoRenderLumoraImpl() = default;

MeetingVideoRenderLumoraImpl::~MeetingVideoRenderLumoraImpl() {
  // Shared rather than local, because a posted task still needs the list after this object has
  // gone.
  auto views = std::make_shared<ViewList>();
  QThread* views_thread = nullptr;
  {
    std::lock_guard<std::mutex> hold(views_lock_);
    for (auto& entry : views_)
      views->push_back(entry.second.view);
    // The pointers are gathered under the lock but deleted after it is released, so no widget
    // destructor runs while views_lock_ is held.
    views_.clear();
    views_thread = views_thread_;
  }
  if (views->empty())
    return;
  // A GL widget deleted off its thread makes its context current there,
  // which aborts the program.
  if (QThread::currentThread() == views_thread) {
    DeleteViews(views);
    return;
  }
  // Only thread 0 reads the pointers: a window may delete a view meanwhile.
  if (!LumoraThread::PostTask(LumoraThread::UI, FROM_HERE, base::Bind(&DeleteViews, views)))
    LOG(WARNING) << "render views left to their windows: thread 0 has stopped";
}

void MeetingVideoRenderLumoraImpl::SetCallback(IMeetingVideoRender::ICallback* callback) {
  // The release store pairs with the acquire load in GetCallback: a thread that sees the pointer
  // also sees what was written to the callback object before this call.
  callback_.store(callback, std::memory_order_release);
}

std::shared_ptr<IMeetingVideoRender::VideoRenerView> MeetingVideoRenderLumoraImpl::CreateRenderView(
    const std::string& stream_id) {
  std::lock_guard<std::mutex> hold(views_lock_);
  auto found = views_.find(stream_id);
  // An entry can outlive its view when a window deletes its children. It then fails the second
  // test and is replaced below with a new view and a new record.
  if (found != views_.end() && found->second.view) {
    Unparent(found->second.view.data());
    return found->second.record;
  }
  // Remembered for the destructor, which compares it with its own thread to choose between
  // deleting at once and posting a task.
  views_thread_ = QThread::currentThread();
  ViewRecord entry;
  QvxOpenGLView* view = new QvxOpenGLView;
  view->setObjectName(QString::fromStdString(stream_id));
  entry.view = view;
  // Shared with the view, so a Render that has copied it can finish its store even if the view is
  // deleted in between.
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

// Erasing the entry under the lock stops later Render calls from finding the slot. The widget goes
// through deleteLater, so it lives until its thread handles the deferred delete; GetView already
// returns null by then.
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

// Null means either an unknown id or a view its window has deleted. The lock is released on
// return, so the raw pointer holds only on thread 0, where views are deleted.
QvxOpenGLView* MeetingVideoRenderLumoraImpl::GetView(const std::string& stream_id) const {
  std::lock_guard<std::mutex> hold(views_lock_);
  auto found = views_.find(stream_id);
  return found == views_.end() ? nullptr : found->second.view.data();
}

void MeetingVideoRenderLumoraImpl::OnD2DRedraw(const char* stream_id) {
  // Loaded once into a local, so a SetCallback(nullptr) from another thread cannot come between
  // the test and the call. The callback object itself has to outlive a call in progress.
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
