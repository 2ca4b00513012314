// The room's view of the meeting service: the events it raises and the few
// things it asks for. The meeting service implements it.
//
// Threading: client thread 0 only.

#ifndef LOGIC_VOIPTALK_MEETING_ROOM_TALK_SERVICE_DELEGATE_H_
#define LOGIC_VOIPTALK_MEETING_ROOM_TALK_SERVICE_DELEGATE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "logic/voiptalk/meeting/room/meeting_info.h"

namespace talk {
class TalkService;
}  // namespace talk

namespace meeting {

// Errors the room raises.
enum ErrorType : int32_t {
  kErrorMemberRemoved = 4,
  kErrorHelloTimeout = 6,
};

class TalkServiceDelegate {
 public:
  virtual talk::TalkService* GetTalkService() = 0;
  virtual void OnDocShareStart(uint64_t vid, const std::string& url,
                               const std::vector<std::string>& pages) = 0;
  virtual void OnDocShareEnd(uint64_t vid) = 0;
  virtual void OnDocShareOperatePage(int page) = 0;
  virtual void OnDocShareOperateMove(int x, int y, int scale) = 0;
  virtual void OnDocShareOperateDrawLineOnPage(int page, int from_x, int from_y, int to_x,
                                               int to_y, bool end, std::string color) = 0;
  virtual void OnShareError(int code, const std::string& message) = 0;
  virtual void OnScreenShareError(int code, const std::string& message) = 0;
  virtual void OnScreenShareStart(uint64_t vid, const std::string& stream_id) = 0;
  virtual void OnScreenShareDataReceived(uint64_t vid) = 0;
  virtual void OnScreenShareSizeUpdated(int width, int height) = 0;
  virtual void OnScreenShareEnd(uint64_t vid) = 0;
  virtual void OnError(ErrorType error) = 0;
  virtual void OnMemberJoined(const std::shared_ptr<MeetingMember>& member) = 0;
  virtual void OnMemberJoinedBatch(const std::vector<std::shared_ptr<MeetingMember>>& members) = 0;
  virtual void OnMemberLeaved(const std::shared_ptr<MeetingMember>& member) = 0;
  virtual void OnGroupChanged() = 0;
  virtual uint64_t GetSelfVid() = 0;
  virtual void OnEngineReady() = 0;
  virtual void OnAudioRecordDevicesChanged(const std::vector<std::string>& names) = 0;
  virtual void OnAudioPlayDevicesChanged(const std::vector<std::string>& names) = 0;
  virtual void OnCameraDeviceChanged(const std::vector<std::string>& names) = 0;
  virtual void OnLumoraMemberInfoReady(const std::vector<uint64_t>& vids) = 0;
  virtual void OnCameraDeviceOccupied() = 0;
  // The own microphone could not start (refused or no device): |code| 1
  // access restricted, 2 denied, else the device's status.
  virtual void OnMicrophoneStartError(int /*code*/) {}
  // While in the room: the signalling link stopped answering the room's
  // hellos (false), or answers again (true). Told on changes only.
  virtual void OnSignallingLinkChanged(bool /*connected*/) {}

 protected:
  // Not deleted through this interface.
  ~TalkServiceDelegate() = default;
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_ROOM_TALK_SERVICE_DELEGATE_H_
