// Placeholder of the network monitor, until it lands (see README.md): it
// watches nothing and sends no NOTIFICATION_NETWORK_CHANGED.

#ifndef COMMON_PLACEHOLDERS_NETWORK_MONITOR_PLACEHOLDER_H_
#define COMMON_PLACEHOLDERS_NETWORK_MONITOR_PLACEHOLDER_H_

class NetworkMonitor {
 public:
  virtual ~NetworkMonitor() = default;
};

class NetworkMonitorIOS final : public NetworkMonitor {
 public:
  NetworkMonitorIOS() = default;
  ~NetworkMonitorIOS() override = default;
};

#endif  // COMMON_PLACEHOLDERS_NETWORK_MONITOR_PLACEHOLDER_H_
