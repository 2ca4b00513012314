// libFuzzer target: any bytes as the main client's package stream, with one
// request waiting for its reply, so that framing, the package parse and the
// reply matching all run.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/logging.h"
#include "utils/ipc/ipc_delegate.h"
#include "utils/ipc/ipc_package.h"

namespace {

// Threads do not run here: posted replies and notifications are dropped.
class DroppingDelegate final : public ipc::IPCDelegate {
 public:
  bool PostToUIThread(const tracked_objects::Location&, const base::Closure&) override {
    return false;
  }
  bool PostToFileThread(const tracked_objects::Location&, const base::Closure&) override {
    return false;
  }
  void Notify(int, const void*, const void*) override {}
  void OnIPCNotification(const std::string&, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  DroppingDelegate delegate;
  IPCPackage package(&delegate);
  package.CreateNewRequestJSONCommand("lumora_isActive", package.CreateNewRequestJSONData(),
                                      IPCReplyCallback());
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  package.HandleReceivedData(bytes);
  package.ParseResponseJSONPackage(bytes);
  return 0;
}
