// The network monitor: watches whether the internet can be reached and
// tells the framework when that changes, as NOTIFICATION_NETWORK_CHANGED
// (23) on client threads 0 and 7, with NetworkChangeDetails.
//
//   // lumora::ApplicationImpl::Init(), on the main thread:
//   network_monitor_.reset(new NetworkMonitorIOS());
//
//   // Anywhere, any thread:
//   if (!IsNetworkReachable()) return;
//   report.set_net_type(GetCurrentNetType());   // 4 on Wi-Fi, else 2
//
//   // Observers, on thread 0 or 7:
//   registrations_.Add(this, NOTIFICATION_NETWORK_CHANGED,
//                      content::NotificationService::AllSources());
//
// Bursts are debounced: a change more than 2 s after the last notice is
// sent at once; a change within 2 s of it (or of the monitor's creation)
// is sent 3 s later, and a newer change in that time takes its place. So a
// burst yields one notice, carrying its last values.
//
// Threading: the monitor, its watcher, the debounce timer and the notices
// run on the main thread (client thread 0), whose loop carries the timer.
// The process-wide values below are written there and may be read from
// any thread (a reader may see the previous value).

#ifndef COMMON_NETWORK_MONITOR_NETWORK_MONITOR_H_
#define COMMON_NETWORK_MONITOR_NETWORK_MONITOR_H_

#include <stdint.h>

#include <atomic>
#include <memory>

#include "base/macros.h"
#include "base/memory/weak_ptr.h"
#include "base/time/time.h"

namespace base {
class OneShotTimer;
}

namespace reachability {
class Reachability;
}

// The details of NOTIFICATION_NETWORK_CHANGED. |type|: 0 none, 1 Wi-Fi,
// 2 mobile.
struct NetworkChangeDetails {
  bool reachable;
  int32_t type;
};

// The last status the reachability helper gave: 0 not reachable, 1 over a
// cellular link, 2 over any other ("Wi-Fi").
extern std::atomic<int64_t> g_reachability_status;
// 0 none, 1 Wi-Fi (status 2), 2 mobile (status 1).
extern std::atomic<int32_t> g_net_type;

// The network type of reports and the monitor's log line: 4 when the last
// status is Wi-Fi, else 2 (also when nothing is reachable).
int32_t GetCurrentNetType();
bool IsNetworkReachable();

class NetworkMonitor {
 public:
  NetworkMonitor();
  virtual ~NetworkMonitor();

  // A change, debounced as above.
  void SetNetworkChanged(bool reachable, int type);
  // Sends the notice now (dropping a deferred one).
  void Notify(bool reachable, int type);

 private:
  base::Time last_notice_time_;
  // Present while a deferred notice waits.
  std::unique_ptr<base::OneShotTimer> timer_;

  DISALLOW_COPY_AND_ASSIGN(NetworkMonitor);
};

class QdxNetworkMonitor;

class NetworkMonitorIOS final : public NetworkMonitor {
 public:
  // Watches this machine's internet route.
  NetworkMonitorIOS();
  // Watches |internet| (tests hand in a fake).
  explicit NetworkMonitorIOS(std::unique_ptr<reachability::Reachability> internet);
  ~NetworkMonitorIOS() override;

 private:
  std::unique_ptr<QdxNetworkMonitor> watcher_;

  DISALLOW_COPY_AND_ASSIGN(NetworkMonitorIOS);
};

// Listens to the reachability helper for its monitor: keeps the two
// process-wide values up to date and reports each change. Main thread.
class QdxNetworkMonitor final {
 public:
  // Reads the current status (no notice for it) and starts the helper's
  // notifier.
  QdxNetworkMonitor(NetworkMonitor* monitor, std::unique_ptr<reachability::Reachability> internet);
  // Stops the notifier; a change posted before is dropped.
  ~QdxNetworkMonitor();

  // The notice type for g_net_type: 1 Wi-Fi, 2 mobile, else 0.
  static int ReachTypeFromGNetType();

 private:
  void ReachabilityChanged(bool reachable);
  void ReadStatus();

  NetworkMonitor* const monitor_;  // owns this
  const std::unique_ptr<reachability::Reachability> reachability_;
  base::WeakPtrFactory<QdxNetworkMonitor> weak_factory_{this};

  DISALLOW_COPY_AND_ASSIGN(QdxNetworkMonitor);
};

#endif  // COMMON_NETWORK_MONITOR_NETWORK_MONITOR_H_
