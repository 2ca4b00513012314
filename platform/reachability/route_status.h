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
  // The next hop's address as the kernel gives it (4 or 16 bytes); empty
  // for a route straight out of the interface.
  std::string gateway = std::string();
};

// The default route the kernel would pick and the status it gives; all
// empty (kNotReachable) when none counts. Two readings that differ in any
// field are a change of the machine's network, even when the status stays.
struct ChosenRoute {
  NetworkStatus status = kNotReachable;
  int interface_index = 0;
  std::string interface_name;
  std::string gateway;
  uint32_t metric = 0;

  bool operator==(const ChosenRoute& other) const {
    return status == other.status && interface_index == other.interface_index &&
           interface_name == other.interface_name && gateway == other.gateway &&
           metric == other.metric;
  }
  bool operator!=(const ChosenRoute& other) const { return !(*this == other); }
};

bool IsCellularInterfaceName(const std::string& name);

ChosenRoute ChooseDefaultRoute(const std::vector<LinkState>& links,
                               const std::vector<DefaultRoute>& routes);
NetworkStatus StatusFromDefaultRoutes(const std::vector<LinkState>& links,
                                      const std::vector<DefaultRoute>& routes);

}  // namespace reachability

#endif  // REACHABILITY_ROUTE_STATUS_H_
