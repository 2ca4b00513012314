/*
 * Keeps four things in step, all tied together by the row number from 0: the page table, the
 * thumbnail list, the canvas and the set of running downloads. loadDocumentList builds one entry
 * and one cell per address and then starts the downloads; onDocImageLoaded takes the answers,
 * repeats a first failure and hands a finished file to the cell and, for the page on display, to
 * the canvas. Turns come in through onListRowChanged for a local selection and through
 * OnDocShareOperatePage for one from the meeting. Where the selection is put back or follows the
 * meeting, the list's signals are blocked, so it is not taken for a user's turn.
 */
#include "ui/share_doc/zuv_voip_document_layout.h"

#include <algorithm>
#include <iterator>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidgetItem>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/bind.h"
#include "base/logging.h"
#include "common/utility/url_util.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/base/custom_toast_widget.h"
#include "ui/main_controller/main_controller.h"
#include "ui/share_doc/share_doc_files.h"
#include "ui/share_doc/zuv_share_pic_manager.h"
#include "ui/share_doc/zuv_voip_document_panel.h"
#include "ui/widgets/floating_scroll_bar.h"
#include "ui/base/picture_reader.h"

namespace zuv {

namespace {

// Ascending, because setZoom takes the first and last entries as the limits and the zoom buttons
// move to a neighbour in the array. The starting zoom of 100 has to be among them: the buttons
// look up the current value exactly and do nothing when it is absent.
const int kZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
const char kPlaceholder[] = ":/icons/share_doc/icon_black.png";

QPushButton* MakeToolButton(QWidget* parent, const char* objectName, const QSize& size,
                            const QString& tooltip, const char* styleSheet) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(objectName));
  button->setFixedSize(size);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  if (!tooltip.isEmpty())
    button->setToolTip(tooltip);
  if (styleSheet)
    button->setStyleSheet(QString::fromLatin1(styleSheet));
  return button;
}

}  // namespace

// ZuvLoadedDocItem ----------------------------------------------------------------

ZuvLoadedDocItem::ZuvLoadedDocItem(const QString& picPath, const QString& indexText,
                                   ZuvSharePicManager* manager, QWidget* parent)
    : QWidget(parent),
      picPath_(picPath),
      indexText_(indexText),
      manager_(manager),
      firstPicture_(this, [this](const ui::PictureLoadResult& result) {
        if (!result.image.isNull())
          picLabel_->setPixmap(QPixmap::fromImage(result.image));
      }) {
  setObjectName(QStringLiteral("ZuvLoadedDocItem"));
  layout_ = new QVBoxLayout(this);
  picLabel_ = new QLabel(this);
  picLabel_->setAlignment(Qt::AlignCenter);
  // A page of the document, at the thumbnail's width. The program's own
  // placeholder is read here; a page from outside is asked for, the
  // placeholder showing until it comes.
  const QSize box(ZuvSharePicManager::kThumbnailWidth, QWIDGETSIZE_MAX);
  // An empty path shows the placeholder and asks for nothing. The box limits the width alone, its
  // height being Qt's largest widget size, so an 800 x 600 page at a thumbnail width of 120
  // becomes 120 x 90.
  const bool own = picPath.startsWith(QLatin1String(":/"));
  picLabel_->setPixmap(QPixmap::fromImage(ui::ReadBoundedPicture(
      own ? picPath : QString::fromLatin1(kPlaceholder), box, Qt::KeepAspectRatio,
      ui::PictureUse::kPage)));
  if (!own && !picPath.isEmpty()) {
    firstPicture_.Ask(
        ui::PictureLoadRequest::OfFile(picPath, box, Qt::KeepAspectRatio, ui::PictureUse::kPage));
  }
  textLabel_ = new QLabel(indexText, this);
  textLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  textLabel_->setStyleSheet(
      QString::fromUtf8("font-family:'微软雅黑';font-style: normal;font-size: 12pt"));
  layout_->addWidget(picLabel_);
  layout_->addWidget(textLabel_);
  layout_->setSpacing(0);
  layout_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
}

