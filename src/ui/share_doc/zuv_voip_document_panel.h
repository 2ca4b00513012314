// zuv::ZuvVoipDocumentPanel: the page canvas of a document presentation. It
// shows one page picture scaled to the canvas and the zoom, pans a zoomed
// page by dragging, and in annotate mode draws an arrow that every member
// sees while it is drawn and for a second after it is finished; arrows of
// other members arrive through OnDocShareOperateDrawLineOnPage and show the
// same way.
//
// Arrow segments on the wire: the page number and the two points in units of
// 1/10000 of the displayed picture's width (x) and height (y), so they mean
// the same spot whatever a member's window size or zoom:
//
//   (page 2, 5000, 5000, 10000, 0, final false)  centre to top-right corner
//
// Pictures come from the picture manager; a full-size page is scaled on the
// task manager's worker, only the newest request counting.
//
// Threading: the UI thread only; late pictures and scalings for a page no
// longer shown are dropped.

#ifndef UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_PANEL_H_
#define UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_PANEL_H_

#include <map>
#include <memory>
#include <string>

#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QPoint>
#include <QWidget>

class QPainter;
class QTimer;

namespace zuv {

class ZuvAsyncTaskManager;
class ZuvSharePicManager;

class ZuvVoipDocumentPanel : public QWidget {
  Q_OBJECT

 public:
  // A point of the displayed picture in 1/10000 units of |size|; 0 for an
  // empty size.
  static int ToDocUnits(int value, int size);
  static int FromDocUnits(int units, int size);

  ZuvVoipDocumentPanel(ZuvSharePicManager* picManager, ZuvAsyncTaskManager* taskManager,
                       QWidget* parent);
  ~ZuvVoipDocumentPanel() override;

  void changePage(const QString& path, int index);
  void changePage(const std::shared_ptr<QPixmap>& pic, int index);
  void setPageOrgPic(const std::shared_ptr<QPixmap>& pic, int index);
  void changePageSize(int percent);
  void OnDocShareOperateDrawLineOnPage(int page, int x0, int y0, int x1, int y1, bool final,
                                       std::string drawer);

  void setAnnotateMode(bool on);
  bool annotateMode() const { return annotate_; }
  int currentPageIndex() const { return pageIndex_; }
  double zoomFactor() const { return zoom_; }
  QPoint panOffset() const { return QPoint(panX_, panY_); }
  QSize viewportSize() const { return QSize(viewW_, viewH_); }
  const QPixmap& outputPicture() const { return output_; }
  // Drawers whose arrows show now.
  std::map<std::string, std::pair<QPoint, QPoint>> remoteArrows() const { return remoteArrows_; }
  std::pair<QPoint, QPoint> localArrow() const { return {arrowStart_, arrowEnd_}; }
  // The canvas point |canvas| on the displayed picture.
  QPoint mapToOutput(const QPoint& canvas) const;

  QSize outputScaleSize() const;
  int genAsyncScaleTaskId();
  void drawArrowsOnOutBuffer();
  void drawArrow(QPainter& painter);
  void scaleOrgPic(const QSize& size);

 signals:
  void firstPicLoaded();

 protected:
  // Sends one arrow segment to the meeting.
  virtual void sendDrawLine(int page, int x0, int y0, int x1, int y1, bool final);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QSize displaySizeFor(const QSize& canvas) const;
  void updateViewport();
  QRect targetRect() const;
  void sendLocalArrow(bool final);
  void onArrowTimeout();
  void onRemoteArrowTimeout(const std::string& drawer);

  std::shared_ptr<QPixmap> page_;
  QPixmap output_;
  QPixmap clean_;
  std::shared_ptr<QPixmap> placeholder_;
  std::shared_ptr<QPixmap> fullPic_;
  QPoint arrowStart_;
  QPoint arrowEnd_;
  QTimer* arrowTimer_ = nullptr;
  QPen pen_;
  bool annotate_ = false;
  double zoom_ = 1.0;
  int pageIndex_ = 0;
  QPoint dragAnchor_;
  int dragDx_ = 0;
  int dragDy_ = 0;
  int panX_ = 0;
  int panY_ = 0;
  int viewW_ = 0;
  int viewH_ = 0;
  int nextScaleTaskId_ = 0;
  int newestScaleTaskId_ = -1;
  std::map<std::string, std::pair<QPoint, QPoint>> remoteArrows_;
  std::map<std::string, QTimer*> remoteTimers_;
  bool drawing_ = false;
  bool firstPicShown_ = false;
  ZuvSharePicManager* picManager_;
  // Guarded: the controller that owns it may go first at the end.
  QPointer<ZuvAsyncTaskManager> taskManager_;
};

}  // namespace zuv

#endif  // UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_PANEL_H_
