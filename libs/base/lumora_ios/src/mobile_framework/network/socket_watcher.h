// SocketWatcher watches one socket descriptor on the IO message loop of the
// current thread and turns readiness into events for its owner. It also
// measures inactivity: when the socket shows no readiness for the IO
// time-out, the owner gets a time-out event.
//
//   watcher_ = new network::SocketWatcher(
//       base::Bind(&CurlConnection::SocketEventCallback, this));
//   watcher_->SetIOTimeout(20000);
//   watcher_->Watch(fd, base::MessageLoopForIO::WATCH_READ);
//   ...
//   void SocketEventCallback(int fd, int event) {
//     if (event == network::SocketWatcher::kEventTimeout) ...
//   }
//
// Events: kEventTimeout (0) after the IO time-out without readiness, with
// the watched descriptor; kEventReadable (1); kEventWritable (2). Before a
// readable event the watcher peeks one byte: when that fails, the watch
// ends and the event carries descriptor -1. A peer that closed (the peek
// gives 0 bytes) is an ordinary readable event. Readiness whose bytes were
// already taken (the peek would block) reports nothing and the watch goes on.
//
// The time-out runs from the start of a watch and from every readiness
// report, and fires once per start; it does not stop the watch by itself.
// An IO time-out of 0 means 5000 ms.
//
// Ownership: reference-counted; the owner keeps a reference and drops it at
// reset. An event runs with an extra reference held, so the owner may drop
// its own inside the callback.
//
// Threading: create, use and destroy on the IO loop's thread (client thread
// 7).

#ifndef NETWORK_SOCKET_WATCHER_H_
#define NETWORK_SOCKET_WATCHER_H_

#include <cstdint>
#include <memory>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/message_loop/message_loop.h"

namespace base {
class OneShotTimer;
}  // namespace base

namespace network {

class SocketWatcher final : public base::MessagePumpLibevent::Watcher,
                            public base::RefCounted<SocketWatcher> {
 public:
  enum Event {
    kEventTimeout = 0,
    kEventReadable = 1,
    kEventWritable = 2,
  };
  static constexpr int64_t kDefaultIOTimeoutMs = 5000;

  // (descriptor, event).
  using EventCallback = base::Callback<void(int, int)>;

  explicit SocketWatcher(const EventCallback& callback);
  SocketWatcher(const SocketWatcher&) = delete;
  SocketWatcher& operator=(const SocketWatcher&) = delete;

  // Used from the next start of the IO timer on.
  void SetIOTimeout(int64_t timeout_ms);
  // Watches |fd| persistently in |mode| (a base::MessageLoopForIO::Mode)
  // and starts the IO timer. False when the loop refuses.
  bool Watch(int fd, int mode);
  // Ends the watch and the IO timer and clears the timed-out flag.
  void StopWatching();
  // True between a time-out and the next start or stop.
  bool IsIOTimedOut() const { return io_timed_out_; }
  // (Re)starts the IO timer.
  void StartIOTimeoutTimer();

  int fd() const { return fd_; }
  int watch_mode() const { return watch_mode_; }

  // base::MessagePumpLibevent::Watcher:
  void OnFileCanReadWithoutBlocking(int fd) override;
  void OnFileCanWriteWithoutBlocking(int fd) override;

 private:
  friend class base::RefCounted<SocketWatcher>;
  ~SocketWatcher() override;

  void OnIOTimeout();
  void Notify(int fd, int event);

  int watch_mode_ = base::MessageLoopForIO::WATCH_READ_WRITE;
  bool io_timed_out_ = false;
  int fd_ = 0;
  int64_t io_timeout_ms_ = 0;
  EventCallback callback_;
  std::unique_ptr<base::OneShotTimer> io_timer_;
  base::MessageLoopForIO::FileDescriptorWatcher controller_;
  base::WeakPtrFactory<SocketWatcher> weak_factory_{this};
};

}  // namespace network

#endif  // NETWORK_SOCKET_WATCHER_H_
