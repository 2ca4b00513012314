// An engine callback that ignores every call, for the tests, fuzzers and
// benchmarks of the loopback engine: each overrides only the calls it
// watches (mostly OnOpenSuccess, OnError and the decoded frames of
// EventNotify_MP).
//
//   class ShownFrames final : public test::IgnoringEngineCallback {
//    public:
//     void EventNotify_MP(long frame, int size, int member, int type, int,
//                         uint64_t) override { ... }
//   };
//
// Threading: the calls come on the engine's threads, as the engine makes
// them; a subclass that keeps what it sees locks it.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_ENGINE_CALLBACK_TEST_UTIL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_ENGINE_CALLBACK_TEST_UTIL_H_

#include <stdint.h>

#include <string>

#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/live_con_engine.h"

namespace test {

class IgnoringEngineCallback : public MultiMediaComponent::ILiveConEngineCallback {
 public:
  void OnOpenSuccess(bool) override {}
  void OnError(int, bool) override {}
  void OnNotify(int) override {}
  void OnReportEngineRecv(const std::string&, int) override {}
  void OnReportEngineSend(const std::string&) override {}
  void OnReportChannel(const std::string&) override {}
  void OnNetLevelChange(int, char, bool) override {}
  void EventNotify(long, int) override {}
  void RecveVideoPacket(void*, int) override {}
  void OnChannelSampleReport(bool, int, int, int) override {}
  void EventNotify_MP(long, int, int, int, int, uint64_t) override {}
  void StatusNotify_MP(int, int, int) override {}
  void OnRecvRawData(unsigned char*, int, int) override {}

 protected:
  ~IgnoringEngineCallback() = default;
};

}  // namespace test

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_ENGINE_CALLBACK_TEST_UTIL_H_
