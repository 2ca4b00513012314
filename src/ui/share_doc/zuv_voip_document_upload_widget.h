// zuv::ZuvVoipDocumentUploadWidget: uploads the file this user chose to
// present, shows the progress ("1.50M/3.00M" and a bar), and once the
// upload succeeded asks the meeting to start the document share; the
// presentation itself starts when the meeting reports it. "Stop Sharing"
// stops the upload and the share at any time.
//
//   auto* upload = new zuv::ZuvVoipDocumentUploadWidget(parent, controller);
//   upload->upload(path);
//
// A file uploaded before and unchanged since shows "The document has been
// uploaded, is loading..." at once; the upload still runs, since the
// transfer answers such a file quickly. A failed upload goes to the main
// controller (doHandleUploadFileFailed).
//
// Threading: the UI thread only; answers for a closed widget are dropped.

#ifndef UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_UPLOAD_WIDGET_H_
#define UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_UPLOAD_WIDGET_H_

#include <stdint.h>

#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "base/memory/weak_ptr.h"
#include "ui/main_controller/meeting_observer.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zuv {

class MainController;

class ZuvVoipDocumentUploadWidget : public QWidget,
                                    public MeetingObserver,
                                    public base::SupportsWeakPtr<ZuvVoipDocumentUploadWidget> {
  Q_OBJECT

 public:
  // "1.50M" above 1024 KB, else "1024.00K".
  static QString SizeText(double bytes);

  ZuvVoipDocumentUploadWidget(QWidget* parent, const std::shared_ptr<MainController>& controller);
  ~ZuvVoipDocumentUploadWidget() override;

  void upload(const QString& path);
  void setUiElementUploadFinished(bool finished);
  void uploadFileFinished(const QString& path, const std::string& fileId,
                          const std::string& digest);

  QProgressBar* progressBar() const { return progress_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* sizeLabel() const { return size_; }
  QPushButton* stopButton() const { return stop_; }

 public slots:
  void changeProgressBar(double bytesDone);
  void setTotalSize(double bytes);
  void onStopShareDocsClick();

 private:
  void onUploadProgress(const std::string& key, uint64_t done, uint64_t total);
  void onUploaded(QString path, bool uploaded, int taskId, int64_t code, const std::string& fileId,
                  const std::string& digest);

  std::shared_ptr<MainController> controller_;
  double totalSize_ = 0;
  QString totalSizeText_;
  QString path_;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* size_ = nullptr;
  QPushButton* stop_ = nullptr;
};

}  // namespace zuv

#endif  // UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_UPLOAD_WIDGET_H_
