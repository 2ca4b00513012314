// A room that does nothing, for tests: every operation of VoipInterface
// answers 0, false or an empty value, so a test's fake overrides only what
// it scripts.

#ifndef LOGIC_VOIPTALK_MEETING_CONTROL_STUB_VOIP_INTERFACE_TEST_UTIL_H_
#define LOGIC_VOIPTALK_MEETING_CONTROL_STUB_VOIP_INTERFACE_TEST_UTIL_H_

#include <stdint.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "logic/voiptalk/meeting/room/voip_interface.h"

namespace meeting {
namespace test {

// Stateless: nothing passed in is stored, so a setter never changes what a getter answers. A fake
// derived from this class must keep whatever state its test needs.
class StubVoipInterface : public VoipInterface {
 public:
  // The delegate is dropped, so this room raises no events. A fake that has to report something
  // must override this and keep the pointer.
  void SetTalkServiceDelegate(TalkServiceDelegate*) override {}
  void MakeDummyMeetingInfo(const voipapp::CmdInfo&, bool) override {}
  // Returns 0 without running the callback, as Ack and Leave do too. A test that waits for the
  // outcome of a join must override this and run the callback itself.
  int Join(const std::string&, const JoinCallback&) override { return 0; }
  int Ack(const std::string&, const JoinCallback&) override { return 0; }
  int Leave(int, const LeaveCallback&) override { return 0; }
  void MeetingAddMember(const std::vector<model::pb::PVMergeMember>&) override {}
  // The one answer that is not 0, false or empty: local audio reads as muted, even after
  // SetMute(false). A test that needs an open microphone must override it.
  bool IsLocalAudioMute() override { return true; }
  void SetMute(bool) override {}
  std::vector<std::string> GetAudioRecordDeviceList() override { return {}; }
  std::vector<std::string> GetAudioPlayDeviceList() override { return {}; }
  int SelectScreenShare(uint64_t, const std::string&) override { return 0; }
  std::list<std::string> GetMonitorList() override { return {}; }
  // There is no view to draw into, so code under test gets a null pointer here unless a fake
  // supplies one.
  std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> CreateRenderView(const std::string&) override {
    return nullptr;
  }
  void DetroyRenderView(const std::string&) override {}
  int RequestScreenVideo(uint64_t) override { return 0; }
  int StartVideo(imeeting::IMeetingVideoDevice::EVideoType) override { return 0; }
  int StopVideo(imeeting::IMeetingVideoDevice::EVideoType) override { return 0; }
  int RequestVideos(std::vector<uint64_t>, std::vector<uint64_t>) override { return 0; }
  int StartupCamera() override { return 0; }
  int ShutdownCamera() override { return 0; }
  // Stays false even after StartupCamera has returned 0.
  bool IsLocalOpenCamera() override { return false; }
  std::list<std::string> GetCameraList() override { return {}; }
  int SelectCamera(const std::string&) override { return 0; }
  std::string GetCurrentCamera() override { return std::string(); }
  void SetFaceBeautyLevel(int) override {}
  bool IsSupportFaceBeauty() override { return false; }
  void SetVideoMirror(bool) override {}
  void EnableVirtualBackground(bool, const std::string&) override {}
  bool IsSelfAudioMuteOnServer() override { return false; }
  bool IsSelfCameraOpenOnServer() override { return false; }
  int CloseEngineStream() override { return 0; }
};

}  // namespace test
}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_CONTROL_STUB_VOIP_INTERFACE_TEST_UTIL_H_
