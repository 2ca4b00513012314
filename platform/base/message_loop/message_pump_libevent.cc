#include "base/message_loop/message_pump_libevent.h"

#include <errno.h>
#include <event2/event.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "base/auto_reset.h"
#include "base/logging.h"
#include "base/posix/eintr_wrapper.h"

namespace base {

// FileDescriptorWatcher -----------------------------------------------------

MessagePumpLibevent::FileDescriptorWatcher::FileDescriptorWatcher() = default;

MessagePumpLibevent::FileDescriptorWatcher::FileDescriptorWatcher(
    const tracked_objects::Location& from_here)
    : created_from_location_(from_here) {}

MessagePumpLibevent::FileDescriptorWatcher::~FileDescriptorWatcher() {
  if (event_)
    StopWatchingFileDescriptor();
  if (was_destroyed_) {
    *was_destroyed_ = true;
  }
}

bool MessagePumpLibevent::FileDescriptorWatcher::StopWatchingFileDescriptor() {
  event* e = ReleaseEvent();
  if (!e)
    return true;
  int rv = event_del(e);
  event_free(e);
  pump_ = nullptr;
  watcher_ = nullptr;
  return rv == 0;
}

void MessagePumpLibevent::FileDescriptorWatcher::Init(event* e) {
  DCHECK(e);
  DCHECK(!event_);
  event_ = e;
}

event* MessagePumpLibevent::FileDescriptorWatcher::ReleaseEvent() {
  event* e = event_;
  event_ = nullptr;
  return e;
}

void MessagePumpLibevent::FileDescriptorWatcher::OnFileCanReadWithoutBlocking(
    int fd) {
  // The watch may have been stopped by an earlier call of this pass.
  if (!watcher_)
    return;
  watcher_->OnFileCanReadWithoutBlocking(fd);
}

void MessagePumpLibevent::FileDescriptorWatcher::OnFileCanWriteWithoutBlocking(
    int fd) {
  if (!watcher_)
    return;
  watcher_->OnFileCanWriteWithoutBlocking(fd);
}

// MessagePumpLibevent -------------------------------------------------------

MessagePumpLibevent::MessagePumpLibevent() : event_base_(event_base_new()) {
  CHECK(event_base_) << "event_base_new failed";
  wakeup_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  CHECK(wakeup_fd_ >= 0) << "eventfd failed: " << errno;
  wakeup_event_ = event_new(event_base_, wakeup_fd_, EV_READ | EV_PERSIST,
                            &MessagePumpLibevent::OnWakeup, this);
  CHECK(wakeup_event_ && event_add(wakeup_event_, nullptr) == 0)
      << "cannot watch the wake-up descriptor";
  timer_event_ = event_new(event_base_, -1, 0, &MessagePumpLibevent::OnTimer,
                           this);
  CHECK(timer_event_);
}

MessagePumpLibevent::~MessagePumpLibevent() {
  event_del(timer_event_);
  event_free(timer_event_);
  event_del(wakeup_event_);
  event_free(wakeup_event_);
  close(wakeup_fd_);
  event_base_free(event_base_);
}

bool MessagePumpLibevent::WatchFileDescriptor(int fd,
                                              bool persistent,
                                              int mode,
                                              FileDescriptorWatcher* controller,
                                              Watcher* delegate) {
  CHECK(fd >= 0);
  CHECK(controller);
  CHECK(delegate);
  CHECK(mode == WATCH_READ || mode == WATCH_WRITE || mode == WATCH_READ_WRITE);

  short event_mask = persistent ? EV_PERSIST : 0;
  if (mode & WATCH_READ)
    event_mask |= EV_READ;
  if (mode & WATCH_WRITE)
    event_mask |= EV_WRITE;

  // A controller that already watches this descriptor widens its watch.
  event* old = controller->ReleaseEvent();
  if (old) {
    if (event_get_fd(old) != fd) {
      LOG(ERROR) << "one watcher cannot watch two descriptors";
      controller->Init(old);
      return false;
    }
    event_mask |= event_get_events(old) & (EV_READ | EV_WRITE | EV_PERSIST);
    event_del(old);
    event_free(old);
  }

  event* e = event_new(event_base_, fd, event_mask,
                       &MessagePumpLibevent::OnLibeventNotification,
                       controller);
  if (!e) {
    LOG(ERROR) << "event_new failed for descriptor " << fd;
    return false;
  }
  if (event_add(e, nullptr) != 0) {
    LOG(ERROR) << "event_add failed for descriptor " << fd;
    event_free(e);
    return false;
  }
  controller->Init(e);
  controller->set_watcher(delegate);
  controller->set_pump(this);
  return true;
}

void MessagePumpLibevent::Run(Delegate* delegate) {
  AutoReset<bool> auto_reset_keep_running(&keep_running_, true);

  // A look at the descriptors costs a system call: one is due before the
  // loop counts as idle when a task ran since the last look (or none was
  // made yet), and one after every second task of a run, so that
  // descriptors are not held up behind it. A wait is also a look.
  int tasks_since_poll = 0;
  bool polled_once = false;
  for (;;) {
    bool did_work = delegate->DoWork();
    if (!keep_running_)
      break;

    if (did_work)
      ++tasks_since_poll;
    if (did_work ? tasks_since_poll >= 2 : tasks_since_poll > 0 || !polled_once) {
      tasks_since_poll = 0;
      polled_once = true;
      event_base_loop(event_base_, EVLOOP_NONBLOCK);
      did_work |= processed_io_events_;
      processed_io_events_ = false;
      if (!keep_running_)
        break;
    }

    did_work |= delegate->DoDelayedWork(&delayed_work_time_);
    if (!keep_running_)
      break;
    if (did_work)
      continue;

    did_work = delegate->DoIdleWork();
    if (!keep_running_)
      break;
    if (did_work)
      continue;

    // Sleep in libevent until a descriptor, a wake-up or the next delayed
    // task. EVLOOP_ONCE handles everything pending when it wakes.
    tasks_since_poll = 0;
    polled_once = true;
    if (delayed_work_time_.is_null()) {
      event_base_loop(event_base_, EVLOOP_ONCE);
    } else {
      TimeDelta delay = delayed_work_time_ - TimeTicks::Now();
      if (delay > TimeDelta()) {
        int64_t us = delay.InMicroseconds();
        struct timeval poll_tv;
        poll_tv.tv_sec = static_cast<time_t>(us / TimeDelta::kMicrosecondsPerSecond);
        poll_tv.tv_usec =
            static_cast<suseconds_t>(us % TimeDelta::kMicrosecondsPerSecond);
        event_add(timer_event_, &poll_tv);
        event_base_loop(event_base_, EVLOOP_ONCE);
        event_del(timer_event_);
      } else {
        delayed_work_time_ = TimeTicks();
      }
    }
    // What the wait delivered is handled; the tasks it posted come next.
    processed_io_events_ = false;
    if (!keep_running_)
      break;
  }
}

void MessagePumpLibevent::Quit() {
  keep_running_ = false;
  // Also wake a libevent wait started by an outer Run().
  ScheduleWork();
}

void MessagePumpLibevent::ScheduleWork() {
  // Any thread: one write wakes the loop however often it is called.
  uint64_t one = 1;
  HANDLE_EINTR(write(wakeup_fd_, &one, sizeof(one)));
  // EAGAIN means the counter is saturated: the loop is awake anyway.
}

void MessagePumpLibevent::ScheduleDelayedWork(
    const TimeTicks& delayed_work_time) {
  // Loop thread only: Run() reads it before it next sleeps.
  delayed_work_time_ = delayed_work_time;
}

// static
void MessagePumpLibevent::OnLibeventNotification(int fd,
                                                 short flags,
                                                 void* context) {
  FileDescriptorWatcher* controller =
      static_cast<FileDescriptorWatcher*>(context);
  MessagePumpLibevent* pump = controller->pump();
  pump->processed_io_events_ = true;

  if ((flags & (EV_READ | EV_WRITE)) == (EV_READ | EV_WRITE)) {
    // Both are due; the first call may destroy the controller.
    bool controller_was_destroyed = false;
    controller->was_destroyed_ = &controller_was_destroyed;
    controller->OnFileCanWriteWithoutBlocking(fd);
    if (!controller_was_destroyed)
      controller->OnFileCanReadWithoutBlocking(fd);
    if (!controller_was_destroyed)
      controller->was_destroyed_ = nullptr;
  } else if (flags & EV_WRITE) {
    controller->OnFileCanWriteWithoutBlocking(fd);
  } else if (flags & EV_READ) {
    controller->OnFileCanReadWithoutBlocking(fd);
  }
}

// static
void MessagePumpLibevent::OnWakeup(int fd, short flags, void* context) {
  MessagePumpLibevent* pump = static_cast<MessagePumpLibevent*>(context);
  uint64_t value;
  HANDLE_EINTR(read(fd, &value, sizeof(value)));
  pump->processed_io_events_ = true;
  // No loop break: descriptors that became ready together with the
  // wake-up are handled in the same pass, which ends after it anyway.
}

// static
void MessagePumpLibevent::OnTimer(int fd, short flags, void* context) {
  MessagePumpLibevent* pump = static_cast<MessagePumpLibevent*>(context);
  event_base_loopbreak(pump->event_base_);
}

}  // namespace base
