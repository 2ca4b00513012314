/*
 * Tests the watcher with real sockets and virtual time. The tests watch one end of a socket pair,
 * or of a loopback TCP connection, and the fixture records the events: Pump delivers pending
 * descriptor readiness without moving the clock, and Forward moves the clock, which fires due
 * timers. A test sets on_event_ to act inside the callback as an owner would. A persistent watch
 * reports again while its condition lasts, so such an action has to read the bytes or stop the
 * watch.
 */
#include "network/socket_watcher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"

namespace network {
namespace {

using base::TimeDelta;
using Events = std::vector<std::pair<int, int>>;

// An IO loop whose timers run in virtual time; descriptor readiness comes
// from the real sockets through RunLoop().RunUntilIdle().
class SocketWatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
    local_ = fds[0];
    peer_ = fds[1];
    // Unretained works because TearDown drops the watcher before the fixture goes.
    watcher_ = new SocketWatcher(base::Bind(&SocketWatcherTest::OnEvent, base::Unretained(this)));
  }
  void TearDown() override {
    watcher_->StopWatching();
    watcher_ = nullptr;
    CloseFd(&local_);
    CloseFd(&peer_);
  }

  static void CloseFd(int* fd) {
    if (*fd >= 0)
      close(*fd);
    *fd = -1;
  }

  void OnEvent(int fd, int event) {
    events_.emplace_back(fd, event);
    // Noted inside the callback, because a later stop or restart clears the flag.
    timed_out_at_event_.push_back(watcher_->IsIOTimedOut());
    if (on_event_)
      on_event_(fd, event);
  }

  void Pump() { base::RunLoop().RunUntilIdle(); }
  void Forward(int64_t ms) { mock_->FastForwardBy(TimeDelta::FromMilliseconds(ms)); }

  base::MessageLoopForIO loop_;
  // Takes over the timers of loop_, which therefore has to be declared and built first.
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  int local_ = -1;
  int peer_ = -1;
  scoped_refptr<SocketWatcher> watcher_;
  Events events_;
  std::vector<bool> timed_out_at_event_;
  std::function<void(int, int)> on_event_;
};

TEST_F(SocketWatcherTest, SilenceTimesOutAfterTheDefaultFiveSeconds) {
  ScopedLogCapture log;
  ASSERT_TRUE(watcher_->Watch(local_, base::MessageLoopForIO::WATCH_READ));
  Pump();
  // One millisecond short of the default tests the limit from below, the next step reaches it:
  // 4999 + 1 = 5000.
  Forward(4999);
  EXPECT_TRUE(events_.empty());
  Forward(1);
  EXPECT_EQ((Events{{local_, SocketWatcher::kEventTimeout}}), events_);
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR,
                                      "SocketWatcher IO timeout socket: " +
                                          std::to_string(local_)));
  EXPECT_TRUE(watcher_->IsIOTimedOut());
  // Once per start, and the watch goes on.
  Forward(60000);
  EXPECT_EQ(1u, events_.size());
  watcher_->StopWatching();
  EXPECT_FALSE(watcher_->IsIOTimedOut());
}

TEST_F(SocketWatcherTest, ConfiguredTimeoutIsUsed) {
  watcher_->SetIOTimeout(20000);
  ASSERT_TRUE(watcher_->Watch(local_, base::MessageLoopForIO::WATCH_READ));
  Forward(19999);
  EXPECT_TRUE(events_.empty());
  Forward(1);
  EXPECT_EQ((Events{{local_, SocketWatcher::kEventTimeout}}), events_);
}

TEST_F(SocketWatcherTest, ReadableDataPushesTheTimeoutBack) {
  on_event_ = [this](int fd, int event) {
    char buffer[16];
    // The peek left the bytes for the owner.
    if (event == SocketWatcher::kEventReadable) {
      // Reading the three bytes ends the readiness; left in the socket, they would be reported
      // again.
      EXPECT_EQ(3, recv(fd, buffer, sizeof(buffer), 0));
    }
  };
  ASSERT_TRUE(watcher_->Watch(local_, base::MessageLoopForIO::WATCH_READ));
  Forward(3000);
  // The watch alone would time out at 5000 ms; data at 3000 moves that to 8000.
  ASSERT_EQ(3, write(peer_, "abc", 3));
  Pump();
  EXPECT_EQ((Events{{local_, SocketWatcher::kEventReadable}}), events_);
  // Five full seconds from the readable report, not from the watch.
  Forward(4999);
  EXPECT_EQ(1u, events_.size());
  Forward(1);
  EXPECT_EQ((Events{{local_, SocketWatcher::kEventReadable},
                     {local_, SocketWatcher::kEventTimeout}}),
            events_);
}