ZuvLoadedDocItem::~ZuvLoadedDocItem() = default;

// Loading hangs on painting. The unforced ensureInitPixmap fills a label that is still empty and
// returns at once for one that has a picture, the placeholder included.
void ZuvLoadedDocItem::paintEvent(QPaintEvent* event) {
  firstPicture_.AskAgainIfDue(firstPicture_.request().box);
  ensureInitPixmap(false);
  QWidget::paintEvent(event);
}

// Fills the label from the manager: at once if it already holds the thumbnail, otherwise when the
// background load answers. force replaces a picture already in the label. Without a manager
// nothing happens and the constructor's picture stays.
void ZuvLoadedDocItem::ensureInitPixmap(bool force) {
  if (!manager_)
    return;
  if (!force && !picLabel_->pixmap(Qt::ReturnByValue).isNull())
    return;
  ZuvSharePicInfo& info = manager_->getPicInfo(picPath_);
  if (info.thumbnailPic) {
    setPixmap(info.thumbnailPic.get());
    return;
  }
  QPointer<ZuvLoadedDocItem> self(this);
  // Kept beside the callback, since setPicPath may give the cell another page meanwhile; a late
  // thumbnail of the old page must not cover the new one.
  const QString loading = picPath_;
  manager_->asyncLoadThumbnail(picPath_,
                               [self, loading](std::unique_ptr<QPixmap> pic, const QString&) {
                                 if (!self || !pic || self->picPath_ != loading)
                                   return;
                                 self->setPixmap(pic.get());
                               });
}

void ZuvLoadedDocItem::setPicPath(const QString& path) {
  if (path == picPath_)
    return;
  picPath_ = path;
  // The picture given at the making no longer belongs here.
  firstPicture_.Clear();
  // Forced because the label still holds the placeholder or the former picture; unforced,
  // ensureInitPixmap would find it and return without loading.
  ensureInitPixmap(true);
  update();
}

void ZuvLoadedDocItem::setPixmap(QPixmap* pixmap) {
  if (pixmap)
    picLabel_->setPixmap(*pixmap);
}

// ZuvVoipDocumentLayout ------------------------------------------------------------

ZuvVoipDocumentLayout::ZuvVoipDocumentLayout(QWidget* parent,
                                             const std::shared_ptr<MainController>& controller)
    : BaseWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("ZuvVoipDocumentLayout"));
  // Comes before initControls, which passes picManager_ to the canvas. A null controller is
  // allowed: manager and canvas then get a null async manager, and no meeting notices arrive.
  picManager_ = new ZuvSharePicManager(controller_ ? controller_->asyncManager() : nullptr, this);
  initControls();
  initDocumentLayoutStyle();
  if (controller_)
    controller_->addMeetingObserver(this);
}

// The observer is removed while controller_ is still held. That may be the last reference: it is
// then released after this body and before the QWidget base deletes the child canvas and picture
// manager, which can thus outlive the controller for a moment.
ZuvVoipDocumentLayout::~ZuvVoipDocumentLayout() {
  if (controller_)
    controller_->removeMeetingObserver(this);
}

