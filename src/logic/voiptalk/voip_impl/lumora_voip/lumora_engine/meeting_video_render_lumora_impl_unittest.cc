#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_render_lumora_impl.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"

namespace imeeting {
namespace {

class MeetingVideoRenderLumoraImplTest : public testing::Test {
 protected:
  MeetingVideoRenderLumoraImplTest() : ui_thread_(LumoraThread::UI, &loop_) {}

  base::MessageLoopForUI loop_;
  LumoraThreadImpl ui_thread_;
  MeetingVideoRenderLumoraImpl render_;
};

TEST_F(MeetingVideoRenderLumoraImplTest, ASecondCreateHandsOutTheSameViewOffScreen) {
  QWidget window;
  auto first = render_.CreateRenderView("video-in-1");
  first->widget()->setParent(&window);
  auto second = render_.CreateRenderView("video-in-1");
  EXPECT_EQ(first, second);
  EXPECT_EQ(nullptr, second->widget()->parentWidget());
  EXPECT_EQ(nullptr, second->sdk_view.data());

  // A view the window deleted is made anew.
  second->widget()->setParent(&window);
  delete second->widget();
  auto third = render_.CreateRenderView("video-in-1");
  EXPECT_NE(first, third);
  EXPECT_TRUE(third->widget());
}

TEST_F(MeetingVideoRenderLumoraImplTest, ScaleTypesAndMirror) {
  render_.CreateRenderView("sub-video-in-2");
  const struct {
    uint32_t type;
    int32_t mode;
  } cases[] = {{2, QvxOpenGLView::kScaleFit},
               {3, QvxOpenGLView::kScaleFill},
               {5, QvxOpenGLView::kScaleStretch},
               {0, QvxOpenGLView::kScaleStretch}};
  for (const auto& c : cases) {
    render_.SetViewScaleType("sub-video-in-2", c.type);
    EXPECT_EQ(c.mode, render_.GetView("sub-video-in-2")->scaleMode()) << c.type;
  }
  render_.SetMirror("sub-video-in-2", true);
  EXPECT_TRUE(render_.GetView("sub-video-in-2")->isMirror());
  // Ids without a view are ignored.
  render_.SetViewScaleType("video-in-9", 2);
  render_.SetMirror("video-in-9", true);
}

TEST_F(MeetingVideoRenderLumoraImplTest, OnlyStreamsWithAViewAreDrawn) {
  std::vector<uint8_t> frame(4 * 4 * 3 / 2, 128);
  render_.Render("video-in-3", frame.data(), 4, 4);
  render_.CreateRenderView("video-in-3");
  QPointer<QWidget> view = render_.GetView("video-in-3");
  render_.Render("video-in-3", frame.data(), 4, 4);
  render_.Render("video-in-3", frame.data(), 4, 4);  // one repaint for both
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, render_.GetView("video-in-3")->redraw_requests());

  render_.DetroyRenderView("video-in-3");
  EXPECT_EQ(nullptr, render_.GetView("video-in-3"));
  render_.Render("video-in-3", frame.data(), 4, 4);
  base::RunLoop().RunUntilIdle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view.isNull());
}

TEST(QvxOpenGLViewSlotTest, RefusedFrames) {
  std::vector<uint8_t> frame(9 + 2 * 4, 128);
  auto slot = std::make_shared<QvxOpenGLView::FrameSlot>(base::WeakPtr<QvxOpenGLView>());
  EXPECT_FALSE(slot->Store(frame.data(), 0, 3));
  EXPECT_FALSE(slot->Store(nullptr, 3, 3));
  EXPECT_FALSE(slot->Store(frame.data(), QvxOpenGLView::kMaxSide + 1, 1));
}

}  // namespace
}  // namespace imeeting
