/*
 * Tests throttled and serial tasks, weak pointers and application state events of a service, and
 * the promise and executor types they rest on. The fixture puts a mock clock under the message
 * loop, so a test moves time by hand and delayed work runs while it does so. Callbacks write to a
 * journal in the order they run, and the expectations compare that journal. The serial tests also
 * keep the promises of their tasks and settle them by index, which lets the next task of a key
 * start.
 */
#include "common/service/service_base.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/app_state/app_notification_center.h"
#include "common/service/ph_promise_serial_executor.h"
#include "common/service/service_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"

namespace {

using base::TimeDelta;

TimeDelta Ms(int64_t milliseconds) {
  return TimeDelta::FromMilliseconds(milliseconds);
}

class AppStateService final : public service::ServiceBase {
 public:
  explicit AppStateService(service::ServiceContext* context) : ServiceBase(context) {}
  void OnAppStateChanged(int state) override { states.push_back(state); }
  std::vector<int> states;
};

// Threads 0 and 7 are this thread, in virtual time.
class ServiceBaseTest : public testing::Test {
 protected:
  ServiceBaseTest() { start_ = mock_->NowTicks(); }

  TimeDelta Now() const { return mock_->NowTicks() - start_; }
  // Runs the tasks that fall due on the way. FastForwardBy() takes no negative step, so the times
  // used in a test must not go back.
  void RunUntil(TimeDelta at) { mock_->FastForwardBy(at - Now()); }

  // Throttles |name| under |key| at |at|; a run is journalled as
  // "<name>@<ms>".
  void ThrottleAt(TimeDelta at, const std::string& key, TimeDelta interval, const std::string& name) {
    // Time moves first, so a deferred run due at or before |at| is journalled before the new call
    // is made.
    RunUntil(at);
    service_->ThrottleTask(key, interval,
                           base::Bind(
                               [](ServiceBaseTest* test, const std::string& name) {
                                 test->journal_.push_back(name + "@" +
                                                          std::to_string(test->Now().InMilliseconds()));
                               },
                               base::Unretained(this), name));
  }

