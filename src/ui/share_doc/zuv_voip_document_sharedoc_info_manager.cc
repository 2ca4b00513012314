/*
 * Keeps one record per absolute file path, holding the modification time and task id taken at
 * registration, and answers from it whether the unchanged file is uploaded.
 */
#include "ui/share_doc/zuv_voip_document_sharedoc_info_manager.h"

#include <QDir>
#include <QTime>

#include "base/logging.h"

namespace zuv {

namespace {

int CurrentTaskId() {
  const QTime now = QTime::currentTime();
  // One minute and half a second after midnight gives 60500.
  return now.isValid() ? now.msecsSinceStartOfDay() : 0;
}

}  // namespace

ZuvVoipDocumentSharedocInfoManager::SharedocInfo::SharedocInfo() = default;

ZuvVoipDocumentSharedocInfoManager::SharedocInfo::SharedocInfo(const QFileInfo& file)
    : lastModified(file.lastModified()), uploaded(false), taskId(CurrentTaskId()) {}

ZuvVoipDocumentSharedocInfoManager::ZuvVoipDocumentSharedocInfoManager(QObject* parent)
    : QObject(parent) {}

ZuvVoipDocumentSharedocInfoManager::~ZuvVoipDocumentSharedocInfoManager() = default;

bool ZuvVoipDocumentSharedocInfoManager::isUploaded(const QFileInfo& file) const {
  auto it = infos_.find(file.absoluteFilePath());
  if (it == infos_.end())
    return false;
  // The time is compared for equality, so a file set back to an older time counts as modified too.
  return it->lastModified == file.lastModified() && it->uploaded;
}

bool ZuvVoipDocumentSharedocInfoManager::isUploaded(const QString& path) const {
  return isUploaded(QFileInfo(path));
}

int ZuvVoipDocumentSharedocInfoManager::addSharedocUploadTaskInfo(const QFileInfo& file) {
  SharedocInfo info(file);
  // Replaces an earlier record of the same path, which also clears its uploaded mark.
  infos_.insert(file.absoluteFilePath(), info);
  LOG(WARNING) << "[ZuvVoipDocumentSharedocInfoManager] upload registered, task id:"
               << info.taskId;
  return info.taskId;
}

void ZuvVoipDocumentSharedocInfoManager::setSharedocUploaded(const QString& path, int taskId) {
  // cleanPath only tidies the text, so a relative path stays relative and finds no record.
  auto it = infos_.find(QDir::cleanPath(path));
  if (it == infos_.end() || it->taskId != taskId)
    return;
  it->uploaded = true;
}

}  // namespace zuv