void ZuvVoipDocumentLayout::createButtons() {
  listButton_ = MakeToolButton(
      this, "listButton", QSize(22, 21), tr("Preview"),
      "QToolTip { color:rgb(80,80,80); } QPushButton { image: "
      "url(:icons/share_doc/icon_list_normal.svg); border:none; }QPushButton:pressed { image: "
      "url(:icons/share_doc/icon_list_press.svg); }");
  zoomOutButton_ = MakeToolButton(
      this, "zoomOutButton", QSize(22, 21), tr("Zoom Out"),
      "QToolTip { color:rgb(80,80,80); } QPushButton { image: "
      "url(:icons/share_doc/icon_zoom_out_normal.svg); border:none; }QPushButton:pressed { "
      "image: url(:icons/share_doc/icon_zoom_out_press.svg); }QPushButton:!enabled { image: "
      "url(:icons/share_doc/icon_zoom_out_disable.svg); }");
  zoomInButton_ = MakeToolButton(
      this, "zoomInButton", QSize(22, 21), tr("Zoom In"),
      "QToolTip { color:rgb(80,80,80); } QPushButton { image: "
      "url(:icons/share_doc/icon_zoom_in_normal.svg); border:none; }QPushButton:pressed { image: "
      "url(:icons/share_doc/icon_zoom_in_press.svg); }QPushButton:!enabled { image: "
      "url(:icons/share_doc/icon_zoom_in_disable.svg); }");
  arrowButton_ = MakeToolButton(
      this, "arrowButton", QSize(22, 21), tr("Annotate"),
      "QToolTip { color:rgb(80,80,80); } QPushButton { image: "
      "url(:icons/share_doc/icon_mark_normal.svg); border:none; }QPushButton:checked { image: "
      "url(:icons/share_doc/icon_mark_press.svg); }");
  // Qt flips the checked state on a click while onArrowButtonClick flips the canvas's annotate
  // mode. The two agree because both start off and change once per click.
  arrowButton_->setCheckable(true);

  stopShareButton_ = new QPushButton(tr("Stop Sharing"), this);
  stopShareButton_->setObjectName(QStringLiteral("stopShareDocsButton"));
  stopShareButton_->setFixedHeight(22);
  stopShareButton_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  stopShareButton_->setFlat(true);
  stopShareButton_->setCursor(Qt::PointingHandCursor);
  stopShareButton_->setIcon(QIcon(QStringLiteral(":icons/toolbar/btn_icon_stop_share_docs.svg")));
  stopShareButton_->setStyleSheet(
      QStringLiteral("color:#FF3D55; font:12px; font-family:'Microsoft YaHei';"));

  memberListButton_ = MakeToolButton(this, "memberListButton", QSize(21, 21), QString(), nullptr);
  memberListButton_->setIcon(QIcon(QStringLiteral(":/icons/control/member_close.svg")));
  memberListButton_->hide();

  connect(listButton_, &QPushButton::clicked, this, &ZuvVoipDocumentLayout::onListButtonClick);
  connect(zoomOutButton_, &QPushButton::clicked, this,
          &ZuvVoipDocumentLayout::onZoomoutButtonClick);
  connect(zoomInButton_, &QPushButton::clicked, this, &ZuvVoipDocumentLayout::onZoominButtonClick);
  connect(arrowButton_, &QPushButton::clicked, this, &ZuvVoipDocumentLayout::onArrowButtonClick);
  connect(stopShareButton_, &QPushButton::clicked, this,
          &ZuvVoipDocumentLayout::onStopShareDocsClick);
  connect(memberListButton_, &QPushButton::clicked, this, [this] {
    emit showMemberList();
    memberListButton_->hide();
  });
}

void ZuvVoipDocumentLayout::initControls() {
  outerLayout_ = new QVBoxLayout(this);
  outerLayout_->setSpacing(5);
  outerLayout_->setContentsMargins(10, 0, 10, 0);

  createButtons();
  zoomLabel_ = new QLabel(QStringLiteral("100%"), this);
  zoomLabel_->setObjectName(QStringLiteral("zoomLabel"));
  zoomLabel_->setFixedSize(35, 21);
  zoomLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  zoomLabel_->setAlignment(Qt::AlignCenter);

  toolbarLayout_ = new QHBoxLayout();
  toolbarLayout_->setContentsMargins(0, 0, 0, 0);
  toolbarLayout_->addWidget(listButton_);
  toolbarLayout_->addWidget(zoomOutButton_);
  toolbarLayout_->addWidget(zoomLabel_);
  toolbarLayout_->addWidget(zoomInButton_);
  toolbarLayout_->addWidget(arrowButton_);
  // This stretch and the one after stopShareButton_ share the free width, which keeps that button
  // midway between the left group and the right end.
  toolbarLayout_->addStretch();
  toolbarLayout_->addWidget(stopShareButton_);
  toolbarLayout_->addStretch();
  toolbarLayout_->addWidget(memberListButton_);
  outerLayout_->addLayout(toolbarLayout_);

  auto* content = new QHBoxLayout();
  list_ = new FloatingScrollbarListWidget(this);
  list_->setObjectName(QStringLiteral("thumbnailList"));
  canvas_ = new ZuvVoipDocumentPanel(picManager_, controller_ ? controller_->asyncManager() : nullptr,
                                     this);
  content->addWidget(list_);
  content->addWidget(canvas_);
  outerLayout_->addLayout(content);
  connect(canvas_, &ZuvVoipDocumentPanel::firstPicLoaded, this,
          &ZuvVoipDocumentLayout::readyToShow);
}

