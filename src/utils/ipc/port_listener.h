// PortListener: receives the port messages that come to a local port, on
// the IO loop of the thread that starts it.
//
//   ipc::PortListener listener(local_port.get(),
//                              base::Bind(&Worker::OnMessage, base::Unretained(this)));
//   listener.Start();   // on a thread with a base::MessageLoopForIO
//
// Every connection is read on its own, so that a slow peer holds up nobody
// else, and each turn reads the open connections in the order they were
// made: a sender that writes a frame, closes and connects again has its
// frames handed on in that order, and a package split over its consecutive
// messages comes together again. A peer running as another user is closed
// unread. A connection is closed when its bytes are not a valid frame
// sequence, when a frame of it takes longer than kFrameTimeLimit from the
// connection (or its previous frame) to its last byte, or when the bytes
// buffered for unfinished frames of all connections pass kMaxBufferedBytes
// and it holds the most of them. At most kMaxConnections are open at once;
// later ones wait in the backlog.
//
// Threading: created, started and destroyed on the IO loop's thread; the
// callback runs there.

#ifndef UTILS_IPC_PORT_LISTENER_H_
#define UTILS_IPC_PORT_LISTENER_H_

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <memory>
#include <vector>

#include "base/callback.h"
#include "base/message_loop/message_loop.h"
#include "base/time/time.h"
#include "base/timer/timer.h"
#include "utils/ipc/port_transport.h"

namespace ipc {

// Senders write and close within kSendDeadline; a frame that takes longer
// than this is not coming.
constexpr base::TimeDelta kFrameTimeLimit = base::TimeDelta::FromSeconds(5);

// The frame time limit in force: kFrameTimeLimit, unless a test that moves
// big frames through a slow build (sanitizers, a busy machine) raised it.
base::TimeDelta FrameTimeLimit();
// For frames whose connection or previous frame comes later; a zero delta
// brings back kFrameTimeLimit. Any thread.
void SetFrameTimeLimitForTesting(base::TimeDelta limit);
constexpr size_t kMaxConnections = 16;
constexpr uint64_t kMaxBufferedBytes = 2 * kMaxFrameSize;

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

  size_t connection_count_for_testing() const { return connections_.size(); }

 private:
  struct Connection;

  void OnFileCanReadWithoutBlocking(int fd) override;
  void OnFileCanWriteWithoutBlocking(int fd) override {}

  void WatchPortWhileRoom();
  void AcceptConnection();
  // Reads the open connections, oldest first, up to the one of |up_to_fd|
  // (all of them for -1).
  void ReadConnections(int up_to_fd);
  // False when the connection is done with and must be closed.
  bool ReadConnection(Connection* connection);
  // Watches a connection that is still open. False when it cannot be.
  bool Watch(Connection* connection);
  void CloseDueConnections();
  void ArmFrameTimer();
  void EnforceBufferLimit();

  const LocalPort* const port_;
  const MessageCallback on_message_;
  base::MessageLoopForIO::FileDescriptorWatcher port_watcher_;
  bool watching_port_ = false;
  std::vector<std::unique_ptr<Connection>> connections_;  // in accept order
  base::OneShotTimer frame_timer_;
};

}  // namespace ipc

#endif  // UTILS_IPC_PORT_LISTENER_H_
