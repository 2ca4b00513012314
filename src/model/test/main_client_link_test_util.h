// A test base for the meeting UI's requests over the real IPC link: a
// QApplication (offscreen), thread 0 as a UI loop inside Qt's loop on the
// test's thread, thread 6 as a thread of its own, thread 0's notification
// bus, and the stand-in main client on a port of its own, as in the program.
//
//   class AvatarTest : public model_test::MainClientLinkTest {};
//   TEST_F(AvatarTest, Asks) {
//     zuv::GetPlennoEnabled(callback);
//     auto record = Sent("lumora_getPlennoEnabled");     // what went out
//     ASSERT_TRUE(WaitFor([&] { return answered; }));     // runs the replies
//   }
//
// Threading: the test's thread only.

#ifndef MODEL_TEST_MAIN_CLIENT_LINK_TEST_UTIL_H_
#define MODEL_TEST_MAIN_CLIENT_LINK_TEST_UTIL_H_

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/qt/message_pump_qt.h"
#include "base/run_loop.h"
#include "base/strings/stringprintf.h"
#include "base/threading/thread.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "gtest/gtest.h"
#include "rapidjson/document.h"
#include "utils/ipc/server_port.h"
#include "utils/ipc/test/ipc_test_support.h"
#include "utils/ipc/test/main_client_stand_in.h"

namespace model_test {

// The member names of a JSON object, in their order.
inline std::vector<std::string> Names(const rapidjson::Value& object) {
  std::vector<std::string> names;
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
    names.push_back(it->name.GetString());
  return names;
}

class MainClientLinkTest : public testing::Test {
 protected:
  // The stand-in's scenario (JSON text; empty for its default one).
  virtual std::string Scenario() const { return std::string(); }

  void SetUp() override {
    if (!QApplication::instance())
      app_ = std::make_unique<QApplication>(argc_, argv_);
    base::qt::InstallMessagePumpForUI();
    ui_loop_ = std::make_unique<base::MessageLoopForUI>();
    ui_loop_->Attach();
    bus_ = std::make_unique<content::NotificationServiceImpl>();
    base::Thread::Options options;
    options.message_loop_type = base::MessageLoop::TYPE_IO;
    ASSERT_TRUE(file_thread_.StartWithOptions(options));
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, ui_loop_->task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::FILE, file_thread_.task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, ui_loop_->task_runner());

    static int count = 0;
    port_ = base::StringPrintf("ui-req-%d-%d", static_cast<int>(getpid()), ++count);
    ASSERT_TRUE(stand_in_.Start(port_, Scenario()));
    ipc::setServerPortName(port_);
  }

  void TearDown() override {
    // What went on thread 7 (the test's services' back ends, deleted
    // there) runs before that thread is no longer this loop.
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::FILE);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    file_thread_.Stop();
    bus_.reset();
  }

  // Runs Qt's loop, and thread 0's tasks inside it, until |condition|.
  bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
      if (timer.elapsed() > ipc::test::kWaitSeconds * 1000)
        return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      usleep(2000);
    }
    return true;
  }

  // The record of the |count|-th package of |command|, once it arrived and
  // when no more came.
  std::shared_ptr<rapidjson::Document> Sent(const std::string& command, int count = 1) {
    if (!stand_in_.WaitForPackages(command, count))
      return nullptr;
    auto records = stand_in_.Records(command);
    return records.size() == static_cast<size_t>(count) ? records.back() : nullptr;
  }

  int argc_ = 1;
  char name_[16] = "meeting_ui_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<base::MessageLoopForUI> ui_loop_;
  std::unique_ptr<content::NotificationServiceImpl> bus_;  // thread 0's bus
  base::Thread file_thread_{"FileThread"};
  ipc::test::LogRecorder log_;
  ipc::test::MainClientStandIn stand_in_;
  std::string port_;
  FakeServiceContext context_;
};

}  // namespace model_test

#endif  // MODEL_TEST_MAIN_CLIENT_LINK_TEST_UTIL_H_
