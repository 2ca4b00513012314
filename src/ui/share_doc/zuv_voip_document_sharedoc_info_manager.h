// zuv::ZuvVoipDocumentSharedocInfoManager: which local files this user has
// uploaded for a document presentation while the program runs, so that
// presenting the same unchanged file again says at once that it is
// uploaded. Nothing is stored on disk.
//
// One upload, as the upload widget runs it:
//
//   if (!manager->isUploaded(file))
//     taskId = manager->addSharedocUploadTaskInfo(file);
//   ... upload succeeded ...
//   manager->setSharedocUploaded(path, taskId);
//
// Every registration of a file gets a new task id (the time of day in
// milliseconds), so the result of an older upload never marks a newer one.
// A file modified since its upload is no longer uploaded.
//
// Made by the main controller on first use, with the controller as parent.
// Threading: the UI thread only.

#ifndef UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_SHAREDOC_INFO_MANAGER_H_
#define UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_SHAREDOC_INFO_MANAGER_H_

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QObject>
#include <QString>

namespace zuv {

class ZuvVoipDocumentSharedocInfoManager : public QObject {
  Q_OBJECT

 public:
  struct SharedocInfo {
    SharedocInfo();
    explicit SharedocInfo(const QFileInfo& file);

    QDateTime lastModified;
    bool uploaded = false;
    int taskId = 0;
  };

  explicit ZuvVoipDocumentSharedocInfoManager(QObject* parent);
  ~ZuvVoipDocumentSharedocInfoManager() override;

  bool isUploaded(const QFileInfo& file) const;
  bool isUploaded(const QString& path) const;
  // Registers an upload of |file| (unmarked) and returns its task id.
  int addSharedocUploadTaskInfo(const QFileInfo& file);
  // Marks the registration of |path| uploaded when its task id is |taskId|.
  void setSharedocUploaded(const QString& path, int taskId);

 private:
  QMap<QString, SharedocInfo> infos_;
};

}  // namespace zuv

#endif  // UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_SHAREDOC_INFO_MANAGER_H_
