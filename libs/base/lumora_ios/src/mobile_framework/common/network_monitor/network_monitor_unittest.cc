#include "common/network_monitor/network_monitor.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/synchronization/lock.h"
#include "base/synchronization/waitable_event.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "reachability/reachability.h"

namespace {

using base::TimeDelta;

TimeDelta Ms(int64_t milliseconds) {
  return TimeDelta::FromMilliseconds(milliseconds);
}

// Stands in for the reachability helper: the test sets the status and
// reports a change, which is posted to the starting thread as the real
// helper does.
class FakeReachability final : public reachability::Reachability {
 public:
  struct Journal {
    bool started = false;
    bool stopped = false;
  };

  FakeReachability(reachability::NetworkStatus status, Journal* journal)
      : status_(status), journal_(journal) {}

  void Change(reachability::NetworkStatus status) {
    status_ = status;
    runner_->PostTask(FROM_HERE,
                      base::Bind(callback_, status != reachability::kNotReachable));
  }

  reachability::NetworkStatus CurrentStatus() override { return status_; }
  bool StartNotifier(const ChangedCallback& callback) override {
    callback_ = callback;
    runner_ = base::ThreadTaskRunnerHandle::Get();
    journal_->started = true;
    return true;
  }
  void StopNotifier() override { journal_->stopped = true; }

 private:
  reachability::NetworkStatus status_;
  Journal* const journal_;
  ChangedCallback callback_;
  scoped_refptr<base::SingleThreadTaskRunner> runner_;
};

struct Notice {
  bool reachable;
  int32_t type;
  const void* source;
  base::TimeTicks at;
};

// Records notification 23 on the thread where it registered.
class NoticeRecorder final : public content::NotificationObserver {
 public:
  void Register() {
    registrations_.reset(new NotificationRegistrationList());
    registrations_->Add(this, NOTIFICATION_NETWORK_CHANGED,
                        content::NotificationService::AllSources());
  }
  void Unregister() { registrations_.reset(); }

  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override {
    const NetworkChangeDetails* change = content::Details<const NetworkChangeDetails>(details).ptr();
    base::AutoLock hold(lock_);
    notices_.push_back({change->reachable, change->type,
                        reinterpret_cast<const void*>(source.map_key()), base::TimeTicks::Now()});
    if (arrived_)
      arrived_->Signal();
  }

  std::vector<Notice> notices() {
    base::AutoLock hold(lock_);
    return notices_;
  }
  void set_arrived(base::WaitableEvent* arrived) { arrived_ = arrived; }

 private:
  base::Lock lock_;
  std::vector<Notice> notices_;
  base::WaitableEvent* arrived_ = nullptr;
  std::unique_ptr<NotificationRegistrationList> registrations_;
};

// Thread 0 is this thread, in virtual time, with its bus; thread 7 does not
// run unless a test starts it.
class NetworkMonitorTest : public testing::Test {
 protected:
  NetworkMonitorTest() {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, mock_.task_runner());
    recorder_.Register();
  }
  ~NetworkMonitorTest() override {
    recorder_.Unregister();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  }

  void CreateMonitor(reachability::NetworkStatus status) {
    auto fake = std::make_unique<FakeReachability>(status, &journal_);
    reachability_ = fake.get();
    start_ = mock_->NowTicks();
    monitor_.reset(new NetworkMonitorIOS(std::move(fake)));
  }

  // Reports a change at |at| after the monitor's creation.
  void ChangeAt(TimeDelta at, reachability::NetworkStatus status) {
    RunUntil(at);
    reachability_->Change(status);
    mock_->RunUntilIdle();
  }

  void RunUntil(TimeDelta at) {
    const TimeDelta now = mock_->NowTicks() - start_;
    ASSERT_GE(at, now);
    mock_->FastForwardBy(at - now);
  }

  // The times of thread 0's notices since the monitor's creation.
  std::vector<TimeDelta> NoticeTimes() {
    std::vector<TimeDelta> times;
    for (const Notice& notice : recorder_.notices())
      times.push_back(notice.at - start_);
    return times;
  }

  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl main_bus_;
  NoticeRecorder recorder_;
  FakeReachability::Journal journal_;
  FakeReachability* reachability_ = nullptr;  // owned by the monitor
  base::TimeTicks start_;
  std::unique_ptr<NetworkMonitorIOS> monitor_;
};

