/*
 * Turns readiness of one socket on an IO message loop, and the lack of it, into (descriptor,
 * event) callbacks. Watch registers the object with the loop and starts the inactivity timer; the
 * loop then calls the two OnFileCan methods, which restart the timer and report through Notify.
 * When the timer runs out first, OnIOTimeout reports by the same path. Timer and flag change
 * before Notify, because the callback may stop the watch or drop the owner's reference.
 */
#include "network/socket_watcher.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/timer/timer.h"

namespace network {

SocketWatcher::SocketWatcher(const EventCallback& callback)
    : callback_(callback), controller_(FROM_HERE_WITH_EXPLICIT_FUNCTION("SocketWatcher")) {}

SocketWatcher::~SocketWatcher() = default;

void SocketWatcher::SetIOTimeout(int64_t timeout_ms) {
  io_timeout_ms_ = timeout_ms;
}

bool SocketWatcher::Watch(int fd, int mode) {
  if (!base::MessageLoopForIO::IsCurrent()) {
    LOG(ERROR) << "SocketWatcher needs an IO message loop, socket: " << fd;
    return false;
  }
  if (fd < 0 || (mode != base::MessageLoopForIO::WATCH_READ &&
                 mode != base::MessageLoopForIO::WATCH_WRITE &&
                 mode != base::MessageLoopForIO::WATCH_READ_WRITE)) {
    LOG(ERROR) << "SocketWatcher cannot watch socket " << fd << " in mode " << mode;
    return false;
  }
  // Reached only after both checks, so a refused descriptor or mode leaves an earlier watch and
  // its timer as they were.
  fd_ = fd;
  watch_mode_ = mode;
  StartIOTimeoutTimer();
  return base::MessageLoopForIO::current()->WatchFileDescriptor(
      fd, true, static_cast<base::MessageLoopForIO::Mode>(mode), &controller_, this);
}

void SocketWatcher::StopWatching() {
  io_timer_.reset();
  io_timed_out_ = false;
  controller_.StopWatchingFileDescriptor();
}

void SocketWatcher::StartIOTimeoutTimer() {
  io_timed_out_ = false;
  // Replacing the timer cancels the old one.
  io_timer_ = std::make_unique<base::OneShotTimer>();
  const int64_t delay_ms = io_timeout_ms_ == 0 ? kDefaultIOTimeoutMs : io_timeout_ms_;
  io_timer_->Start(FROM_HERE, base::TimeDelta::FromMilliseconds(delay_ms),
                   base::Bind(&SocketWatcher::OnIOTimeout, weak_factory_.GetWeakPtr()));
}

void SocketWatcher::OnIOTimeout() {
  LOG(ERROR) << "SocketWatcher IO timeout socket: " << fd_;
  // Set before Notify so that IsIOTimedOut() is already true inside the callback.
  io_timed_out_ = true;
  Notify(fd_, kEventTimeout);
}

void SocketWatcher::OnFileCanReadWithoutBlocking(int fd) {
  char byte;
  // MSG_PEEK leaves the byte for the owner and MSG_DONTWAIT keeps the loop from blocking. A result
  // of 1 or 0 (peer closed) is reported as readable; a negative one is sorted by errno.
  const ssize_t peeked = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    // Readiness that someone else consumed first (a TLS library reads while
    // it writes): nothing to report, the watch goes on.
    return;
  }
  if (peeked < 0) {
    LOG(ERROR) << "Error when can read, " << strerror(errno);
    io_timer_.reset();
    io_timed_out_ = false;
    controller_.StopWatchingFileDescriptor();
    fd = -1;
  } else {
    StartIOTimeoutTimer();
  }
  Notify(fd, kEventReadable);
}

void SocketWatcher::OnFileCanWriteWithoutBlocking(int fd) {
  StartIOTimeoutTimer();
  Notify(fd, kEventWritable);
}

void SocketWatcher::Notify(int fd, int event) {
  // The owner may drop its reference from inside the callback.
  scoped_refptr<SocketWatcher> keep_alive(this);
  if (!callback_.is_null())
    callback_.Run(fd, event);
}

}  // namespace network