  // The order of declaration matters: mock_ takes over the current loop's task runner, so loop_
  // comes first, and thread_seven_ is built from mock_. On the way out service_ goes before
  // context_, whose address it holds.
  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  ScopedThreadZero thread_zero_;  // on the mock runner
  ScopedThreadSeven thread_seven_{mock_.task_runner()};
  base::TimeTicks start_;
  FakeServiceContext context_;
  std::unique_ptr<service::ServiceBase> service_{new service::ServiceBase(&context_)};
  std::vector<std::string> journal_;
};

// A deferred run is timed from its own call, not from the last run: b, called at 200 ms, waits
// 1000 ms and runs at 1200, not at 1000. That run is then what d is measured from: 3200 - 1200 =
// 2000, more than the interval.
TEST_F(ServiceBaseTest, ThrottleRunsOnceAndThenOnceMoreAWholeIntervalAfterTheFirstLateCall) {
  const TimeDelta second = TimeDelta::FromSeconds(1);
  ThrottleAt(Ms(0), "sync", second, "a");     // at once
  ThrottleAt(Ms(200), "sync", second, "b");   // runs at 1.2 s
  ThrottleAt(Ms(500), "sync", second, "c");   // dropped: a run is pending
  RunUntil(Ms(1199));
  EXPECT_EQ(std::vector<std::string>{"a@0"}, journal_);
  RunUntil(Ms(1200));
  EXPECT_EQ((std::vector<std::string>{"a@0", "b@1200"}), journal_);
  ThrottleAt(Ms(3200), "sync", second, "d");  // 2 s after the last run: at once
  RunUntil(Ms(10000));
  EXPECT_EQ((std::vector<std::string>{"a@0", "b@1200", "d@3200"}), journal_);
}

// A call runs at once when the elapsed time is greater than the interval. For b, 1000 > 1000 is
// false, so it waits until 1000 + 1000 = 2000. For c, 1000.001 ms counts as 1001 and passes; its
// journal entry says 3000 because InMilliseconds() drops the fraction.
TEST_F(ServiceBaseTest, ThrottleWindowIsStrictInWholeMillisecondsRoundedUp) {
  const TimeDelta second = TimeDelta::FromSeconds(1);
  ThrottleAt(Ms(0), "k", second, "a");
  ThrottleAt(Ms(1000), "k", second, "b");  // exactly the interval: deferred to 2 s
  RunUntil(Ms(2000));
  ThrottleAt(Ms(2000) + TimeDelta::FromMicroseconds(1000001), "k", second, "c");  // 1000.001 ms: 1001
  EXPECT_EQ((std::vector<std::string>{"a@0", "b@2000", "c@3000"}), journal_);
}

// The same name with another interval keeps its own state, so k1's run at 0 ms does not hold k2
// back. Each late call waits out its own interval.
TEST_F(ServiceBaseTest, ThrottleKeysAreNameAndInterval) {
  ThrottleAt(Ms(0), "k", TimeDelta::FromSeconds(1), "k1");
  ThrottleAt(Ms(0), "k", TimeDelta::FromSeconds(2), "k2");  // its own entry: at once
  ThrottleAt(Ms(0), "other", TimeDelta::FromSeconds(1), "o");
  ThrottleAt(Ms(500), "k", TimeDelta::FromSeconds(1), "k1 late");  // at 1.5 s
  ThrottleAt(Ms(500), "k", TimeDelta::FromSeconds(2), "k2 late");  // at 2.5 s
  RunUntil(Ms(10000));
  EXPECT_EQ((std::vector<std::string>{"k1@0", "k2@0", "o@0", "k1 late@1500", "k2 late@2500"}),
            journal_);
}

TEST_F(ServiceBaseTest, PendingThrottledRunDiesWithTheService) {
  ThrottleAt(Ms(0), "k", TimeDelta::FromSeconds(1), "a");
  ThrottleAt(Ms(100), "k", TimeDelta::FromSeconds(1), "b");
  // b is due at 1100 ms, so its delayed task is still with the runner here.
  service_.reset();
  mock_->FastForwardUntilNoTasksRemain();
  EXPECT_EQ(std::vector<std::string>{"a@0"}, journal_);
}

// A serial task that journals its start and hands its promise to the test.
struct SerialStep {
  static ph::Promise<> Start(std::vector<std::string>* journal,
                             std::vector<ph::Promise<>>* promises,
                             const std::string& name) {
    journal->push_back(name);
    ph::Promise<> promise;
    // Copies of a promise share one state, so settling the stored copy settles the one the
    // executor waits for. The list is in starting order, not queuing order.
    promises->push_back(promise);
    return promise;
  }
};

TEST_F(ServiceBaseTest, SerialTasksOfAKeyWaitForEachOtherEvenAfterAFailure) {
  std::vector<ph::Promise<>> promises;
  auto task = [&](const std::string& name) {
    return base::Bind(&SerialStep::Start, &journal_, &promises, name);
  };
  service_->SerialTask("a", task("a1"));
  service_->SerialTask("a", task("a2"));
  service_->SerialTask("b", task("b1"));  // another key does not wait
  service_->SerialTask("a", task("a3"));
  // a2 and a3 have no promise until they start: promises[0] is a1, [1] is b1, and later [2] is a2
  // and [3] is a3.
  EXPECT_EQ((std::vector<std::string>{"a1", "b1"}), journal_);

  promises[0].Reject(std::runtime_error("upload failed"));
  EXPECT_EQ((std::vector<std::string>{"a1", "b1"}), journal_)
      << "the next task starts from the executor's thread loop";
  // Runs the posted step without moving the clock; the rejection frees the key just as Resolve()
  // does below.
  mock_->RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"a1", "b1", "a2"}), journal_);

  promises[2].Resolve();  // a2
  mock_->RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"a1", "b1", "a2", "a3"}), journal_);

  // An idle key runs at once.
  promises[3].Resolve();
  mock_->RunUntilIdle();
  service_->SerialTask("a", task("a4"));
  // No loop runs between the call and this check, so a4 must have started inside SerialTask().
  EXPECT_EQ("a4", journal_.back());
}

TEST_F(ServiceBaseTest, SerialTasksLeftWhenTheServiceGoesAreSkippedWithALine) {
  std::vector<ph::Promise<>> promises;
  service_->SerialTask("upload", base::Bind(&SerialStep::Start, &journal_, &promises, "first"));
  service_->SerialTask("upload", base::Bind(&SerialStep::Start, &journal_, &promises, "second"));
  service_.reset();
  // Opened after the reset, so the line must come from settling the first promise and not from the
  // service's destructor.
  ScopedLogCapture log;
  promises[0].Resolve();
  mock_->RunUntilIdle();
  EXPECT_EQ(std::vector<std::string>{"first"}, journal_);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "PromiseSerialExecutor destruct : upload"));
}

