// NetlinkReachability: the internet reachability of this machine, read from
// the kernel's routing tables over rtnetlink (see route_status.h for how a
// table becomes a status).
//
//   NetlinkReachability internet;                 // opens its two sockets
//   internet.CurrentStatus();                     // dumps links and routes
//   internet.StartNotifier(callback);             // watches route and link events
//
// Two sockets are opened at construction, so the object belongs to the
// network namespace of the thread that made it, wherever it is used later.
// One asks for dumps; the other listens to the link and IPv4/IPv6 route
// groups. Events are read on a small thread of its own ("Reachability");
// after each batch the chosen default route is read again, and the callback
// is posted to the starting thread when it differs from the last one: in
// its status, or in its interface, gateway or metric at the same status.
// Events only trigger a new reading; answers to dumps are taken from the
// kernel only.
//
// Threading: as Reachability. The dump socket is behind a lock, so
// CurrentStatus() may run on any thread, also while the notifier reads.

#ifndef REACHABILITY_NETLINK_REACHABILITY_H_
#define REACHABILITY_NETLINK_REACHABILITY_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/macros.h"
#include "base/message_loop/message_loop.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/lock.h"
#include "reachability/reachability.h"
#include "reachability/route_status.h"

struct nlmsghdr;

namespace base {
class Thread;
}

namespace reachability {

class NetlinkReachability final : public Reachability,
                                  private base::MessageLoopForIO::Watcher {
 public:
  NetlinkReachability();
  ~NetlinkReachability() override;

  // False when a socket could not be opened; the status then reads
  // kNotReachable and the notifier does not start.
  bool is_valid() const { return request_fd_ >= 0 && event_fd_ >= 0; }

  NetworkStatus CurrentStatus() override;
  bool StartNotifier(const ChangedCallback& callback) override;
  void StopNotifier() override;

 private:
  // Sends a dump request of |type| and hands every answer to |each|; false
  // when the kernel reported an error or the socket failed.
  bool DumpLocked(uint16_t type, const std::function<void(const nlmsghdr&)>& each);

  // The default route the kernel would pick now; none when the tables
  // cannot be read.
  ChosenRoute ReadChosenRoute();

  // On the notifier thread.
  void StartWatching();
  void StopWatching();
  void OnFileCanReadWithoutBlocking(int fd) override;
  void OnFileCanWriteWithoutBlocking(int fd) override {}

  int request_fd_ = -1;
  int event_fd_ = -1;

  base::Lock request_lock_;
  uint32_t sequence_ = 0;                // guarded by request_lock_
  std::vector<uint32_t> receive_buffer_;  // guarded by request_lock_

  // Set by StartNotifier() before the thread starts, read there after.
  scoped_refptr<base::SingleThreadTaskRunner> owner_runner_;
  ChangedCallback callback_;
  ChosenRoute last_route_;

  std::unique_ptr<base::Thread> notifier_thread_;
  // Notifier thread only.
  std::unique_ptr<base::MessageLoopForIO::FileDescriptorWatcher> watch_;

  DISALLOW_COPY_AND_ASSIGN(NetlinkReachability);
};

}  // namespace reachability

#endif  // REACHABILITY_NETLINK_REACHABILITY_H_
