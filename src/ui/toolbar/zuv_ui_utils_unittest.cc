// The meeting windows' default sizes, the PV control answer boxes and the
// quit question.

#include "ui/toolbar/zuv_ui_utils.h"

#include <QApplication>
#include <QDateTime>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/widgets/custom_message_box.h"

namespace meeting_ui_test {
namespace {

using zuv::UiUtils;

class UiUtilsTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    UiUtils::setMessageBoxHookForTesting([this](const UiUtils::Box& box) {
      boxes_.push_back(box);
      return 1;
    });
  }
  void TearDown() override { UiUtils::setMessageBoxHookForTesting(nullptr); }

  std::vector<UiUtils::Box> boxes_;
};

TEST_F(UiUtilsTest, DefaultSizesFollowTheLayoutAndTheMeetingType) {
  struct Case {
    int type;
    uint8_t meeting_type;
    QSize size;
  } cases[] = {
      {0, 1, {572, 690}},  {1, 0, {572, 690}},   {1, 1, {903, 720}},   {2, 0, {1008, 684}},
      {3, 1, {1008, 684}}, {4, 0, {1008, 684}}, {7, 1, {-1, -1}},    {-1, 0, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    live()->meeting_type = c.meeting_type;
    EXPECT_EQ(c.size, UiUtils::GetWindowDefaultSize(static_cast<zuv::ZuvMainLayoutShowType>(c.type), nullptr));
  }
}

TEST_F(UiUtilsTest, HeightsAreCappedAtTheScreensAvailableHeight) {
  QWidget widget;
  widget.show();
  ASSERT_TRUE(widget.screen());
  const int available = widget.screen()->availableSize().height();
  ASSERT_LT(available, 684) << "the offscreen screen is 800 x 600";
  live()->meeting_type = 1;
  EXPECT_EQ(QSize(903, available), UiUtils::GetWindowDefaultSize(zuv::kInMeeting, &widget));
  EXPECT_EQ(QSize(1008, available), UiUtils::GetWindowDefaultSize(zuv::kScreenSharing, &widget));
  EXPECT_EQ(QSize(-1, -1), UiUtils::GetWindowDefaultSize(static_cast<zuv::ZuvMainLayoutShowType>(7), &widget));
}

TEST_F(UiUtilsTest, WithoutSharingTheLayoutIsTheMeetingsOwn) {
  EXPECT_EQ(zuv::kInMeeting, UiUtils::GetWindowShowType());
}

TEST_F(UiUtilsTest, OnlyARefusalWithItsOwnTextShowsThatText) {
  meeting::cgi::pb::PVControlResp resp;
  resp.set_result_type(1);
  resp.set_result_msg("granted anyway");
  EXPECT_FALSE(UiUtils::ShowPVControlRespResultMsg(nullptr, resp));
  resp.set_result_type(0);
  resp.clear_result_msg();
  EXPECT_FALSE(UiUtils::ShowPVControlRespResultMsg(nullptr, resp));
  resp.set_result_msg("");
  EXPECT_FALSE(UiUtils::ShowPVControlRespResultMsg(nullptr, resp));
  EXPECT_TRUE(boxes_.empty());
  resp.set_result_msg("The host keeps the floor");
  EXPECT_TRUE(UiUtils::ShowPVControlRespResultMsg(nullptr, resp));
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("The host keeps the floor", boxes_[0].title);
  EXPECT_EQ("OK", boxes_[0].ok);
  EXPECT_TRUE(boxes_[0].cancel.isEmpty());
  EXPECT_EQ(1, boxes_[0].icon);

  EXPECT_FALSE(UiUtils::ShowPVControlRespResultType(nullptr, QString()));
  EXPECT_TRUE(UiUtils::ShowPVControlRespResultType(nullptr, "Limit reached"));
  ASSERT_EQ(2u, boxes_.size());
  EXPECT_EQ("Get it", boxes_[1].ok);
}

TEST_F(UiUtilsTest, AMembersQuitBoxOffersOnlyEndingAndCancelGivesTwo) {
  UiUtils::setMessageBoxHookForTesting(nullptr);
  live()->conference.set_presenter_vid(kSelfVid + 1);
  std::shared_ptr<meeting::MeetingInfo> info = live();
  QStringList buttons;
  QTimer::singleShot(0, [&buttons] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_TRUE(box);
    QPushButton* cancel = nullptr;
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
      if (!button->isVisible() || button->text().isEmpty())
        continue;
      buttons << button->text();
      if (button->text() == "Cancel")
        cancel = button;
    }
    ASSERT_TRUE(cancel);
    cancel->click();
  });
  EXPECT_EQ(2, UiUtils::showQuitMeetingMessageBox(nullptr, info));
  buttons.sort();
  EXPECT_EQ((QStringList{"Cancel", "End meeting"}), buttons);
}

TEST_F(UiUtilsTest, TheHostMayTransferTheRoleAndQuit) {
  UiUtils::setMessageBoxHookForTesting(nullptr);
  live()->conference.set_presenter_vid(kSelfVid);
  std::shared_ptr<meeting::MeetingInfo> info = live();
  QTimer::singleShot(0, [] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_TRUE(box);
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
      if (button->text() == "Transfer host role and quit")
        button->click();
    }
  });
  EXPECT_EQ(1, UiUtils::showQuitMeetingMessageBox(nullptr, info));
}

TEST(WallClockTest, MillisecondsSinceTheEpoch) {
  const int64_t before = QDateTime::currentMSecsSinceEpoch();
  const int64_t now = zuv::timeSinceEpochMillisec();
  EXPECT_GE(now, before);
  EXPECT_LE(now, QDateTime::currentMSecsSinceEpoch());
}

}  // namespace
}  // namespace meeting_ui_test
