// The family engine's render object: one YUV view per stream id, fed with
// decoded I420 frames by the channel (remote streams) and the video device
// (own camera and screen).
//
// Threading: the IMeetingVideoRender operations run on client thread 0;
// Render may be called from any thread (engine, camera, capture): it copies
// the frame, and the view draws it on thread 0. The last reference may go on
// any of those threads (a frame in flight while the room lets go); the
// views are GL widgets of thread 0, so they are always deleted there.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_VIDEO_RENDER_LUMORA_IMPL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_VIDEO_RENDER_LUMORA_IMPL_H_

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <QPointer>

#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_render.h"
#include "logic/voiptalk/voip_impl/imeeting/ivideo_render.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_opengl_view.h"

class QThread;

namespace imeeting {

class MeetingVideoRenderLumoraImpl final : public IMeetingVideoRender,
                                           public IVideoRender::ICallback,
                                           public base::SupportsWeakPtr<MeetingVideoRenderLumoraImpl> {
 public:
  MeetingVideoRenderLumoraImpl();
  // Deletes the views that are still alive: at once on the thread that made
  // them, else through a task to thread 0 (none when that thread has
  // stopped: the views are left to their windows).
  ~MeetingVideoRenderLumoraImpl();
  MeetingVideoRenderLumoraImpl(const MeetingVideoRenderLumoraImpl&) = delete;
  MeetingVideoRenderLumoraImpl& operator=(const MeetingVideoRenderLumoraImpl&) = delete;

  // IMeetingVideoRender:
  void SetCallback(IMeetingVideoRender::ICallback* callback) override;
  std::shared_ptr<VideoRenerView> CreateRenderView(const std::string& stream_id) override;
  void SetViewScaleType(const std::string& stream_id, uint32_t scale_type) override;
  void SetMirror(const std::string& stream_id, bool mirror) override;
  void DetroyRenderView(const std::string& stream_id) override;

  // Shows an I420 frame in the stream's view; nothing without a view.
  // Any thread; |frame| is read during the call only.
  void Render(const std::string& stream_id, const uint8_t* frame, int width, int height);
  // Passed to the frame source; none exists here.
  void SetVideoDataDelegate(IVideoRender::IVideoDataDalegate* delegate);
  IMeetingVideoRender::ICallback* GetCallback() const { return callback_.load(std::memory_order_acquire); }

  // The view of a stream, or null (thread 0).
  QvxOpenGLView* GetView(const std::string& stream_id) const;

  // IVideoRender::ICallback:
  void OnD2DRedraw(const char* stream_id) override;
  void OnDrawBegin(const char* stream_id, const char* extra) override;
  void OnDrawEnd(const char* stream_id, const char* extra) override;
  void OnVideoSizeChange(const char* stream_id, const char* extra, int width, int height) override;

 private:
  struct ViewRecord {
    std::shared_ptr<VideoRenerView> record;
    QPointer<QvxOpenGLView> view;                     // thread 0 only
    std::shared_ptr<QvxOpenGLView::FrameSlot> slot;   // any thread
  };

  std::atomic<IMeetingVideoRender::ICallback*> callback_{nullptr};
  std::unique_ptr<IVideoRender> frame_source_;
  mutable std::mutex views_lock_;  // Render reads the slots from other threads
  std::map<std::string, ViewRecord> views_;
  // The thread the views were made on.
  QThread* views_thread_ = nullptr;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_VIDEO_RENDER_LUMORA_IMPL_H_
