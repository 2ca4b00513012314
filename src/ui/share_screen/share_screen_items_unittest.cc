// The screen-sharing module's small member items: their fixed forms and
// what their setters show.

#include "ui/share_screen/share_screen_items.h"

#include <QLabel>
#include <QPushButton>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/wlabel.h"

namespace {

constexpr char kAvatar[] = ":/icons/avatar_test.png";
constexpr char kStatus[] = ":/icons/control/member_close.svg";

TEST(ShareScreenItemsTest, EachItemHasItsFixedSizeAndShowsWhatItIsGiven) {
  zuv::DownItem down;
  EXPECT_EQ("DownItem", down.objectName());
  EXPECT_EQ(QSize(48, 48), down.minimumSize());
  EXPECT_EQ(QSize(48, 48), down.maximumSize());
  down.setName("Ada Lovelace");
  down.setImage(kAvatar);
  EXPECT_EQ("Ada Lovelace", down.nameLabel()->text());
  EXPECT_EQ(kAvatar, down.avatar()->avatarIconPath());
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

}  // namespace