TEST_F(SocketWatcherTest, ClosedPeerIsAnOrdinaryReadableEvent) {
  // The end of the stream stays readable, so without the stop the event would repeat.
  on_event_ = [this](int, int event) {
    if (event == SocketWatcher::kEventReadable)
      watcher_->StopWatching();  // an owner reads the end of the stream here
  };
  ASSERT_TRUE(watcher_->Watch(local_, base::MessageLoopForIO::WATCH_READ));
  // The time-out has to come first, or the last check could not tell a cleared flag from one never
  // set.
  Forward(5000);
  ASSERT_TRUE(watcher_->IsIOTimedOut());
  CloseFd(&peer_);
  Pump();
  EXPECT_EQ((Events{{local_, SocketWatcher::kEventTimeout},
                     {local_, SocketWatcher::kEventReadable}}),
            events_);
  // The readable report restarted the timer, which cleared the flag.
  EXPECT_FALSE(timed_out_at_event_.back());
}

TEST_F(SocketWatcherTest, WritableIsReported) {
  // An idle socket stays writable, so without the stop the event would repeat and Pump would not
  // come to rest.
  on_event_ = [this](int, int) { watcher_->StopWatching(); };
  ASSERT_TRUE(watcher_->Watch(local_, base::MessageLoopForIO::WATCH_WRITE));
  EXPECT_EQ(base::MessageLoopForIO::WATCH_WRITE, watcher_->watch_mode());
  Pump();
  EXPECT_EQ((Events{{local_, SocketWatcher::kEventWritable}}), events_);
  // Stopped: no time-out follows.
  Forward(10000);
  EXPECT_EQ(1u, events_.size());
}

TEST_F(SocketWatcherTest, ReadinessWithNothingLeftToReadReportsNothing) {
  // What a TLS library causes when it reads while handling a write event.
  ASSERT_TRUE(watcher_->Watch(local_, base::MessageLoopForIO::WATCH_READ));
  ScopedLogCapture log;
  // Called by hand on an empty socket, so the peek meets EAGAIN and the method returns without an
  // event or a log line.
  watcher_->OnFileCanReadWithoutBlocking(local_);
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(log.Contains(logging::LOG_ERROR, "Error when can read"));
  on_event_ = [](int fd, int) {
    char byte;
    EXPECT_EQ(1, recv(fd, &byte, 1, 0));
  };
  // The watch must still be on: a real byte gives exactly one event once the callback has read it.
  ASSERT_EQ(1, write(peer_, "x", 1));
  Pump();
  EXPECT_EQ((Events{{local_, SocketWatcher::kEventReadable}}), events_);
}

TEST_F(SocketWatcherTest, FailedPeekEndsTheWatchWithDescriptorMinusOne) {
  // A real TCP connection on loopback whose peer resets it.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  // Port 0 lets the system choose a free port, and getsockname reads it back for connect.
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
  ASSERT_EQ(0, listen(listener, 1));
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len));
  int client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(0, connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
  int server = accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);
  close(listener);

  ASSERT_TRUE(watcher_->Watch(client, base::MessageLoopForIO::WATCH_READ));
  Forward(5000);
  ASSERT_TRUE(watcher_->IsIOTimedOut());
  // Linger on with zero seconds makes close send a reset instead of an orderly end, so the peek
  // fails rather than giving 0 bytes.
  linger reset = {1, 0};
  ASSERT_EQ(0, setsockopt(server, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)));
  close(server);
  ScopedLogCapture log;
  Pump();
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR, "Error when can read, "));
  EXPECT_EQ((Events{{client, SocketWatcher::kEventTimeout},
                     {-1, SocketWatcher::kEventReadable}}),
            events_);
  EXPECT_FALSE(watcher_->IsIOTimedOut());
  // The watch and its timer are gone.
  Forward(60000);
  Pump();
  EXPECT_EQ(2u, events_.size());
  close(client);
}

TEST_F(SocketWatcherTest, OwnerMayDropItsReferenceInsideTheEvent) {
  on_event_ = [this](int, int) {
    watcher_->StopWatching();
    // From here on Notify's own reference holds the watcher until the callback has returned.
    watcher_ = nullptr;
  };
  ASSERT_TRUE(watcher_->Watch(local_, base::MessageLoopForIO::WATCH_WRITE));
  Pump();
  EXPECT_EQ(1u, events_.size());
  EXPECT_EQ(nullptr, watcher_);
  // TearDown calls the watcher, so there must be one; it needs no callback, as it never watches.
  watcher_ = new SocketWatcher(SocketWatcher::EventCallback());
}

TEST_F(SocketWatcherTest, BadDescriptorOrModeIsRefused) {
  EXPECT_FALSE(watcher_->Watch(-1, base::MessageLoopForIO::WATCH_READ));
  // 0 is none of the three modes.
  EXPECT_FALSE(watcher_->Watch(local_, 0));
  // A refused watch starts no timer.
  Forward(60000);
  EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace network
