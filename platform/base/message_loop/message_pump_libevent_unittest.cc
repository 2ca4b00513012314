/*
 * Checks the libevent pump against real pipes, a socket pair and IO threads. The first four tests
 * run the loop on the test's own thread: they install a watch, make the descriptor ready, call
 * RunUntilIdle() and compare what the watcher logged. The last two start a thread with an IO loop
 * and block on a WaitableEvent until that thread has reacted. In the single-threaded tests the
 * controller is declared after the loop, so the watch ends while the loop still exists.
 */
#include "base/message_loop/message_pump_libevent.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/thread.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// A pipe that closes both ends when it goes. The tests declare their controllers after it, so a
// watch is removed before its descriptor is closed.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    // Non-blocking, so that Drain() on an empty pipe returns at once instead of hanging the loop's
    // thread.
    EXPECT_EQ(0, pipe2(fds, O_NONBLOCK | O_CLOEXEC));
    read_fd = fds[0];
    write_fd = fds[1];
  }
  ~Pipe() {
    close(read_fd);
    close(write_fd);
  }
  void Write(const std::string& data) {
    EXPECT_EQ(static_cast<ssize_t>(data.size()), write(write_fd, data.data(), data.size()));
  }
  std::string Drain() {
    char buffer[256];
    ssize_t n = read(read_fd, buffer, sizeof(buffer));
    // An empty pipe gives -1 and a closed one 0; both become an empty string, and a negative
    // length never reaches the string constructor.
    return n > 0 ? std::string(buffer, n) : std::string();
  }
  int read_fd, write_fd;
};

// Counts readiness and can act on the first call.
class CountingWatcher : public MessageLoopForIO::Watcher {
 public:
  void OnFileCanReadWithoutBlocking(int fd) override {
    // Logged before the callback runs, so a callback that ends the watch is still counted.
    events.push_back("read");
    if (on_read)
      on_read(fd);
  }
  void OnFileCanWriteWithoutBlocking(int fd) override {
    events.push_back("write");
    if (on_write)
      on_write(fd);
  }
  std::vector<std::string> events;
  // Optional: an empty function is skipped, since calling one would throw.
  std::function<void(int)> on_read;
  std::function<void(int)> on_write;
};

TEST(MessagePumpLibeventTest, PipeFiresWhenReadableAndStopsWithController) {
  MessageLoopForIO loop;
  Pipe pipe;
  CountingWatcher watcher;
  // On the heap so that the test can end the watch by destroying the controller while pipe and
  // watcher live on.
  auto controller = std::make_unique<MessageLoopForIO::FileDescriptorWatcher>(FROM_HERE);
  std::string received;
  // The watch is level-triggered: without the drain the same bytes would be reported at every
  // look, and the event counts below would not hold.
  watcher.on_read = [&](int) { received += pipe.Drain(); };
  ASSERT_TRUE(loop.WatchFileDescriptor(pipe.read_fd, true, MessageLoopForIO::WATCH_READ,
                                       controller.get(), &watcher));

  RunLoop().RunUntilIdle();
  EXPECT_TRUE(watcher.events.empty());  // nothing to read yet

  pipe.Write("abc");
  RunLoop().RunUntilIdle();
  EXPECT_EQ("abc", received);
  EXPECT_EQ(1u, watcher.events.size());

  pipe.Write("def");  // persistent: fires again
  RunLoop().RunUntilIdle();
  EXPECT_EQ("abcdef", received);

  // The destructor removes the event from libevent. "ghi" then stays unread in the pipe, and the
  // count stays at 2, one event each for "abc" and "def".
  controller.reset();
  pipe.Write("ghi");
  RunLoop().RunUntilIdle();
  EXPECT_EQ(2u, watcher.events.size());
  EXPECT_EQ("abcdef", received);
}

