// Two programs in one meeting on the family's stand-ins, each with its
// meeting window on a private Xvfb (the demo's own machinery, scripts/demo):
// the pictures both windows save of themselves must show the other
// member's synthetic camera, whose colour bars are unmistakable; and when
// one shares its screen, the other's window shows that screen.

#include <stdlib.h>

#include <cstdlib>

#include <string>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>

#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"
#include "ui/main/test/share_screen_picture.h"

namespace {

// The share of |picture|'s pixels close to |colour|.
double ShareOf(const QImage& picture, QRgb colour) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  long close = 0;
  for (int y = 0; y < image.height(); y += 2) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); x += 2) {
      if (std::abs(qRed(line[x]) - qRed(colour)) < 40 && std::abs(qGreen(line[x]) - qGreen(colour)) < 40 &&
          std::abs(qBlue(line[x]) - qBlue(colour)) < 40) {
        ++close;
      }
    }
  }
  const long all = static_cast<long>((image.width() + 1) / 2) * ((image.height() + 1) / 2);
  return all ? static_cast<double>(close) / all : 0;
}

bool ShowsColourBars(const QImage& picture) {
  for (QRgb bar : {qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(0, 0, 255)}) {
    if (ShareOf(picture, bar) < 0.01)
      return false;
  }
  return true;
}

// Runs the demo for |seconds| with |environment| added, its pictures into
// |folder|; its output on failure.
void RunDemo(const std::string& folder, int seconds, const std::string& environment,
             std::string* output, int* status) {
  const std::string log = folder + "/demo.txt";
  // The demo's own run: stand-ins, two main clients, two programs, each on
  // its own Xvfb.
  const std::string command = std::string("env -u DISPLAY LUMORA_DEMO_SKIP_BUILD=1 ") + environment +
                              " LUMORA_BUILD_DIR='" + LUMORA_BUILD_DIR + "' LUMORA_DEMO_SHOTS='" +
                              folder + "' '" + LUMORA_DEMO_SCRIPT + "' " + std::to_string(seconds) +
                              " > '" + log + "' 2>&1";
  *status = system(command.c_str());
  QFile file(QString::fromStdString(log));
  file.open(QIODevice::ReadOnly);
  *output = file.readAll().toStdString();
}

// The text of a file the demo left in |folder|.
std::string ReadText(const std::string& folder, const std::string& name) {
  QFile file(QString::fromStdString(folder + "/" + name));
  if (!file.open(QIODevice::ReadOnly))
    return std::string();
  return file.readAll().toStdString();
}

TEST(TwoMeetingWindowsTest, EachWindowShowsTheOtherMembersCamera) {
  base::ScopedTempDir shots;
  ASSERT_TRUE(shots.CreateUniqueTempDir());
  const std::string folder = shots.GetPath().value();
  // 25 s in the meeting.
  std::string text;
  int status = -1;
  RunDemo(folder, 25, std::string(), &text, &status);
  ASSERT_EQ(0, status) << text;

  const QDir dir(QString::fromStdString(folder));
  QDir(QStringLiteral(LUMORA_UI_ARTIFACT_DIR)).mkpath(QStringLiteral("."));
  for (const char* name : {"ada", "bo"}) {
    SCOPED_TRACE(name);
    const QStringList pictures =
        dir.entryList({QString("%1-*.png").arg(name)}, QDir::Files, QDir::Name);
    ASSERT_GE(pictures.size(), 3) << text;
    // Once the peer's camera is on, the window shows it: the latest
    // pictures carry the bars. Kept for looking at.
    bool shown = false;
    for (int i = pictures.size() - 1; i >= pictures.size() - 3 && !shown; --i) {
      const QImage picture(dir.filePath(pictures[i]));
      ASSERT_FALSE(picture.isNull()) << pictures[i].toStdString();
      shown = ShowsColourBars(picture);
      picture.save(QString("%1/two_windows_%2.png").arg(LUMORA_UI_ARTIFACT_DIR, name));
    }
    EXPECT_TRUE(shown) << "no colour bars in the last pictures of " << name << "\n" << text;
  }
}

}  // namespace

