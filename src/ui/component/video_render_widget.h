// VideoRenderWidget: the Qt widget in which one video stream of the meeting
// is shown. The picture is drawn by a render view that the media side makes
// per stream id ("video-out", "video-in-<uin>", ...); this widget owns a
// black frame, asks the meeting service for the view of its stream id,
// places the view in the frame, hands it the member vid and a click
// handler, and gives it back by stream id when the stream goes away.
//
//   auto* render = new VideoRenderWidget(tile);
//   render->setVideoMemberVid(member->Vid());
//   render->setVideoStreamId(QString::fromStdString(member->CameraStreamId()));
//   ...
//   render->resetVideoStream();   // camera off: the view goes back
//
// The view belongs to the media side: the widget never deletes it. A view
// still in the frame when the widget dies is taken out of it first.
//
// Threading: the Qt main thread only.

#ifndef UI_COMPONENT_VIDEO_RENDER_WIDGET_H_
#define UI_COMPONENT_VIDEO_RENDER_WIDGET_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include <QPixmap>
#include <QPoint>
#include <QString>

#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_render.h"
#include "ui/base/picture_loader.h"
#include "ui/widgets/base_widget.h"

class QResizeEvent;

// What a render view tells the widget that hosts it.
class RenderGraphicsObjectDelegate {
 public:
  virtual void onRenderWidgetPressUp() = 0;
  virtual bool isRenderShareThumbnail() = 0;

 protected:
  ~RenderGraphicsObjectDelegate() = default;
};

class VideoRenderWidget : public BaseWidget, public RenderGraphicsObjectDelegate {
  Q_OBJECT

 public:
  // Where the render views come from: the meeting service unless a test
  // puts another source in place.
  class ViewSource {
   public:
    virtual ~ViewSource() = default;
    virtual std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> CreateRenderView(
        const std::string& stream_id) = 0;
    virtual void DetroyRenderView(const std::string& stream_id) = 0;
  };
  // Null restores the meeting service. The source must outlive its use.
  static void SetViewSourceForTesting(ViewSource* source);

  explicit VideoRenderWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~VideoRenderWidget() override;

  VideoRenderWidget(const VideoRenderWidget&) = delete;
  VideoRenderWidget& operator=(const VideoRenderWidget&) = delete;

  // Stores the id and attaches its view; a view attached before is given
  // back first. An empty id only logs.
  void setVideoStreamId(const QString& id);
  QString videoStreamId() const { return stream_id_; }
  // Gives the view of the current stream id back; the id stays stored.
  void resetVideoStream();
  // A view attached later receives the vid.
  void setVideoMemberVid(uint64_t vid);
  uint64_t videoMemberVid() const { return vid_; }

  void setRenderShareThumbnail(bool on) { render_share_thumbnail_ = on; }
  bool isRenderShareThumbnail() override { return render_share_thumbnail_; }
  // Repaints only when the value changes.
  void setRenderAvatar(bool on);
  bool renderAvatar() const { return render_avatar_; }
  // Asks for the picture only for a path other than the stored one, and
  // keeps none until it comes (read off the UI thread). A refusal is asked
  // again at a resize once its file, or after its decoder failed every
  // try, the widget's size has changed.
  void setAvatarIconPath(const QString& path);
  QString avatarIconPath() const { return avatar_icon_path_; }
  const QPixmap& avatarPixmap() const { return avatar_pixmap_; }
  // Callers may call it after every frame; the view draws by itself.
  void repaintRender() {}

  void onRenderWidgetPressUp() override;

  // The frame that hosts the render view.
  QWidget* renderFrame() const { return native_frame_; }
  bool isAttached() const { return attached_; }

 signals:
  void clicked(QPoint global_pos);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Left presses on an attached SDK view call the click handler.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // |previous| is the id whose view the frame may still show.
  void updateVideoStreamIdMac(const QString& previous);
  void releaseFrameChildren();
  // The device pixels the avatar is read for.
  QSize AvatarBox() const;

  std::function<void()> click_handler_;
  NativeRenderWidget* native_frame_ = nullptr;
  bool attached_ = false;
  uint64_t vid_ = 0;
  QString stream_id_;
  bool render_avatar_ = false;
  QString avatar_icon_path_;
  QPixmap avatar_pixmap_;
  ui::PictureSlot avatar_picture_{this, [this](const ui::PictureLoadResult& result) {
                                    if (result.image.isNull())
                                      return;
                                    avatar_pixmap_ = QPixmap::fromImage(result.image);
                                    update();
                                  }};
  bool render_share_thumbnail_ = false;
};

#endif  // UI_COMPONENT_VIDEO_RENDER_WIDGET_H_