TEST(MessagePumpLibeventTest, NonPersistentWatchFiresOnce) {
  MessageLoopForIO loop;
  Pipe pipe;
  CountingWatcher watcher;
  MessageLoopForIO::FileDescriptorWatcher controller;
  ASSERT_TRUE(loop.WatchFileDescriptor(pipe.read_fd, false, MessageLoopForIO::WATCH_READ,
                                       &controller, &watcher));
  // Never drained: the pipe stays readable, so a watch that was still armed would fire again in
  // the second run.
  pipe.Write("x");
  RunLoop().RunUntilIdle();
  RunLoop().RunUntilIdle();
  EXPECT_EQ(1u, watcher.events.size());
}

TEST(MessagePumpLibeventTest, ReadableAndWritableDeliversBothWhileControllerLives) {
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds));
  // This byte is never read, so all three blocks below find the socket ready in both directions.
  ASSERT_EQ(1, write(fds[1], "x", 1));  // fds[0] is readable and writable
  MessageLoopForIO loop;

  {
    CountingWatcher watcher;
    MessageLoopForIO::FileDescriptorWatcher controller;
    // Stopping clears the controller's watcher pointer. The pump still makes the second call,
    // since the controller exists, but it returns without reaching the watcher.
    watcher.on_write = [&](int) { controller.StopWatchingFileDescriptor(); };
    ASSERT_TRUE(loop.WatchFileDescriptor(fds[0], true, MessageLoopForIO::WATCH_READ_WRITE,
                                         &controller, &watcher));
    RunLoop().RunUntilIdle();
    // Write first; the stopped watch hears nothing more.
    EXPECT_EQ((std::vector<std::string>{"write"}), watcher.events);
  }
  {
    CountingWatcher watcher;
    auto controller = std::make_unique<MessageLoopForIO::FileDescriptorWatcher>();
    // Here the destructor sets the flag that the pump keeps on its stack, so the pump skips the
    // read call and does not touch the freed controller.
    watcher.on_write = [&](int) { controller.reset(); };  // destroyed mid-event
    ASSERT_TRUE(loop.WatchFileDescriptor(fds[0], true, MessageLoopForIO::WATCH_READ_WRITE,
                                         controller.get(), &watcher));
    RunLoop().RunUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"write"}), watcher.events);
  }
  {
    CountingWatcher watcher;
    MessageLoopForIO::FileDescriptorWatcher controller;
    watcher.on_write = [&](int) { controller.StopWatchingFileDescriptor(); };
    watcher.on_write = nullptr;
    // Ends the watch after one round; an idle socket stays writable, so a persistent watch would
    // otherwise keep firing.
    watcher.on_read = [&](int) { controller.StopWatchingFileDescriptor(); };
    ASSERT_TRUE(loop.WatchFileDescriptor(fds[0], true, MessageLoopForIO::WATCH_READ_WRITE,
                                         &controller, &watcher));
    RunLoop().RunUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"write", "read"}), watcher.events);
  }
  close(fds[0]);
  close(fds[1]);
}

// A task that posts itself again and again does not hold up a descriptor
// that is ready, and a ready descriptor is not left behind by a wake-up.
TEST(MessagePumpLibeventTest, ReadyDescriptorIsHeardBetweenTasksOfARun) {
  MessageLoopForIO loop;
  Pipe pipe;
  CountingWatcher watcher;
  MessageLoopForIO::FileDescriptorWatcher controller;
  int tasks_run = 0;
  // -1 means no read has been seen yet; only the first read records the task count.
  int tasks_before_read = -1;
  watcher.on_read = [&](int) {
    pipe.Drain();
    if (tasks_before_read < 0)
      tasks_before_read = tasks_run;
  };
  ASSERT_TRUE(loop.WatchFileDescriptor(pipe.read_fd, true, MessageLoopForIO::WATCH_READ,
                                       &controller, &watcher));
  std::function<void()> chain = [&] {
    // Runs 1 to 99 post a successor and run 100 does not, which gives the 100 checked below. The
    // tasks hold only a pointer to the function, so it must outlive the whole chain.
    if (++tasks_run < 100)
      loop.task_runner()->PostTask(FROM_HERE, Bind([](std::function<void()>* next) { (*next)(); },
                                                   Unretained(&chain)));
  };
  loop.task_runner()->PostTask(FROM_HERE, Bind([](std::function<void()>* next) { (*next)(); },
                                               Unretained(&chain)));
  pipe.Write("x");
  RunLoop().RunUntilIdle();
  EXPECT_EQ(100, tasks_run);
  // Fails if the descriptor was never heard and the value is still -1.
  EXPECT_GE(tasks_before_read, 0);
  // The pump looks at descriptors after every second task of a run, so the byte written beforehand
  // is heard once two tasks have run, not after all 100.
  EXPECT_LE(tasks_before_read, 2);
}

