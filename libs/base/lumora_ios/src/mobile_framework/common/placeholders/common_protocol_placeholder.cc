// Stand-in for the protocol front end until the protocol layer lands (see
// README.md). Nothing in the tree hands it a task yet; one that arrives is
// refused with an ERROR line, so that it cannot pass unnoticed.

#include "base/logging.h"
#include "protocol/common/common_protocol.h"

CommonProtocol::CommonProtocol(protocol::IOContext* /*context*/,
                               bool /*allow_long_connection*/,
                               int /*reserved*/) {}

CommonProtocol::~CommonProtocol() = default;

void CommonProtocol::DoTask(LumoraProtocolTask* /*task*/, bool /*track*/) {
  LOG(ERROR) << "CommonProtocol: no protocol back end yet, CGI task not run";
}

void CommonProtocol::DoTask(HttpTask* /*task*/, bool /*track*/) {
  LOG(ERROR) << "CommonProtocol: no protocol back end yet, HTTP task not run";
}

void CommonProtocol::CancelTask(const std::string& /*guid*/) {}
