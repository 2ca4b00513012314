// meeting::MeetingService: the facade through which the shell and the
// meeting windows drive a meeting. It owns the room (a VoipInterface made
// for VoIP type 1), is the room's TalkServiceDelegate and relays the room's
// events to its MeetingListeners, and takes two pushes: bus notification
// 121 (booked meetings changed) and service-notifier record 1001 (meeting
// control messages that arrive as conversation messages).
//
//   meeting::MeetingService* meeting = meeting::MeetingService::GetInstance();
//   if (meeting) {
//     meeting->RegisterListener(this);
//     meeting->CreateMeeting(id, [](int code, const std::string& message,
//                                   const std::string& ticket) { ... });
//     meeting->Join(ticket, meeting::VoipType::kLumora, on_joined);
//   }
//
// The business-service registry makes one per profile service manager
// (businiss::BusinissServiceImpl); GetInstance() is null before the first
// and after a reset without context.
//
// Threading: client thread 0 only; CGI replies and room replies come back
// there, bound to a weak pointer of the service. No locks.

#ifndef LOGIC_VOIPTALK_MEETING_SERVICE_MEETING_SERVICE_H_
#define LOGIC_VOIPTALK_MEETING_SERVICE_MEETING_SERVICE_H_

#include <stdint.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/memory/weak_ptr.h"
#include "base/timer/timer.h"
#include "common/notification/notification_observer.h"
#include "common/observer_wrapper.h"
#include "common/service/service_notifier.h"
#include "logic/voiptalk/meeting/control/host_control.h"
#include "logic/voiptalk/meeting/control/meeting_cgi_requests.h"
#include "logic/voiptalk/meeting/control/self_control.h"
#include "logic/voiptalk/meeting/room/talk_service_delegate.h"
#include "logic/voiptalk/meeting/room/voip_interface.h"
#include "logic/voiptalk/meeting/service/meeting_listener.h"
#include "logic/voiptalk/simple_service_base/simple_service_base.h"

class NotificationRegistrationList;

namespace voipapp {
class CmdInfo;
}  // namespace voipapp