void ZuvVoipDocumentLayout::initDocumentLayoutStyle() {
  list_->setStyleSheet(QStringLiteral(
      "QListWidget{color:white;}QListWidget::item:selected{background:#6494cb;color:white;"
      "padding-top:0px;padding-bottom:0px;padding-left:0px;padding-right:0px}QListWidget::item{"
      "padding-top:0px;padding-bottom:0px;padding-left:0px;padding-right:0px;}"));
  list_->setFixedWidth(140);
  // The list takes no keyboard focus and the layout does, so the arrow keys reach keyPressEvent
  // here instead of the list's own key handling.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setViewMode(QListView::IconMode);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->verticalScrollBar()->setSingleStep(20);
  list_->setMovement(QListView::Static);
  list_->setItemAlignment(Qt::AlignTop);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setFrameShape(QFrame::NoFrame);
  // Fires for changes made by code as well as by clicks, which is why code that merely follows a
  // page blocks list_'s signals first.
  connect(list_, &QListWidget::currentRowChanged, this, &ZuvVoipDocumentLayout::onListRowChanged);
  setFocusPolicy(Qt::StrongFocus);
}

// Sets who may turn pages and what shows at the start. presenter_ decides in onListRowChanged
// whether a selection turns the page for everybody or is put back. A viewer can still open the
// hidden list with listButton_.
void ZuvVoipDocumentLayout::setOperateMode(DOC_SHARE_MODE mode) {
  switch (mode) {
    case DOC_SHARE_MODE_SHARER:
      presenter_ = true;
      stopShareButton_->show();
      list_->show();
      break;
    case DOC_SHARE_MODE_VIEWER:
      presenter_ = false;
      stopShareButton_->hide();
      list_->hide();
      break;
    case DOC_SHARE_MODE_SHARER_PICTURE:
      presenter_ = true;
      stopShareButton_->show();
      list_->hide();
      break;
  }
}

void ZuvVoipDocumentLayout::loadDocumentList(const std::vector<std::string>& urls) {
  const int count = static_cast<int>(urls.size());
  LOG(WARNING) << "[voip logic] onLoadedDocuments urls size=" << count;
  {
    // Removing the current row changes the selection, which would call onListRowChanged and, for a
    // presenter, send a page turn for a document that is going away.
    const QSignalBlocker blocker(list_);
    for (int row = list_->count() - 1; row >= 0; --row)
      delete list_->takeItem(row);
    list_->clear();
  }
  // Answers to earlier downloads can still arrive; onDocImageLoaded drops them unless the same
  // address stands at the same index in the new list.
  downloading_.clear();
  pages_.assign(urls.size(), PageEntry());
  picManager_->clear();
  // All cells are in place before the loop below starts a download, because loadDocImage can
  // answer within the call and the answer looks up its cell by row.
  for (int i = 0; i < count; ++i) {
    auto* cell = new ZuvLoadedDocItem(QString::fromLatin1(kPlaceholder), QString::number(i + 1),
                                      picManager_, list_);
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(125, 210));
    item->setTextAlignment(Qt::AlignBottom);
    list_->insertItem(i, item);
    list_->setItemWidget(item, cell);
  }
  for (int i = 0; i < count; ++i) {
    // Set before the download starts: an answer is taken as stale when this entry's url differs
    // from its own.
    pages_[i].url = QString::fromStdString(urls[i]);
    loadDocImage(urls[i], i);
  }
}

