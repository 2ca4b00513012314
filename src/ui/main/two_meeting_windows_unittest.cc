// Two programs in one meeting on the family's stand-ins, each with its
// meeting window on a private Xvfb (the demo's own machinery, scripts/demo):
// the pictures both windows save of themselves must show the other
// member's synthetic camera, whose colour bars are unmistakable.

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

TEST(TwoMeetingWindowsTest, EachWindowShowsTheOtherMembersCamera) {
  base::ScopedTempDir shots;
  ASSERT_TRUE(shots.CreateUniqueTempDir());
  const std::string folder = shots.GetPath().value();
  const std::string log = folder + "/demo.txt";
  // The demo's own run: stand-ins, two main clients, two programs, each on
  // its own Xvfb; 25 s in the meeting.
  const std::string command = std::string("env -u DISPLAY LUMORA_DEMO_SKIP_BUILD=1 LUMORA_BUILD_DIR='") +
                              LUMORA_BUILD_DIR + "' LUMORA_DEMO_SHOTS='" + folder + "' '" +
                              LUMORA_DEMO_SCRIPT + "' 25 > '" + log + "' 2>&1";
  const int status = system(command.c_str());
  QFile output(QString::fromStdString(log));
  output.open(QIODevice::ReadOnly);
  const std::string text = output.readAll().toStdString();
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
