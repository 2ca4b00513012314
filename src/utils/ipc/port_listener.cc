#include "utils/ipc/port_listener.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "base/logging.h"
#include "base/posix/eintr_wrapper.h"

namespace ipc {

namespace {

constexpr size_t kReadChunkBytes = 64 * 1024;
// Reads of one connection per turn, so that one busy sender neither starves
// the others nor holds up queued sends for long.
constexpr int kReadsPerTurn = 16;

// Microseconds; 0 for kFrameTimeLimit.
std::atomic<int64_t> g_frame_time_limit_us{0};

}  // namespace

base::TimeDelta FrameTimeLimit() {
  const int64_t us = g_frame_time_limit_us.load(std::memory_order_relaxed);
  return us > 0 ? base::TimeDelta::FromMicroseconds(us) : kFrameTimeLimit;
}

void SetFrameTimeLimitForTesting(base::TimeDelta limit) {
  g_frame_time_limit_us.store(limit.InMicroseconds(), std::memory_order_relaxed);
}

struct PortListener::Connection {
  ~Connection() {
    watcher.StopWatchingFileDescriptor();
    close(fd);
  }

  int fd = -1;
  pid_t pid = 0;
  // Watched only once a read finds nothing yet: a sender that has written
  // and closed by the time it is accepted is read to its end at once.
  bool watched = false;
  FrameReader reader;
  // When the frame being read must be whole.
  base::TimeTicks frame_deadline;
  base::MessageLoopForIO::FileDescriptorWatcher watcher;
};

PortListener::PortListener(const LocalPort* port, const MessageCallback& on_message)
    : port_(port), on_message_(on_message) {}

PortListener::~PortListener() = default;

bool PortListener::Start() {
  WatchPortWhileRoom();
  return watching_port_;
}

void PortListener::WatchPortWhileRoom() {
  const bool room = connections_.size() < kMaxConnections;
  if (room && !watching_port_) {
    watching_port_ = base::MessageLoopForIO::current()->WatchFileDescriptor(
        port_->fd(), true, base::MessageLoopForIO::WATCH_READ, &port_watcher_, this);
    if (!watching_port_)
      LOG(ERROR) << "[IPC] cannot watch the local port";
  } else if (!room && watching_port_) {
    // Later connections wait in the backlog until one is closed.
    port_watcher_.StopWatchingFileDescriptor();
    watching_port_ = false;
  }
}

void PortListener::OnFileCanReadWithoutBlocking(int fd) {
  if (fd == port_->fd()) {
    AcceptConnection();
    ReadConnections(-1);
  } else {
    ReadConnections(fd);
  }
}

void PortListener::AcceptConnection() {
  // One per call: while more wait, the port stays ready and the loop comes
  // back.
  const int fd = HANDLE_EINTR(accept4(port_->fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (fd < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED)
      LOG(ERROR) << "[IPC] accept on the local port failed: " << strerror(errno);
    return;
  }
  pid_t pid = 0;
  uid_t uid = 0;
  std::string error;
  if (!PeerIsSameUser(fd, &pid, &uid, &error)) {
    LOG(ERROR) << "[IPC] refused a connection to the local port: " << error
               << "; closed without reading";
    close(fd);
    return;
  }
  auto connection = std::make_unique<Connection>();
  connection->fd = fd;
  connection->pid = pid;
  connection->frame_deadline = base::TimeTicks::Now() + FrameTimeLimit();
  connections_.push_back(std::move(connection));
}

void PortListener::ReadConnections(int up_to_fd) {
  // Oldest first: what an older connection already holds was written before
  // a newer one was made.
  for (size_t i = 0; i < connections_.size();) {
    Connection* connection = connections_[i].get();
    const bool last = connection->fd == up_to_fd;
    if (ReadConnection(connection) && Watch(connection))
      ++i;
    else
      connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
    if (last)
      break;
  }
  EnforceBufferLimit();
  WatchPortWhileRoom();
  ArmFrameTimer();
}

bool PortListener::Watch(Connection* connection) {
  if (connection->watched)
    return true;
  connection->watched = base::MessageLoopForIO::current()->WatchFileDescriptor(
      connection->fd, true, base::MessageLoopForIO::WATCH_READ, &connection->watcher, this);
  if (!connection->watched)
    LOG(ERROR) << "[IPC] cannot watch the connection from pid " << connection->pid << "; closed";
  return connection->watched;
}

bool PortListener::ReadConnection(Connection* connection) {
  char chunk[kReadChunkBytes];
  for (int turn = 0; turn < kReadsPerTurn; ++turn) {
    const ssize_t n = HANDLE_EINTR(read(connection->fd, chunk, sizeof(chunk)));
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        return true;
      LOG(ERROR) << "[IPC] reading from pid " << connection->pid
                 << " failed: " << strerror(errno);
      return false;
    }
    if (n == 0) {
      if (connection->reader.pending_bytes()) {
        LOG(ERROR) << "[IPC] connection from pid " << connection->pid
                   << " ended inside a frame (" << connection->reader.pending_bytes()
                   << " bytes dropped)";
      }
      return false;
    }
    std::vector<PortMessage> frames;
    std::string error;
    const bool ok = connection->reader.Feed(chunk, static_cast<size_t>(n), &frames, &error);
    if (!frames.empty())
      connection->frame_deadline = base::TimeTicks::Now() + FrameTimeLimit();
    for (const PortMessage& frame : frames)
      on_message_.Run(frame);
    if (!ok) {
      LOG(ERROR) << "[IPC] closing the connection from pid " << connection->pid << ": "
                 << error;
      return false;
    }
  }
  return true;
}

void PortListener::EnforceBufferLimit() {
  while (true) {
    uint64_t total = 0;
    auto largest = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
      const uint64_t pending = (*it)->reader.pending_bytes();
      total += pending;
      if (largest == connections_.end() || pending > (*largest)->reader.pending_bytes())
        largest = it;
    }
    if (total <= kMaxBufferedBytes)
      return;
    LOG(ERROR) << "[IPC] " << total << " bytes wait in unfinished frames, over the limit of "
               << kMaxBufferedBytes << "; closing the connection from pid " << (*largest)->pid
               << ", which holds " << (*largest)->reader.pending_bytes();
    connections_.erase(largest);
  }
}

