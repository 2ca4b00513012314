// One render view per stream id (see stream_id.h).
//
//   render->DetroyRenderView(id);
//   std::shared_ptr<IMeetingVideoRender::VideoRenerView> view = render->CreateRenderView(id);
//   render->SetViewScaleType(id, IMeetingVideoRender::kScaleFit);
//   layout->addWidget(view->widget());
//
// Threading: client thread 0 (the Qt main thread).

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IMEETING_VIDEO_RENDER_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IMEETING_VIDEO_RENDER_H_

#include <stdint.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

namespace imeeting {

class IMeetingVideoRender {
 public:
  // SetViewScaleType's types; any other value stretches.
  enum ScaleType : uint32_t {
    kScaleFit = 2,   // the whole frame inside the view
    kScaleFill = 3,  // fill the view, cropping
  };

  // What CreateRenderView hands out and the meeting window places on screen:
  // the AV SDK's own view, else the YUV view of the family binding. The
  // widgets belong to Qt's parent chain once placed; the references turn
  // null when a widget is deleted.
  struct VideoRenerView {
    QPointer<QWidget> sdk_view;
    QPointer<QWidget> yuv_view;

    // The view to show: the first that is set, or null.
    QWidget* widget() const { return sdk_view ? sdk_view.data() : yuv_view.data(); }
  };

  class ICallback {
   public:
    virtual void OnD2DRedraw(const char* stream_id) = 0;
    virtual void OnDrawBegin(const char* stream_id, const char* extra) = 0;
    virtual void OnDrawEnd(const char* stream_id, const char* extra) = 0;
    virtual void OnVideoSizeChange(const char* stream_id, const char* extra, int width, int height) = 0;

   protected:
    ~ICallback() = default;
  };

  virtual void SetCallback(ICallback* callback) = 0;
  virtual std::shared_ptr<VideoRenerView> CreateRenderView(const std::string& stream_id) = 0;
  virtual void SetViewScaleType(const std::string& stream_id, uint32_t scale_type) = 0;
  virtual void SetMirror(const std::string& stream_id, bool mirror) = 0;
  virtual void DetroyRenderView(const std::string& stream_id) = 0;

 protected:
  ~IMeetingVideoRender() = default;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IMEETING_VIDEO_RENDER_H_
