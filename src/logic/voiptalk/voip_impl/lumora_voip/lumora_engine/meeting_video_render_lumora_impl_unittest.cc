/*
 * Exercises the render object with real widgets and a UI message loop on the test's own thread,
 * which plays thread 0. Tasks posted to thread 0 wait until a test runs the loop, which lets the
 * tests look at the state both before and after. The last test tries the frame slot alone, without
 * a view.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_render_lumora_impl.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"

namespace imeeting {
namespace {

// Member order matters: ui_thread_ needs loop_, and render_ comes last so that it is destroyed
// first, while thread 0 still exists.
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
  // Clears the map's QPointer but leaves the entry, which leads the next create into the path that
  // makes a new view.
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
  // 5 and 0 match no named type and check the fallback to stretch.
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
  // I420 at 4x4 takes 16 luma bytes and two chroma planes of 4 bytes, 24 in all.
  std::vector<uint8_t> frame(4 * 4 * 3 / 2, 128);
  // No view exists yet, so this frame is dropped rather than kept for later; the count of 1 below
  // would show otherwise.
  render_.Render("video-in-3", frame.data(), 4, 4);
  render_.CreateRenderView("video-in-3");
  // A QPointer turns null when the widget dies, which the last check relies on.
  QPointer<QWidget> view = render_.GetView("video-in-3");
  render_.Render("video-in-3", frame.data(), 4, 4);
  render_.Render("video-in-3", frame.data(), 4, 4);  // one repaint for both
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, render_.GetView("video-in-3")->redraw_requests());

  render_.DetroyRenderView("video-in-3");
  EXPECT_EQ(nullptr, render_.GetView("video-in-3"));
  render_.Render("video-in-3", frame.data(), 4, 4);
  base::RunLoop().RunUntilIdle();
  // deleteLater only posts a DeferredDelete event; sending it by hand makes the deletion happen
  // before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view.isNull());
}

// The room may let go while a frame is being drawn on the engine's thread,
// so that thread drops the last reference; the views are GL widgets and
// must still be deleted on thread 0.
TEST_F(MeetingVideoRenderLumoraImplTest, TheLastReferenceDroppedElsewhereDeletesTheViewsOnThreadZero) {
  // Made on the heap instead of using the fixture's member, so that another thread can hold the
  // last reference.
  auto render = std::make_shared<MeetingVideoRenderLumoraImpl>();
  QWidget window;
  render->CreateRenderView("video-in-1")->widget()->setParent(&window);
  render->CreateRenderView("sub-video-in-1");
  render->CreateRenderView("video-in-2");
  // One its window deleted meanwhile is skipped.
  delete render->GetView("video-in-2");

  std::mutex lock;
  std::vector<QThread*> deleted_on;
  for (const char* id : {"video-in-1", "sub-video-in-1"}) {
    // Connected without a context object, the lambda runs directly on whichever thread deletes the
    // view, and so records that thread.
    QObject::connect(render->GetView(id), &QObject::destroyed, [&] {
      std::lock_guard<std::mutex> hold(lock);
      deleted_on.push_back(QThread::currentThread());
    });
  }
  // Moving the pointer leaves the engine thread as sole owner, so its reset runs the destructor
  // there.
  std::thread engine([held = std::move(render)]() mutable {
    std::vector<uint8_t> frame(16 * 16 * 3 / 2, 128);
    held->Render("sub-video-in-1", frame.data(), 16, 16);
    held.reset();
  });
  engine.join();
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_TRUE(deleted_on.empty()) << "a view was deleted on the releasing thread";
  }

  base::RunLoop().RunUntilIdle();
  // Taken after the loop has run: the destroyed handler locks the same non-recursive mutex on this
  // thread, and holding it earlier would deadlock.
  std::lock_guard<std::mutex> hold(lock);
  // Two, not three, since the view of video-in-2 was deleted before any handler was connected.
  ASSERT_EQ(2u, deleted_on.size());
  for (QThread* thread : deleted_on)
    EXPECT_EQ(QThread::currentThread(), thread);
  EXPECT_TRUE(window.findChildren<QvxOpenGLView*>().isEmpty());
}

TEST(QvxOpenGLViewSlotTest, RefusedFrames) {
  // Room for a 3x3 frame: 9 luma bytes and two chroma planes of 2x2, odd sides being rounded up,
  // 17 in all.
  std::vector<uint8_t> frame(9 + 2 * 4, 128);
  auto slot = std::make_shared<QvxOpenGLView::FrameSlot>(base::WeakPtr<QvxOpenGLView>());
  EXPECT_FALSE(slot->Store(frame.data(), 0, 3));
  EXPECT_FALSE(slot->Store(nullptr, 3, 3));
  EXPECT_FALSE(slot->Store(frame.data(), QvxOpenGLView::kMaxSide + 1, 1));
}

}  // namespace
}  // namespace imeeting
