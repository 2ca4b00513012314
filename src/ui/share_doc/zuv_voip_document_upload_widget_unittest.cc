/*
 * Drives the upload widget against a fake transfer: Upload() builds a widget and starts it, the
 * fake records the request in files_.uploads, and the test runs the recorded progress and done
 * callbacks by hand to play the transfer's part. The controller outlives each widget, so a second
 * Upload() of the same path shows how an earlier result changes the first display. Further tests
 * cover the size text, the two outcome signals of the load widget and the translated texts.
 */
#include "ui/share_doc/zuv_voip_document_upload_widget.h"

#include <memory>

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/share_doc/share_doc_test_util.h"
#include "ui/share_doc/zuv_voip_document_load_widget.h"
#include "ui/share_doc/zuv_voip_document_sharedoc_info_manager.h"
#include "ui/test/ui_test_util.h"

namespace {

using meeting_ui_test::MeetingServiceFixture;
using zuv::ZuvVoipDocumentUploadWidget;

// The change to megabytes comes strictly above 1048576 bytes: 1048576 / 1024 still prints as
// 1024.00K, while one byte more is divided by 1048576 and prints as 1.00M. 511 bytes are 0.499 KB,
// which rounds to 0.50K.
TEST(DocumentSizeTextTest, KilobytesUpTo1024ThenMegabytes) {
  struct Case {
    double bytes;
    const char* text;
  } cases[] = {{0, "0.00K"},          {2048, "2.00K"},          {1048576, "1024.00K"},
               {1048577, "1.00M"},    {1572864, "1.50M"},       {511, "0.50K"},
               {10485760, "10.00M"}};
  for (const Case& c : cases)
    EXPECT_EQ(c.text, ZuvVoipDocumentUploadWidget::SizeText(c.bytes).toStdString()) << c.bytes;
}

class DocumentUploadTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    controller_ = std::make_shared<zuv::MainController>(live());
    controller_->setMainWindow(&window_);
  }
  // The widget holds a shared reference to the controller, so the controller can end here only
  // after the widget has let go of its own.
  void TearDown() override {
    widget_.reset();
    controller_.reset();
  }

  // resize() sets the exact length without writing content, so a size of 0 leaves a real, empty
  // file. The file is closed when the local QFile goes out of scope.
  QString File(const QString& name, qint64 size) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return path;
  }

  // The new widget is built before the assignment destroys the one of an earlier call, so a
  // pointer returned by that earlier call dangles from here on.
  ZuvVoipDocumentUploadWidget* Upload(const QString& path) {
    widget_ = std::make_unique<ZuvVoipDocumentUploadWidget>(nullptr, controller_);
    widget_->resize(680, 400);
    widget_->upload(path);
    return widget_.get();
  }

  QTemporaryDir dir_;
  share_doc_test::FakeShareDocFiles files_;
  // Declared after files_, so it is destroyed before the fake it points to.
  share_doc_test::ScopedShareDocFiles scoped_files_{&files_};
  share_doc_test::FakeWindow window_;
  std::shared_ptr<zuv::MainController> controller_;
  std::unique_ptr<ZuvVoipDocumentUploadWidget> widget_;
  ScopedLogCapture log_;
};

TEST_F(DocumentUploadTest, ProgressShowsUntilTheUploadEndsAndThenTheShareIsAskedFor) {
  const QString path = File("plan.pdf", 1048576);
  ZuvVoipDocumentUploadWidget* upload = Upload(path);
  EXPECT_EQ("0.00K/1024.00K", upload->sizeLabel()->text().toStdString());
  EXPECT_EQ("Uploading...", upload->statusLabel()->text().toStdString());
  EXPECT_FALSE(upload->progressBar()->isHidden());
  ASSERT_EQ(1u, files_.uploads.size());
  EXPECT_EQ(path.toStdString(), files_.uploads[0].path);

  // 786432 of 1048576 bytes is 0.75, hence 75 on the bar, and 786432 / 1024 gives 768.00K.
  files_.uploads[0].progress.Run("key", 786432, 1048576);
  EXPECT_EQ(75, upload->progressBar()->value());
  EXPECT_EQ("768.00K/1024.00K", upload->sizeLabel()->text().toStdString());
  ui_test::SaveGrab(upload, QStringLiteral("document_upload_progress"));

  // Code 0 is the success answer. The checks follow without a turn of the event loop, so the
  // widget has to do its whole finishing work inside this call.
  files_.uploads[0].done.Run(0, "file-id-1", "0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[share logic] UploadBzt callback error_code=0"));
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[share logic] uploadFileFinished file_id=file-id-1"));
  EXPECT_EQ(100, upload->progressBar()->value());
  EXPECT_TRUE(upload->progressBar()->isHidden());
  EXPECT_TRUE(upload->sizeLabel()->isHidden());
  EXPECT_EQ("The document has been uploaded, is loading...",
            upload->statusLabel()->text().toStdString());
  ui_test::SaveGrab(upload, QStringLiteral("document_upload_finished"));
  EXPECT_TRUE(controller_->sharedocInfoManager()->isUploaded(path));
  EXPECT_EQ(0, window_.upload_failures);
}

