/*
 * Shows a centred icon and caption, and turns the outcome of one download into a signal. load()
 * passes the URL to the shared file service with onLoaded() as its completion callback. Code 0
 * becomes load_finished(); any other code is logged and becomes load_failed(). The strings that
 * come with the code are ignored, so listeners learn only the outcome.
 */
#include "ui/share_doc/zuv_voip_document_load_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "base/bind.h"
#include "base/logging.h"
#include "ui/share_doc/share_doc_files.h"

namespace zuv {

const char kDocIconStyle[] =
    "QPushButton{background-image: url(:icons/common/doc.svg);background-repeat: "
    "no-repeat;background-position:left;border:none;color:white;}";

ZuvVoipDocumentLoadWidget::ZuvVoipDocumentLoadWidget(
    QWidget* parent, const std::shared_ptr<MainController>& controller)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("ZuvVoipDocumentLoadWidget"));
  auto* layout = new QHBoxLayout(this);
  layout->addStretch();
  auto* icon = new QPushButton(this);
  icon->setFlat(true);
  icon->setFixedSize(26, 26);
  icon->setStyleSheet(QString::fromLatin1(kDocIconStyle));
  layout->addWidget(icon);
  text_ = new QLabel(tr("Loading"), this);
  text_->setStyleSheet(QStringLiteral("QLabel{color:#ffffff}"));
  layout->addWidget(text_);
  layout->addStretch();
}

ZuvVoipDocumentLoadWidget::~ZuvVoipDocumentLoadWidget() = default;

void ZuvVoipDocumentLoadWidget::load(std::string url) {
  ShareDocFiles* files = GetShareDocFiles();
  if (!files) {
    // Without a file service the call takes the same route as a failed download. It runs
    // synchronously, so load_failed() fires before load() returns; connect the signals first.
    onLoaded(1, std::string(), std::string());
    return;
  }
  // The transfer reports progress on this thread between its own tasks; the
  // page needs no repaint for it.
  files->DownloadByUrl(url, base::Bind(&ZuvVoipDocumentLoadWidget::onLoaded, AsWeakPtr()),
                       ShareDocFiles::Progress());
}

void ZuvVoipDocumentLoadWidget::onLoaded(int64_t code, const std::string&, const std::string&) {
  if (code == 0) {
    emit load_finished();
    return;
  }
  LOG(WARNING) << "[share doc load error] error code:" << code;
  emit load_failed();
}

}  // namespace zuv
