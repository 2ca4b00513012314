/*
 * Shows the progress of a document upload and starts the share when the transfer succeeds.
 * upload() looks the file up in the controller's upload records, registers it if needed and hands
 * it to the file transfer, which answers through onUploadProgress and onUploaded. A failure goes
 * to the controller; a success marks the record and passes the file's description to the meeting
 * service. The stop button ends both the transfer and the share, and falls back to the
 * controller's failure handling when the meeting had nothing to stop.
 */
#include "ui/share_doc/zuv_voip_document_upload_widget.h"

#include <cmath>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "ui/main_controller/main_controller.h"
#include "ui/share_doc/share_doc_files.h"
#include "ui/share_doc/zuv_voip_document_load_widget.h"
#include "ui/share_doc/zuv_voip_document_sharedoc_info_manager.h"

namespace zuv {

namespace {

// The equal stretches keep the widget centred at any width. The row has no parent yet; the
// addLayout call that receives it takes ownership.
QHBoxLayout* CentredRow(QWidget* widget) {
  auto* row = new QHBoxLayout();
  row->addStretch();
  row->addWidget(widget);
  row->addStretch();
  return row;
}

}  // namespace

// static
QString ZuvVoipDocumentUploadWidget::SizeText(double bytes) {
  const double kb = bytes / 1024;
  // 1536 bytes give "1.50K" and 2097152 give "2.00M"; exactly 1048576 is not above the limit and
  // gives "1024.00K".
  if (kb > 1024)
    return QString::number(kb / 1024, 'f', 2) + QStringLiteral("M");
  return QString::number(kb, 'f', 2) + QStringLiteral("K");
}

ZuvVoipDocumentUploadWidget::ZuvVoipDocumentUploadWidget(
    QWidget* parent, const std::shared_ptr<MainController>& controller)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("ZuvVoipDocumentUploadWidget"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  stop_ = new QPushButton(tr("Stop Sharing"), this);
  stop_->setObjectName(QStringLiteral("stopShareDocsButton"));
  stop_->setFixedHeight(22);
  stop_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  stop_->setFlat(true);
  stop_->setIcon(QIcon(QStringLiteral(":icons/toolbar/btn_icon_stop_share_docs.svg")));
  stop_->setCursor(Qt::PointingHandCursor);
  stop_->setStyleSheet(QStringLiteral("color:#fe4b50; font:12px; font-family:'Microsoft YaHei';"));
  connect(stop_, &QPushButton::clicked, this, &ZuvVoipDocumentUploadWidget::onStopShareDocsClick);
  auto* first = new QHBoxLayout();
  first->setContentsMargins(0, 0, 0, 0);
  first->addStretch();
  first->addWidget(stop_);
  first->addStretch();
  outer->addLayout(first);

  auto* body = new QVBoxLayout();
  body->addStretch();
  auto* statusRow = new QHBoxLayout();
  statusRow->addStretch();
  auto* icon = new QPushButton(this);
  icon->setFlat(true);
  icon->setFixedSize(26, 26);
  icon->setStyleSheet(QString::fromLatin1(kDocIconStyle));
  statusRow->addWidget(icon);
  status_ = new QLabel(tr("Uploading..."), this);
  status_->setObjectName(QStringLiteral("statusLabel"));
  status_->setStyleSheet(QStringLiteral("QLabel{color:#ffffff}"));
  statusRow->addWidget(status_);
  statusRow->addStretch();
  body->addLayout(statusRow);

  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFixedSize(400, 10);
  progress_->setStyleSheet(QStringLiteral(
      "QProgressBar{background-color:#161616;border:5px} "
      "QProgressBar::chunk{background-color:#3780d5}"));
  body->addLayout(CentredRow(progress_));

  size_ = new QLabel(QStringLiteral("0K/0K"), this);
  size_->setObjectName(QStringLiteral("sizeLabel"));
  size_->setStyleSheet(QStringLiteral("QLabel{color:#ffffff}"));
  body->addLayout(CentredRow(size_));
  body->addStretch();
  outer->addLayout(body);

  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setStyleSheet(QStringLiteral("background-color:#1a1a1a"));
  if (controller_)
    controller_->addMeetingObserver(this);
}

ZuvVoipDocumentUploadWidget::~ZuvVoipDocumentUploadWidget() {
  // The controller was given a plain pointer to this widget, so it has to be taken back before the
  // widget goes.
  if (controller_)
    controller_->removeMeetingObserver(this);
}

void ZuvVoipDocumentUploadWidget::upload(const QString& path) {
  path_ = path;
  const QFileInfo file(path);
  // Comes before setUiElementUploadFinished, which uses the total and its text for the size label.
  // It also sets the status to uploading, which a file already uploaded then has replaced by the
  // loading text.
  setTotalSize(static_cast<double>(file.size()));
  ZuvVoipDocumentSharedocInfoManager* infos =
      controller_ ? controller_->sharedocInfoManager() : nullptr;
  const bool uploaded = infos && infos->isUploaded(file);
  // Without the records the file counts as not uploaded. Task id 0 stands for no registration, and
  // in both such cases onUploaded leaves the records alone.
  const int taskId = (!uploaded && infos) ? infos->addSharedocUploadTaskInfo(file) : 0;
  setUiElementUploadFinished(uploaded);
  ShareDocFiles* files = GetShareDocFiles();
  if (!files) {
    // Told on a later turn, as the transfer would: the caller is still
    // putting this widget in place.
    LOG(ERROR) << "[share logic] no file transfer for the upload";
    base::WeakPtr<ZuvVoipDocumentUploadWidget> weak = AsWeakPtr();
    // The code 1 is not 0, so onUploaded takes its failure branch and the empty id and digest are
    // not used.
    QTimer::singleShot(0, this, [weak, path, uploaded, taskId] {
      if (weak)
        weak->onUploaded(path, uploaded, taskId, 1, std::string(), std::string());
    });
    return;
  }
  // Also runs for a file already uploaded, because the share needs the file id and digest that
  // arrive with the result. Path, flag and task id are bound now, so a result keeps the values of
  // its own upload. The weak pointers drop callbacks that come after the widget is gone.
  files->UploadLocalFile(
      path.toStdString(),
      base::Bind(&ZuvVoipDocumentUploadWidget::onUploaded, AsWeakPtr(), path, uploaded, taskId),
      base::Bind(&ZuvVoipDocumentUploadWidget::onUploadProgress, AsWeakPtr()));
}

void ZuvVoipDocumentUploadWidget::onUploadProgress(const std::string&, uint64_t done,
                                                   uint64_t total) {
  // No total yet (or an empty file): nothing to show beyond 0.
  if (total == 0)
    return;
  // Only the share of the transfer's own total counts, applied to the file size: 50 of 200 for a
  // 4096 byte file gives 1024, shown as 25 % and "1.00K/4.00K".
  changeProgressBar(static_cast<double>(done) / static_cast<double>(total) * totalSize_);
}

void ZuvVoipDocumentUploadWidget::onUploaded(QString path, bool uploaded, int taskId, int64_t code,
                                             const std::string& fileId,
                                             const std::string& digest) {
  LOG(WARNING) << "[share logic] UploadBzt callback error_code=" << code;
  // A failed upload leaves its record unmarked, so the next try registers the file again.
  if (code != 0) {
    if (controller_)
      controller_->doHandleUploadFileFailed();
    return;
  }
  if (!uploaded && controller_) {
    if (ZuvVoipDocumentSharedocInfoManager* infos = controller_->sharedocInfoManager())
      infos->setSharedocUploaded(path, taskId);
  }
  uploadFileFinished(path, fileId, digest);
}

void ZuvVoipDocumentUploadWidget::uploadFileFinished(const QString& path,
                                                     const std::string& fileId,
                                                     const std::string& digest) {
  LOG(WARNING) << "[share logic] uploadFileFinished file_id=" << fileId;
  changeProgressBar(totalSize_);
  setUiElementUploadFinished(true);
  // Paints at once instead of on a later turn of the event loop, so the loading text is up before
  // the share is started.
  repaint();

  meeting::voipsdk::cgi::pb::DSDownloadInfo download;
  download.set_fileid(fileId);
  download.set_fileidtype(3);
  const QFileInfo file(path);
  meeting::voipsdk::cgi::pb::DSFileInfo info;
  info.set_type(file.suffix().toStdString());
  info.set_size(file.size());
  info.set_digest(digest);
  info.set_digesttype(2);
  info.set_name(file.fileName().toStdString());
  // The download info travels as serialized bytes inside the file info, so its fields must be set
  // before this call.
  info.set_downloadinfo(download.SerializeAsString());
  if (meeting::MeetingService* service = meeting::MeetingService::GetInstance())
    service->DocShareStart(info);
}

void ZuvVoipDocumentUploadWidget::setTotalSize(double bytes) {
  totalSize_ = bytes;
  totalSizeText_ = SizeText(bytes);
  size_->setText(QStringLiteral("0K/") + totalSizeText_);
  status_->setText(tr("Uploading..."));
}

void ZuvVoipDocumentUploadWidget::changeProgressBar(double bytesDone) {
  // An empty file stays at 0 rather than dividing by its size.
  const double ratio = totalSize_ > 0 ? bytesDone / totalSize_ : 0;
  // Cut, not rounded, so 99.9 % shows as 99 and the bar is full only when everything is done.
  progress_->setValue(static_cast<int>(std::trunc(ratio * 100)));
  size_->setText(SizeText(bytesDone) + QStringLiteral("/") + totalSizeText_);
}

void ZuvVoipDocumentUploadWidget::setUiElementUploadFinished(bool finished) {
  if (!finished) {
    size_->show();
    progress_->show();
    changeProgressBar(0);
    return;
  }
  size_->hide();
  progress_->hide();
  status_->setText(tr("The document has been uploaded, is loading..."));
}

void ZuvVoipDocumentUploadWidget::onStopShareDocsClick() {
  if (ShareDocFiles* files = GetShareDocFiles())
    files->StopUpload(path_.toStdString());
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  // Without a meeting service this is false too, so the window still closes through the controller
  // below.
  const bool stopped = service && service->DocShareStop();
  // Before the share started the meeting has nothing to stop and reports no
  // end: the window leaves the upload by itself.
  if (!stopped && controller_)
    controller_->doHandleUploadFileFailed();
}

}  // namespace zuv
