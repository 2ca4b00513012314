#include "conversation/protocol/bigcdn/bigcdn_route.h"

#include "base/logging.h"

namespace lumora {
namespace bigcdn_protocol {

namespace {

using Items = std::vector<bigcdn::LumoraIpInfoItem>;

bigcdn::LumoraIpInfoItem* AddCandidate(const std::string& domain,
                                       const std::string& authkey,
                                       Items* out) {
  out->emplace_back();
  bigcdn::LumoraIpInfoItem* item = &out->back();
  item->set_domain(domain);
  item->set_authkey(authkey);
  item->set_seq(static_cast<int32_t>(out->size()));
  return item;
}

template <typename List>
void AddIpv4(const List& addresses,
             const std::string& domain,
             const std::string& authkey,
             Items* out) {
  for (int32_t packed : addresses)
    AddCandidate(domain, authkey, out)->set_ip(Ipv4Text(packed));
}

template <typename List>
void AddIpv6(const List& addresses,
             const std::string& domain,
             const std::string& authkey,
             Items* out) {
  for (const std::string& address : addresses) {
    bigcdn::LumoraIpInfoItem* item = AddCandidate(domain, authkey, out);
    item->set_ip(address);
    item->set_is_ipv4(0);
  }
}

}  // namespace

RouteResult ReadAuthKeyReply(const bigcdn::GetBigCToCAuthKeyRsp& reply,
                             bigcdn::CDNLumoraDnsRoute* route) {
  if (reply.appid().empty()) {
    LOG(ERROR) << "big-CDN auth key reply without an app id";
    return RouteResult::kNoAppId;
  }
  if (!route->ParseFromString(reply.cdndnsrulefuf())) {
    LOG(ERROR) << "big-CDN route of " << reply.cdndnsrulefuf().size()
               << " bytes does not parse or lacks a required field";
    return RouteResult::kBadRoute;
  }
  return RouteResult::kOk;
}

std::string Ipv4Text(int32_t packed) {
  const uint32_t bits = static_cast<uint32_t>(packed);
  std::string text;
  for (int shift = 0; shift < 32; shift += 8) {
    if (shift)
      text += '.';
    text += std::to_string((bits >> shift) & 0xFF);
  }
  return text;
}

std::vector<bigcdn::LumoraIpInfoItem> BuildCandidates(
    const bigcdn::CDNLumoraDnsRoute& route) {
  Items out;
  if (route.has_ipinfo()) {
    const bigcdn::CDNLumoraIpInfo& v4 = route.ipinfo();
    AddIpv4(v4.frontiplist(), v4.frontdomain(), v4.authkey(), &out);
    AddIpv4(v4.backiplist(), v4.backdomain(), v4.authkey(), &out);
  }
  if (route.has_ipinfov6()) {
    const bigcdn::CDNLumoraIpInfoV6& v6 = route.ipinfov6();
    AddIpv6(v6.frontiplist(), v6.frontdomain(), v6.authkey(), &out);
    AddIpv6(v6.backiplist(), v6.backdomain(), v6.authkey(), &out);
  }
  return out;
}

std::vector<bigcdn::LumoraIpInfoItem> CandidatesToTry(
    const std::vector<bigcdn::LumoraIpInfoItem>& candidates,
    bool ipv6_only) {
  Items out;
  for (const bigcdn::LumoraIpInfoItem& item : candidates) {
    const bool is_ipv6 = item.is_ipv4() == 0;
    if (is_ipv6 == ipv6_only && item.status() != 0)
      out.push_back(item);
  }
  return out;
}

}  // namespace bigcdn_protocol
}  // namespace lumora