namespace meeting {

namespace cgi {
namespace pb {
class CreateVoipMeetingRsp;
class PVControlAckReq;
class PVControlAckResp;
class StartMeetingAppointRsp;
}  // namespace pb
}  // namespace cgi

class MeetingService : public ObserverWrapper<MeetingListener>,
                       public service::SimpleServiceBase,
                       public TalkServiceDelegate,
                       public content::NotificationObserver {
 public:
  using JoinCallback = std::function<void(int, const std::shared_ptr<MeetingInfo>&)>;
  using LeaveCallback = std::function<void(int)>;
  // (code, error message, the room ticket of the create message).
  using CreateCallback = std::function<void(int, const std::string&, const std::string&)>;
  // (code, the booked meeting's id).
  using AppointCallback = std::function<void(int, uint64_t)>;
  template <typename Rsp>
  using CgiCallback = base::Callback<void(long long, const std::string&, const Rsp&)>;

  // Results besides 0.
  static constexpr int kResultNoInterface = 1;
  static constexpr int kResultNoEngine = 3;
  static constexpr int kResultNoTicket = 9;
  // The service-notifier record of synced meeting messages, and the content
  // types of the meeting control messages among them.
  static constexpr int kMeetingMessageRecord = 1001;
  static constexpr uint32_t kContentControlMsg = 2210;
  static constexpr uint32_t kContentControlApplyMsg = 2211;
  static constexpr int kSelfStatusCheckSeconds = 5;

  // The registry's meeting service, or null.
  static MeetingService* GetInstance();

  explicit MeetingService(service::ServiceContext* context);
  // Over |room| in the first slot in place of the room of VoIP type 1.
  MeetingService(service::ServiceContext* context, std::unique_ptr<VoipInterface> room);
  ~MeetingService() override;

  MeetingService(const MeetingService&) = delete;
  MeetingService& operator=(const MeetingService&) = delete;

  // A listener registered again moves to the end of the order; null is
  // ignored.
  void RegisterListener(MeetingListener* listener);
  void RemoveListener(MeetingListener* listener);

  // Joins the room of |ticket| through the interface of |type|. 9 for an
  // empty ticket and 1 without interface, both with the callback run at
  // once; otherwise the room's result. A successful join starts the
  // self-status check.
  virtual int Join(const std::string& ticket, VoipType type, const JoinCallback& callback);
  // Leaves the current room; the server's answer reaches |callback|. 1 when
  // there is no interface (the callback is then not run), else 0.
  virtual int Leave(int reason, const LeaveCallback& callback);
  // 3 without interface.
  virtual int CloseEngineStream();

  // Opens the room of a booked meeting and acknowledges its ticket; the
  // callback always runs once, with the ticket to join with. Returns 0.
  int CreateMeeting(uint64_t meeting_id, const CreateCallback& callback);
  // Books a meeting that starts now from |info|. Returns 0.
  int AppointMeeting(const MeetingInfo& info, const AppointCallback& callback);
  // The provisional description of a meeting not yet joined.
  void MakeDummyMeetingInfo(const voipapp::CmdInfo& command, bool flag, VoipType type);
  void SwitchVoipInterface(VoipType type);
  // No current interface; the self-status check stops.
  void Reset();
  VoipInterface* GetVoipInterface();
  VoipType voip_type() const { return voip_type_; }

  // The profile's logged-in user.
  uint64_t GetSelfCorpId();
  std::shared_ptr<MeetingMember> GetSelfMember();

  // The own microphone and camera, set locally and acknowledged to the
  // server. Unmuting without a microphone or opening without a camera
  // keeps the device off and tells the listeners with |changed| false.
  int SetMuteWithAck(bool mute);
  int SetCamaraWithAck(bool open);
  bool IsMute();
  bool IsLocalOpenCamera();
  int ControlAckMute(bool mute);
  int ControlAckCamara(bool open);
  void MeetingControlAck(const cgi::pb::PVControlAckReq& request,
                         const CgiCallback<cgi::pb::PVControlAckResp>& callback);

  // Every 5 s while joined: re-sends the local device state when the
  // server's view of the own member differs.
  void StartCheckSelfStatus();
  void StopCheckSelfStatus();
  void CheckSelfStatus();
  bool self_status_check_running() const { return self_status_timer_.IsRunning(); }

  // Pushed host-control messages of this meeting (meeting_service_control.cc).
  // |sender_vid| is the meeting message's sender: the own devices follow a
  // control message only when the presenter sent it.
  void HandleControlMsg(const std::string& content, uint64_t sender_vid);
  void HandleControlApplyMsg(uint64_t send_time, const std::string& content);

  // Own-device changes that ask the server first, host control and the
  // meeting CGIs besides booking and creation (meeting_service_control.cc).
  using ControlCallback = SelfControl::ControlCallback;
  int StartupMute();
  int ShutdownMute();
  int StartupCamera();
  int ShutdownCamera();
  int DeviceOpSetMute(bool mute);
  int DeviceOpSetCamara(bool open);
  int ControlSetMuteWithAck(bool is_mute, bool first_control, const ControlCallback& callback, int scene);
  int ControlSetCamaraWithAck(bool is_open, bool first_control, const ControlCallback& callback, int scene);
  int ControlStartupMuteWithAck(bool first_control, const ControlCallback& callback, int scene);
  int ControlShutdownMuteWithAck(bool first_control, const ControlCallback& callback, int scene);
  int ControlStartupCameraWithAck(bool first_control, const ControlCallback& callback, int scene);
  int ControlShutdownCameraWithAck(bool first_control, const ControlCallback& callback, int scene);
  int ControlMute(bool mute, const ControlCallback& callback, int scene);
  int ControlCamara(bool open, const ControlCallback& callback, int scene);

  void PushPVControlApplyMsg(uint64_t unused, const std::string& content);
  std::vector<std::shared_ptr<cgi::pb::PVControlApplyMsg>> GetPVControlApplyMsgList();
  std::shared_ptr<cgi::pb::PVControlApplyMsg> GetPVControlApplyMsgByApplyVid(uint64_t vid);
  void ClearPVControlApplyMsgList();
  void ClearPVControlApplyMsgByApplyVid(uint64_t vid);
  void ClearPVControlApplyMsgByApplyVidAndType(uint64_t vid, uint32_t type);
  void ClearPVControlApplyMsgListByType(uint32_t type);
  bool IsValidPVControlApplyMsg(const std::shared_ptr<cgi::pb::PVControlApplyMsg>& message);
  void HandleReportPVControl(uint64_t unused,
                             const std::string& unused_text,
                             const cgi::pb::PVControlReq& request,
                             const cgi::pb::PVControlResp& response);
  // What a member's window does with a pushed control message.
  RemoteControlPlan PlanRemoteControl(const cgi::pb::PVControlMsg& message, uint64_t sender_vid);
  // The meeting message's sender of the control message the listeners are
  // hearing now (OnControlMsg); 0 outside that delivery.
  uint64_t CurrentControlMsgSender() const;
  // Hooks without effect.
  void HandleAppointChangeMsg(const std::string& content);
  void HandlePVMergeNotify(const std::string& content);
  bool IsPvMergeMsgValid(uint32_t first, uint32_t second);

  // The current meeting; null when no VoIP interface is current.
  std::shared_ptr<MeetingInfo> GetMeetingInfo();
  int MeetingControl(const cgi::pb::PVControlReq& request,
                     const CgiCallback<cgi::pb::PVControlResp>& callback);
  int MeetingPersonalFormReSendCard(
      const cgi::pb::MeetingPersonalFormReSendCardReq& request,
      const CgiCallback<cgi::pb::MeetingPersonalFormReSendCardResp>& callback);
  int GetMeetingShareUrl(const cgi::pb::GetMeetingShareUrlReq& request,
                         const CgiCallback<cgi::pb::GetMeetingShareUrlRsp>& callback);
  int GetMeetingInfoById(const uint64_t& meeting_id,
                         const CgiCallback<cgi::pb::GetMeetingInfoByIdRsp>& callback);
  int MeetingAddMember(const cgi::pb::VoipMeetingAddMemberReq& request,
                       const CgiCallback<cgi::pb::VoipMeetingAddMemberRsp>& callback);
  // The requests the operations above go through.
  MeetingCgiRequests* cgi_requests() { return cgi_requests_.get(); }

  // Devices of the current room.
  std::vector<std::string> GetAudioRecordDeviceList();
  std::vector<std::string> GetAudioPlayDeviceList();
  std::list<std::string> GetCameraList();
  // The level set is not kept.
  int GetFaceBeautyLevel() { return 0; }
  // The presenter tells the server that the booked meeting starts now.
  void RemarkStartMeeting();

  // Devices, video and sharing of the current room (meeting_service_devices.cc);
  // without a room: 0, false or empty.
  int SelectCamera(const std::string& name);
  std::string GetCurrentCamera();
  bool IsSupportFaceBeauty();
  void SetFaceBeautyLevel(int level);
  void EnableVirtualBackground(bool enable, const std::string& image_path);
  void SetVideoMirror(bool mirror);
  int StartVideo(imeeting::IMeetingVideoDevice::EVideoType type);
  int StopVideo(imeeting::IMeetingVideoDevice::EVideoType type);
  std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> CreateRenderView(const std::string& stream_id);
  void DetroyRenderView(const std::string& stream_id);
  int RequestVideos(std::vector<uint64_t> small_vids, std::vector<uint64_t> big_vids);
  // The vid as the only small video; the size is not consulted.
  int RequestVideo(uint64_t vid, imeeting::IMeetingVideoDevice::EVideoStreamSizeType size);
  int RequestScreenVideo(uint64_t sharer_vid);
  uint64_t CurrentSharerClientVid();
  int CurrentShareState();
  bool DocShareStart(const voipsdk::cgi::pb::DSFileInfo& file);
  bool DocShareOperatePage(int page);
  bool DocShareOperatePageScale(int page, int x, int y, int scale);
  bool DocShareOperatePageDrawLine(int page, int from_x, int from_y, int to_x, int to_y, bool end);
  bool DocShareStop();
  bool ScreenShareStart(const std::string& topic);
  // Stops the screen video first.
  bool ScreenShareStop();
  int SelectScreenShare(uint64_t id, const std::string& name);
  std::list<std::string> GetMonitorList();

  static void FetchLumoraUserInfoThroIPC(std::vector<uint64_t> vids,
                                         const std::string& meeting_conv_id,
                                         const LumoraUserInfoCallback& callback);

  // TalkServiceDelegate:
  talk::TalkService* GetTalkService() override;
  void OnError(ErrorType error) override;
  void OnSignallingLinkChanged(bool connected) override;
  void OnMemberJoined(const std::shared_ptr<MeetingMember>& member) override;
  void OnMemberJoinedBatch(const std::vector<std::shared_ptr<MeetingMember>>& members) override;
  void OnMemberLeaved(const std::shared_ptr<MeetingMember>& member) override;
  void OnGroupChanged() override;
  void OnDocShareStart(uint64_t vid, const std::string& topic,
                       const std::vector<std::string>& pages) override;
  void OnDocShareEnd(uint64_t vid) override;
  void OnDocShareOperatePage(int page) override;
  void OnDocShareOperateMove(int x, int y, int scale) override;
  void OnDocShareOperateDrawLineOnPage(int page, int from_x, int from_y, int to_x, int to_y,
                                       bool end, std::string color) override;
  void OnShareError(int code, const std::string& message) override;
  void OnScreenShareError(int code, const std::string& message) override;
  void OnScreenShareStart(uint64_t vid, const std::string& topic) override;
  void OnScreenShareDataReceived(uint64_t vid) override;
  void OnScreenShareSizeUpdated(int width, int height) override;
  void OnScreenShareEnd(uint64_t vid) override;
  uint64_t GetSelfVid() override;
  void OnEngineReady() override;
  void OnAudioRecordDevicesChanged(const std::vector<std::string>& names) override;
  void OnAudioPlayDevicesChanged(const std::vector<std::string>& names) override;
  void OnCameraDeviceChanged(const std::vector<std::string>& names) override;

  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  // TalkServiceDelegate:
  void OnLumoraMemberInfoReady(const std::vector<uint64_t>& vids) override;
  void OnCameraDeviceOccupied() override;
  void OnMicrophoneStartError(int code) override;

 private:
  void OnJoinResult(const JoinCallback& callback, int code, const std::shared_ptr<MeetingInfo>& info);
  void OnLeaveResult(const LeaveCallback& callback, int code);
  void OnCreateMeetingResp(uint64_t meeting_id,
                           const CreateCallback& callback,
                           long long error,
                           const std::string& message,
                           const cgi::pb::CreateVoipMeetingRsp& response);
  void OnAppointMeetingResp(const AppointCallback& callback,
                            long long error,
                            const std::string& message,
                            const cgi::pb::StartMeetingAppointRsp& response);
  void OnReceiveNewQdxMsg(const std::shared_ptr<service::ServiceNotifier::Record>& record,
                          const void* details);
  void HandleVideoConsistency(bool server_open);
  void HandleVoiceConsistency(bool server_muted);
  // Makes the control objects (meeting_service_control.cc).
  void InitControl();

  // What the control objects need of this service.
  class ControlBridge;

  std::unique_ptr<VoipInterface> voip_interface_;
  std::unique_ptr<VoipInterface> second_voip_interface_;  // never filled
  VoipType voip_type_ = VoipType::kNone;
  base::OneShotTimer self_status_timer_;
  std::unique_ptr<NotificationRegistrationList> registrations_;
  // Shared so that files without its definition may destroy it.
  std::shared_ptr<ControlBridge> control_bridge_;
  std::unique_ptr<MeetingCgiRequests> cgi_requests_;
  std::unique_ptr<SelfControl> self_control_;
  std::unique_ptr<HostControl> host_control_;
  base::WeakPtrFactory<MeetingService> weak_factory_{this};
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_SERVICE_MEETING_SERVICE_H_