TEST(PromiseSerialExecutorTest, WithoutATaskRunnerTheNextTaskStartsWhereTheLastSettled) {
  std::vector<std::string> journal;
  std::vector<ph::Promise<>> promises;
  std::thread([&] {
    ph::PromiseSerialExecutor<std::string> serial;
    serial.Run("k", base::Bind(&SerialStep::Start, &journal, &promises, "1"));
    serial.Run("k", base::Bind(&SerialStep::Start, &journal, &promises, "2"));
    // The count includes the running task: one running and one waiting make 2, and once the first
    // settles the second is left alone.
    EXPECT_EQ(2, serial.pending_count());
    promises[0].Resolve();
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), journal);
    EXPECT_EQ(1, serial.pending_count());
  }).join();
}

TEST(PromiseTest, SettlesOnceAndRunsContinuationsForItsOutcome) {
  std::vector<std::string> journal;
  auto record = [&journal](const std::string& name) {
    return [&journal, name] { journal.push_back(name); };
  };
  auto record_error = [&journal](const std::string& name) {
    return [&journal, name](const std::exception_ptr& error) {
      try {
        // An exception_ptr gives no access to its exception, so it is rethrown to read the
        // message.
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        journal.push_back(name + ":" + e.what());
      }
    };
  };

  ph::Promise<> failing;
  failing.Then(record("resolved"), record_error("rejected"));
  EXPECT_TRUE(failing.is_pending());
  // True tells that this call settled the promise; a later attempt returns false and leaves the
  // outcome as it is.
  EXPECT_TRUE(failing.Reject(std::runtime_error("boom")));
  EXPECT_FALSE(failing.Resolve());
  EXPECT_TRUE(failing.is_rejected());
  failing.Then(record("late resolved"), record_error("late"));  // runs at once
  EXPECT_EQ((std::vector<std::string>{"rejected:boom", "late:boom"}), journal);

  journal.clear();
  ph::Promise<> resolving;
  const ph::Promise<> copy = resolving;  // one shared state
  copy.Then(record("first"), nullptr);
  copy.Then(record("second"), nullptr);
  // Settling through one handle runs the continuations added through the other, in the order they
  // were added.
  EXPECT_TRUE(resolving.Resolve());
  EXPECT_FALSE(copy.Reject(std::runtime_error("too late")));
  EXPECT_TRUE(copy.is_resolved());
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), journal);
}

TEST_F(ServiceBaseTest, WeakPointersDieWithTheService) {
  base::WeakPtr<service::ServiceBase> weak = service_->AsWeakPtr();
  EXPECT_EQ(&context_, weak->GetContext());
  EXPECT_NE(nullptr, weak->GetProtocol());
  service_.reset();
  EXPECT_FALSE(weak);
}

TEST_F(ServiceBaseTest, EachServiceHearsTheApplicationThroughItsOwnProxy) {
  lumora::AppNotificationCenter* center = lumora::AppNotificationCenter::GetInstance();
  // The center is a singleton, so its state is set before the services exist; neither of them
  // records this event.
  center->InjectApplicationStateForTesting(Qt::ApplicationInactive);
  AppStateService first(&context_);
  AppStateService second(&context_);
  center->InjectApplicationStateForTesting(Qt::ApplicationActive);
  center->InjectApplicationStateForTesting(Qt::ApplicationInactive);
  EXPECT_EQ((std::vector<int>{4, 1}), first.states);
  EXPECT_EQ((std::vector<int>{4, 1}), second.states);

  // Made off thread 0: one warning, and it hears all the same.
  std::unique_ptr<AppStateService> outsider;
  {
    ScopedLogCapture log;
    // Joined before the capture is read, so the constructor's line is already there.
    std::thread([&] { outsider.reset(new AppStateService(&context_)); }).join();
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ(logging::LOG_WARNING, log.lines()[0].severity);
    EXPECT_EQ(0u, log.lines()[0].message.find("add observer not on ui thread. observer is "));
  }
  // One injection arrives as two numbers: the outsider, on its first event, records 4, while
  // |first|, whose last was 1, records 0. The number is therefore not a fixed image of the Qt
  // state.
  center->InjectApplicationStateForTesting(Qt::ApplicationActive);
  EXPECT_EQ(std::vector<int>{4}, outsider->states);
  EXPECT_EQ((std::vector<int>{4, 1, 0}), first.states);
}

}  // namespace
