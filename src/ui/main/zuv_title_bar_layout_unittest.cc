// The title strip over the registry's real meeting service: the clock on a
// set clock, the engine suffix, the host line following group and user
// information events, and what the window title shows.

#include "ui/main/zuv_title_bar_layout.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/wlabel.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberListener;
using meeting::MemberStatus;
using zuv::ZuvTitleBarLayout;


// Runs Qt's events until |done| (layout requests are posted events), for
// at most a minute.
bool EventsUntil(const std::function<bool()>& done) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > 60000)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

class TitleBarLayoutTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    SupplyUserInfo(R"([{"vid": "2000", "name": "Ada"}, {"vid": "3000", "name": "Bo"}])");
    ada_ = MakeMember(kAda, MemberStatus::kInRoom, 2);
    bo_ = MakeMember(kBo, MemberStatus::kInRoom, 2);
    live()->topic = "Weekly planning";
    live()->members[kAda] = ada_;
    live()->members[kBo] = bo_;
    live()->conference.set_presenter_vid(kAda);
    controller_ = std::make_shared<zuv::MainController>(live());
    window_ = std::make_unique<QWidget>();
    strip_ = new ZuvTitleBarLayout(window_.get(), controller_);
    strip_->setClockForTesting([this] { return now_; });
  }
  void TearDown() override {
    window_.reset();
    controller_.reset();
  }

  QString Clock() const { return strip_->timeLabelForTesting()->text(); }
  QString Host() const { return strip_->hostLabelForTesting()->text(); }
  // One tick of the clock at |seconds| after the talk's start.
  QString TickAt(int64_t seconds) {
    now_ = kTalkStart + seconds;
    strip_->onTimerTimeout();
    return Clock();
  }

  std::shared_ptr<meeting::VoipMember> ada_;
  std::shared_ptr<meeting::VoipMember> bo_;
  std::shared_ptr<zuv::MainController> controller_;
  std::unique_ptr<QWidget> window_;
  ZuvTitleBarLayout* strip_ = nullptr;
  int64_t now_ = kTalkStart;
};

TEST_F(TitleBarLayoutTest, ClockCountsFromTheTalkStartOfTheRecord) {
  live()->conference.set_talktime(kTalkStart);
  strip_->setStartTime(0);
  EXPECT_FALSE(strip_->timeLabelForTesting()->isHidden());
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "00:00"},        {59, "00:59"},          {725, "12:05"},
      {3599, "59:59"},     {3600, "01:00:00"},     {3661, "01:01:01"},
      {86399, "23:59:59"}, {360000, "100:00:00"},
      // A start ahead of the local clock: nothing runs yet.
      {-5, "00:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, TickAt(c.seconds)) << c.seconds;
}

TEST_F(TitleBarLayoutTest, TheClockTurnsToHoursOnTheMockClockTicks) {
  live()->conference.set_talktime(kTalkStart);
  strip_->setStartTime(0);
  QTimer* timer = strip_->clockTimerForTesting();
  ASSERT_NE(nullptr, timer);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(1000, timer->interval());
  // The timer's own ticks, with the set clock one second on each time.
  now_ = kTalkStart + 3599;
  QMetaObject::invokeMethod(timer, "timeout");
  EXPECT_EQ("59:59", Clock());
  now_ += 1;
  QMetaObject::invokeMethod(timer, "timeout");
  EXPECT_EQ("01:00:00", Clock());
}

TEST_F(TitleBarLayoutTest, EngineSuffixFollowsTheClockOnlyWhenSet) {
  live()->conference.set_talktime(kTalkStart);
  strip_->setStartTime(0);
  EXPECT_EQ("12:05", TickAt(725));
  strip_->setEngineInfo("X");
  EXPECT_EQ("12:05 - X", TickAt(725));
  strip_->setEngineInfo(QString::fromUtf8("自研"));
  EXPECT_EQ(QString::fromUtf8("01:00:00 - 自研"), TickAt(3600));
  strip_->setEngineInfo(QString());
  EXPECT_EQ("01:00:00", TickAt(3600));
}

TEST_F(TitleBarLayoutTest, WithoutTalkStartTheClockKeepsItsText) {
  strip_->setStartTime(0);
  EXPECT_EQ("", TickAt(100));
  live()->conference.set_talktime(kTalkStart);
  EXPECT_EQ("01:40", TickAt(100));
  live()->conference.set_talktime(0);
  EXPECT_EQ("01:40", TickAt(200));
}

TEST_F(TitleBarLayoutTest, TheClockIsHiddenAndIdleUntilStartedAndStartsOnce) {
  EXPECT_TRUE(strip_->timeLabelForTesting()->isHidden());
  EXPECT_EQ(nullptr, strip_->clockTimerForTesting());
  EXPECT_TRUE(strip_->findChildren<QTimer*>().isEmpty());
  strip_->setStartTime(0);
  QTimer* first = strip_->clockTimerForTesting();
  strip_->setStartTime(42);
  EXPECT_EQ(first, strip_->clockTimerForTesting());
  EXPECT_EQ(1, strip_->findChildren<QTimer*>().size());
  EXPECT_TRUE(first->isActive());
}