void ZuvVoipDocumentLayout::loadDocImage(const std::string& url, int index) {
  LOG(WARNING) << "[voip logic] loadDocImage url=" << UrlForLog(url) << " index=" << index;
  downloading_.insert(QString::fromStdString(url));
  ShareDocFiles* files = GetShareDocFiles();
  // Without a file transfer the failure takes the normal answer path with code 1. For a new page
  // the first answer sets kSecondDownload and calls back in here, the second sets
  // kSecondDownloadFailed, and the nesting ends after these two rounds.
  if (!files) {
    LOG(ERROR) << "[voip logic] loadDocImage no file transfer, index=" << index;
    onDocImageLoaded(url, index, 1, std::string(), std::string());
    return;
  }
  files->DownloadByUrl(url,
                       base::Bind(&ZuvVoipDocumentLayout::onDocImageLoaded, AsWeakPtr(), url, index),
                       ShareDocFiles::Progress());
}

// Takes the answer to one download; code 0 means success. A new page that fails twice goes from
// kFirstDownload to kSecondDownload to kSecondDownloadFailed. A turn to a missing page sets
// kSecondDownload before it downloads, so a failure then is not repeated.
void ZuvVoipDocumentLayout::onDocImageLoaded(std::string url, int index, int64_t code,
                                             const std::string& /*unused*/,
                                             const std::string& localPath) {
  const QString qurl = QString::fromStdString(url);
  // Erased first: the retry below inserts the same address again, and erasing afterwards would
  // report a running download as finished.
  downloading_.erase(qurl);
  if (index < 0 || index >= static_cast<int>(pages_.size()) || pages_[index].url != qurl) {
    // The list was loaded again since.
    LOG(WARNING) << "[voip logic] loadDocImage stale callback url=" << UrlForLog(url)
                 << " index=" << index;
    return;
  }
  PageEntry& entry = pages_[index];
  if (code != 0) {
    if (!localPath.empty() && QFile::remove(QString::fromStdString(localPath)))
      LOG(WARNING) << "[voip logic] loadDocImage remove file:" << localPath;
    if (entry.state != kFirstDownload) {
      entry.state = kSecondDownloadFailed;
      LOG(WARNING) << "[voip logic] loadDocImage retry download failed url=" << UrlForLog(url)
                   << " index=" << index << " error_code=" << code;
    } else {
      // Has to change before loadDocImage, which can deliver the next failure within the call.
      // Left at kFirstDownload, that failure would start yet another try, without end.
      entry.state = kSecondDownload;
      LOG(WARNING) << "[voip logic] loadDocImage start retry download url=" << UrlForLog(url)
                   << " index=" << index;
      loadDocImage(url, index);
    }
    return;
  }
  LOG(WARNING) << "[voip logic] loadDocImage callback url=" << UrlForLog(url)
               << " index=" << index;
  const QString path = QString::fromStdString(localPath);
  const ZuvSharePicInfo& info = picManager_->getPicInfo(path);
  const int previous = entry.state;
  entry.url = qurl;
  entry.path = path;
  entry.state = kDownloaded;
  // Leaves room around the thumbnail and for the page number: 120 x 90 gives a cell of 130 x 130.
  const QSize cell(info.thumbnailSize.width() + 10, info.thumbnailSize.height() + 40);
  LOG(WARNING) << "[voip logic] loadDocImage callback size: " << info.fullSize.width() << "x"
               << info.fullSize.height()
               << " large:" << (QFileInfo(path).size() > 1048575 ? 1 : 0) << " cell: "
               << cell.width() << "x" << cell.height();
  if (QListWidgetItem* item = list_->item(index)) {
    if (cell.width() >= 0 && cell.height() >= 0)
      item->setSizeHint(cell);
    if (auto* docItem = qobject_cast<ZuvLoadedDocItem*>(list_->itemWidget(item))) {
      docItem->setPicPath(path);
      docItem->setFixedSize(cell);
    }
    emit list_->model()->layoutChanged();
  }
  // Other pages just keep their path in pages_ until somebody turns to them. When page 1 arrives
  // with no row selected yet, selecting it changes the row from -1 to 0, so a presenter's
  // onListRowChanged runs and sends page 1 to the meeting. A row selected beforehand does not
  // change, and nothing is sent.
  if (index == canvas_->currentPageIndex()) {
    canvas_->changePage(path, index);
    // The page shown may already have been turned to: select that one.
    if (previous == kFirstDownload)
      list_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  }
}

