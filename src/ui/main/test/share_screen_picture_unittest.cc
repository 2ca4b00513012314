// The share check on kept pictures: those a person would read as "the other
// member's screen with the sharer's small sharing window on it" pass, also
// drawn smaller or washed out as a busy encoder sends it; the look-alikes
// (the meeting's grey tiles with red muted microphones, the same screen
// without the sharing window) do not. Every picture the UI tests keep is
// checked too.

#include "ui/main/test/share_screen_picture.h"

#include <functional>

#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QString>

#include "gtest/gtest.h"

namespace share_picture_test {
namespace {

QImage Fixture(const char* name) {
  return QImage(QStringLiteral(LUMORA_SHARE_PICTURE_DIR "/") + QLatin1String(name));
}

QImage Scaled(const QImage& image, double factor) {
  return image.scaled(image.size() * factor, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

TEST(ShareScreenPictureTest, AcceptsWhatAPersonWouldAcceptAndNothingElse) {
  struct Case {
    const char* name;
    const char* file;
    std::function<QImage(const QImage&)> change;
    bool shows;
  };
  const auto same = [](const QImage& image) { return image; };
  const Case cases[] = {
      // Bo's window while Ada shares, as the two-program test keeps it.
      {"as kept", "share_shown_bo.png", same, true},
      // A narrower share frame draws the screen smaller.
      {"smaller", "share_shown_bo.png", [](const QImage& image) { return Scaled(image, 0.6); }, true},
      // A busy encoder's blurred frame: the red text loses its edges.
      {"washed out", "share_shown_bo.png",
       [](const QImage& image) { return Scaled(Scaled(image, 0.5), 2.0); }, true},
      // The same screen without the sharing window.
      {"no panel", "share_shown_bo.png",
       [](const QImage& image) {
         QImage copy = image;
         QPainter(&copy).fillRect(640, 90, 260, 90, Qt::black);
         return copy;
       },
       false},
      // The meeting's grid: grey tiles, red muted microphones.
      {"grid", "share_absent_grid.png", same, false},
      {"grid, smaller", "share_absent_grid.png", [](const QImage& image) { return Scaled(image, 0.6); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage picture = Fixture(c.file);
    ASSERT_FALSE(picture.isNull()) << c.file;
    EXPECT_EQ(c.shows, ShowsMiniShareScreen(c.change(picture)));
  }
}

// Whatever pictures the UI tests of this build kept so far: only the
// share's own show a share.
TEST(ShareScreenPictureTest, NoOtherPictureTheUiTestsKeepShowsAShare) {
  QDirIterator it(QStringLiteral(LUMORA_BUILD_DIR), {QStringLiteral("*.png")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!path.contains(QLatin1String("/ui_artifacts/")))
      continue;
    SCOPED_TRACE(path.toStdString());
    const bool share = path.contains(QLatin1String("two_windows_shared_screen"));
    EXPECT_EQ(share, ShowsMiniShareScreen(QImage(path)));
  }
}

}  // namespace
}  // namespace share_picture_test
