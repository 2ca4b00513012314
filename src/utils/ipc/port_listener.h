// PortListener: receives the port messages that come to a local port, on
// the IO loop of the thread that starts it.
//
//   ipc::PortListener listener(local_port.get(),
//                              base::Bind(&Worker::OnMessage, base::Unretained(this)));
//   listener.Start();   // on a thread with a base::MessageLoopForIO
//
// Connections are read one after another in the order they were made, so
// that a package split over consecutive messages comes together again. A
// peer running as another user is closed unread; a connection idle for
// longer than kConnectionIdleLimit, or whose bytes are not a valid frame
// sequence, is closed.
//
// Threading: created, started and destroyed on the IO loop's thread; the
// callback runs there.

#ifndef UTILS_IPC_PORT_LISTENER_H_
#define UTILS_IPC_PORT_LISTENER_H_

#include <sys/types.h>

#include <memory>

#include "base/callback.h"
#include "base/message_loop/message_loop.h"
#include "base/time/time.h"
#include "base/timer/timer.h"
#include "utils/ipc/port_transport.h"

namespace ipc {

// Senders write and close within kSendDeadline; a connection idle for
// longer is dropped so that it cannot hold up the connections behind it.
constexpr base::TimeDelta kConnectionIdleLimit = base::TimeDelta::FromSeconds(5);

class PortListener final : public base::MessageLoopForIO::Watcher {
 public:
  using MessageCallback = base::Callback<void(const PortMessage&)>;

  // |port| must outlive the listener.
  PortListener(const LocalPort* port, const MessageCallback& on_message);
  ~PortListener() override;

  PortListener(const PortListener&) = delete;
  PortListener& operator=(const PortListener&) = delete;

  // Starts watching the port. False when the IO loop refuses.
  bool Start();

 private:
  struct Connection;

  void OnFileCanReadWithoutBlocking(int fd) override;
  void OnFileCanWriteWithoutBlocking(int fd) override {}

  bool WatchPort();
  void AcceptConnection();
  void ReadConnection();
  void CloseConnection();
  void OnIdle();

  const LocalPort* const port_;
  const MessageCallback on_message_;
  base::MessageLoopForIO::FileDescriptorWatcher port_watcher_;
  std::unique_ptr<Connection> connection_;
  base::OneShotTimer idle_timer_;
};

}  // namespace ipc

#endif  // UTILS_IPC_PORT_LISTENER_H_