bool ZuvVoipDocumentLayout::isDownloadingImageAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(pages_.size()))
    return false;
  return downloading_.count(pages_[index].url) != 0;
}

QString ZuvVoipDocumentLayout::getImageUrlAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(pages_.size()))
    return QString();
  return pages_[index].url;
}

QString ZuvVoipDocumentLayout::getPixmapFilePathAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(pages_.size()))
    return QString();
  return pages_[index].path;
}

// The service counts pages from 1, while rows, pages_ and the canvas count from 0.
void ZuvVoipDocumentLayout::sendOperatePage(int page) {
  if (meeting::MeetingService* service = meeting::MeetingService::GetInstance())
    service->DocShareOperatePage(page);
}

// Runs on a click, an arrow key or an unblocked setCurrentRow. A presenter's selection goes to the
// canvas and the meeting; a viewer's is put back, with a toast to say why. -1 means that the list
// has no current row.
void ZuvVoipDocumentLayout::onListRowChanged(int row) {
  if (row < 0)
    return;
  const bool known = row < static_cast<int>(pages_.size());
  if (presenter_) {
    const QString path = known ? pages_[row].path : QString();
    canvas_->changePage(path, row);
    // An empty path with no download running means that the earlier tries failed. While one is
    // running nothing is started here, and onDocImageLoaded brings the picture to the canvas.
    if (known && path.isEmpty() && downloading_.count(pages_[row].url) == 0) {
      LOG(WARNING) << "ZuvVoipDocumentLayout::onListRowChanged, retry download image. index: "
                   << row;
      pages_[row].state = kSecondDownload;
      loadDocImage(pages_[row].url.toStdString(), row);
    }
    sendOperatePage(row + 1);
    return;
  }
  if (row == canvas_->currentPageIndex())
    return;
  {
    const QSignalBlocker blocker(list_);
    list_->setCurrentRow(canvas_->currentPageIndex(), QItemSelectionModel::SelectCurrent);
  }
  QListWidgetItem* item = list_->item(row);
  const QRect cell = item ? list_->visualItemRect(item) : QRect();
  auto* toast = new CustomToastWidget(tr("Only sharing members can flip"), QPixmap(),
                                      list_->mapToGlobal(QPoint(cell.x() + 10, cell.y())), true);
  toast->setStyleSheet(QStringLiteral(
      "#CustomToastWidget{background-color:#FFFFFF; border:1px solid #dedede; border-radius:5px;}"));
  // A cell 130 wide gives a toast 112 wide. Without an item the cell is an empty QRect, and max
  // keeps the width at 0 instead of -18.
  toast->setFixedWidth(std::max(0, cell.width() - 18));
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, toast, &QWidget::hide);
  toast->showAction(0, 4000, 0);
}

// Follows a turn from the meeting; page 3 becomes index 2. Numbers outside the document are
// ignored, as is the page already shown.
void ZuvVoipDocumentLayout::OnDocShareOperatePage(int page) {
  const int count = static_cast<int>(pages_.size());
  if (page < 1 || page > count || page - 1 == canvas_->currentPageIndex())
    return;
  const int index = page - 1;
  PageEntry& entry = pages_[index];
  // The path may still be empty. The canvas takes the new index all the same, and onDocImageLoaded
  // later delivers the picture by that index.
  canvas_->changePage(entry.path, index);
  {
    // Unblocked, a presenter's onListRowChanged would send the same turn out again.
    const QSignalBlocker blocker(list_);
    list_->setCurrentRow(canvas_->currentPageIndex(), QItemSelectionModel::SelectCurrent);
  }
  // Unlike a local selection, this also looks whether the file is still on disk, and fetches the
  // page again if it is gone.
  if ((entry.path.isEmpty() || !QFile::exists(entry.path)) && downloading_.count(entry.url) == 0) {
    LOG(WARNING) << "ZuvVoipDocumentLayout::OnDocShareOperatePage, download image. index: "
                 << index;
    entry.state = kSecondDownload;
    loadDocImage(entry.url.toStdString(), index);
  }
}

