// The controller's picture task runner: one per controller, handed out to
// the panels, released when the application is about to quit.

#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>

#include "gtest/gtest.h"
#include "ui/base/async_tasks/zuv_async_pic_tasks.h"
#include "ui/base/async_tasks/zuv_async_task_manager.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"

namespace zuv {
namespace {

class ControllerTaskManagerTest : public meeting_ui_test::MeetingServiceFixture {};

TEST_F(ControllerTaskManagerTest, RunsTasksUntilTheApplicationIsAboutToQuit) {
  auto controller = std::make_shared<MainController>(Record({}));
  QPointer<ZuvAsyncTaskManager> manager = controller->asyncManager();
  ASSERT_FALSE(manager.isNull());
  EXPECT_EQ(manager->parent(), controller.get());

  auto source = std::make_shared<QPixmap>(64, 32);
  source->fill(Qt::red);
  QSize scaled;
  manager->runTaskInQueue(new ZuvAsyncScalePicTask(source, QSize(16, 16), Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation,
                                                   [&](std::unique_ptr<QPixmap> pic) {
                                                     scaled = pic ? pic->size() : QSize();
                                                   }),
                          "ZuvVoipDocumentPanel", true);
  // Until the task has run; the time is only a guard against a hang,
  // which a busy machine's pool may come near.
  QElapsedTimer timer;
  timer.start();
  while (scaled.isEmpty() && timer.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(scaled, QSize(16, 8));

  controller->onAboutToQuit();
  EXPECT_EQ(controller->asyncManager(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(manager.isNull());
  // A second announcement finds nothing to release.
  controller->onAboutToQuit();
}

}  // namespace
}  // namespace zuv
