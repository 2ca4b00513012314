#include "reachability/route_status.h"

namespace reachability {

bool IsCellularInterfaceName(const std::string& name) {
  return name.compare(0, 2, "ww") == 0;
}

ChosenRoute ChooseDefaultRoute(const std::vector<LinkState>& links,
                               const std::vector<DefaultRoute>& routes) {
  const LinkState* chosen_link = nullptr;
  const DefaultRoute* chosen = nullptr;
  for (const DefaultRoute& route : routes) {
    for (const LinkState& link : links) {
      if (link.index != route.interface_index)
        continue;
      if (link.up && !link.loopback && (!chosen || route.metric < chosen->metric)) {
        chosen_link = &link;
        chosen = &route;
      }
      break;
    }
  }
  ChosenRoute result;
  if (!chosen)
    return result;
  result.status =
      IsCellularInterfaceName(chosen_link->name) ? kReachableViaWWAN : kReachableViaWiFi;
  result.interface_index = chosen_link->index;
  result.interface_name = chosen_link->name;
  result.gateway = chosen->gateway;
  result.metric = chosen->metric;
  return result;
}

NetworkStatus StatusFromDefaultRoutes(const std::vector<LinkState>& links,
                                      const std::vector<DefaultRoute>& routes) {
  return ChooseDefaultRoute(links, routes).status;
}

}  // namespace reachability