void ZuvVoipDocumentLayout::OnDocShareOperateDrawLineOnPage(int page, int x0, int y0, int x1,
                                                            int y1, bool final,
                                                            std::string drawer) {
  canvas_->OnDocShareOperateDrawLineOnPage(page, x0, y0, x1, y1, final, std::move(drawer));
}

// The one place that changes the zoom, so label, canvas and buttons agree. percent has to come
// from kZoomSteps: any other value leaves both buttons without a step to start from.
void ZuvVoipDocumentLayout::setZoom(int percent) {
  zoom_ = percent;
  zoomLabel_->setText(QString::number(percent) + QStringLiteral("%"));
  canvas_->changePageSize(percent);
  const bool canOut = percent > kZoomSteps[0];
  const bool canIn = percent < kZoomSteps[std::size(kZoomSteps) - 1];
  zoomOutButton_->setEnabled(canOut);
  zoomOutButton_->setCursor(canOut ? Qt::PointingHandCursor : Qt::ArrowCursor);
  zoomInButton_->setEnabled(canIn);
  zoomInButton_->setCursor(canIn ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Goes from 100 to 75, for example. The test for the first step is needed although the button is
// disabled there, because the wheel calls this too.
void ZuvVoipDocumentLayout::onZoomoutButtonClick() {
  const int* step = std::find(std::begin(kZoomSteps), std::end(kZoomSteps), zoom_);
  if (step == std::end(kZoomSteps) || step == std::begin(kZoomSteps))
    return;
  setZoom(*(step - 1));
}

void ZuvVoipDocumentLayout::onZoominButtonClick() {
  const int* step = std::find(std::begin(kZoomSteps), std::end(kZoomSteps), zoom_);
  if (step == std::end(kZoomSteps) || step + 1 == std::end(kZoomSteps))
    return;
  setZoom(*(step + 1));
}

void ZuvVoipDocumentLayout::onListButtonClick() {
  list_->setVisible(list_->isHidden());
}

void ZuvVoipDocumentLayout::onArrowButtonClick() {
  canvas_->setAnnotateMode(!canvas_->annotateMode());
}

void ZuvVoipDocumentLayout::onStopShareDocsClick() {
  if (meeting::MeetingService* service = meeting::MeetingService::GetInstance())
    service->DocShareStop();
}

void ZuvVoipDocumentLayout::onShowMemberListButton() {
  LOG(WARNING) << "ZuvVoipDocumentLayout::onShowMemberListButton";
  memberListButton_->show();
}

// One event moves one step, whatever the size of its delta, and a delta of zero counts as zooming
// out. The modifiers must be Control alone: Control with Shift does not zoom.
void ZuvVoipDocumentLayout::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() != Qt::ControlModifier)
    return;
  if (event->angleDelta().y() > 0)
    onZoominButtonClick();
  else
    onZoomoutButtonClick();
}

// With no row selected, row is -1 and Down selects row 0; in an empty list neither key changes
// anything. The change runs through onListRowChanged, so the keys obey the same presenter rule as
// clicks.
void ZuvVoipDocumentLayout::keyPressEvent(QKeyEvent* event) {
  const int row = list_->currentRow();
  if (event->key() == Qt::Key_Down) {
    if (row + 1 < list_->count())
      list_->setCurrentRow(row + 1, QItemSelectionModel::ClearAndSelect);
  } else if (event->key() == Qt::Key_Up) {
    if (row > 0)
      list_->setCurrentRow(row - 1, QItemSelectionModel::ClearAndSelect);
  } else {
    event->ignore();
  }
}

}  // namespace zuv