TEST_F(TitleBarLayoutTest, TopicBecomesTheWindowTitle) {
  EXPECT_EQ("Weekly planning", strip_->topicLabelForTesting()->text());
  EXPECT_EQ("Weekly planning", window_->windowTitle());
  strip_->setTitleText("Retro");
  EXPECT_EQ("Retro", strip_->topicLabelForTesting()->text());
  EXPECT_EQ("Retro", window_->windowTitle());
}

TEST_F(TitleBarLayoutTest, HostLineFollowsGroupChangesAndTheHostsInformation) {
  EXPECT_EQ("Host: Ada", Host());
  strip_->setHostText("abc");
  EXPECT_EQ("abc", Host());
  service()->OnGroupChanged();  // as the room relays it
  EXPECT_EQ("Host: Ada", Host());

  // The host role moves to Bo; Ada's information changes do not count.
  live()->conference.set_presenter_vid(kBo);
  strip_->setHostText("abc");
  meeting::LumoraMemberInfo info;
  info.name = "Ada";
  ada_->listeners().NotifyObservers(&MemberListener::OnLumoraMemberInfoChanged, info);
  EXPECT_EQ("abc", Host());
  bo_->listeners().NotifyObservers(&MemberListener::OnLumoraMemberInfoChanged, info);
  EXPECT_EQ("Host: Bo", Host());

  // A host who is not among the members: the prefix alone.
  live()->conference.set_presenter_vid(9999);
  service()->OnGroupChanged();
  EXPECT_EQ("Host: ", Host());
}

TEST_F(TitleBarLayoutTest, NamesAndTopicsFromOutsideAreShownAsTyped) {
  const char kMarkup[] = "<a href=\"file:///etc\">x</a>";
  SupplyUserInfo(R"([{"vid": "5000", "name": "<a href=\"file:///etc\">x</a>"}])");
  live()->members[5000] = MakeMember(5000, MemberStatus::kInRoom, 2);
  live()->conference.set_presenter_vid(5000);
  service()->OnGroupChanged();
  EXPECT_EQ(QString("Host: ") + kMarkup, Host());
  EXPECT_EQ(Qt::PlainText, strip_->hostLabelForTesting()->textFormat());
  strip_->setTitleText(kMarkup);
  EXPECT_EQ(Qt::PlainText, strip_->topicLabelForTesting()->textFormat());
  EXPECT_EQ(kMarkup, window_->windowTitle());
}

TEST_F(TitleBarLayoutTest, DestroyedStripHearsNothingMore) {
  delete strip_;
  strip_ = nullptr;
  service()->OnGroupChanged();  // would reach a dead observer
  meeting::LumoraMemberInfo info;
  ada_->listeners().NotifyObservers(&MemberListener::OnLumoraMemberInfoChanged, info);
}

TEST_F(TitleBarLayoutTest, VisibilityOfTheParts) {
  window_->show();
  strip_->setMeetingInfoVisible(false);
  EXPECT_FALSE(strip_->topicLabelForTesting()->isVisible());
  EXPECT_FALSE(strip_->hostLabelForTesting()->isVisible());
  strip_->setMeetingInfoVisible(true);
  EXPECT_TRUE(strip_->topicLabelForTesting()->isVisible());
  EXPECT_TRUE(strip_->hostLabelForTesting()->isVisible());

  EXPECT_FALSE(strip_->shareTitleLabelForTesting()->isVisible());
  // A file name from outside stays text.
  strip_->setShareTitle("<b>plan</b>.pdf");
  EXPECT_TRUE(strip_->shareTitleLabelForTesting()->isVisible());
  EXPECT_EQ(Qt::PlainText, strip_->shareTitleLabelForTesting()->textFormat());
  strip_->setShareTitleVisible(false);
  EXPECT_FALSE(strip_->shareTitleLabelForTesting()->isVisible());
}

TEST_F(TitleBarLayoutTest, GrabOfTheStripInADarkTitleRow) {
  live()->conference.set_talktime(kTalkStart);
  window_->setStyleSheet("background-color:#2B2B2B;");
  auto* layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(strip_);
  window_->resize(720, 40);
  strip_->setShareTitle("Roadmap.pdf");
  strip_->setStartTime(0);
  strip_->setEngineInfo("Drovan");
  TickAt(3725);
  window_->show();
  const QImage image = ui_test::SaveGrab(window_.get(), "title_bar_layout");
  EXPECT_EQ(QSize(720, 40), image.size() / image.devicePixelRatio());
  EXPECT_EQ("01:02:05 - Drovan", Clock());
  // The labels sit inside the strip, left to right.
  const int topic = strip_->topicLabelForTesting()->geometry().left();
  const int host = strip_->hostLabelForTesting()->geometry().left();
  const int share = strip_->shareTitleLabelForTesting()->geometry().left();
  const int clock = strip_->timeLabelForTesting()->geometry().left();
  EXPECT_LT(topic, host);
  EXPECT_LT(host, share);
  EXPECT_LT(share, clock);
  EXPECT_LE(strip_->timeLabelForTesting()->geometry().right(), strip_->width());
}

