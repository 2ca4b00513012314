// The pump of IO loops: it waits in libevent, so that the loop's thread
// also hears about file descriptors that became readable or writable.
//
//   class Socket : public base::MessagePumpLibevent::Watcher {
//     void Connect() {
//       base::MessageLoopForIO::current()->WatchFileDescriptor(
//           fd_, true, base::MessageLoopForIO::WATCH_READ, &read_watcher_,
//           this);
//     }
//     void OnFileCanReadWithoutBlocking(int fd) override { Read(); }
//     void OnFileCanWriteWithoutBlocking(int fd) override {}
//     base::MessagePumpLibevent::FileDescriptorWatcher read_watcher_;
//   };
//
// Other threads wake the pump through an eventfd. When a descriptor is
// readable and writable at once, the watcher hears about writing first
// and then about reading, the second only if the controller survived the
// first call. Everything but ScheduleWork() runs on the loop's thread.

#ifndef BASE_MESSAGE_LOOP_MESSAGE_PUMP_LIBEVENT_H_
#define BASE_MESSAGE_LOOP_MESSAGE_PUMP_LIBEVENT_H_

#include "base/location.h"
#include "base/macros.h"
#include "base/message_loop/message_pump.h"
#include "base/time/time.h"

struct event;
struct event_base;

namespace base {

class MessagePumpLibevent : public MessagePump {
 public:
  // Told when a watched descriptor is ready.
  class Watcher {
   public:
    virtual void OnFileCanReadWithoutBlocking(int fd) = 0;
    virtual void OnFileCanWriteWithoutBlocking(int fd) = 0;

   protected:
    virtual ~Watcher() = default;
  };

  // Owns one watch. Destroying it (or StopWatchingFileDescriptor) ends the
  // watch; it may be destroyed from inside its own watcher's call.
  class FileDescriptorWatcher final {
   public:
    FileDescriptorWatcher();
    explicit FileDescriptorWatcher(const tracked_objects::Location& from_here);
    ~FileDescriptorWatcher();

    // False when there was a watch and libevent could not remove it.
    bool StopWatchingFileDescriptor();

    const tracked_objects::Location& created_from_location() const {
      return created_from_location_;
    }

   private:
    friend class MessagePumpLibevent;

    void Init(event* e);
    event* ReleaseEvent();
    void set_pump(MessagePumpLibevent* pump) { pump_ = pump; }
    MessagePumpLibevent* pump() const { return pump_; }
    void set_watcher(Watcher* watcher) { watcher_ = watcher; }

    void OnFileCanReadWithoutBlocking(int fd);
    void OnFileCanWriteWithoutBlocking(int fd);

    event* event_ = nullptr;
    MessagePumpLibevent* pump_ = nullptr;
    Watcher* watcher_ = nullptr;
    // Set while a callback runs, so the callback can tell whether the
    // controller was destroyed under it.
    bool* was_destroyed_ = nullptr;
    tracked_objects::Location created_from_location_;

    DISALLOW_COPY_AND_ASSIGN(FileDescriptorWatcher);
  };

  enum Mode {
    WATCH_READ = 1 << 0,
    WATCH_WRITE = 1 << 1,
    WATCH_READ_WRITE = WATCH_READ | WATCH_WRITE,
  };

  MessagePumpLibevent();
  ~MessagePumpLibevent() override;

  // See MessageLoopForIO::WatchFileDescriptor.
  bool WatchFileDescriptor(int fd,
                           bool persistent,
                           int mode,
                           FileDescriptorWatcher* controller,
                           Watcher* delegate);

  void Run(Delegate* delegate) override;
  void Quit() override;
  void ScheduleWork() override;
  void ScheduleDelayedWork(const TimeTicks& delayed_work_time) override;

 private:
  static void OnLibeventNotification(int fd, short flags, void* context);
  static void OnWakeup(int fd, short flags, void* context);
  static void OnTimer(int fd, short flags, void* context);

  bool keep_running_ = true;
  // True when libevent delivered something during this pass.
  bool processed_io_events_ = false;
  TimeTicks delayed_work_time_;

  event_base* event_base_;
  int wakeup_fd_ = -1;
  event* wakeup_event_ = nullptr;
  event* timer_event_ = nullptr;

  DISALLOW_COPY_AND_ASSIGN(MessagePumpLibevent);
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_PUMP_LIBEVENT_H_