TEST(MessagePumpLibeventTest, CrossThreadPostWakesIdleIOThread) {
  Thread io("IOThread");
  ASSERT_TRUE(io.StartWithOptions(Thread::Options(MessageLoop::TYPE_IO, 0)));
  for (int i = 0; i < 20; ++i) {
    WaitableEvent ran(WaitableEvent::ResetPolicy::MANUAL,
                      WaitableEvent::InitialState::NOT_SIGNALED);
    io.task_runner()->PostTask(
        FROM_HERE, Bind(&WaitableEvent::Signal, Unretained(&ran)));
    // Waiting in each round lets the IO thread run dry before the next post, so wake-ups from
    // sleep are exercised repeatedly. There is no timeout: a lost wake-up shows as a hang.
    ran.Wait();
  }
  // A delayed task wakes it too.
  WaitableEvent delayed(WaitableEvent::ResetPolicy::MANUAL,
                        WaitableEvent::InitialState::NOT_SIGNALED);
  io.task_runner()->PostDelayedTask(
      FROM_HERE, Bind(&WaitableEvent::Signal, Unretained(&delayed)),
      TimeDelta::FromMilliseconds(5));
  delayed.Wait();
  io.Stop();
}

TEST(MessagePumpLibeventTest, WatchOnIOThreadReportsThere) {
  Thread io("FileThread");
  ASSERT_TRUE(io.StartWithOptions(Thread::Options(MessageLoop::TYPE_IO, 0)));
  Pipe pipe;
  CountingWatcher watcher;
  MessageLoopForIO::FileDescriptorWatcher controller;
  WaitableEvent fired(WaitableEvent::ResetPolicy::MANUAL,
                      WaitableEvent::InitialState::NOT_SIGNALED);
  PlatformThreadId fired_on = kInvalidThreadId;
  watcher.on_read = [&](int) {
    pipe.Drain();
    fired_on = PlatformThread::CurrentId();
    // Stopped on the IO thread, where the watch was made; the controller's destructor, run later
    // on the test's thread, then finds no event to remove.
    controller.StopWatchingFileDescriptor();
    // Comes last, so fired_on is written and the watch is gone before the test's thread moves on.
    fired.Signal();
  };
  io.task_runner()->PostTask(
      FROM_HERE, Bind(
                     [](int fd, MessageLoopForIO::FileDescriptorWatcher* controller,
                        CountingWatcher* watcher) {
                       // Posted because a watch must be installed on the loop's own thread;
                       // current() finds the loop of the thread running the task.
                       MessageLoopForIO::current()->WatchFileDescriptor(
                           fd, true, MessageLoopForIO::WATCH_READ, controller, watcher);
                     },
                     pipe.read_fd, &controller, &watcher));
  // May happen before or after the watch is installed. Either order works, because unread bytes
  // keep the pipe readable.
  pipe.Write("wake");
  fired.Wait();
  io.Stop();
  EXPECT_EQ(io.GetThreadId(), fired_on);
}

}  // namespace
}  // namespace base
