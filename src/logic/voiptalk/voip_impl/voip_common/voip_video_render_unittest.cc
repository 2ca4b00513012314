#include "logic/voiptalk/voip_impl/voip_common/voip_video_render.h"

#include <QApplication>
#include <QWidget>

#include "gtest/gtest.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_opengl_view.h"

namespace imeeting {
namespace {

TEST(LViewTest, TouchPointsCountOnlyInsideTheViewsSize) {
  QWidget view;
  view.setGeometry(300, 200, 100, 50);  // the position is not used
  struct Case {
    QPointF point;
    bool inside;
  } const cases[] = {
      {{0, 0}, true},     {{100, 50}, true}, {{100.5, 10}, false},
      {{-1, 10}, false},  {{50, 50.1}, false}, {{99.9, 0}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.inside, LView::checkTouchPoint(c.point, &view)) << c.point.x() << "," << c.point.y();
  EXPECT_FALSE(LView::checkTouchPoint(QPointF(0, 0), nullptr));
}

TEST(LViewTest, HostsThePreviewFollowsItsHostAndShrinksToTheSmallRect) {
  QWidget host;
  host.resize(640, 360);
  auto* preview = new QWidget;
  LView* view = new LView(&host, preview);
  EXPECT_EQ(&host, view->parentWidget());
  EXPECT_EQ(QRect(0, 0, 640, 360), view->geometry());
  EXPECT_EQ(view, preview->parentWidget());
  EXPECT_EQ(QRect(0, 0, 640, 360), preview->geometry());
  EXPECT_FALSE(view->isPreviewFlipped());
  ASSERT_TRUE(view->layerDelegate());

  host.show();  // a hidden widget hears of its new size only when shown
  host.resize(800, 450);
  QApplication::processEvents();
  EXPECT_EQ(QRect(0, 0, 800, 450), view->geometry()) << "flexible width and height";
  EXPECT_EQ(QRect(0, 0, 800, 450), preview->geometry());

  // Without a default view the preview still takes the small rectangle.
  view->resetSmallRect();
  EXPECT_EQ(QRect(0, 0, LView::kSmallWidth, LView::kSmallHeight), preview->geometry());

  auto* label = new QWidget;
  view->randerDefaultView(label);
  view->switchLocalView(false);
  EXPECT_EQ(QRect(0, 0, 64, 98), label->geometry());
  view->switchLocalView(true);
  EXPECT_EQ(view, label->parentWidget());

  // A new preview replaces the old one among the view's children.
  QWidget replacement;
  view->changeLayer(QRect(10, 20, 320, 180), &replacement);
  EXPECT_EQ(QRect(10, 20, 320, 180), view->geometry());
  EXPECT_EQ(QRect(0, 0, 320, 180), replacement.geometry());
  EXPECT_EQ(&replacement, view->localLayer());
  EXPECT_EQ(nullptr, preview->parentWidget());
  delete preview;
  replacement.setParent(nullptr);  // the test owns it

  view->transformBackImage();
  view->restartRender();
  EXPECT_FALSE(view->mIsCameraFront());
}

TEST(VOIPVideoRenderTest, AnOpenGlWrapperIgnoresThePreviewOperations) {
  QWidget host;
  host.resize(320, 240);
  VOIPVideoRender render(&host, /*use_gl=*/true, nullptr);
  ASSERT_TRUE(render.getGLView());
  EXPECT_EQ(nullptr, render.getLView());
  EXPECT_EQ(QRect(0, 0, 320, 240), render.getGLView()->geometry());
  EXPECT_FALSE(render.getGLView()->isMirror()) << "no preview, no mirror";
  render.changeFrame(QRect(5, 5, 10, 10));
  render.restartRender();
  render.stopRender();
  EXPECT_EQ(QRect(0, 0, 320, 240), render.getGLView()->geometry());

  std::vector<uint8_t> frame(16 * 16 * 3 / 2, 128);
  render.renderImage(frame.data(), 16, 16, 0, false);
  uint32_t width = 0, height = 0;
  EXPECT_EQ(frame.size(), render.getGLView()->CopyLastFrame(&width, &height).size());

  render.removeRenderFromSuperView();
  EXPECT_EQ(nullptr, render.getGLView());
  EXPECT_TRUE(host.findChildren<QvxOpenGLView*>().isEmpty());
  render.removeRenderFromSuperView();  // nothing left: nothing happens
}

TEST(VOIPVideoRenderTest, APreviewWrapperMirrorsItsLViewAndForwardsToIt) {
  QWidget host;
  host.resize(320, 240);
  QWidget* preview = new QWidget;
  VOIPVideoRender render(&host, /*use_gl=*/false, preview);
  LView* view = render.getLView();
  ASSERT_TRUE(view);
  EXPECT_EQ(nullptr, render.getGLView());
  EXPECT_TRUE(view->mirrored());
  render.changeFrame(QRect(0, 0, 100, 80));
  EXPECT_EQ(QRect(0, 0, 100, 80), preview->geometry());
  render.disableLViewImplicitAnimations(true);
  EXPECT_TRUE(view->layerDelegate()->disableImplicitAnimations);
  render.renderImage(nullptr, 0, 0, 0, false);  // queued, draws nothing
  QApplication::processEvents();
  render.clearLastFrame();  // no YUV view: nothing happens
  render.removeRenderFromSuperView();
  EXPECT_EQ(nullptr, render.getLView());
}

}  // namespace
}  // namespace imeeting
