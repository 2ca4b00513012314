// zuv::ZuvVoipVideoItem: one member's tile in the video grid. It shows the
// member's camera through a VideoRenderWidget, or the avatar while the
// camera is off or the member answers a call of the system phone; over the
// picture it keeps the microphone icon and the name line (the overlay:
// Qt children raised above the render view after each attach); it asks for
// the member's video when it has to show it, notices when frames stop
// arriving for more than 5 s, and switches to large mode on a click.
//
//   auto* tile = new zuv::ZuvVoipVideoItem(grid, zuv::kMainStyle, member);
//   connect(tile, &zuv::ZuvVoipVideoItem::requestVideo, grid, ...);
//   tile->setupUi();   // before control returns to the event loop
//
// Names reach the overlay's rich text escaped: markup in a name is shown
// as typed.
//
// Threading: the Qt main thread only.

#ifndef UI_VIDEO_ZUV_VOIP_VIDEO_ITEM_H_
#define UI_VIDEO_ZUV_VOIP_VIDEO_ITEM_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include <QLabel>
#include <QPoint>
#include <QString>

#include "ui/component/voip_item.h"

class AvatarWidget;
class MutiStyleWLabel;
class QHBoxLayout;
class QMouseEvent;
class QResizeEvent;
class QSpacerItem;
class QTimer;
class QVBoxLayout;
class VideoRenderWidget;

namespace zuv {

class ZuvMemberStatusLabel;

enum VolumnIconStatus {
  kVolumnIconMuted = 0,
  kVolumnIconSilent = 1,
  kVolumnIconSpeaking = 2,
};

// The overlay's name line: rich text on one line, cut at the tail with an
// ellipsis to the label's width; a left press opens the profile.
class ZuvNormalText : public QLabel {
  Q_OBJECT

 public:
  // One run of the line: plain text in a colour and a size.
  struct Run {
    QString text;
    QString color;
    int pointSize = 0;
  };

  explicit ZuvNormalText(QWidget* parent = nullptr);

  // The whole line; adjustSize() then fits the label to all of it.
  void setRuns(std::vector<Run> runs);
  // Resizes the label and cuts the line to its new width.
  void resizeLine(int width, int height);

 signals:
  void leftMouseDown();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The runs as rich text, cut to |width| pixels (none: all of it).
  QString render(int width) const;
  int idealWidth(const QString& html) const;

  std::vector<Run> runs_;
};

// The tile's form: the children the grid, the updater and the tests find
// by object name.
struct VideoItemWidgetForm {
  QVBoxLayout* verticalLayout = nullptr;
  VideoRenderWidget* render_widget = nullptr;
  QWidget* avatar_out_widget = nullptr;
  AvatarWidget* avatar_widget = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* volumn_icon = nullptr;
  QSpacerItem* name_spacer = nullptr;
  MutiStyleWLabel* name_label = nullptr;
  MutiStyleWLabel* job_title_label = nullptr;

  void setupUi(QWidget* tile);
  void retranslateUi(QWidget* tile);
};

class ZuvVoipVideoItem : public ZuvVoipStyledItem {
  Q_OBJECT

 public:
  // Milliseconds since the epoch; tests put a virtual clock in place.
  using Clock = std::function<int64_t()>;
  static void SetClockForTesting(Clock clock);
  // Forgets the engine answer of isRkvEngine().
  static void ResetEngineCacheForTesting();

  // The frames must come at least this often, or the avatar flag goes up.
  static constexpr int kNoVideoTimeoutMs = 5000;
  // A click counts only this far inside the window.
  static constexpr int kClickInsetPx = 5;

  ZuvVoipVideoItem(QWidget* parent, ZuvVoipItemStyle style, const std::shared_ptr<meeting::MeetingMember>& member);
  ~ZuvVoipVideoItem() override;

  ZuvVoipVideoItem(const ZuvVoipVideoItem&) = delete;
  ZuvVoipVideoItem& operator=(const ZuvVoipVideoItem&) = delete;

  void setupUi();
  void requestAndRenderVideo();
  void initRenderView();
  void RefreshItemRenderState();
  void updateUIElements();
  void updateWidgetsSize();
  void switchLayoutMode();
  void trySwitchSizeMode(bool large);
  bool isNeedShowInSysCall() const;
  static bool isRkvEngine();
  bool detectNoVideoStreamTimeOut();

  bool isLargeMode() const { return large_; }
  bool isCameraOpen() const { return camera_open_; }
  bool isNoVideo() const { return no_video_; }
  QTimer* detectTimer() const { return detect_timer_; }
  const VideoItemWidgetForm* form() const { return ui_.get(); }
  ZuvMemberStatusLabel* statusLabel() const { return status_label_; }

  // The overlay.
  void initComponentMac();
  void setVolumnIconStatus(VolumnIconStatus status);
  void bringChildToFront();
  QLabel* micIconView() const { return mic_icon_view_; }
  ZuvNormalText* nameTextView() const { return name_text_view_; }
  VolumnIconStatus volumnIconStatus() const { return volumn_icon_status_; }

  // Whether |global_pos| lies at least kClickInsetPx inside |window|.
  static bool isInsideWindow(const QWidget* window, const QPoint& global_pos);

  // Member events.
  void OnStatusChanged(meeting::MemberStatus previous) override;
  void OnSystemCall(bool started) override;
  void OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) override;
  void OnMuteChanged(bool isOpen) override;
  void OnCameraChanged(bool isOpen) override;
  void OnVolumeChanged(uint32_t level) override;
  void OnD2DRedraw(meeting::VideoType type) override;

  // List events.
  void onVoipItemListSizeChange(const QSize& size) override;
  void onVoipItemListLayoutModeChange(int mode) override;

 signals:
  void requestVideo(uint64_t vid);
  void switchVideoMode(ZuvVoipVideoItem* pVideoItem, bool is_large);

 public slots:
  void onNameClick();
  void setNameLabelText(QString name, QString corpName, bool isSameCorp, bool isHcvUser);
  void setNameLabelText(QString name, QString corpName, QString jobTitle, bool isSameCorp, bool isHcvUser);

 protected slots:
  void updateNameLabelWidth(float parentWidth);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private slots:
  void onVideoStreamDetectTimerFired();

 private:
  friend class ZuvVoipVideoItemTestPeer;

  static int64_t NowMs();
  bool canSwitchLayoutModeInMousePressEvent(QMouseEvent* event) const;
  void setVolumnIcon(int level);

  ZuvNormalText* name_text_view_ = nullptr;
  QLabel* mic_icon_view_ = nullptr;
  ZuvVoipVideoTopMemberInfoUpdater updater_;
  std::unique_ptr<VideoItemWidgetForm> ui_;
  ZuvMemberStatusLabel* status_label_ = nullptr;
  bool camera_open_ = false;
  bool large_ = false;
  QTimer* detect_timer_ = nullptr;
  int64_t last_frame_time_ = 0;
  bool no_video_ = false;
  VolumnIconStatus volumn_icon_status_ = kVolumnIconSilent;
};

}  // namespace zuv

#endif  // UI_VIDEO_ZUV_VOIP_VIDEO_ITEM_H_
