// A test base that runs client threads 0 and 7 in virtual time on the
// test's own thread, with thread 0's notification bus:
//
//   class PumpTest : public shell_test::VirtualThreadsTest {};
//   TEST_F(PumpTest, Beats) {
//     pump.Init();
//     FastForwardBy(base::TimeDelta::FromSeconds(5));
//     EXPECT_EQ(5.0, Elapsed());
//   }
//
// Threading: the test's thread only.

#ifndef MAIN_TEST_VIRTUAL_THREADS_H_
#define MAIN_TEST_VIRTUAL_THREADS_H_

#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/time/time.h"
#include "common/lumora_thread.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "gtest/gtest.h"

namespace shell_test {

class VirtualThreadsTest : public testing::Test {
 protected:
  VirtualThreadsTest() : start_(mock_->NowTicks()) {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, mock_.task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, mock_.task_runner());
  }

  ~VirtualThreadsTest() override {
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  }

  void FastForwardBy(base::TimeDelta delta) { mock_->FastForwardBy(delta); }
  void FastForwardSeconds(double seconds) {
    FastForwardBy(base::TimeDelta::FromMicroseconds(static_cast<int64_t>(seconds * 1e6)));
  }
  void RunUntilIdle() { mock_->RunUntilIdle(); }
  // Virtual seconds since the test began.
  double Elapsed() const { return (mock_->NowTicks() - start_).InSecondsF(); }

  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;  // thread 0's bus

 private:
  const base::TimeTicks start_;
};

}  // namespace shell_test

#endif  // MAIN_TEST_VIRTUAL_THREADS_H_
