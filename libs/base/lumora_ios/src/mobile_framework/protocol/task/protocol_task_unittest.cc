/*
 * Drives the ProtocolTask base with a recording subclass and a counting observer, without a
 * dispatcher or a network. Start() leads to DoCommand(), and Judge() plays the response by setting
 * an end state and calling Process() again, which runs DoCallback() and then Finish(). What the
 * task and the observer recorded on the way is compared afterwards. Some tests also match log
 * text, so rewording those messages in the base breaks them.
 */
#include "protocol/task/protocol_task.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"

namespace {

// A task that records what the base makes it do.
class RecordingTask final : public ProtocolTask {
 public:
  explicit RecordingTask(const std::string& name, bool need_auth = false)
      : ProtocolTask(name), need_auth_(need_auth) {}

  std::string CreateUrl() override { return std::string(); }
  void ConfigTaskAndConnection(network::CurlConnection*) override {}
  // Read by Start(): true parks the task in STATE_WAIT_AUTH, false goes on to STATE_SEND.
  bool NeedAuth() override { return need_auth_; }
  // Leaves the state at STATE_SEND, so the task stays unfinished until Judge() is called.
  void DoCommand() override { ++commands; }
  void DoCallback(bool success) override { callbacks.push_back(success); }

  // What a subclass does when the response is judged.
  void Judge(bool success) {
    // Set without looking at whether the task has finished; it is Process() that refuses a second
    // end.
    set_state(success ? STATE_SUCCEEDED : STATE_FAILED);
    Process();
  }

  int commands = 0;
  std::vector<bool> callbacks;

 private:
  // Not public, so a task can't live on the stack: it goes when its last scoped_refptr does.
  ~RecordingTask() override = default;
  const bool need_auth_;
};

class CountingObserver final : public ProtocolTask::Observer {
 public:
  void OnTaskComplete(ProtocolTask* task) override {
    ++completions;
    // Finish() sets RUN_STATE_FINISHED only after its observer loop, so this records the value
    // from before the end.
    run_state_seen = task->run_state();
    // Leaves the list while Finish() is still iterating over it, which the list has to tolerate
    // without skipping the next observer.
    if (remove_self)
      task->RemoveObserver(this);
  }
  int completions = 0;
  int run_state_seen = -1;
  bool remove_self = false;
};

TEST(ProtocolTaskTest, IdsAreUniqueAndIncreasingAcrossThreads) {
  std::vector<int64_t> ids[2];
  auto make = [](std::vector<int64_t>* out) {
    for (int i = 0; i < 200; ++i) {
      // Dropped at the end of each pass, so the ids must stay unique even among tasks already
      // deleted.
      scoped_refptr<RecordingTask> task = new RecordingTask("t");
      out->push_back(task->task_id());
    }
  };
  std::thread a(make, &ids[0]);
  std::thread b(make, &ids[1]);
  a.join();
  b.join();
  std::set<int64_t> all(ids[0].begin(), ids[0].end());
  all.insert(ids[1].begin(), ids[1].end());
  // Two threads with 200 tasks each; an id given out twice would make the set smaller than 400.
  EXPECT_EQ(400u, all.size());
  EXPECT_GE(*all.begin(), 1);

  scoped_refptr<RecordingTask> first = new RecordingTask("a");
  scoped_refptr<RecordingTask> second = new RecordingTask("b");
  // Exact succession holds only because both threads are joined and nothing else constructs a task
  // in between.
  EXPECT_EQ(first->task_id() + 1, second->task_id());
  EXPECT_NE(first->GetGuid(), second->GetGuid());
  // 32 hex digits and 4 hyphens.
  EXPECT_EQ(36u, first->GetGuid().size());
}

TEST(ProtocolTaskTest, LogTextIsNameColonIdWithoutSpaces) {
  scoped_refptr<RecordingTask> task = new RecordingTask("get_hkey");
  EXPECT_EQ("get_hkey:" + std::to_string(task->task_id()), task->GetLogText());
}

TEST(ProtocolTaskTest, StartWithoutAuthRunsDoCommandInTheSameCall) {
  ScopedLogCapture log;
  scoped_refptr<RecordingTask> task = new RecordingTask("plain");
  task->Start();
  EXPECT_EQ(ProtocolTask::STATE_SEND, task->state());
  EXPECT_EQ(1, task->commands);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           "Task: " + task->GetLogText() + " DoCommand start!"));
}

TEST(ProtocolTaskTest, StartWithAuthWaitsAndProcessInStatesZeroAndOneDoesNothing) {
  scoped_refptr<RecordingTask> fresh = new RecordingTask("fresh");
  fresh->Process();
  EXPECT_EQ(0, fresh->commands);

  scoped_refptr<RecordingTask> task = new RecordingTask("keys", /*need_auth=*/true);
  task->Start();
  EXPECT_EQ(ProtocolTask::STATE_WAIT_AUTH, task->state());
  task->Process();
  EXPECT_EQ(0, task->commands);
  EXPECT_TRUE(task->callbacks.empty());
}

