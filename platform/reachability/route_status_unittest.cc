#include "reachability/route_status.h"

#include "gtest/gtest.h"

namespace reachability {
namespace {

struct RouteCase {
  const char* name;
  std::vector<LinkState> links;
  std::vector<DefaultRoute> routes;
  NetworkStatus expected;
};

const LinkState kLoopback = {1, "lo", true, true};
const LinkState kEthernet = {2, "eth0", true, false};
const LinkState kEthernetDown = {2, "eth0", false, false};
const LinkState kCellular = {3, "wwan0", true, false};
const LinkState kCellularPredictable = {4, "wwp0s20u4", true, false};
const LinkState kWireless = {5, "wlan0", true, false};

TEST(RouteStatusTest, TheDefaultRouteTheKernelWouldPickDecides) {
  const RouteCase cases[] = {
      {"no route at all", {kLoopback, kEthernet}, {}, kNotReachable},
      {"only through the loopback", {kLoopback}, {{1, 0}}, kNotReachable},
      {"through an interface that is down", {kLoopback, kEthernetDown}, {{2, 0}}, kNotReachable},
      {"through an interface that does not exist", {kLoopback}, {{9, 0}}, kNotReachable},
      {"ethernet", {kLoopback, kEthernet}, {{2, 100}}, kReachableViaWiFi},
      {"wireless lan", {kWireless}, {{5, 600}}, kReachableViaWiFi},
      {"cellular", {kLoopback, kCellular}, {{3, 100}}, kReachableViaWWAN},
      {"cellular, predictable name", {kCellularPredictable}, {{4, 0}}, kReachableViaWWAN},
      {"lower metric wins: cellular", {kEthernet, kCellular}, {{2, 200}, {3, 100}},
       kReachableViaWWAN},
      {"lower metric wins: ethernet", {kEthernet, kCellular}, {{3, 200}, {2, 100}},
       kReachableViaWiFi},
      {"a tie keeps the first", {kEthernet, kCellular}, {{3, 100}, {2, 100}}, kReachableViaWWAN},
      {"an unusable route with a lower metric is passed over", {kEthernetDown, kCellular},
       {{2, 0}, {3, 500}}, kReachableViaWWAN},
  };
  for (const RouteCase& test : cases)
    EXPECT_EQ(test.expected, StatusFromDefaultRoutes(test.links, test.routes)) << test.name;
}

TEST(RouteStatusTest, TheChosenRouteNamesItsInterfaceAndGateway) {
  const std::string gateway_a("\x0a\x01\x00\x01", 4);
  const std::string gateway_b("\x0a\x01\x00\x02", 4);
  const ChosenRoute ethernet =
      ChooseDefaultRoute({kEthernet, kWireless}, {{5, 600, gateway_a}, {2, 100, gateway_a}});
  EXPECT_EQ(kReachableViaWiFi, ethernet.status);
  EXPECT_EQ(2, ethernet.interface_index);
  EXPECT_EQ("eth0", ethernet.interface_name);
  EXPECT_EQ(gateway_a, ethernet.gateway);
  EXPECT_EQ(100u, ethernet.metric);
  // The same kind of link, yet another network: each is a change.
  EXPECT_NE(ethernet, ChooseDefaultRoute({kEthernet, kWireless}, {{5, 600, gateway_a}}));
  EXPECT_NE(ethernet, ChooseDefaultRoute({kEthernet}, {{2, 100, gateway_b}}));
  EXPECT_EQ(ethernet, ChooseDefaultRoute({kEthernet}, {{2, 100, gateway_a}}));
  EXPECT_EQ(ChosenRoute(), ChooseDefaultRoute({kEthernetDown}, {{2, 100, gateway_a}}));
}

TEST(RouteStatusTest, CellularNames) {
  EXPECT_TRUE(IsCellularInterfaceName("wwan0"));
  EXPECT_TRUE(IsCellularInterfaceName("wwx0a1b2c3d4e5f"));
  EXPECT_FALSE(IsCellularInterfaceName("w"));
  EXPECT_FALSE(IsCellularInterfaceName("wlan0"));
  EXPECT_FALSE(IsCellularInterfaceName("eth0"));
  EXPECT_FALSE(IsCellularInterfaceName(""));
}

}  // namespace
}  // namespace reachability