TEST_F(NetworkMonitorTest, StatusAtStartSetsTheValuesWithoutANotice) {
  struct {
    reachability::NetworkStatus status;
    int32_t net_type;
    int32_t current_net_type;
    bool reachable;
  } const cases[] = {
      {reachability::kNotReachable, 0, 2, false},
      {reachability::kReachableViaWWAN, 2, 2, true},
      {reachability::kReachableViaWiFi, 1, 4, true},
  };
  for (const auto& test : cases) {
    CreateMonitor(test.status);
    EXPECT_TRUE(journal_.started);
    EXPECT_EQ(test.status, g_reachability_status.load());
    EXPECT_EQ(test.net_type, g_net_type.load()) << test.status;
    EXPECT_EQ(test.current_net_type, GetCurrentNetType()) << test.status;
    EXPECT_EQ(test.reachable, IsNetworkReachable()) << test.status;
    monitor_.reset();
    EXPECT_TRUE(journal_.stopped);
    journal_ = FakeReachability::Journal();
  }
  mock_->FastForwardBy(TimeDelta::FromSeconds(10));
  EXPECT_TRUE(recorder_.notices().empty());
}

TEST_F(NetworkMonitorTest, ChangeInTheFirstTwoSecondsComesThreeSecondsLater) {
  CreateMonitor(reachability::kNotReachable);
  ChangeAt(Ms(1000), reachability::kReachableViaWiFi);
  RunUntil(Ms(3999));
  EXPECT_TRUE(NoticeTimes().empty());
  RunUntil(Ms(4000));
  EXPECT_EQ(std::vector<TimeDelta>{Ms(4000)}, NoticeTimes());
  ASSERT_EQ(1u, recorder_.notices().size());
  EXPECT_TRUE(recorder_.notices()[0].reachable);
  EXPECT_EQ(1, recorder_.notices()[0].type);
  EXPECT_EQ(static_cast<const void*>(static_cast<NetworkMonitor*>(monitor_.get())),
            recorder_.notices()[0].source);
}

TEST_F(NetworkMonitorTest, SecondChangeOfAPairIsDeferredWithItsOwnValues) {
  CreateMonitor(reachability::kReachableViaWiFi);
  ChangeAt(Ms(5000), reachability::kNotReachable);        // at once
  ChangeAt(Ms(6000), reachability::kReachableViaWWAN);    // 3 s later
  RunUntil(Ms(8999));
  EXPECT_EQ(std::vector<TimeDelta>{Ms(5000)}, NoticeTimes());
  RunUntil(Ms(20000));
  EXPECT_EQ((std::vector<TimeDelta>{Ms(5000), Ms(9000)}), NoticeTimes());
  const std::vector<Notice> notices = recorder_.notices();
  EXPECT_FALSE(notices[0].reachable);
  EXPECT_EQ(0, notices[0].type);
  EXPECT_TRUE(notices[1].reachable);
  EXPECT_EQ(2, notices[1].type);
}

TEST_F(NetworkMonitorTest, BurstGivesOneNoticeWithTheLastValues) {
  CreateMonitor(reachability::kReachableViaWiFi);
  ChangeAt(Ms(3000), reachability::kNotReachable);  // the last notice
  ChangeAt(Ms(4000), reachability::kReachableViaWWAN);
  ChangeAt(Ms(4400), reachability::kNotReachable);
  ChangeAt(Ms(4800), reachability::kReachableViaWiFi);
  RunUntil(Ms(7799));
  EXPECT_EQ(std::vector<TimeDelta>{Ms(3000)}, NoticeTimes());
  RunUntil(Ms(20000));
  EXPECT_EQ((std::vector<TimeDelta>{Ms(3000), Ms(7800)}), NoticeTimes());
  EXPECT_TRUE(recorder_.notices()[1].reachable);
  EXPECT_EQ(1, recorder_.notices()[1].type);
}

TEST_F(NetworkMonitorTest, WindowIsStrictlyMoreThanTwoSeconds) {
  CreateMonitor(reachability::kReachableViaWiFi);
  ChangeAt(Ms(2000), reachability::kNotReachable);    // exactly 2 s: deferred to 5 s
  RunUntil(Ms(5000));
  ChangeAt(Ms(7001), reachability::kReachableViaWiFi);  // 2.001 s after it: at once
  EXPECT_EQ((std::vector<TimeDelta>{Ms(5000), Ms(7001)}), NoticeTimes());
}

