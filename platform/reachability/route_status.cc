#include "reachability/route_status.h"

namespace reachability {

bool IsCellularInterfaceName(const std::string& name) {
  return name.compare(0, 2, "ww") == 0;
}

NetworkStatus StatusFromDefaultRoutes(const std::vector<LinkState>& links,
                                      const std::vector<DefaultRoute>& routes) {
  const LinkState* chosen = nullptr;
  uint32_t chosen_metric = 0;
  for (const DefaultRoute& route : routes) {
    for (const LinkState& link : links) {
      if (link.index != route.interface_index)
        continue;
      if (link.up && !link.loopback && (!chosen || route.metric < chosen_metric)) {
        chosen = &link;
        chosen_metric = route.metric;
      }
      break;
    }
  }
  if (!chosen)
    return kNotReachable;
  return IsCellularInterfaceName(chosen->name) ? kReachableViaWWAN : kReachableViaWiFi;
}

}  // namespace reachability
