// The voice layout over the real meeting service and the main controller:
// what it shows when built, how its lists and host label follow the room's
// events, and pictures of it with a few members.

#include "ui/voice/voip_voice_layout.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QBoxLayout>
#include <QTest>
#include <QTranslator>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/component/tiles_test_util.h"
#include "ui/main_controller/main_controller.h"
#include "ui/base/zuv_css_class.h"
#include "ui/test/ui_test_util.h"
#include "ui/voice/voip_voice_item.h"
#include "ui/voice/voip_voice_item_list.h"
#include "ui/widgets/floating_scroll_bar.h"
#include "ui/widgets/ui_tool.h"
#include "ui/widgets/wlabel.h"

namespace tiles_test {
namespace {

using meeting::MemberStatus;
using meeting_ui_test::kSelfVid;
using Vids = std::vector<uint64_t>;

constexpr uint64_t kDee = 5000;
constexpr uint64_t kEd = 6000;

// The vids are strings here and must match the numeric constants the tests use, such as 5000 for
// kDee. Only Bo has an organisation name.
const char kPeople[] = R"([
  {"vid": "1000", "name": "Lin Wei", "job": "Product Manager", "corpId": 77},
  {"vid": "2000", "name": "Ada Park", "job": "Engineering Lead", "corpId": 77},
  {"vid": "3000", "name": "Bo Chen", "job": "Designer", "corpName": "Northwind", "corpId": 81},
  {"vid": "4000", "name": "Cy Zhou", "corpId": 77},
  {"vid": "5000", "name": "Dee Xu", "corpId": 77},
  {"vid": "6000", "name": "Ed Sun", "corpId": 77}])";

class VoiceLayoutTest : public ControllerFixture {
 protected:
  // Call after Start, because the topic, the presenter and the members present are read while the
  // layout is being built.
  void Build() {
    layout_ = std::make_unique<zuv::ZuvVoipVoiceLayout>(zuv::kMainStyle, controller_);
  }
  // Looked up on each call, so it follows a rebuilt layout. Needs a layout from Build.
  zuv::ZuvVoipItemList* Top() const { return layout_->layoutController()->topList(); }
  zuv::ZuvVoipItemList* Bottom() const { return layout_->layoutController()->bottomList(); }
  QString Host() const { return layout_->form().host_label->text(); }

  // Shows the layout as the meeting window's content and keeps a picture.
  QImage Look(const char* name, QSize size = QSize(876, 560)) {
    QWidget window;
    zuv::setVoipMainWindowCssClass(&window);
    window.setStyleSheet(ui_test::DarkStyleSheet());
    auto* box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    // The window lives on the stack and deletes its children, so the unique_ptr has to give the
    // layout up while the window is its parent.
    zuv::ZuvVoipVoiceLayout* layout = layout_.release();
    box->addWidget(layout);
    window.resize(size);
    window.show();
    // A gtest ASSERT cannot be used in a function that returns a value, and the layout must be
    // handed back below even if this check fails.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    QImage picture = ui_test::SaveGrab(&window, name);
    // Detached before the window is destroyed, then owned by the fixture again. The tests can
    // still read the tile widths that this showing gave.
    layout->setParent(nullptr);
    layout_.reset(layout);
    return picture;
  }

  std::unique_ptr<zuv::ZuvVoipVoiceLayout> layout_;
};