TEST(ProtocolTaskTest, CancelOnlySetsTheFlag) {
  scoped_refptr<RecordingTask> task = new RecordingTask("c");
  task->Start();
  task->Cancel();
  EXPECT_TRUE(task->IsCanceled());
  EXPECT_EQ(ProtocolTask::STATE_SEND, task->state());
  EXPECT_TRUE(task->callbacks.empty());
  EXPECT_NE(ProtocolTask::RUN_STATE_FINISHED, task->run_state());
}

TEST(ProtocolTaskTest, FinishTellsObserversOnceDropsAuthCallbackAndEndsRunState) {
  scoped_refptr<RecordingTask> task = new RecordingTask("f");
  CountingObserver stays, leaves;
  leaves.remove_self = true;
  task->AddObserver(&leaves);
  task->AddObserver(&stays);
  task->AddObserver(&stays);  // held once
  EXPECT_TRUE(task->HasObserver(&stays));

  // The auth callback holds a reference the dispatcher bound into it.
  scoped_refptr<RecordingTask> bound = new RecordingTask("bound");
  // The closure kept by the task owns a second reference to the bound task; Finish() must reset
  // it, or that reference would last as long as the task.
  task->SetAuthCallback(base::Bind([](scoped_refptr<RecordingTask>) {}, bound));
  EXPECT_FALSE(bound->HasOneRef());

  task->Start();
  task->Judge(true);
  EXPECT_EQ(std::vector<bool>{true}, task->callbacks);
  EXPECT_EQ(1, stays.completions);
  EXPECT_EQ(1, leaves.completions);
  EXPECT_FALSE(task->HasObserver(&leaves));
  EXPECT_TRUE(bound->HasOneRef());
  EXPECT_EQ(ProtocolTask::RUN_STATE_FINISHED, task->run_state());
}

TEST(ProtocolTaskTest, ASecondAnswerAfterFinishIsLoggedAndIgnored) {
  ScopedLogCapture log;
  scoped_refptr<RecordingTask> task = new RecordingTask("twice");
  CountingObserver observer;
  task->AddObserver(&observer);
  task->Start();
  task->Judge(false);
  // Moves the state to STATE_SUCCEEDED, yet Process() stops at the finished check, logs the error
  // and makes no callback.
  task->Judge(true);
  // A direct call returns at once, before the observers are reached.
  task->Finish();
  EXPECT_EQ(std::vector<bool>{false}, task->callbacks);
  EXPECT_EQ(1, observer.completions);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, " already finished"));
}

TEST(ProtocolTaskTest, CostIsMeasuredFromTheLatestDoCommand) {
  base::MessageLoop loop;
  // Attaches to the current thread's message loop, so the loop has to be declared first.
  base::ScopedMockTimeMessageLoopTaskRunner mock;
  ScopedLogCapture log;
  scoped_refptr<RecordingTask> task = new RecordingTask("cost");
  // Time spent before Start() must not count: measured from construction, the cost would be
  // 5120ms.
  mock->FastForwardBy(base::TimeDelta::FromSeconds(5));
  task->Start();
  mock->FastForwardBy(base::TimeDelta::FromMilliseconds(120));
  task->Judge(true);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Task: " + task->GetLogText() + " cost: 120ms"));
}

TEST(ProtocolTaskTest, DefaultsAndPerSendFacts) {
  ScopedLogCapture log;
  scoped_refptr<RecordingTask> task = new RecordingTask("facts");
  EXPECT_EQ(-1, task->GetRetryDelay());
  EXPECT_TRUE(task->UseBodyReader());
  EXPECT_FALSE(task->CanRetryOnHttpError());
  task->AllowRetryOnHttpError();
  EXPECT_TRUE(task->CanRetryOnHttpError());
  task->SetNeedSocksProxy(true);
  // This message carries the bare name, not GetLogText(), so no id is expected.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Task: facts, NEED SOCKS PROXY: 1"));

  task->SetChannelType(ProtocolTask::CHANNEL_CURL);
  task->SetRemoteIp("127.0.0.1");
  task->SetIpType(1);
  task->SetConnectTime(7);
  ProtocolTask::ConnectionInfo info = task->GetConnectionInfo();
  // Written as a number, so renumbering CHANNEL_CURL fails here.
  EXPECT_EQ(4, info.channel_type);
  EXPECT_EQ("127.0.0.1", info.remote_ip);
  EXPECT_EQ(1, info.ip_type);
  EXPECT_EQ(7, info.connect_time);
}

}  // namespace
