// libFuzzer target: what the big CDN and its route CGI answer. The first
// input byte chooses the reader (its value modulo 4); the rest is its input:
//   0  a reply package as it comes off the wire: cut, then read as the
//      envelope each of the four answers expects;
//   1  the same with the rest as the head section alone, framed by the
//      target, so that inputs reach the envelope's reader;
//   2  the auth-key CGI's reply, its route read and turned into the
//      candidates to try on either network;
//   3  the same with the rest as the serialised route alone, inside a
//      reply with an app id.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "conversation/protocol/bigcdn/bigcdn_packages.h"
#include "conversation/protocol/bigcdn/bigcdn_route.h"
#include "google/protobuf/stubs/logging.h"

namespace {

namespace cdn = lumora::bigcdn_protocol;

void ReplyPackage(const std::string& wire) {
  std::shared_ptr<cdn::BigCdnUploadResponsePackage> reply;
  if (!cdn::CutReplyPackage(wire, 7, &reply))
    return;
  if (!reply || reply->part_number != 7 || reply->message.size() > wire.size())
    abort();
  for (bigcdn::Chirrac2cMsg::Type type :
       {bigcdn::Chirrac2cMsg::CMD_HandshakeRsp, bigcdn::Chirrac2cMsg::CMD_UploadInitRsp,
        bigcdn::Chirrac2cMsg::CMD_UploadPartRsp, bigcdn::Chirrac2cMsg::CMD_UploadFinishRsp}) {
    bigcdn::Chirrac2cMsg envelope;
    if (cdn::ParseRspPackage(reply, type, &envelope) && envelope.type() != type)
      abort();
  }
}

void Route(const bigcdn::GetBigCToCAuthKeyRsp& reply) {
  bigcdn::CDNLumoraDnsRoute route;
  if (cdn::ReadAuthKeyReply(reply, &route) != cdn::RouteResult::kOk)
    return;
  const std::vector<bigcdn::LumoraIpInfoItem> candidates = cdn::BuildCandidates(route);
  const size_t v6 = cdn::CandidatesToTry(candidates, true).size();
  const size_t v4 = cdn::CandidatesToTry(candidates, false).size();
  if (v4 + v6 != candidates.size())
    abort();  // every fresh candidate is tried on one network or the other
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    google::protobuf::SetLogHandler(nullptr);  // a missing field is no news here
    return true;
  }();
  (void)quiet;
  if (size == 0)
    return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      ReplyPackage(rest);
      break;
    case 1:
      ReplyPackage(cdn::BigCdnPackageHead::Pack(static_cast<uint32_t>(rest.size()), 0) + rest);
      break;
    case 2: {
      bigcdn::GetBigCToCAuthKeyRsp reply;
      if (reply.ParseFromString(rest))
        Route(reply);
      break;
    }
    case 3: {
      bigcdn::GetBigCToCAuthKeyRsp reply;
      reply.set_appid("app");
      reply.set_cdndnsrulefuf(rest);
      Route(reply);
      break;
    }
  }
  return 0;
}