void PortListener::ArmFrameTimer() {
  // A running timer is left to fire even when no connection is left: a
  // message per connection would otherwise post a timer task each time.
  if (connections_.empty())
    return;
  base::TimeTicks earliest = connections_.front()->frame_deadline;
  for (const auto& connection : connections_)
    earliest = std::min(earliest, connection->frame_deadline);
  // Deadlines only move later, so a timer that runs at or before the
  // earliest one is left alone; it re-arms itself when it fires.
  if (frame_timer_.IsRunning() && frame_timer_.desired_run_time() <= earliest)
    return;
  frame_timer_.Start(FROM_HERE,
                     std::max(earliest - base::TimeTicks::Now(), base::TimeDelta()),
                     base::Bind(&PortListener::CloseDueConnections, base::Unretained(this)));
}

void PortListener::CloseDueConnections() {
  const base::TimeTicks now = base::TimeTicks::Now();
  for (size_t i = 0; i < connections_.size();) {
    Connection* connection = connections_[i].get();
    if (connection->frame_deadline > now) {
      ++i;
      continue;
    }
    if (connection->reader.pending_bytes()) {
      LOG(ERROR) << "[IPC] connection from pid " << connection->pid << " sent "
                 << connection->reader.pending_bytes() << " bytes of a frame in "
                 << FrameTimeLimit().InSeconds() << " s and no more; closed";
    } else {
      LOG(ERROR) << "[IPC] connection from pid " << connection->pid << " idle for "
                 << FrameTimeLimit().InSeconds() << " s; closed";
    }
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  WatchPortWhileRoom();
  ArmFrameTimer();
}

}  // namespace ipc
