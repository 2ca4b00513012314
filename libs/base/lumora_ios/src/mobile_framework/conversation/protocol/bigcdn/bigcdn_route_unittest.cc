/*
 * Checks how a CDN route message turns into a numbered list of addresses to try, and how a reply
 * carrying such a route is accepted or refused. The tests start from one sample route with an IPv4
 * and an IPv6 part, then clear a field or a part or mark entries as given up, so that a changed
 * result can be traced to that one edit. BuildCandidates makes the list, CandidatesToTry filters
 * it by family and status, and ReadAuthKeyReply must succeed before its route is used.
 */
#include "conversation/protocol/bigcdn/bigcdn_route.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumora {
namespace bigcdn_protocol {
namespace {

// The int32 that carries a.b.c.d: first octet in the least significant byte.
int32_t Packed(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // The shifts are done on unsigned values, so an octet of 128 or more may reach the top bit: 200
  // << 24 is 0xC8000000, which the cast turns into a negative int32.
  return static_cast<int32_t>(a | (b << 8) | (c << 16) | (d << 24));
}

// Three IPv4 and three IPv6 addresses, split unevenly between front and back (2+1 and 1+2). Each
// part has its own key and each list its own domain, so a mix-up shows in the comparison.
bigcdn::CDNLumoraDnsRoute TwoPartRoute() {
  bigcdn::CDNLumoraDnsRoute route;
  route.set_ver(1);
  route.set_uin(2);
  bigcdn::CDNLumoraIpInfo* v4 = route.mutable_ipinfo();
  v4->set_frontid(1);
  v4->set_backid(2);
  v4->add_frontiplist(Packed(127, 0, 0, 1));
  v4->add_frontiplist(Packed(10, 0, 0, 200));
  v4->add_backiplist(Packed(192, 168, 1, 2));
  v4->set_authkey("key4");
  v4->set_frontdomain("front4.example");
  v4->set_backdomain("back4.example");
  bigcdn::CDNLumoraIpInfoV6* v6 = route.mutable_ipinfov6();
  v6->set_frontid(3);
  v6->set_backid(4);
  v6->add_frontiplist("fe80::1");
  v6->add_backiplist("2001:db8::2");
  v6->add_backiplist("2001:db8::3");
  v6->set_authkey("key6");
  v6->set_frontdomain("front6.example");
  v6->set_backdomain("back6.example");
  return route;
}

TEST(BigCdnRouteTest, Ipv4Text) {
  EXPECT_EQ("127.0.0.1", Ipv4Text(Packed(127, 0, 0, 1)));
  // The literal is written out so that a byte-order mistake shared by Packed and Ipv4Text would
  // still be caught.
  EXPECT_EQ("127.0.0.1", Ipv4Text(0x0100007F));
  const int32_t high = Packed(10, 0, 0, 200);
  EXPECT_LT(high, 0);  // a last octet of 128 or more
  EXPECT_EQ("10.0.0.200", Ipv4Text(high));
  EXPECT_EQ("0.0.0.0", Ipv4Text(0));
  EXPECT_EQ("255.255.255.255", Ipv4Text(-1));
}

TEST(BigCdnRouteTest, CandidatesInListOrderNumberedFromOne) {
  const std::vector<bigcdn::LumoraIpInfoItem> items =
      BuildCandidates(TwoPartRoute());
  // Front addresses come before back ones, and the whole IPv4 part before the IPv6 part.
  const struct {
    const char* ip;
    const char* domain;
    const char* authkey;
    bool ipv4;
  } kExpected[] = {
      {"127.0.0.1", "front4.example", "key4", true},
      {"10.0.0.200", "front4.example", "key4", true},
      {"192.168.1.2", "back4.example", "key4", true},
      {"fe80::1", "front6.example", "key6", false},
      {"2001:db8::2", "back6.example", "key6", false},
      {"2001:db8::3", "back6.example", "key6", false},
  };
  ASSERT_EQ(6u, items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<int32_t>(i + 1), items[i].seq());
    EXPECT_EQ(kExpected[i].ip, items[i].ip());
    EXPECT_EQ(kExpected[i].domain, items[i].domain());
    EXPECT_EQ(kExpected[i].authkey, items[i].authkey());
    EXPECT_EQ(kExpected[i].ipv4 ? 1 : 0, items[i].is_ipv4());
    // IPv4 candidates leave the flag unset; IPv6 ones mark it present.
    EXPECT_EQ(!kExpected[i].ipv4, items[i].has_is_ipv4());
    // An unset status reads as 1, so a new candidate counts as usable until something sets 0.
    EXPECT_FALSE(items[i].has_status());
    EXPECT_EQ(1, items[i].status());
  }
}

TEST(BigCdnRouteTest, AbsentPartsContributeNothing) {
  bigcdn::CDNLumoraDnsRoute route = TwoPartRoute();
  route.clear_ipinfo();
  std::vector<bigcdn::LumoraIpInfoItem> items = BuildCandidates(route);
  ASSERT_EQ(3u, items.size());
  EXPECT_EQ("fe80::1", items[0].ip());
  // Numbering follows the list actually built: fe80::1 is number 4 in the full route and number 1
  // here.
  EXPECT_EQ(1, items[0].seq());
  route.clear_ipinfov6();
  EXPECT_TRUE(BuildCandidates(route).empty());
}

TEST(BigCdnRouteTest, CandidatesToTryFollowTheNetwork) {
  std::vector<bigcdn::LumoraIpInfoItem> items = BuildCandidates(TwoPartRoute());
  // Indexes are one below the sequence numbers, so this drops 2 and 5. Of the IPv4 numbers 1 to 3
  // that leaves 1 and 3, of the IPv6 numbers 4 to 6 it leaves 4 and 6.
  items[1].set_status(0);  // given up earlier
  items[4].set_status(0);

  std::vector<int32_t> seqs;
  for (const auto& item : CandidatesToTry(items, /*ipv6_only=*/false))
    seqs.push_back(item.seq());
  EXPECT_EQ((std::vector<int32_t>{1, 3}), seqs);
  seqs.clear();
  for (const auto& item : CandidatesToTry(items, /*ipv6_only=*/true))
    seqs.push_back(item.seq());
  EXPECT_EQ((std::vector<int32_t>{4, 6}), seqs);
}

TEST(BigCdnRouteTest, ReadsTheReplyWithTheRequiredFieldCheck) {
  bigcdn::GetBigCToCAuthKeyRsp reply;
  reply.set_appid("app");
  // The route travels as serialized bytes inside the reply, so there are two messages to parse and
  // either can fail.
  reply.set_cdndnsrulefuf(TwoPartRoute().SerializeAsString());
  bigcdn::CDNLumoraDnsRoute route;
  ASSERT_EQ(RouteResult::kOk, ReadAuthKeyReply(reply, &route));
  EXPECT_EQ(6u, BuildCandidates(route).size());

  bigcdn::GetBigCToCAuthKeyRsp no_app = reply;
  no_app.clear_appid();
  EXPECT_EQ(RouteResult::kNoAppId, ReadAuthKeyReply(no_app, &route));

  // A route whose IPv4 part lacks BackID fails, although nothing reads it.
  bigcdn::CDNLumoraDnsRoute incomplete = TwoPartRoute();
  incomplete.mutable_ipinfo()->clear_backid();
  bigcdn::GetBigCToCAuthKeyRsp bad = reply;
  // The partial form is needed to write a message that lacks a required field.
  bad.set_cdndnsrulefuf(incomplete.SerializePartialAsString());
  EXPECT_EQ(RouteResult::kBadRoute, ReadAuthKeyReply(bad, &route));

  bigcdn::CDNLumoraDnsRoute no_uin = TwoPartRoute();
  no_uin.clear_uin();
  bad.set_cdndnsrulefuf(no_uin.SerializePartialAsString());
  EXPECT_EQ(RouteResult::kBadRoute, ReadAuthKeyReply(bad, &route));

  bad.set_cdndnsrulefuf(std::string("\x0A\x09", 2));  // runs past the end
  EXPECT_EQ(RouteResult::kBadRoute, ReadAuthKeyReply(bad, &route));
  bad.clear_cdndnsrulefuf();  // an empty route lacks Ver and Uin
  EXPECT_EQ(RouteResult::kBadRoute, ReadAuthKeyReply(bad, &route));
}

}  // namespace
}  // namespace bigcdn_protocol
}  // namespace lumora
