// The screen-sharing module's small member items: their fixed forms and
// what their setters show.

#include "ui/share_screen/share_screen_items.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "gtest/gtest.h"
#include "ui/base/picture_loader.h"
#include "ui/base/picture_reader.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/wlabel.h"

namespace {

constexpr char kAvatar[] = ":/icons/avatar_test.png";
constexpr char kStatus[] = ":/icons/control/member_close.svg";

// Covers the setters in one pass over each item. The video item is never shown here, so its checks
// also prove that fixed sizes, icon sizes and pictures do not depend on the item being visible.
TEST(ShareScreenItemsTest, EachItemHasItsFixedSizeAndShowsWhatItIsGiven) {
  zuv::DownItem down;
  EXPECT_EQ("DownItem", down.objectName());
  EXPECT_EQ(QSize(48, 48), down.minimumSize());
  EXPECT_EQ(QSize(48, 48), down.maximumSize());
  down.setName("Ada Lovelace");
  down.setImage(kAvatar);
  EXPECT_EQ("Ada Lovelace", down.nameLabel()->text());
  EXPECT_EQ(kAvatar, down.avatar()->avatarIconPath());
  // Shown before the geometry checks because a layout places its children only once it is
  // activated, which showing the widget brings about.
  down.show();
  EXPECT_EQ(QSize(48, 20), down.nameLabel()->size());
  EXPECT_EQ(48 - 20, down.nameLabel()->y());

  zuv::VideoItem video;
  EXPECT_EQ("VideoItem", video.objectName());
  EXPECT_EQ(QSize(198, 112), video.maximumSize());
  EXPECT_EQ("Profile Photo", video.imageLabel()->text());
  video.setName("Bo");
  EXPECT_EQ("Bo", video.getName());
  video.setIcon(kAvatar);
  // setIcon() only asks; the pixmap arrives later through the slot's callback, so checking without
  // this wait would find the placeholder.
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_FALSE(video.imageLabel()->pixmap(Qt::ReturnByValue).isNull());
  video.setStatusIcon(kStatus);
  EXPECT_FALSE(video.muteButton()->icon().isNull());
  EXPECT_EQ(QSize(21, 21), video.muteButton()->iconSize());

  zuv::VoiceItem voice;
  EXPECT_EQ("VoiceItem", voice.objectName());
  EXPECT_EQ(QSize(198, 65), voice.maximumSize());
  voice.setName("Cy");
  voice.setJob("Engineer");
  voice.setIcon(kAvatar);
  voice.setStatusIcon(kStatus);
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ("Cy", voice.getName());
  EXPECT_EQ("Engineer", voice.jobLabel()->text());
  EXPECT_FALSE(voice.imageLabel()->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_FALSE(voice.muteButton()->icon().isNull());
  // Its status button does nothing.
  voice.muteButton()->click();
  EXPECT_EQ("Cy", voice.getName());
  voice.show();
  ui_test::SaveGrab(&voice, "share_screen_voice_item");
}

// Each item shows its placeholder at once and the member's picture when
// its decoder has read it: the item never waits for the decoder.
TEST(ShareScreenItemsTest, AnItemShowsItsPlaceholderUntilItsPictureComes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("member.png");
  // A square, single-color picture fills both square labels whatever the scaling, so the pixel at
  // a label's center is enough to recognize it.
  ASSERT_TRUE(ui_test::SaveSolidPng(path, QSize(96, 96), Qt::red));
  // Has to exist before the setIcon() calls, so that neither picture can arrive before the
  // placeholder checks below; Open() then lets both through.
  ui_test::HeldPictureDecoder decoder;
  ASSERT_TRUE(decoder.ok());

  zuv::VideoItem video;
  zuv::VoiceItem voice;
  video.setIcon(path);
  voice.setIcon(path);
  video.show();
  voice.show();
  ui_test::SaveGrab(&video, "share_screen_video_item_before_its_picture");
  ui_test::SaveGrab(&voice, "share_screen_voice_item_before_its_picture");
  EXPECT_EQ("Profile Photo", video.imageLabel()->text());
  EXPECT_TRUE(video.imageLabel()->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_TRUE(voice.imageLabel()->pixmap(Qt::ReturnByValue).isNull());

  decoder.Open();
  ASSERT_TRUE(ui_test::WaitFor([&] {
    return !video.imageLabel()->pixmap(Qt::ReturnByValue).isNull() &&
           !voice.imageLabel()->pixmap(Qt::ReturnByValue).isNull();
  }));
  const QImage shown_video = ui_test::SaveGrab(&video, "share_screen_video_item_with_its_picture");
  const QImage shown_voice = ui_test::SaveGrab(&voice, "share_screen_voice_item_with_its_picture");
  const QRect video_label = video.imageLabel()->geometry();
  const QRect voice_label = voice.imageLabel()->geometry();
  // Label geometry is in logical pixels while the grabbed image is in device pixels: at a ratio of
  // 2, a center at (30, 32) is read at (60, 64). The video item's ratio serves for both items.
  const qreal ratio = video.devicePixelRatioF();
  EXPECT_EQ(QColor(Qt::red), shown_video.pixelColor(video_label.center() * ratio));
  EXPECT_EQ(QColor(Qt::red), shown_voice.pixelColor(voice_label.center() * ratio));
}

// An icon refused because no decoder could be started is asked again by
// itself and shows once a decoder can be.
TEST(ShareScreenItemsTest, AnIconRefusedWhileNoDecoderCouldStartComesLater) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("member.png");
  ASSERT_TRUE(ui_test::SaveSolidPng(path, QSize(96, 96), Qt::red));
  ui::PictureLoader* loader = ui::PictureLoader::Instance();
  ASSERT_NE(nullptr, loader);
  // The loader is shared by the whole process, so earlier tests may have raised its count; only
  // the difference from here on matters.
  const int64_t before = loader->readsStarted();
  ui::SetPictureDecoderProgramForTesting(QStringLiteral("/nonexistent/decoder"));
  zuv::VideoItem video;
  zuv::VoiceItem voice;
  video.setIcon(path);
  voice.setIcon(path);
  // Two reads are expected, one for each item: with a count of 7 before, the wait ends at 9 or
  // more. It also needs the loader idle, so both attempts are over before the decoder program is
  // changed again.
  const bool refused = ui_test::WaitFor([&] { return loader->readsStarted() >= before + 2 && loader->idle(); });
  // Done before the assertion on the wait's result, because a failing ASSERT_TRUE returns from the
  // test at once and would leave the nonexistent program set for the tests after it.
  ui::SetPictureDecoderProgramForTesting(QString());
  ASSERT_TRUE(refused);
  EXPECT_TRUE(video.imageLabel()->pixmap(Qt::ReturnByValue).isNull());
  // Neither item is ever shown, so no paint event reaches AskAgainIfDue(), and setIcon() is not
  // called again: the pictures have to come from a retry that needs neither.
  ASSERT_TRUE(ui_test::WaitFor([&] {
    return !video.imageLabel()->pixmap(Qt::ReturnByValue).isNull() &&
           !voice.imageLabel()->pixmap(Qt::ReturnByValue).isNull();
  }));
}

}  // namespace