TEST_F(VoiceLayoutTest, ThreeOnTheStageAndTheRestBelow) {
  SupplyUserInfo(kPeople);
  const VoipMemberPtr self = Member({kSelfVid, kIn, true, 1, 40});
  const VoipMemberPtr ada = Member({kAda, kIn, false, 2, 0, 2});
  const VoipMemberPtr bo = Member({kBo, kIn, false, 3, 0, 2});
  const VoipMemberPtr cy = Member({kCy, kWaiting, false, 4});
  const VoipMemberPtr dee = Member({kDee, kIn, false, 5, 0, 0});
  Start({self, ada, bo, cy, dee}, 0, kAda, "Weekly design review");
  Build();
  EXPECT_TRUE(UiTool::hasCssClass(layout_.get(), "voice-layout"));
  EXPECT_TRUE(UiTool::hasCssClass(layout_.get(), "in-main-style"));
  EXPECT_EQ("Weekly design review", layout_->form().title_label->text());
  EXPECT_EQ("Host: Ada Park", Host());
  EXPECT_FALSE(layout_->form().host_label->isHidden());

  EXPECT_EQ((Vids{kSelfVid, kAda, kBo}), MemberVids(Top()));
  // Cy has the earlier time, 4 against 5, but is still waiting, so the joined Dee comes first.
  EXPECT_EQ((Vids{kDee, kCy}), MemberVids(Bottom()));
  // Three tiles make an odd count, so the first one takes the full width.
  EXPECT_TRUE(UiTool::hasCssClass(Top()->itemOfVid(kSelfVid), "full-size"));
  EXPECT_FALSE(UiTool::hasCssClass(Top()->itemOfVid(kAda), "full-size"));
  EXPECT_EQ(Top()->itemOfVid(kSelfVid), Top()->mySelfItem());

  const QImage picture = Look("voice_layout_three_on_stage");
  ASSERT_FALSE(picture.isNull());
  // The wide tile spans the stage list: 460 pixels and 8 of margin each
  // side, two narrow ones (220 and the margins) beside each other below it.
  EXPECT_EQ(476, Top()->itemOfVid(kSelfVid)->width());
  EXPECT_EQ(236, Top()->itemOfVid(kAda)->width());
  // Two narrow tiles need 2 * 236 = 472 pixels and fit side by side, while the wide tile's 476
  // leaves no room for a neighbour.
  EXPECT_EQ(480, Top()->width());
}

TEST_F(VoiceLayoutTest, FollowsTheRoomAndRefreshesTheHostOnlyForThePresenter) {
  SupplyUserInfo(kPeople);
  const VoipMemberPtr ada = Member({kAda, kIn, false, 2, 0, 2});
  const VoipMemberPtr bo = Member({kBo, kIn, false, 3, 0, 2});
  Start({ada, bo}, 0, kAda, "Stand-up");
  Build();
  ASSERT_EQ("Host: Ada Park", Host());

  // New names arrive; only the presenter's event rebuilds the host label.
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada Park-Li", "corpId": 77}])");
  // The event's info carries only a vid and no name. The new name in the label therefore comes
  // from the user info supplied above, read again when the label is rebuilt.
  meeting::LumoraMemberInfo info;
  info.vid = kBo;
  ChangeInfo(bo, info);
  // The presenter's new name is already available here, and the old one still shows because Bo's
  // event does not touch the label.
  EXPECT_EQ("Host: Ada Park", Host());
  info.vid = kAda;
  ChangeInfo(ada, info);
  EXPECT_EQ("Host: Ada Park-Li", Host());

  // The meeting changes hands: the group event rebuilds it.
  live()->conference.set_presenter_vid(kBo);
  // The presenter was changed directly in the live record, which tells nobody, so the group event
  // is sent by hand.
  service()->OnGroupChanged();
  EXPECT_EQ("Host: Bo Chen", Host());
  live()->conference.set_presenter_vid(9999);  // nobody known
  service()->OnGroupChanged();
  EXPECT_TRUE(layout_->form().host_label->isHidden());

  // Joins: on the stage, under it, and one who never answered.
  Join(Member({kCy, kIn, false, 4, 0, 2}));
  Join(Member({kDee, kWaiting, false, 5}));
  // Ed left with reason 2, the one the layout controller filters out, so he must appear in neither
  // list.
  Join(Member({kEd, kLeft, false, 6, 0, 0, 2}));
  EXPECT_EQ((Vids{kAda, kBo, kCy}), MemberVids(Top()));
  EXPECT_EQ((Vids{kDee}), MemberVids(Bottom()));

  // Bo unmutes: the voice tiles keep their places.
  ChangeMute(bo, false);
  EXPECT_EQ((Vids{kAda, kBo, kCy}), MemberVids(Top()));

  // Leaving takes the tile away; the rest keep their order.
  Leave(ada);
  EXPECT_EQ((Vids{kBo, kCy}), MemberVids(Top()));
}

