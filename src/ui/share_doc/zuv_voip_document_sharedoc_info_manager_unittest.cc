/*
 * Runs the upload records against real files in a temporary directory, because the answers depend
 * on the modification time on disk. Each test registers a file, marks it with a right or wrong
 * task id or path, and asks again.
 */
#include "ui/share_doc/zuv_voip_document_sharedoc_info_manager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "gtest/gtest.h"

namespace {

using zuv::ZuvVoipDocumentSharedocInfoManager;

class SharedocInfoManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("plan.pdf");
    // The file has to exist before it is registered, as its modification time is read then.
    Write(path_, "plan");
  }
  static void Write(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
  }

  QTemporaryDir dir_;
  QString path_;
  ZuvVoipDocumentSharedocInfoManager manager_{nullptr};
};

TEST_F(SharedocInfoManagerTest, AFileIsUploadedOnlyOnceItsOwnRegistrationIsMarked) {
  EXPECT_FALSE(manager_.isUploaded(path_));  // never registered
  const int id = manager_.addSharedocUploadTaskInfo(QFileInfo(path_));
  EXPECT_FALSE(manager_.isUploaded(path_));  // upload not finished
  manager_.setSharedocUploaded(path_, id + 1);
  EXPECT_FALSE(manager_.isUploaded(path_));  // another registration's answer
  manager_.setSharedocUploaded(path_, id);
  EXPECT_TRUE(manager_.isUploaded(path_));
  EXPECT_TRUE(manager_.isUploaded(QFileInfo(path_)));

  // A new registration starts unmarked again.
  const int again = manager_.addSharedocUploadTaskInfo(QFileInfo(path_));
  EXPECT_FALSE(manager_.isUploaded(path_));
  manager_.setSharedocUploaded(path_, again);
  EXPECT_TRUE(manager_.isUploaded(path_));
}

TEST_F(SharedocInfoManagerTest, AFileModifiedSinceItsUploadIsNotUploaded) {
  const int id = manager_.addSharedocUploadTaskInfo(QFileInfo(path_));
  manager_.setSharedocUploaded(path_, id);
  ASSERT_TRUE(manager_.isUploaded(path_));
  QFile file(path_);
  // ReadWrite keeps the content, where WriteOnly alone would empty the file. The file must be open
  // for its time to be set.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // An hour back is a clear change whatever the time resolution of the file system, and shows that
  // an older time counts as a change.
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                               QFileDevice::FileModificationTime));
  file.close();
  EXPECT_FALSE(manager_.isUploaded(path_));
}

TEST_F(SharedocInfoManagerTest, TheMarkLooksUpTheCleanedPathOnly) {
  // No directory "sub" is made: the path is cleaned as text, without looking at the disk.
  const QString messy = dir_.path() + "/./sub/../plan.pdf";
  const int id = manager_.addSharedocUploadTaskInfo(QFileInfo(path_));
  manager_.setSharedocUploaded(messy, id);
  EXPECT_TRUE(manager_.isUploaded(path_));

  // A relative path cleans to itself and is not the absolute key.
  const QString other = dir_.filePath("notes.txt");
  Write(other, "notes");
  const int other_id = manager_.addSharedocUploadTaskInfo(QFileInfo(other));
  const QString relative = QDir::current().relativeFilePath(other);
  // On Windows a file on another drive has no relative path and comes back absolute, which would
  // make the check below meaningless.
  ASSERT_FALSE(QDir::isAbsolutePath(relative));
  manager_.setSharedocUploaded(relative, other_id);
  EXPECT_FALSE(manager_.isUploaded(other));
}

TEST_F(SharedocInfoManagerTest, TheTaskIdIsTheTimeOfDayInMilliseconds) {
  const int before = QTime::currentTime().msecsSinceStartOfDay();
  const int id = manager_.addSharedocUploadTaskInfo(QFileInfo(path_));
  const int after = QTime::currentTime().msecsSinceStartOfDay();
  // Around midnight the day may turn between the readings.
  if (after >= before) {
    EXPECT_GE(id, before);
    EXPECT_LE(id, after);
  }
  // A record made without a file has an invalid time and task id 0.
  const ZuvVoipDocumentSharedocInfoManager::SharedocInfo none;
  EXPECT_FALSE(none.lastModified.isValid());
  EXPECT_FALSE(none.uploaded);
  EXPECT_EQ(0, none.taskId);
}

}  // namespace
