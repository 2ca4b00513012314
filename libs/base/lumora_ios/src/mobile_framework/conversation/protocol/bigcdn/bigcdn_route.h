// The upload candidates of a CDN route, read from the reply to command 414.
//
// The reply carries the app id and, serialised, the route: IPv4 and IPv6
// parts, each with front and back address lists, host names and an auth
// key. Every address becomes one candidate, numbered from 1 across the
// whole list (front IPv4, back IPv4, front IPv6, back IPv6); the number is
// the `seq` of the handshake sent to it.
//
//   bigcdn::CDNLumoraDnsRoute route;
//   if (ReadAuthKeyReply(reply, &route) != RouteResult::kOk)
//     return Fail();
//   auto candidates = BuildCandidates(route);
//   for (const auto& item : CandidatesToTry(candidates, ipv6_only))
//     SendHandshake(item);
//
// Pure functions of their arguments; callable on any thread.

#ifndef CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_ROUTE_H_
#define CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_ROUTE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "conversation/protocol/bigcdn/protoc/bigcdn_cgi.pb.h"

namespace lumora {
namespace bigcdn_protocol {

enum class RouteResult {
  kOk,
  kNoAppId,   // the reply's appid is empty: the upload cannot go on
  kBadRoute,  // cdndnsrulefuf does not parse or lacks a required field
};

// Checks the reply and parses its route with the required-field check.
// Anything but kOk comes with an error line.
RouteResult ReadAuthKeyReply(const bigcdn::GetBigCToCAuthKeyRsp& reply,
                             bigcdn::CDNLumoraDnsRoute* route);

// The dotted text of an IPv4 address carried as an int32 whose least
// significant byte is the first octet: 0x0100007F is "127.0.0.1".
std::string Ipv4Text(int32_t packed);

// Every address of the route as a candidate, in list order, `seq` from 1.
// IPv6 candidates carry `is_ipv4` = 0 (present); IPv4 candidates leave it
// unset, reading 1. `status` stays unset (1, may be chosen).
std::vector<bigcdn::LumoraIpInfoItem> BuildCandidates(
    const bigcdn::CDNLumoraDnsRoute& route);

// The candidates to handshake with on this network: only the IPv6 ones
// when only IPv6 is reachable, otherwise the IPv4 ones; a candidate whose
// `status` is 0 was given up and is not tried again. List order is kept.
std::vector<bigcdn::LumoraIpInfoItem> CandidatesToTry(
    const std::vector<bigcdn::LumoraIpInfoItem>& candidates,
    bool ipv6_only);

}  // namespace bigcdn_protocol
}  // namespace lumora

#endif  // CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_ROUTE_H_