TEST_F(VoiceLayoutTest, NoPresenterHidesTheHostAndAnEmptyTopicLeavesTheTitleEmpty) {
  Start({Member({kAda, kIn, false, 2, 0, 2})});
  Build();
  EXPECT_TRUE(layout_->form().host_label->isHidden());
  EXPECT_EQ("", layout_->form().title_label->text());
  // The object had no name of its own, so setupUi gave it this one.
  EXPECT_EQ("VoipVoiceLayout", layout_->objectName());
  EXPECT_FALSE(layout_->form().items_area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
}

TEST_F(VoiceLayoutTest, ABusyRoomScrollsAndStillLooksRight) {
  SupplyUserInfo(kPeople);
  std::vector<VoipMemberPtr> members{Member({kSelfVid, kIn, true, 1, 50}),
                                     Member({kAda, kIn, true, 2, 40}),
                                     Member({kBo, kIn, false, 3, 0, 2}),
                                     Member({kCy, kIn, false, 4, 0, 2})};
  // Even i gives a member who left, odd i one who is waiting: five left and four waiting. Of those
  // who left, i = 0, 4 and 8 get reason 1, and 2 and 6 get reason 3. None has reason 2, so the
  // no-answer filter plays no part in the counts below.
  for (uint64_t i = 0; i < 9; ++i)
    members.push_back(Member({7000 + i, i % 2 ? kWaiting : kLeft, false, static_cast<uint32_t>(10 + i), 0, 0,
                              i % 2 ? 0u : static_cast<uint32_t>(i % 4 ? 3 : 1)}));
  Start(members, 0, kSelfVid, "All hands: Q3 planning & <budget>");
  Build();
  EXPECT_EQ(4u, Top()->members().size());
  // Members who already left when the layout is built are not listed.
  EXPECT_EQ(4u, Bottom()->members().size());
  // Members declining now go under the stage and leave it 3 s later.
  VirtualDelays delays;
  ChangeStatus(members[3], kLeft, 1);
  // The four waiting members plus the one who has just declined. The picture is taken while that
  // fifth tile is still there.
  EXPECT_EQ(5u, Bottom()->members().size());
  const QImage picture = Look("voice_layout_busy_room");
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ("All hands: Q3 planning & <budget>", layout_->form().title_label->text());
  delays.Advance(3000);
  // After 3000 virtual milliseconds the declined tile is gone and the four waiting ones remain.
  EXPECT_EQ(4u, Bottom()->members().size());
}

TEST_F(VoiceLayoutTest, TextsComeFromBothCatalogues) {
  SupplyUserInfo(kPeople);
  Start({Member({kAda, kIn, false, 2, 0, 2})}, 0, kAda, "Review");
  struct Catalogue {
    const char* file;
    const char* host;
    const char* title;
  };
  // The host text is the same in both catalogues. Only the title differs, so it is what shows that
  // the right one was loaded.
  const Catalogue catalogues[] = {{"translations/zh_CN/zuv_zh.qm", "主持人：Ada Park", "职务"},
                                  {"translations/zh_HK/zuv_zh.qm", "主持人：Ada Park", "職務"}};
  for (const Catalogue& catalogue : catalogues) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(catalogue.file, ":/"));
    QCoreApplication::installTranslator(&translator);
    // Built after the translator is installed, because the host label's prefix is translated at
    // the moment the text is set.
    Build();
    EXPECT_EQ(QString::fromUtf8(catalogue.host), Host()) << catalogue.file;
    EXPECT_EQ(QString::fromUtf8(catalogue.title), QCoreApplication::translate("VoipVoiceItem", "Title"));
    EXPECT_EQ(QString::fromUtf8("姓名"), QCoreApplication::translate("VoipUnderMemberItem", "Name"));
    // Style-class names pass through untranslated.
    EXPECT_EQ("member-name", QCoreApplication::translate("VoipUnderMemberItem", "member-name"));
    // Each pass drops its layout and its translator, so the next one starts with only its own
    // catalogue active.
    layout_.reset();
    QCoreApplication::removeTranslator(&translator);
  }
}

TEST(VoiceTitleBarTest, CountsHoursMinutesAndSeconds) {
  QWidget parent;
  parent.resize(120, 30);
  zuv::ZuvVoiceTitleBar bar(&parent);
  EXPECT_EQ("00:00:00", bar.text());
  // The bar was given no size; it took the parent's on construction.
  EXPECT_EQ(QSize(120, 30), bar.size());
  struct Step {
    int ticks;
    const char* text;
  };
  // Ticks add up across the steps: 1, then 60, then 3600, then 360000 seconds, which is 100 hours
  // and shows the hours growing to three digits.
  const Step steps[] = {{1, "00:00:01"}, {59, "00:01:00"}, {3540, "01:00:00"}, {356400, "100:00:00"}};
  for (const Step& step : steps) {
    // The slot is called directly. The bar's own timer needs an event loop, which this test never
    // runs, so no extra tick can slip in.
    for (int i = 0; i < step.ticks; ++i)
      bar.onTimerTimeout();
    EXPECT_EQ(step.text, bar.text());
  }
  EXPECT_EQ(360000, bar.elapsedSeconds());
}

}  // namespace
}  // namespace tiles_test