TEST_F(DocumentUploadTest, TheSameUnchangedFileShowsUploadedAtOnceAndAChangedOneUploadsAgain) {
  const QString path = File("plan.pdf", 3000);
  Upload(path);
  files_.uploads[0].done.Run(0, "file-id-1", "digest");

  ZuvVoipDocumentUploadWidget* again = Upload(path);
  EXPECT_EQ("The document has been uploaded, is loading...",
            again->statusLabel()->text().toStdString());
  EXPECT_TRUE(again->progressBar()->isHidden());
  EXPECT_EQ(2u, files_.uploads.size());  // it still runs

  // ReadWrite opens the file without truncating it, which WriteOnly would do, and setFileTime()
  // needs an open file. Path and size therefore stay the same, and the modification time alone
  // makes the file count as changed.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                               QFileDevice::FileModificationTime));
  file.close();
  ZuvVoipDocumentUploadWidget* changed = Upload(path);
  EXPECT_EQ("Uploading...", changed->statusLabel()->text().toStdString());
  EXPECT_FALSE(changed->progressBar()->isHidden());
  // 3000 / 1024 is 2.9297, shown as 2.93K.
  EXPECT_EQ("0.00K/2.93K", changed->sizeLabel()->text().toStdString());
  // Registered anew, not uploaded until this upload ends.
  EXPECT_FALSE(controller_->sharedocInfoManager()->isUploaded(path));
}

// With a total of 0 a percentage cannot be computed by division, so the bar has to stay at 0. Both
// ways in are tried: the transfer's progress callback and the slot called directly.
TEST_F(DocumentUploadTest, AnEmptyFileShowsZeroOfZero) {
  ZuvVoipDocumentUploadWidget* upload = Upload(File("empty.pdf", 0));
  EXPECT_EQ("0.00K/0.00K", upload->sizeLabel()->text().toStdString());
  EXPECT_EQ(0, upload->progressBar()->value());
  files_.uploads[0].progress.Run("key", 0, 0);
  upload->changeProgressBar(0);
  EXPECT_EQ(0, upload->progressBar()->value());
  EXPECT_EQ("0.00K/0.00K", upload->sizeLabel()->text().toStdString());
}

TEST_F(DocumentUploadTest, AFailedUploadGoesToTheWindowAndMarksNothing) {
  const QString path = File("plan.pdf", 4096);
  Upload(path);
  // A non-zero code takes the failure path: the window is told once, and neither the uploaded mark
  // nor the success log may appear.
  files_.uploads[0].done.Run(5, std::string(), std::string());
  EXPECT_EQ(1, window_.upload_failures);
  EXPECT_FALSE(controller_->sharedocInfoManager()->isUploaded(path));
  EXPECT_FALSE(log_.Contains(logging::LOG_WARNING, "uploadFileFinished"));
}

TEST_F(DocumentUploadTest, StopSharingStopsTheUploadAndLeavesWhenNoShareRuns) {
  const QString path = File("plan.pdf", 4096);
  ZuvVoipDocumentUploadWidget* upload = Upload(path);
  // The click names the upload to stop by its path, and since no share is running the window is
  // told through the same counter as for a failed upload.
  upload->stopButton()->click();
  EXPECT_EQ(std::vector<std::string>{path.toStdString()}, files_.stopped);
  EXPECT_EQ(1, window_.upload_failures);
  // The answer of the stopped upload for a widget already gone is dropped.
  share_doc_test::FakeShareDocFiles::Done done = files_.uploads[0].done;
  widget_.reset();
  // The answer carries the success code on purpose: if it still reached the widget,
  // uploadFileFinished would be logged, so the missing line shows that it was dropped.
  done.Run(0, "file-id-1", "digest");
  EXPECT_FALSE(log_.Contains(logging::LOG_WARNING, "uploadFileFinished"));
}

