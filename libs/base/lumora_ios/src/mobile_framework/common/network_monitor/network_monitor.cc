#include "common/network_monitor/network_monitor.h"

#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/timer/timer.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_service.h"
#include "reachability/reachability.h"

std::atomic<int64_t> g_reachability_status{0};
std::atomic<int32_t> g_net_type{0};

namespace {

// Changes closer than this to the last notice are deferred...
constexpr int64_t kNoticeWindowMicroseconds = 2000000;
// ...by this much, from the latest change.
constexpr base::TimeDelta kDeferredNoticeDelay = base::TimeDelta::FromSeconds(3);

void SendNotice(const void* source, const NetworkChangeDetails& details) {
  content::NotificationService* service = content::NotificationService::current();
  if (!service)
    return;
  service->Notify(NOTIFICATION_NETWORK_CHANGED, content::NotificationSource(source),
                  content::Details<const NetworkChangeDetails>(&details));
}

}  // namespace

int32_t GetCurrentNetType() {
  return g_reachability_status.load() == 2 ? 4 : 2;
}

bool IsNetworkReachable() {
  return g_reachability_status.load() != 0;
}

NetworkMonitor::NetworkMonitor() : last_notice_time_(base::Time::Now()) {}

NetworkMonitor::~NetworkMonitor() = default;

void NetworkMonitor::SetNetworkChanged(bool reachable, int type) {
  if ((base::Time::Now() - last_notice_time_).InMicroseconds() > kNoticeWindowMicroseconds) {
    Notify(reachable, type);
    return;
  }
  // A newer change replaces the waiting one.
  timer_.reset(new base::OneShotTimer());
  timer_->Start(FROM_HERE, kDeferredNoticeDelay,
                base::Bind(&NetworkMonitor::Notify, base::Unretained(this), reachable, type));
}

void NetworkMonitor::Notify(bool reachable, int type) {
  last_notice_time_ = base::Time::Now();
  // Safe from inside the timer's own task.
  timer_.reset();
  LOG(WARNING) << "NetworkMonitor 监控发现网络变化! reachable: " << (reachable ? 1 : 0)
               << ", type " << GetCurrentNetType();
  const NetworkChangeDetails details = {reachable, type};
  SendNotice(this, details);
  // The network layer's observers live on thread 7; the source is only an
  // address there, never used.
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("Notify"),
                         base::Bind(&SendNotice, static_cast<const void*>(this), details));
}

NetworkMonitorIOS::NetworkMonitorIOS()
    : NetworkMonitorIOS(reachability::CreateInternetReachability()) {}

NetworkMonitorIOS::NetworkMonitorIOS(std::unique_ptr<reachability::Reachability> internet)
    : watcher_(new QdxNetworkMonitor(this, std::move(internet))) {}

NetworkMonitorIOS::~NetworkMonitorIOS() {
  // Before the base's timer: nothing can be reported after this.
  watcher_.reset();
}

QdxNetworkMonitor::QdxNetworkMonitor(NetworkMonitor* monitor,
                                     std::unique_ptr<reachability::Reachability> internet)
    : monitor_(monitor), reachability_(std::move(internet)) {
  ReadStatus();
  reachability_->StartNotifier(
      base::Bind(&QdxNetworkMonitor::ReachabilityChanged, weak_factory_.GetWeakPtr()));
}

QdxNetworkMonitor::~QdxNetworkMonitor() {
  reachability_->StopNotifier();
}

// static
int QdxNetworkMonitor::ReachTypeFromGNetType() {
  const int32_t net_type = g_net_type.load();
  return net_type == 1 || net_type == 2 ? net_type : 0;
}

void QdxNetworkMonitor::ReachabilityChanged(bool reachable) {
  ReadStatus();
  monitor_->SetNetworkChanged(reachable, ReachTypeFromGNetType());
}

void QdxNetworkMonitor::ReadStatus() {
  const int64_t status = reachability_->CurrentStatus();
  g_reachability_status.store(status);
  g_net_type.store(0);
  if (status == 2)
    g_net_type.store(1);
  else if (status == 1)
    g_net_type.store(2);
}