namespace {

TEST(TwoMeetingWindowsTest, OneSharesItsScreenAndTheOthersWindowShowsIt) {
  base::ScopedTempDir shots;
  ASSERT_TRUE(shots.CreateUniqueTempDir());
  const std::string folder = shots.GetPath().value();
  // Ada shares her screen 30 s after her window opens, through the window
  // picker of her stand-in main client (the whole screen). Bo's window is
  // grabbed every second from its start, so that its first picture comes
  // before the share even when a busy machine opens it late.
  std::string text;
  int status = -1;
  RunDemo(folder, 50, "LUMORA_DEMO_SHARE=ada LUMORA_SHARE_SCREEN_AFTER_SECONDS=30 LUMORA_WINDOW_GRAB_SECONDS=1",
          &text, &status);
  ASSERT_EQ(0, status) << text;
  const std::string ada = ReadText(folder, "ada.log.txt");
  const std::string bo = ReadText(folder, "bo.log.txt");
  EXPECT_NE(std::string::npos, ada.find("mac ipc rcv: window_id[0], device_id[1]")) << text;
  // Only Ada was told to share: Bo, whose timer would race hers, shows hers.
  EXPECT_EQ(std::string::npos, bo.find("[MainController::shareMyScreen]")) << text;
  EXPECT_NE(std::string::npos, bo.find("[ZuvMainLayout::switchToShareScreenFrame /vid=5150]")) << text;

  const QDir dir(QString::fromStdString(folder));
  QDir(QStringLiteral(LUMORA_UI_ARTIFACT_DIR)).mkpath(QStringLiteral("."));
  const QStringList pictures = dir.entryList({QStringLiteral("bo-*.png")}, QDir::Files, QDir::Name);
  ASSERT_GE(pictures.size(), 3) << text;
  // Early pictures show Ada's camera; once she shares, Bo's window shows
  // her screen with her mini share-screen window on it.
  const QImage first(dir.filePath(pictures[0]));
  if (share_picture_test::ShowsMiniShareScreen(first)) {
    first.save(QString("%1/two_windows_before_share_bo.png").arg(LUMORA_UI_ARTIFACT_DIR));
    ADD_FAILURE() << "before the share, " << pictures[0].toStdString()
                  << " (kept as two_windows_before_share_bo.png)\n"
                  << text;
  }
  bool shown = false;
  for (int i = pictures.size() - 1; i >= 0 && !shown; --i) {
    const QImage picture(dir.filePath(pictures[i]));
    ASSERT_FALSE(picture.isNull()) << pictures[i].toStdString();
    shown = share_picture_test::ShowsMiniShareScreen(picture);
    // The latest one, or the one that shows the share, kept for looking at.
    if (shown || i == pictures.size() - 1)
      picture.save(QString("%1/two_windows_shared_screen_bo.png").arg(LUMORA_UI_ARTIFACT_DIR));
  }
  EXPECT_TRUE(shown) << "no picture of bo shows ada's screen\n" << text;
}

}  // namespace

namespace {

// The share of the picture's pixels in a page's band colour
// (tools/family_stand_ins/document_pages.py).
double PageBandShare(const QImage& picture, int page) {
  static const QRgb kBands[] = {qRgb(255, 140, 0), qRgb(0, 150, 136), qRgb(156, 39, 176)};
  return ShareOf(picture, kBands[page - 1]);
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// A suite of its own: each suite is one test entry with one time limit,
// and three demo runs in one come close to it in a sanitizer build.
TEST(TwoMeetingWindowsDocumentTest, OnePresentsADocumentAndTheOthersWindowTurnsWithIt) {
  base::ScopedTempDir shots;
  ASSERT_TRUE(shots.CreateUniqueTempDir());
  const std::string folder = shots.GetPath().value();
  // Ada presents the picker's document 10 s after her window opens and
  // turns to the next of its three pages every 8 s; Bo's window is grabbed
  // every second, so that a page shown late on a busy machine is still seen.
  std::string text;
  int status = -1;
  RunDemo(folder, 60,
          "LUMORA_DEMO_SHARE_DOC=ada LUMORA_SHARE_DOCUMENT_TURN_SECONDS=8 LUMORA_WINDOW_GRAB_SECONDS=1",
          &text, &status);
  ASSERT_EQ(0, status) << text;
  const std::string ada = ReadText(folder, "ada.log.txt");
  const std::string bo = ReadText(folder, "bo.log.txt");
  EXPECT_NE(std::string::npos, ada.find("[share logic] uploadFileFinished file_id=")) << text;
  EXPECT_NE(std::string::npos, bo.find("[ZuvMainLayout::switchToShareDocumentFrame /vid=5150 pages=3"))
      << text;
  // Every page came from Ada's transfer stand-in over TLS.
  EXPECT_EQ(3, Count(bo, "[voip logic] loadDocImage callback url=https://127.0.0.6:")) << text;
  EXPECT_EQ(std::string::npos, bo.find("loadDocImage retry download failed")) << text;

  const QDir dir(QString::fromStdString(folder));
  QDir(QStringLiteral(LUMORA_UI_ARTIFACT_DIR)).mkpath(QStringLiteral("."));
  const QStringList pictures = dir.entryList({QStringLiteral("bo-*.png")}, QDir::Files, QDir::Name);
  ASSERT_GE(pictures.size(), 3) << text;
  // Bo's window shows page 1 first and page 3 later: its canvas follows
  // Ada's turns.
  int first_page1 = -1;
  int last_page3 = -1;
  for (int i = 0; i < pictures.size(); ++i) {
    const QImage picture(dir.filePath(pictures[i]));
    ASSERT_FALSE(picture.isNull()) << pictures[i].toStdString();
    if (PageBandShare(picture, 1) > 0.02 && first_page1 < 0) {
      first_page1 = i;
      picture.save(QString("%1/two_windows_document_page1_bo.png").arg(LUMORA_UI_ARTIFACT_DIR));
    }
    if (PageBandShare(picture, 3) > 0.02) {
      last_page3 = i;
      picture.save(QString("%1/two_windows_document_page3_bo.png").arg(LUMORA_UI_ARTIFACT_DIR));
    }
  }
  const QStringList ada_pictures =
      dir.entryList({QStringLiteral("ada-*.png")}, QDir::Files, QDir::Name);
  if (!ada_pictures.isEmpty()) {
    QImage(dir.filePath(ada_pictures.back()))
        .save(QString("%1/two_windows_document_ada.png").arg(LUMORA_UI_ARTIFACT_DIR));
  }
  EXPECT_GE(first_page1, 0) << "no picture of bo shows page 1\n" << text;
  EXPECT_GT(last_page3, first_page1) << "no later picture of bo shows page 3\n" << text;
}

}  // namespace