TEST_F(DocumentUploadTest, TheLoadWidgetSignalsTheFirstPagesOutcome) {
  const QString page = dir_.filePath("page.png");
  ASSERT_TRUE(share_doc_test::WritePicture(page, QSize(200, 100), Qt::white));
  // The fake serves this address from the local picture. missing.png gets no entry, which is what
  // makes the second load fail.
  files_.pages["https://127.0.0.6/files/page-1.png"] = page;

  zuv::ZuvVoipDocumentLoadWidget load(nullptr, controller_);
  QSignalSpy finished(&load, &zuv::ZuvVoipDocumentLoadWidget::load_finished);
  QSignalSpy failed(&load, &zuv::ZuvVoipDocumentLoadWidget::load_failed);
  EXPECT_EQ("Loading", load.textLabel()->text().toStdString());
  load.load("https://127.0.0.6/files/page-1.png");
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_EQ(0, failed.count());

  load.load("https://127.0.0.6/files/missing.png");
  ASSERT_TRUE(failed.wait(60000));
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[share doc load error] error code:7"));
  // Still 1 from the first load: a failed load emits load_failed without load_finished.
  EXPECT_EQ(1, finished.count());

  // A widget gone before the answer hears nothing and breaks nothing.
  auto gone = std::make_unique<zuv::ZuvVoipDocumentLoadWidget>(nullptr, controller_);
  gone->load("https://127.0.0.6/files/page-1.png");
  gone.reset();
  // Runs the event loop for a moment, so that an answer still under way gets its chance to arrive
  // after the widget is gone.
  QTest::qWait(20);
}

}  // namespace

namespace {

TEST(DocumentTextsTest, EveryShownTextIsInBothCatalogues) {
  struct Text {
    const char* context;
    const char* source;
  } texts[] = {
      {"zuv::ZuvVoipDocumentLayout", "Preview"},
      {"zuv::ZuvVoipDocumentLayout", "Zoom Out"},
      {"zuv::ZuvVoipDocumentLayout", "Zoom In"},
      {"zuv::ZuvVoipDocumentLayout", "Annotate"},
      {"zuv::ZuvVoipDocumentLayout", "Stop Sharing"},
      {"zuv::ZuvVoipDocumentLayout", "Only sharing members can flip"},
      {"zuv::ZuvVoipDocumentLoadWidget", "Loading"},
      {"zuv::ZuvVoipDocumentUploadWidget", "Stop Sharing"},
      {"zuv::ZuvVoipDocumentUploadWidget", "Uploading..."},
      {"zuv::ZuvVoipDocumentUploadWidget", "The document has been uploaded, is loading..."},
  };
  for (const char* catalogue : {"zh_CN", "zh_HK"}) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(QString("translations/%1/zuv_zh.qm").arg(catalogue), ":/"));
    for (const Text& text : texts) {
      const QString translated = translator.translate(text.context, text.source);
      EXPECT_FALSE(translated.isEmpty()) << catalogue << " " << text.context << " " << text.source;
      // An entry whose translation equals its source would still show English, so it counts as
      // untranslated even though it is not empty.
      EXPECT_NE(QString::fromUtf8(text.source), translated) << catalogue << " " << text.source;
    }
  }
  // Installed, the widget shows the catalogue's text.
  QTranslator cn;
  ASSERT_TRUE(cn.load("translations/zh_CN/zuv_zh.qm", ":/"));
  QCoreApplication::installTranslator(&cn);
  zuv::ZuvVoipDocumentLoadWidget load(nullptr, nullptr);
  // The widget takes its text while it is built, so the translator is needed no longer than that.
  // Removing it before the check keeps it from affecting other tests, whose expected texts are
  // English.
  QCoreApplication::removeTranslator(&cn);
  EXPECT_EQ(QString::fromUtf8("正在加载"), load.textLabel()->text());
}

}  // namespace
