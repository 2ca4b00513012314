// What the document presentation's tests share: page pictures written as
// real files, a file transfer that serves them from a folder and whose
// failures and uploads the test scripts, and a meeting window stand-in that
// gives the main controller its shared-document state.

#ifndef UI_SHARE_DOC_SHARE_DOC_TEST_UTIL_H_
#define UI_SHARE_DOC_SHARE_DOC_TEST_UTIL_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

#include "ui/main_controller/main_window_delegate.h"
#include "ui/share_doc/share_doc_files.h"

namespace share_doc_test {

// Writes a PNG of |size| in |colour| with a darker frame to |path|.
bool WritePicture(const QString& path, const QSize& size, const QColor& colour);
// A PNG header announcing |width| x |height| followed by a truncated body:
// its size reads, its pixels never decode.
bool WriteHugePngHeader(const QString& path, uint32_t width, uint32_t height);

// Downloads answer on a later turn of the loop: a URL listed in |pages|
// with that file's path, anything else (or a scripted failure) with code
// 7 after leaving a partial file at the path it would have had. A URL in
// |held| waits unanswered until ReleaseHeld().
class FakeShareDocFiles final : public zuv::ShareDocFiles {
 public:
  FakeShareDocFiles();
  ~FakeShareDocFiles() override;

  void DownloadByUrl(const std::string& url, const Done& done, const Progress& progress) override;
  void UploadLocalFile(const std::string& path, const Done& done,
                       const Progress& progress) override;
  bool StopUpload(const std::string& path) override;

  std::map<std::string, QString> pages;
  // URL -> how many of its next downloads fail.
  std::map<std::string, int> failures;
  std::vector<std::string> downloads;
  std::vector<std::string> partial_files;
  std::set<std::string> held;
  // Clears |held| and answers the downloads that waited, as above.
  void ReleaseHeld();

  struct Upload {
    std::string path;
    Done done;
    Progress progress;
  };
  std::vector<Upload> uploads;
  std::vector<std::string> stopped;

 private:
  void Answer(const std::string& url, const Done& done);

  int next_partial_ = 0;
  std::vector<std::pair<std::string, Done>> waiting_;
};

// Installs |files| for GetShareDocFiles() while alive.
class ScopedShareDocFiles {
 public:
  explicit ScopedShareDocFiles(zuv::ShareDocFiles* files);
  ~ScopedShareDocFiles();
};

// The meeting window as the controller sees it, without its frames.
class FakeWindow final : public zuv::MainWindowDelegate {
 public:
  FakeWindow();
  ~FakeWindow() override;

  zuv::ZuvVoipMeetingMainWindow* meetingMainWindow() override { return nullptr; }
  QWidget* windowWidget() override { return widget_.get(); }
  QWidget* mainWidgetOfWindow() override { return nullptr; }
  zuv::ZuvToolBarWidget* toolBarOfWindow() override { return nullptr; }
  bool isUnstartMeeting() const override { return false; }
  zuv::ZuvVoipVideoWidget* currentVideoWidget() override { return nullptr; }
  void switchMyselfVideoToLargeMode() override {}
  void switchToSmallVideoMode() override {}
  zuv::ZuvVoipDocumentSharedocInfoManager* makeSharedocInfoManager(QObject* parent) override;
  void updateInviteShareButtons(bool) override {}
  void setMeetingVideoSettings(bool) override {}
  void setMemberListWindowVisible(bool, bool) override {}
  uint64_t currentScreenSharerVid() const override { return 0; }
  uint64_t currentDocSharerVid() const override { return 0; }
  void setSuppressShareStoppedTip(bool) override {}
  void switchToUploadDocumentFrame(const QString&) override {}
  void handleUploadFileFailed() override { ++upload_failures; }

  int upload_failures = 0;

 private:
  std::unique_ptr<QWidget> widget_;
};

}  // namespace share_doc_test

#endif  // UI_SHARE_DOC_SHARE_DOC_TEST_UTIL_H_
