// The reachability status that a routing table gives: the default route
// the kernel would pick decides it.
//
//   std::vector<reachability::LinkState> links = {{2, "wwan0", true, false}};
//   std::vector<reachability::DefaultRoute> routes = {{2, 100}};
//   reachability::StatusFromDefaultRoutes(links, routes);  // kReachableViaWWAN
//
// A default route counts only when it leaves through an interface that is
// up and is not a loopback; among those the lowest metric wins (the first
// listed on a tie). Its interface is cellular when its name starts with
// "ww" (wwan0, and the predictable names wwp0s20u4, wwx...).
//
// Pure functions, any thread.

#ifndef REACHABILITY_ROUTE_STATUS_H_
#define REACHABILITY_ROUTE_STATUS_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "reachability/reachability.h"

namespace reachability {

struct LinkState {
  int index;
  std::string name;
  bool up;
  bool loopback;
};

// A route without destination prefix in the main table. A multipath route
// gives one entry per next hop.
struct DefaultRoute {
  int interface_index;
  uint32_t metric;
};

bool IsCellularInterfaceName(const std::string& name);

NetworkStatus StatusFromDefaultRoutes(const std::vector<LinkState>& links,
                                      const std::vector<DefaultRoute>& routes);

}  // namespace reachability

#endif  // REACHABILITY_ROUTE_STATUS_H_
