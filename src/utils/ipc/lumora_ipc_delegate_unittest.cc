// The IPC loop on the program's own client threads: the test's main thread
// is client thread 0 with the notification bus, thread 6 cuts the received
// bytes, and the stand-in main client runs as a separate process.

#include "utils/ipc/lumora_ipc_delegate.h"

#include <unistd.h>

#include <memory>

#include "base/bind.h"
#include "base/run_loop.h"
#include "base/strings/stringprintf.h"
#include "base/threading/platform_thread.h"
#include "common/lumora_main_loop.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_service_impl.h"
#include "gtest/gtest.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/ipc/server_port.h"
#include "utils/ipc/test/ipc_test_support.h"
#include "utils/ipc/test/main_client_stand_in.h"

namespace {

// Runs thread 0's tasks until |condition| holds or the time is up.
bool RunUntil(const std::function<bool()>& condition, int seconds = ipc::test::kWaitSeconds) {
  // A fixed end time, so the time spent inside tasks counts towards the limit as well.
  const base::TimeTicks end = base::TimeTicks::Now() + base::TimeDelta::FromSeconds(seconds);
  while (!condition()) {
    if (base::TimeTicks::Now() >= end)
      return false;
    base::RunLoop().RunUntilIdle();
    // RunUntilIdle returns as soon as the queue is empty, but replies come from another process by
    // way of another thread. The short sleep keeps this loop from spinning while it waits, and the
    // second check skips it when the tasks just run were enough.
    if (!condition())
      base::PlatformThread::Sleep(base::TimeDelta::FromMilliseconds(5));
  }
  return true;
}

// Keeps one entry per notification in each of three vectors, so the same index in types, sources
// and on_ui_thread describes the same notification. It registers in its constructor, so the bus
// must exist before it and outlive it.
class RecordingObserver final : public content::NotificationObserver {
 public:
  RecordingObserver() {
    for (int type : {NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT, NOTIFICATION_USERINFO_UPDATED,
                     NOTIFICATION_MAIN_CLIENT_INVOKE}) {
      registrations_.Add(this, type, content::NotificationService::AllSources());
    }
  }

  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override {
    types.push_back(type);
    sources.push_back(source.map_key());
    on_ui_thread.push_back(LumoraThread::CurrentlyOn(LumoraThread::UI));
    // The details carry no type of their own, so the cast is right only after the type is checked.
    // The field is copied out, and no pointer into the details is kept.
    if (type == NOTIFICATION_USERINFO_UPDATED)
      avatar_vid = content::Details<const IPCAvatarDetails>(details)->vid;
    if (type == NOTIFICATION_MAIN_CLIENT_INVOKE)
      invoke_command = content::Details<const IPCInvokeDetails>(details)->command;
  }

  std::vector<int> types;
  std::vector<uintptr_t> sources;
  std::vector<bool> on_ui_thread;
  uint64_t avatar_vid = 0;
  std::string invoke_command;

 private:
  NotificationRegistrationList registrations_;
};

class LumoraIPCDelegateTest : public testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the main thread is prepared and has its bus before the other client
    // threads start, and the IPC loop comes last because it posts to them.
    main_loop_.reset(new LumoraMainLoop());
    main_loop_->PrepareMainThread();
    main_bus_.reset(new content::NotificationServiceImpl());
    main_loop_->StartClientThreads();

    // The process id in the name keeps test processes that run at the same time on separate ports.
    const std::string port = base::StringPrintf("lumora-%d", static_cast<int>(getpid()));
    ASSERT_TRUE(stand_in_.Start(port));
    ipc::setServerPortName(port);
    loop_.reset(new IPCLoop(ipc::LumoraIPCDelegate::GetInstance()));
    loop_->Start();
  }

  void TearDown() override {
    // Taken down from the user to the used: the loop posts to the client threads, the observer is
    // registered with the bus, and the threads end before the bus goes.
    loop_.reset();
    observer_.reset();
    main_loop_.reset();
    main_bus_.reset();
    // The delegate is shared by the whole process and outlives the test. The handler set below
    // points at a test's local vector, so it must not stay for the next test.
    ipc::LumoraIPCDelegate::GetInstance()->SetNotificationHandler(
        ipc::LumoraIPCDelegate::NotificationHandler());
  }

  std::unique_ptr<LumoraMainLoop> main_loop_;
  std::unique_ptr<content::NotificationServiceImpl> main_bus_;
  std::unique_ptr<RecordingObserver> observer_;
  ipc::test::MainClientStandIn stand_in_;
  std::unique_ptr<IPCLoop> loop_;
};

