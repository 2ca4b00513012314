// A box opened on the main thread by a task the IO thread posted, in the
// program's own loop (client thread 0 attached to Qt's event loop), while
// the IO thread keeps posting updates, as heartbeats and member changes
// come: the updates run while the box waits for the user.

#include "ui/widgets/owned_modal.h"

#include <atomic>
#include <chrono>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "base/bind.h"
#include "base/location.h"
#include "base/test/test_timeouts.h"
#include "base/time/time.h"
#include "common/lumora_main_loop.h"
#include "common/lumora_thread.h"
#include "gtest/gtest.h"
#include "ui/widgets/custom_message_box.h"

namespace {

// Far apart enough that the box has shown itself (some tens of
// milliseconds) before the next update comes: one that came while it was
// being shown would be found by the showing's own passes of the loop.
constexpr int kBeatMs = 200;
// Updates that must run inside the box; the last one answers it.
constexpr int kUpdatesInBox = 3;

class BoxFromIoTaskTest : public testing::Test {
 protected:
  void SetUp() override {
    main_loop_.reset(new LumoraMainLoop());
    main_loop_->PrepareMainThread();
    main_loop_->StartClientThreads();
    main_loop_->AttachMainLoop();
  }
  void TearDown() override {
    beating_.store(false);
    main_loop_.reset();
  }

  bool StartBeating() {
    return LumoraThread::PostTask(
        LumoraThread::IO, FROM_HERE,
        base::Bind(&BoxFromIoTaskTest::Beat, base::Unretained(this), true));
  }

  // IO thread: one update to the main thread each beat; the first beat
  // also has the box opened there.
  void Beat(bool first) {
    if (!beating_.load())
      return;
    LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                           base::Bind(&BoxFromIoTaskTest::OnUpdate, base::Unretained(this)));
    if (first) {
      LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                             base::Bind(&BoxFromIoTaskTest::ShowBox, base::Unretained(this)));
    }
    LumoraThread::PostDelayedTask(
        LumoraThread::IO, FROM_HERE,
        base::Bind(&BoxFromIoTaskTest::Beat, base::Unretained(this), false),
        base::TimeDelta::FromMilliseconds(kBeatMs));
  }

  // Main thread.
  void ShowBox() {
    box_result_ = CustomMessageBox::showMiddleTitleTextMessageBox(
        nullptr, "Reminder", "The host has removed you from the meeting.", "OK", QString(),
        CustomMessageBox::NoIcon);
    QCoreApplication::exit(0);
  }
  void OnUpdate() {
    ++updates_;
    auto* box = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
    if (box && ++updates_in_box_ == kUpdatesInBox)
      box->accept();
  }

  std::unique_ptr<LumoraMainLoop> main_loop_;
  std::atomic<bool> beating_{true};
  int updates_ = 0;
  int updates_in_box_ = 0;
  int box_result_ = -1;
};

TEST_F(BoxFromIoTaskTest, UpdatesFromTheIoThreadRunWhileTheBoxIsOpen) {
  // Nothing else wakes the main thread but this, far off: it closes a box
  // that the updates never reached.
  bool guard_fired = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    guard_fired = true;
    if (QWidget* box = QApplication::activeModalWidget())
      box->close();
    else
      QCoreApplication::exit(1);
  });
  guard.start(static_cast<int>(base::test::ScaledTimeout(std::chrono::seconds(10)).count()));

  ASSERT_TRUE(StartBeating());
  EXPECT_EQ(0, QCoreApplication::exec());
  EXPECT_FALSE(guard_fired) << "the box waited for the guard; updates run: " << updates_
                            << ", of them in the box: " << updates_in_box_;
  EXPECT_EQ(kUpdatesInBox, updates_in_box_);
  EXPECT_EQ(QDialog::Accepted, box_result_) << "answered by the last update";
}

}  // namespace