// The topic is set while the strip is still small and unplaced, as the
// window does; once the row has room the whole topic shows, and it is cut
// only while the row is too narrow for it.
TEST_F(TitleBarLayoutTest, TheTopicWidensWhenTheRowHasRoom) {
  const QString kLong = "Stand-in weekly meeting of the platform team";
  live()->topic = kLong.toStdString();
  delete strip_;
  strip_ = new ZuvTitleBarLayout(window_.get(), controller_);
  MutiStyleWLabel* topic = strip_->topicLabelForTesting();
  EXPECT_EQ(kLong, topic->text());
  window_->setStyleSheet("background-color:#2B2B2B;");
  // Centred between stretches, as in the title bar: the strip gets what it
  // asks for, no more.
  auto* layout = new QHBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  layout->addWidget(strip_);
  layout->addStretch(1);
  window_->resize(900, 40);
  window_->show();
  ASSERT_TRUE(EventsUntil([&] { return topic->uiText() == kLong; })) << topic->uiText().toStdString();
  ui_test::SaveGrab(window_.get(), "title_bar_layout_long_topic");
  EXPECT_GE(topic->width(), QFontMetrics(topic->font()).horizontalAdvance(kLong));

  // Too narrow: the topic is cut, the host line still shows.
  window_->resize(200, 40);
  EventsUntil([&] { return topic->uiText() != kLong; });
  ui_test::SaveGrab(window_.get(), "title_bar_layout_long_topic_narrow");
  EXPECT_TRUE(topic->uiText().endsWith(QChar(0x2026))) << topic->uiText().toStdString();
  EXPECT_EQ("Host: Ada", Host());

  // Room again: whole again.
  window_->resize(900, 40);
  EXPECT_TRUE(EventsUntil([&] { return topic->uiText() == kLong; })) << topic->uiText().toStdString();

  // A longer topic later on widens the label too.
  const QString kLonger = kLong + " and guests";
  strip_->setTitleText(kLonger);
  EXPECT_TRUE(EventsUntil([&] { return topic->uiText() == kLonger; })) << topic->uiText().toStdString();
}

}  // namespace
}  // namespace meeting_ui_test

namespace meeting_ui_test {
namespace {

// Every text of the title strip and of the layout of a meeting not yet
// started is in both catalogues, in the context the code asks in.
TEST(TitleCatalogueTest, TextsAreTranslatedInBothCatalogues) {
  struct Case {
    const char* context;
    const char* source;
    const char* zh_cn;
    const char* zh_hk;
  } cases[] = {
      {"zuv::ZuvTitleBarLayout", "Host: ", "主持人：", "主持人："},
      {"zuv::UnstartMeetingWidget", "host:", "主持人：", "主持人："},
      {"zuv::UnstartMeetingWidget", " | Meeting time:", " | 会议时间：", " | 會議時間："},
      {"zuv::UnstartMeetingWidget", "Meeting time:", "会议时间：", "會議時間："},
      {"zuv::UnstartMeetingWidget", "Reminder", "提醒", "提醒"},
      {"zuv::UnstartMeetingWidget", "It's time to start your meeting. Tap to start.",
       "会议时间到了，点击开始会议。", "會議時間到了，點擊開始會議。"},
      {"zuv::UnstartMeetingWidget", "Start", "开始", "開始"},
      {"zuv::UnstartMeetingWidget", "Not now", "暂不", "暫不"},
      {"QObject", "To start the meeting, the following %1 participants will be called into the meeting",
       "开始会议后，将呼叫以下%1位参会人进入会议", "開始會議後，將呼叫以下%1位參會人進入會議"},
  };
  QTranslator cn;
  QTranslator hk;
  ASSERT_TRUE(cn.load("translations/zh_CN/zuv_zh.qm", ":/"));
  ASSERT_TRUE(hk.load("translations/zh_HK/zuv_zh.qm", ":/"));
  for (const Case& c : cases) {
    EXPECT_EQ(QString::fromUtf8(c.zh_cn), cn.translate(c.context, c.source)) << c.source;
    EXPECT_EQ(QString::fromUtf8(c.zh_hk), hk.translate(c.context, c.source)) << c.source;
  }
  // The strip's own prefix, through the application's translator.
  QCoreApplication::installTranslator(&hk);
  EXPECT_EQ(QString::fromUtf8("主持人："), zuv::ZuvTitleBarLayout::tr("Host: "));
  QCoreApplication::removeTranslator(&hk);
}

}  // namespace
}  // namespace meeting_ui_test