TEST_F(LumoraIPCDelegateTest, RepliesPushesAndPortNotificationsReachThreadZero) {
  observer_.reset(new RecordingObserver());

  bool replied_on_ui = false;
  int replies = 0;
  loop_->SendIPCRequest(loop_->CreateNewRequestJSONCommand(
      "lumora_isActive", loop_->CreateNewRequestJSONData(),
      base::Bind(
          [](bool* on_ui, int* count, std::shared_ptr<rapidjson::Document>) {
            *on_ui = LumoraThread::CurrentlyOn(LumoraThread::UI);
            ++*count;
          },
          base::Unretained(&replied_on_ui), base::Unretained(&replies))));
  // The callback is posted to thread 0, which is this thread, so it can only run while RunUntil
  // runs the queue.
  ASSERT_TRUE(RunUntil([&] { return replies == 1; }));
  EXPECT_TRUE(replied_on_ui);

  ASSERT_TRUE(stand_in_.ControlOk(R"({"op":"logout"})"));
  ASSERT_TRUE(stand_in_.ControlOk(R"({"op":"avatar","vid":"8444249301320682"})"));
  ASSERT_TRUE(stand_in_.ControlOk(R"({"op":"invoke","command":"closeApp","args":{}})"));
  // Waiting for all three before looking lets the next check compare their order with the order of
  // the control calls.
  ASSERT_TRUE(RunUntil([&] { return observer_->types.size() == 3; }));
  EXPECT_EQ(std::vector<int>({NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT, NOTIFICATION_USERINFO_UPDATED,
                              NOTIFICATION_MAIN_CLIENT_INVOKE}),
            observer_->types);
  EXPECT_EQ(std::vector<bool>(3, true), observer_->on_ui_thread);
  // The source of a pushed command is the package that read it, compared here by address.
  for (uintptr_t source : observer_->sources)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(loop_->impl()->package().get()), source);
  EXPECT_EQ(8444249301320682ull, observer_->avatar_vid);
  EXPECT_EQ("closeApp", observer_->invoke_command);

  std::vector<std::string> port_notifications;
  ipc::LumoraIPCDelegate::GetInstance()->SetNotificationHandler(base::Bind(
      [](std::vector<std::string>* out, const std::string& name, const std::string& text) {
        EXPECT_TRUE(LumoraThread::CurrentlyOn(LumoraThread::UI));
        out->push_back(name + ":" + text);
      },
      base::Unretained(&port_notifications)));
  // This one takes the other way: it goes to the installed handler and not to the bus, with name
  // and text as separate arguments that the handler joins with a colon.
  ASSERT_TRUE(stand_in_.ControlOk(R"({"op":"notify","name":"lumora_debugAction","payload":"x"})"));
  ASSERT_TRUE(RunUntil([&] { return port_notifications.size() == 1; }));
  EXPECT_EQ("lumora_debugAction:x", port_notifications[0]);
}

TEST_F(LumoraIPCDelegateTest, NothingIsDeliveredOnceTheClientThreadsStopped) {
  ipc::test::LogRecorder log;
  // Thread 6 is gone: received bytes are dropped, nothing reaches thread 0.
  main_loop_->StopClientThreads();
  int replies = 0;
  loop_->SendIPCRequest(loop_->CreateNewRequestJSONCommand(
      "lumora_isActive", loop_->CreateNewRequestJSONData(),
      base::Bind([](int* count, std::shared_ptr<rapidjson::Document>) { ++*count; },
                 base::Unretained(&replies))));
  // First the request has to reach the main client, then the log has to show that its response
  // came back. Only after both does a count of 0 mean that the reply was dropped and not merely
  // late.
  ASSERT_TRUE(stand_in_.WaitForPackages("lumora_isActive", 1));
  ASSERT_TRUE(log.WaitFor("Received Echo response: 1"));
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(0, replies);
  // The response was never read as a package, so nothing cleared its request.
  EXPECT_EQ(1u, loop_->impl()->package()->pending_request_count_for_testing());
}

}  // namespace
