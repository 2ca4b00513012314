// libFuzzer target: any bytes as what reaches the local port. The first byte
// picks the road: either the bytes are the stream of one connection, cut
// into frames as the listener cuts them (in pieces of a size the byte also
// gives), each frame's first component then handed to the package layer as
// one message; or they are a run of messages (each a 16-bit little-endian
// length and its bytes) handed to the package layer directly, to be cut into
// packages and parsed against three pending requests, and each also parsed
// as one package body.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/callback.h"
#include "base/logging.h"
#include "utils/ipc/ipc_delegate.h"
#include "utils/ipc/ipc_package.h"
#include "utils/ipc/port_transport.h"

namespace {

// Runs what the package posts at once, so that reply callbacks and the
// details of notifications are built and used too.
class InlineDelegate final : public ipc::IPCDelegate {
 public:
  bool PostToUIThread(const tracked_objects::Location&, const base::Closure& task) override {
    task.Run();
    return true;
  }
  bool PostToFileThread(const tracked_objects::Location&, const base::Closure& task) override {
    task.Run();
    return true;
  }
  void Notify(int, const void*, const void*) override {}
  void OnIPCNotification(const std::string&, const std::string&) override {}
};

void IgnoreReply(std::shared_ptr<rapidjson::Document> reply) {
  if (reply && reply->IsObject())
    (void)reply->MemberCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  if (size == 0)
    return 0;
  static InlineDelegate delegate;
  IPCPackage package(&delegate);
  for (int i = 0; i < 3; ++i) {
    package.CreateNewRequestJSONCommand("lumora_isActive", package.CreateNewRequestJSONData(),
                                        base::Bind(&IgnoreReply));
  }

  const uint8_t mode = data[0];
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  if (mode & 1) {
    ipc::FrameReader reader;
    const size_t piece = (mode >> 1) + 1;
    for (size_t at = 0; at < length; at += piece) {
      std::vector<ipc::PortMessage> frames;
      std::string error;
      const bool ok = reader.Feed(bytes + at, std::min(piece, length - at), &frames, &error);
      for (const ipc::PortMessage& frame : frames)
        package.HandleReceivedData(frame.components.empty() ? std::string() : frame.components[0]);
      if (!ok)
        break;
    }
  } else {
    size_t at = 0;
    while (at + 2 <= length) {
      const size_t message_size = static_cast<uint8_t>(bytes[at]) |
                                  static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
      at += 2;
      const size_t take = std::min(message_size, length - at);
      const std::string message(bytes + at, take);
      package.HandleReceivedData(message);
      // The message as one package body too, so that any text reaches the
      // reader whatever its first bytes.
      package.ParseResponseJSONPackage(message);
      at += take;
    }
  }
  return 0;
}