TEST_F(NetworkMonitorTest, ChangeAfterTheWindowDropsTheDeferredNotice) {
  CreateMonitor(reachability::kReachableViaWiFi);
  ChangeAt(Ms(3000), reachability::kNotReachable);        // notice
  ChangeAt(Ms(4000), reachability::kReachableViaWWAN);    // deferred to 7 s
  ChangeAt(Ms(5500), reachability::kReachableViaWiFi);    // 2.5 s after the notice
  RunUntil(Ms(20000));
  EXPECT_EQ((std::vector<TimeDelta>{Ms(3000), Ms(5500)}), NoticeTimes());
  EXPECT_EQ(1, recorder_.notices()[1].type);
}

TEST_F(NetworkMonitorTest, LogLineNamesTheReportTypeNotTheNoticeType) {
  struct {
    reachability::NetworkStatus status;
    int32_t notice_type;
    const char* line;
  } const cases[] = {
      {reachability::kReachableViaWiFi, 1, "NetworkMonitor 监控发现网络变化! reachable: 1, type 4"},
      {reachability::kReachableViaWWAN, 2, "NetworkMonitor 监控发现网络变化! reachable: 1, type 2"},
      {reachability::kNotReachable, 0, "NetworkMonitor 监控发现网络变化! reachable: 0, type 2"},
  };
  CreateMonitor(reachability::kNotReachable);
  TimeDelta at = Ms(3000);
  for (const auto& test : cases) {
    ScopedLogCapture log;
    ChangeAt(at, test.status);
    at += Ms(3000);
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ(logging::LOG_WARNING, log.lines()[0].severity);
    EXPECT_EQ(test.line, log.lines()[0].message);
    EXPECT_EQ(test.notice_type, recorder_.notices().back().type);
  }
}

TEST_F(NetworkMonitorTest, NothingAfterDestruction) {
  CreateMonitor(reachability::kReachableViaWiFi);
  ChangeAt(Ms(1000), reachability::kNotReachable);  // deferred to 4 s
  reachability_->Change(reachability::kReachableViaWWAN);  // posted, not yet run
  monitor_.reset();
  EXPECT_TRUE(journal_.stopped);
  mock_->FastForwardBy(TimeDelta::FromSeconds(10));
  EXPECT_TRUE(recorder_.notices().empty());
}

TEST_F(NetworkMonitorTest, NoticeReachesThreadSevenToo) {
  LumoraProcessSubThread io(LumoraThread::IO);
  ASSERT_TRUE(io.StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_IO, 0)));
  NoticeRecorder io_recorder;
  base::WaitableEvent arrived(base::WaitableEvent::ResetPolicy::AUTOMATIC,
                              base::WaitableEvent::InitialState::NOT_SIGNALED);
  io_recorder.set_arrived(&arrived);
  auto on_io = [&io](void (NoticeRecorder::*method)(), NoticeRecorder* recorder) {
    base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                             base::WaitableEvent::InitialState::NOT_SIGNALED);
    io.task_runner()->PostTask(FROM_HERE, base::Bind(
                                              [](void (NoticeRecorder::*method)(),
                                                 NoticeRecorder* recorder,
                                                 base::WaitableEvent* done) {
                                                (recorder->*method)();
                                                done->Signal();
                                              },
                                              method, recorder, &done));
    done.Wait();
  };
  on_io(&NoticeRecorder::Register, &io_recorder);

  CreateMonitor(reachability::kNotReachable);
  ChangeAt(Ms(2500), reachability::kReachableViaWWAN);
  arrived.Wait();

  ASSERT_EQ(1u, recorder_.notices().size());
  const std::vector<Notice> there = io_recorder.notices();
  ASSERT_EQ(1u, there.size());
  EXPECT_TRUE(there[0].reachable);
  EXPECT_EQ(2, there[0].type);
  EXPECT_EQ(recorder_.notices()[0].source, there[0].source);
  on_io(&NoticeRecorder::Unregister, &io_recorder);
}

}  // namespace
