// The room over the family's own VoIP signalling protocol: acknowledges the
// join ticket (423), enters the room (415), keeps the member list in step
// (427), says hello while inside (419) and leaves (417).
//
// Room states: 0 idle, 1 acknowledged, 2 entering, 3 in the room.
//
// Threading: client thread 0 only. Every reply is bound to a weak pointer;
// all but the ack reply also carry the group id of the room that sent them
// and are dropped when the room has changed since.

#ifndef LOGIC_VOIPTALK_MEETING_ROOM_VOIP_LUMORA_IMPL_H_
#define LOGIC_VOIPTALK_MEETING_ROOM_VOIP_LUMORA_IMPL_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "base/callback.h"
#include "base/memory/weak_ptr.h"
#include "base/timer/timer.h"
#include "logic/voiptalk/meeting/room/voip_interface.h"
#include "logic/voiptalk/voipsdk/talk_service.h"
#include "meeting_model.pb.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "meeting_voipsdk_model.pb.h"

namespace meeting {

class VoipLumoraImpl : public VoipInterface {
 public:
  enum RoomStatus : int32_t {
    kRoomIdle = 0,
    kRoomAcked = 1,
    kRoomEntering = 2,
    kRoomJoined = 3,
  };
  // Join results besides 0.
  static constexpr int kResultBusy = 2;
  static constexpr int kResultNotAcked = 3;
  static constexpr int kResultNoRoomId = 5;
  // The code an acknowledgement's callback gets when nothing could be sent
  // (the transport's failure code).
  static constexpr int kResultNoTalkService = 1;
  // The exit reason sent when the caller gives none, and the one for a
  // failed enter-room.
  static constexpr int kExitReasonDefault = 100;
  static constexpr int kExitReasonException = 109;
  static constexpr int kHelloPeriodSeconds = 5;
  static constexpr int kHelloTimeoutSeconds = 62;
  static constexpr int64_t kDefaultSyncPeriodSeconds = 5;

  // A reply step; bound to the room unretained, since the runner checks
  // the room is alive first.
  template <typename Resp>
  using Handler = typename talk::SdkReplyHandler<Resp>::Callback;

  VoipLumoraImpl();
  ~VoipLumoraImpl() override;

  VoipLumoraImpl(const VoipLumoraImpl&) = delete;
  VoipLumoraImpl& operator=(const VoipLumoraImpl&) = delete;

  void SetTalkServiceDelegate(TalkServiceDelegate* delegate) override;
  void MakeDummyMeetingInfo(const voipapp::CmdInfo& command, bool unused) override;
  int Join(const std::string& ticket, const JoinCallback& callback) override;
  int Ack(const std::string& ticket, const JoinCallback& callback) override;
  int Leave(int reason, const LeaveCallback& callback) override;

  // Enters the acknowledged room; 0, or 3 when not acknowledged.
  int DoJoin(const std::string& ticket, const JoinCallback& callback);

  void SyncBegin();
  void DoSync();
  void StartHello();
  void OnHeartTimerFired();
  void OnHeartTimerTimeoutFired();

  // Called when the own member's record has been applied.
  void SelfMemberSyncOK();

  // Client scene report (425): the device status and, with |scene_ext_type|
  // 0 or more, one scene entry. 0, or 2 without a room.
  int ReportClientSceneExt(int scene_ext_type, int scene_ext_status);

  // The server's view of the own member.
  bool IsSelfAudioMuteOnServer() override;
  bool IsSelfCameraOpenOnServer() override;

  std::shared_ptr<MeetingMember> GetSelfMember();
  std::shared_ptr<MeetingMember> GetMemberWithVid(uint64_t vid);
  std::shared_ptr<MeetingMember> GetMemberWithUuid(uint32_t uuid);
  std::shared_ptr<MeetingMember> GetMemberWithMemberId(uint32_t member_id);
  uint64_t GetEngineIdByVid(uint64_t vid);

  // Fetches user information for |vids|; with |notify| the members' listeners
  // and the delegate hear of it.
  void RefreshLumoraUserInfo(const std::vector<uint64_t>& vids, bool notify);

  int32_t room_status() const { return room_status_; }
  bool sync_timer_running() const { return sync_timer_.IsRunning(); }

 protected:
  // The corporation's "sync_meeting_member_freq" in seconds; 0 or less
  // means the default period.
  virtual int64_t SyncMemberFreqSetting() const;

  // The engine's life (built elsewhere); the room keeps the engine type.
  virtual void InitRoom(int32_t engine_type);
  void UninitRoom();

 private:
  // The runner of every room reply but the ack's: runs |handler| only while
  // the room exists and still has the group id the request was sent for.
  template <typename Resp>
  static void VoipRunWeakCallbackInternal(const base::WeakPtr<VoipLumoraImpl>& room,
                                          const std::string& group_id,
                                          const Handler<Resp>& handler,
                                          int code,
                                          const std::string& text,
                                          int ret,
                                          int64_t checked,
                                          const Resp& reply);
  template <typename Req, typename Resp>
  void SendGuarded(const Req& request,
                   meeting::voipsdk::cgi::pb::CsCmd cmd,
                   const Handler<Resp>& handler);

  std::string CurrentGroupId() const;
  void SetTalkRoute(uint32_t route_id);

  void OnAckResp(const meeting::model::pb::PVMergeSdkBuff& ticket,
                 const meeting::voipsdk::pb::SDKCMDConfig& config,
                 const JoinCallback& callback,
                 int code,
                 const std::string& text,
                 int ret,
                 int64_t checked,
                 const meeting::voipsdk::cgi::pb::SCVoiceAckResp& reply);
  void OnEnterRoomResp(const JoinCallback& callback,
                       int code,
                       const std::string& text,
                       int ret,
                       int64_t checked,
                       const meeting::voipsdk::cgi::pb::SCEnterVoiceRoomResp& reply);
  void OnSyncResp(int code,
                  const std::string& text,
                  int ret,
                  int64_t checked,
                  const meeting::voipsdk::cgi::pb::SCVoiceSyncMemberResp& reply);
  void OnHelloResp(int code,
                   const std::string& text,
                   int ret,
                   int64_t checked,
                   const meeting::voipsdk::cgi::pb::SCVoiceRoomHelloResp& reply);
  void OnExitResp(const LeaveCallback& callback,
                  int code,
                  const std::string& text,
                  int ret,
                  int64_t checked,
                  const meeting::voipsdk::cgi::pb::SCExitVoiceRoomResp& reply);

  // Adds or updates the members of a server list.
  void HandleMemberChanged(
      const google::protobuf::RepeatedPtrField<meeting::voipsdk::pb::VoiceGroupMem>& members);

  void OnLumoraUserInfo(bool notify,
                        const std::vector<uint64_t>& vids,
                        const LumoraUserInfoList& records);

  int32_t engine_type_ = 0;
  meeting::model::pb::PVMergeSdkBuff sdk_buff_;
  meeting::voipsdk::pb::SDKCMDConfig sdk_cmd_config_;
  TalkServiceDelegate* delegate_ = nullptr;
  int32_t room_status_ = kRoomIdle;
  base::OneShotTimer hello_timer_;
  base::OneShotTimer hello_timeout_timer_;
  base::RepeatingTimer sync_timer_;
  int32_t device_status_ = 0;  // bit 0: no microphone; bit 1: no camera
  bool self_member_synced_ = false;
  bool engine_joined_ = false;
  base::WeakPtrFactory<VoipLumoraImpl> weak_factory_{this};
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_ROOM_VOIP_LUMORA_IMPL_H_
