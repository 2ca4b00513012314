// zuv::ZuvVoipDocumentLayout: the meeting window's central area while a
// document is presented. A tool bar row (page list, zoom out, zoom
// percentage, zoom in, annotate, "Stop Sharing", member list), a column of
// page thumbnails and the page canvas (ZuvVoipDocumentPanel).
//
//   auto* layout = new zuv::ZuvVoipDocumentLayout(nullptr, controller);
//   layout->setOperateMode(zuv::ZuvVoipDocumentLayout::DOC_SHARE_MODE_VIEWER);
//   layout->loadDocumentList(urls);   // one picture URL per page
//
// Every page picture is downloaded through the account's file transfer (a
// failed page is tried once more at once; later only a click or a page turn
// tries it again). The list and the canvas follow the presenter's page; the
// presenter turns pages for everybody by clicking a thumbnail or with the
// arrow keys; zoom and pan stay local; arrows go to everybody.
//
// ZuvLoadedDocItem is one thumbnail cell: the page's picture above its
// number. A page given at its making is read off the UI thread, the
// placeholder showing until it comes.
//
// Threading: the UI thread only; download answers for a closed layout are
// dropped.

#ifndef UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_LAYOUT_H_
#define UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_LAYOUT_H_

#include <stdint.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "base/memory/weak_ptr.h"
#include "ui/base/picture_loader.h"
#include "ui/main_controller/meeting_observer.h"
#include "ui/widgets/base_widget.h"

class FloatingScrollbarListWidget;
class QHBoxLayout;
class QLabel;
class QPixmap;
class QPushButton;
class QVBoxLayout;

namespace zuv {

class MainController;
class ZuvSharePicManager;
class ZuvVoipDocumentPanel;

class ZuvLoadedDocItem : public QWidget {
  Q_OBJECT

 public:
  ZuvLoadedDocItem(const QString& picPath, const QString& indexText, ZuvSharePicManager* manager,
                   QWidget* parent);
  ~ZuvLoadedDocItem() override;

  QString picPath() const { return picPath_; }
  void setPicPath(const QString& path);
  void setPixmap(QPixmap* pixmap);
  void ensureInitPixmap(bool force);
  QLabel* pictureLabel() const { return picLabel_; }
  QLabel* textLabel() const { return textLabel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString picPath_;
  QString indexText_;
  QLabel* picLabel_ = nullptr;
  QLabel* textLabel_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  ZuvSharePicManager* manager_ = nullptr;
  // The picture given at the making, when it is not the program's own.
  ui::PictureSlot firstPicture_;
};

class ZuvVoipDocumentLayout : public BaseWidget,
                              public MeetingObserver,
                              public base::SupportsWeakPtr<ZuvVoipDocumentLayout> {
  Q_OBJECT

 public:
  enum DOC_SHARE_MODE {
    DOC_SHARE_MODE_SHARER = 0,
    DOC_SHARE_MODE_VIEWER = 1,
    DOC_SHARE_MODE_SHARER_PICTURE = 2,
  };

  // The download state of a page.
  enum PageState {
    kFirstDownload = 0,
    kSecondDownload = 1,
    kSecondDownloadFailed = 2,
    kDownloaded = 3,
  };

  struct PageEntry {
    QString url;
    QString path;
    int state = kFirstDownload;
  };

  ZuvVoipDocumentLayout(QWidget* parent, const std::shared_ptr<MainController>& controller);
  ~ZuvVoipDocumentLayout() override;

  void setOperateMode(DOC_SHARE_MODE mode);
  void loadDocumentList(const std::vector<std::string>& urls);
  void loadDocImage(const std::string& url, int index);
  bool isDownloadingImageAtIndex(int index) const;
  QString getImageUrlAtIndex(int index) const;
  QString getPixmapFilePathAtIndex(int index) const;

  // MeetingObserver:
  void OnDocShareOperatePage(int page) override;
  void OnDocShareOperateDrawLineOnPage(int page, int x0, int y0, int x1, int y1, bool final,
                                       std::string drawer) override;

  int zoomPercent() const { return zoom_; }
  bool isPresenter() const { return presenter_; }
  const std::vector<PageEntry>& pages() const { return pages_; }
  ZuvVoipDocumentPanel* canvas() const { return canvas_; }
  FloatingScrollbarListWidget* thumbnailList() const { return list_; }
  ZuvSharePicManager* picManager() const { return picManager_; }
  QLabel* zoomLabel() const { return zoomLabel_; }
  QPushButton* zoomOutButton() const { return zoomOutButton_; }
  QPushButton* zoomInButton() const { return zoomInButton_; }
  QPushButton* arrowButton() const { return arrowButton_; }
  QPushButton* listButton() const { return listButton_; }
  QPushButton* stopShareButton() const { return stopShareButton_; }
  QPushButton* memberListButton() const { return memberListButton_; }

 signals:
  void readyToShow();
  void showMemberList();

 public slots:
  void onListRowChanged(int row);
  void onListButtonClick();
  void onZoomoutButtonClick();
  void onZoominButtonClick();
  void onArrowButtonClick();
  void onStopShareDocsClick();
  void onShowMemberListButton();

 protected:
  // Turns every member's view to |page| (from 1).
  virtual void sendOperatePage(int page);

  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void initControls();
  void createButtons();
  void initDocumentLayoutStyle();
  void onDocImageLoaded(std::string url, int index, int64_t code, const std::string& unused,
                        const std::string& localPath);
  void setZoom(int percent);

  std::shared_ptr<MainController> controller_;
  int zoom_ = 100;
  std::vector<PageEntry> pages_;
  std::set<QString> downloading_;
  bool presenter_ = false;
  ZuvSharePicManager* picManager_ = nullptr;
  QVBoxLayout* outerLayout_ = nullptr;
  QHBoxLayout* toolbarLayout_ = nullptr;
  QLabel* zoomLabel_ = nullptr;
  FloatingScrollbarListWidget* list_ = nullptr;
  ZuvVoipDocumentPanel* canvas_ = nullptr;
  QPushButton* listButton_ = nullptr;
  QPushButton* zoomOutButton_ = nullptr;
  QPushButton* zoomInButton_ = nullptr;
  QPushButton* arrowButton_ = nullptr;
  QPushButton* stopShareButton_ = nullptr;
  QPushButton* memberListButton_ = nullptr;
};

}  // namespace zuv

#endif  // UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_LAYOUT_H_
