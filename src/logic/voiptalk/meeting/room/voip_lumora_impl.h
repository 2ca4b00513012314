// The room over the family's own VoIP signalling protocol: acknowledges the
// join ticket (423), enters the room (415), keeps the member list in step
// (427), says hello while inside (419) and leaves (417). It tracks the
// members and the room's group information, subscribes to remote videos
// (431) and reports to the server (425, 31).
//
// Room states: 0 idle, 1 acknowledged, 2 entering, 3 in the room.
//
// The class is split over files by concern: voip_lumora_impl.cc (life
// cycle), voip_lumora_members.cc (member tracking), voip_lumora_video.cc
// (video subscription) and voip_lumora_share_impl.cc (document and screen
// sharing).
//
// Threading: client thread 0 only. Every reply is bound to a weak pointer;
// all but the ack reply also carry the group id of the room that sent them
// and are dropped when the room has changed since.

#ifndef LOGIC_VOIPTALK_MEETING_ROOM_VOIP_LUMORA_IMPL_H_
#define LOGIC_VOIPTALK_MEETING_ROOM_VOIP_LUMORA_IMPL_H_

#include <stdint.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/bind.h"
#include "base/callback.h"
#include "base/logging.h"
#include "base/memory/weak_ptr.h"
#include "base/timer/timer.h"
#include "logic/voiptalk/meeting/room/engine_id_index.h"
#include "logic/voiptalk/meeting/room/voip_interface.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_audio_device.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_channel.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_device.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_render.h"
#include "logic/voiptalk/voip_impl/imeeting/meeting_factory.h"
#include "logic/voiptalk/voipsdk/talk_service.h"
#include "meeting_model.pb.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "meeting_voipsdk_model.pb.h"

namespace meeting {

class VoipMember;

// The code a failed room reply (acknowledge, entry, exit) hands on to its
// caller: the head's ret when the server set one, else the transport's own
// code.
int FailureCode(int code, int ret);

class VoipLumoraImpl : public VoipInterface,
                       public imeeting::IMeetingChannel::ICallback,
                       public imeeting::IMeetingAudioDevice::ICallback,
                       public imeeting::IMeetingVideoDevice::ICallback,
                       public imeeting::IMeetingVideoRender::ICallback,
                       public talk::TalkServiceObserver {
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
  // Hellos are answered every kHelloPeriodSeconds while the signalling
  // link holds: no answer for this long, or a hello the transport gave up
  // on, tells the delegate the link is lost; the next answer that it is
  // back (TalkServiceDelegate::OnSignallingLinkChanged).
  static constexpr int kLinkLostSeconds = 8;
  // Hellos sent whose answer (or the transport's failure) has not come
  // back yet; a test on a virtual clock steps it only once this is 0.
  int hellos_in_flight_for_testing() const { return hellos_in_flight_; }
  static constexpr int64_t kDefaultSyncPeriodSeconds = 5;
  // Share kinds.
  static constexpr int32_t kShareNone = 0;
  static constexpr int32_t kShareDocument = 1;
  static constexpr int32_t kShareScreen = 2;
  // Share errors besides the server's codes: refused here, or another
  // member's screen or document share in the way.
  static constexpr int kShareErrorRefused = -1;
  static constexpr int kShareErrorScreenConflict = -400008;
  static constexpr int kShareErrorDocConflict = -400009;
  // The server's answer to a start while another member shares.
  static constexpr int kServerShareConflict = 35211;
  // The screen announcement waits this long after a conflict was settled,
  // and the own screen start is followed by member syncs at these delays.
  static constexpr int64_t kScreenAnnounceDelayMs = 300;
  static constexpr int64_t kScreenFirstSyncDelayMs = 600;
  static constexpr int64_t kScreenSecondSyncDelayMs = 2000;

  // The share that runs in the room: at most one.
  struct ShareInfo {
    int32_t state = kShareNone;
    // The sharer's uuid; may be set with state 0 while a share announced
    // in the group information waits for its sharer to join.
    uint32_t shareOwnerUuid = 0;
    // convertId on the wire: the start time in milliseconds for a share
    // started here (or by another device of the same account), else 0.
    uint64_t docShareIdentifier = 0;
  };
  // Camera video sizes asked for.
  static constexpr int32_t kVideoSizeBig = 1;
  static constexpr int32_t kVideoSizeSmall = 2;
  // View scale types: the whole frame, or the view filled.
  static constexpr uint32_t kScaleFit = 2;
  static constexpr uint32_t kScaleFill = 3;
  // device_status_ bits.
  static constexpr int32_t kDeviceNoMicrophone = 1;
  static constexpr int32_t kDeviceNoCamera = 2;
  // Statistics report ids of the engine's reports.
  static constexpr int kReportEngineRecv = 533;
  static constexpr int kReportEngineSend = 534;
  static constexpr int kReportEngineChannel = 535;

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

  // Local devices.
  void MeetingAddMember(const std::vector<meeting::model::pb::PVMergeMember>& members) override;
  bool IsLocalAudioMute() override;
  void SetMute(bool mute) override;
  std::vector<std::string> GetAudioRecordDeviceList() override;
  std::vector<std::string> GetAudioPlayDeviceList() override;
  int StartupCamera() override;
  int ShutdownCamera() override;
  bool IsLocalOpenCamera() override;
  std::list<std::string> GetCameraList() override;
  int SelectCamera(const std::string& name) override;
  std::string GetCurrentCamera() override;
  void SetFaceBeautyLevel(int level) override;
  bool IsSupportFaceBeauty() override;
  void SetVideoMirror(bool mirror) override;
  void EnableVirtualBackground(bool enable, const std::string& image_path) override;
  int StartVideo(imeeting::IMeetingVideoDevice::EVideoType type) override;
  int StopVideo(imeeting::IMeetingVideoDevice::EVideoType type) override;

  // Screen capture, video and rendering.
  int SelectScreenShare(uint64_t id, const std::string& name) override;
  std::list<std::string> GetMonitorList() override;
  std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> CreateRenderView(
      const std::string& stream_id) override;
  void DetroyRenderView(const std::string& stream_id) override;
  int RequestScreenVideo(uint64_t vid) override;
  int RequestVideos(std::vector<uint64_t> small_vids, std::vector<uint64_t> big_vids) override;
  int RequestCameraVideo(uint64_t vid, int size);
  int CancelVideo(uint64_t vid, int size);
  // Requests and cancels camera videos at the video device so that
  // |requested| becomes |wanted|; |changed| are asked again at their new
  // size.
  int RequestVideoOnBatch(const std::vector<uint64_t>& wanted,
                          const std::set<uint64_t>& changed,
                          std::set<uint64_t>& requested);
  void CheckSubscribVideo(const std::string& stream_id);

  // The engine.
  int CloseEngineStream() override;
  bool IsEngineClosed() const { return !channel_; }
  void ResetEngine();
  void StartEngine(const meeting::voipsdk::cgi::pb::SCEnterVoiceRoomResp& reply);
  void StopEngine();
  // Client scene report of the device status when it changed.
  void ReportDeviceStatus();
  // One statistics report item to the server (31).
  void VoipReport(int action_id, const std::string& text);

  // imeeting::IMeetingChannel::ICallback (the reports on the engine's
  // thread, the rest on thread 0; all brought to thread 0):
  void OnJoinSuccess() override;
  void OnError(int code) override;
  void OnReport(const std::string& report, uint64_t value) override;
  void OnNetworkState(uint64_t member_id, int state) override;
  void OnReportRecv(const std::string& report, uint64_t value) override;
  void OnReportSend(const std::string& report) override;
  void OnReportChannel(const std::string& report) override;
  // imeeting::IMeetingAudioDevice::ICallback:
  void OnRecvAudio(uint64_t member_id) override;
  void OnAudioVolumeUpdate(uint64_t engine_id, int volume) override;
  void OnAudioRecordDevicesChanged(const std::vector<std::string>& devices) override;
  void OnAudioPlayDevicesChanged(const std::vector<std::string>& devices) override;
  void OnAudioDeviceStartError(int code) override;
  // imeeting::IMeetingVideoDevice::ICallback:
  void OnCameraVideoReceived(uint64_t engine_id, const std::string& stream_id) override;
  void OnCameraVideoPaused(uint64_t engine_id, const std::string& stream_id) override;
  void OnScreenVideoReceived(uint64_t engine_id, const std::string& stream_id) override;
  void OnScreenVideoPaused(uint64_t engine_id, const std::string& stream_id) override;
  void OnCameraDeviceChanged(const std::vector<std::string>& cameras) override;
  // Any thread: the camera's frame path asks.
  int GetOnStageMembersCount() override;
  void OnVideoStreamUpdate(uint64_t engine_id, const std::string& stream_id, int state) override;
  // imeeting::IMeetingVideoRender::ICallback (the drawing thread):
  void OnD2DRedraw(const char* stream_id) override;
  void OnDrawBegin(const char* stream_id, const char* extra) override;
  void OnDrawEnd(const char* stream_id, const char* extra) override;
  void OnVideoSizeChange(const char* stream_id, const char* extra, int width, int height) override;

  // Enters the acknowledged room; 0, or 3 when not acknowledged.
  int DoJoin(const std::string& ticket, const JoinCallback& callback);

  void SyncBegin();
  void DoSync();
  void StartHello();
  void OnHeartTimerFired();
  void OnHeartTimerTimeoutFired();
  void OnLinkWatchFired();
  // Tells the delegate of a change of the link's state only.
  void ReportSignallingLink(bool connected);

  // Called when the own member's record has been applied.
  void SelfMemberSyncOK();

  // Client scene report (425): the device status and, with |scene_ext_type|
  // 0 or more, one scene entry. 0, or 2 without a room.
  int ReportClientSceneExt(int scene_ext_type, int scene_ext_status);

  // The server's view of the own member.
  bool IsSelfAudioMuteOnServer() override;
  bool IsSelfCameraOpenOnServer() override;

  // Member tracking. A member list of the enter-room or a sync answer;
  // a group change (|notify|: raise OnGroupChanged for a new conference).
  void HandleMemberChanged(
      const google::protobuf::RepeatedPtrField<meeting::voipsdk::pb::VoiceGroupMem>& members);
  void HandleRoomGroupChangeMsg(const meeting::voipsdk::cgi::pb::MsgGnzVoiceGroupChg& msg,
                                bool notify);
  // True in the room only, for the ticket's group id, room id and key.
  bool IsCurrentRoom(const std::string& group_id, int room_id, int64_t room_key);

  // Video subscription over the family engine (431): the whole choice in
  // one request.
  int RequestVideosForLumoraEngine(const std::vector<uint64_t>& small_vids,
                                   const std::vector<uint64_t>& big_vids);
  void UpdateRequestVideosForLumoraEngine();
  static int GetSmallVideoSize() { return kVideoSizeSmall; }

  // Sharing (voip_lumora_share_impl.cc): the state the meeting service
  // reads, the own document and screen shares, and the members' share
  // messages. Every share event reaches the delegate.
  uint64_t CurrentSharerClientVid() override;
  int CurrentShareState() override { return share_info_.state; }
  int GetRoomId() override { return sdk_buff_.roomid(); }
  bool DocShareStart(const meeting::voipsdk::cgi::pb::DSFileInfo& file) override;
  bool DocShareOperatePage(int page) override;
  bool DocShareOperatePageScale(int page, int x, int y, int scale) override;
  bool DocShareOperatePageDrawLine(int page,
                                   int start_x,
                                   int start_y,
                                   int end_x,
                                   int end_y,
                                   bool completed) override;
  bool DocShareStop() override;
  bool ScreenShareStart(const std::string& title) override;
  bool ScreenShareStop() override;

  // The share group information every share message carries.
  meeting::voipsdk::cgi::pb::ShareDocGroupInfo ShareDocGrouInfo();
  // One share message (31 state, 32 operations) to the room.
  void SendShareMsg(const std::string& msg, int type);
  // Ends the local share state, then tells the window.
  void NotifyShareDocError(int code, const std::string& msg);
  void HandleShareExpressBox(const meeting::voipsdk::pb::ExpressBox& box);
  void HandleShareDocStartResponse(int code,
                                   const std::string& msg,
                                   const meeting::voipsdk::cgi::pb::DSShareRsp& rsp);
  void HandleShareScreenStartResponse(int code,
                                      const std::string& msg,
                                      const meeting::voipsdk::cgi::pb::DSShareRsp& rsp,
                                      const std::string& title);
  void SendDocShareStartMsg();
  void SendDocShareEndMsg();
  void NotifyShareDocStart();
  void HandleShareStateMsgDocShareStart(const meeting::voipsdk::cgi::pb::MsgShareDocState& msg);
  void HandleShareStateMsgDocShareEnd(const meeting::voipsdk::cgi::pb::MsgShareDocState& msg);
  void HandleShareStateMsgScreenShareStart(const meeting::voipsdk::cgi::pb::MsgShareDocState& msg);
  void HandleShareStateMsgScreenShareEnd(const meeting::voipsdk::cgi::pb::MsgShareDocState& msg);
  void HandleShareOperationMsgOperatePage(const meeting::voipsdk::cgi::pb::ShareDocOperation& op,
                                          uint32_t member_id);
  void HandleShareOperationMsgOperateZoom(const meeting::voipsdk::cgi::pb::ShareDocOperation& op,
                                          uint32_t member_id);
  void HandleShareOperationMsgOperateShape(const meeting::voipsdk::cgi::pb::ShareDocOperation& op,
                                           uint32_t member_id);

  std::shared_ptr<MeetingMember> GetSelfMember();
  std::shared_ptr<MeetingMember> GetMemberWithVid(uint64_t vid);
  std::shared_ptr<MeetingMember> GetMemberWithUuid(uint32_t uuid);
  std::shared_ptr<MeetingMember> GetMemberWithMemberId(uint32_t member_id);
  uint64_t GetEngineIdByVid(uint64_t vid);
  // The vid of the first member (in vid order) with |engine_id|, or 0.
  uint64_t GetVidByEngineId(uint64_t engine_id);
  uint32_t GetAccountUuid();

  // Fetches user information for |vids|; with |notify| the members' listeners
  // and the delegate hear of it.
  void RefreshLumoraUserInfo(const std::vector<uint64_t>& vids, bool notify);

  // TalkServiceObserver:
  void OnVOIPSDKNewMessage(
      const std::map<uint32_t, std::vector<meeting::voipsdk::cgi::pb::ZhmMsgItem>>& by_type)
      override;
  void OnVOIPSDKRkvSync() override;

  int32_t room_status() const { return room_status_; }
  bool sync_timer_running() const { return sync_timer_.IsRunning(); }
  uint32_t subscription_seq() const { return subscription_seq_; }
  const std::set<uint64_t>& old_video_watch_set() const { return old_video_watch_set_; }

 protected:
  // The corporation's "sync_meeting_member_freq" in seconds; 0 or less
  // means the default period.
  virtual int64_t SyncMemberFreqSetting() const;

  // Hears the talk service's pushes and makes the engine objects.
  void InitRoom(int32_t engine_type);
  void UninitRoom();

  // The engine objects of a factory type; tests give their own.
  virtual imeeting::MeetingEngine CreateEngine(imeeting::MeetingType type);
  // The application proxy's host resolved; the first address or "".
  virtual std::string ResolveProxyHost(const std::string& host, uint16_t port);
  // The local IP stack (1 IPv4, 2 IPv6, 3 both).
  virtual int32_t LocalIPStack();
  // Counts the microphone being muted in the statistics.
  virtual void CountStopAudio();

  int32_t engine_type_ = 0;
  std::shared_ptr<imeeting::IMeetingChannel> channel_;
  std::shared_ptr<imeeting::IMeetingAudioDevice> audio_device_;
  std::shared_ptr<imeeting::IMeetingVideoDevice> video_device_;
  std::shared_ptr<imeeting::IMeetingVideoRender> video_render_;
  // engine stream id -> vid of the member who sends it.
  std::unordered_map<std::string, uint64_t> streamid_vid_;

  // The sharing logic's handlers of pushed share messages and group changes.
  virtual void HandleShareDocConvertResultMsg(
      const meeting::voipsdk::cgi::pb::DSConvertFinishedNotify& msg);
  virtual void HandleShareOperationMsg(const meeting::voipsdk::cgi::pb::MsgShareDocOps& msg);
  virtual void HandleShareStateMsg(const meeting::voipsdk::cgi::pb::MsgShareDocState& msg);
  virtual void CheckShareLogicWithGroupInfoChange(const meeting::voipsdk::pb::VoiceGroupInfo& info);
  void ResetShareState();
  // Wall-clock time, for share identifiers and message times; tests fix it.
  virtual uint64_t NowMilliseconds() const;

  // Sharing state; ResetShareState clears all of it.
  ShareInfo share_info_;
  meeting::voipsdk::cgi::pb::DSPicsInfo share_pics_;
  std::string share_name_;
  // A serialized DocShareInfo from the group information whose sharer has
  // not joined yet.
  std::string pending_share_info_;
  // False once a pushed share-state message has been seen: the group
  // information's snapshot is older than it.
  bool accept_express_box_ = true;
  // Share identifiers whose end or conversion result has been seen; their
  // conversion results are ignored. Lives as long as the room object.
  std::set<uint64_t> handled_convert_ids_;
  // The vid whose screen video the family engine is asked for; 0 none.
  uint64_t requested_screen_vid_ = 0;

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
  // The room hears the talk service's pushes from InitRoom to Leave.
  void ObserveTalk();
  void StopObservingTalk();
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
  // The two reports' replies are only logged.
  void OnClientSceneReportResp(int code,
                               const std::string& text,
                               int ret,
                               int64_t checked,
                               const meeting::voipsdk::cgi::pb::SCVoiceClientSceneReportResp& reply);
  void OnVoipReportResp(int code,
                        const std::string& text,
                        int ret,
                        int64_t checked,
                        const meeting::voipsdk::cgi::pb::SCClientReportResp& reply);
  void OnExitResp(const LeaveCallback& callback,
                  int code,
                  const std::string& text,
                  int ret,
                  int64_t checked,
                  const meeting::voipsdk::cgi::pb::SCExitVoiceRoomResp& reply);

  std::shared_ptr<MeetingMember> NewMemberAdded(const meeting::voipsdk::pb::VoiceGroupMem& record);
  void UpdateMemberStatus(const meeting::voipsdk::pb::VoiceGroupMem& record, bool is_new);
  // |camera_signal|: the member's camera signal when the caller has read
  // it already for this record (reading it logs).
  void CheckAndUpdateOthersCameraStatus(const std::shared_ptr<MeetingMember>& member,
                                        bool is_start,
                                        std::optional<bool> camera_signal = std::nullopt);
  void HandleNewMemberSharing(const std::shared_ptr<MeetingMember>& member);
  // The sharer left: end its share and forget the share state.
  void EndShareOfLeftOwner(const VoipMember& owner);
  // The engine's view after a member list: joined engine ids, the smallest
  // client version and the on-stage count.
  void RecomputeEngineMembers();
  VoipMember* FindVoipMember(uint64_t vid);
  // Runs |task| on client thread 0: at once when called there, else posted
  // and dropped when the room is gone by then.
  void RunOnRoomThread(const base::Closure& task);
  // The member of an engine id, recorded as the sender of |stream_id|;
  // 0 before the room has a record or when nobody has that id.
  uint64_t MapStream(uint64_t engine_id, const std::string& stream_id);
  // A render event of |stream_id| to its member's listeners; |event| gets
  // the video kind of the stream.
  void NotifyRender(const std::string& stream_id,
                    const char* missing_log,
                    const base::Callback<void(MeetingMember*, VideoType)>& event);
  void RequestVideosTask(const std::vector<uint64_t>& small_vids,
                         const std::vector<uint64_t>& big_vids);

  void OnSubscribeResp(uint32_t sub_seq,
                       int code,
                       const std::string& text,
                       int ret,
                       int64_t checked,
                       const meeting::voipsdk::cgi::pb::SCSubscribeLargeVideoResp& reply);

  // Sharing helpers (voip_lumora_share_impl.cc).
  // The share record as the share log lines show it.
  std::string ShareInfoText() const;
  // The own member's uuid; 0 without an own member.
  uint32_t SelfUuid();
  // True when the recorded share is another member's.
  bool SharedByOtherMember();
  bool OwnsDocumentShare();
  // Tells the window of a share error without touching the record.
  void ReportShareError(int code, const std::string& msg);
  // The pages' URLs for the window; entries that are no web address are
  // left empty so that page numbers keep their places.
  std::vector<std::string> SharePageUrls() const;
  bool IsSharedPage(int page) const;
  void SendShareOperation(int type, int page, const std::string& data);
  // End and error events for the share that |new_sharer_uuid| replaces.
  void SettleShareConflict(uint32_t new_sharer_uuid);
  void AnnounceScreenShareStart(const std::shared_ptr<MeetingMember>& sharer);

  void OnLumoraUserInfo(bool notify,
                        const std::vector<uint64_t>& vids,
                        const LumoraUserInfoList& records);

  meeting::model::pb::PVMergeSdkBuff sdk_buff_;
  meeting::voipsdk::pb::SDKCMDConfig sdk_cmd_config_;
  TalkServiceDelegate* delegate_ = nullptr;
  int32_t room_status_ = kRoomIdle;
  base::OneShotTimer hello_timer_;
  base::OneShotTimer hello_timeout_timer_;
  base::OneShotTimer link_watch_timer_;
  bool link_lost_ = false;
  int hellos_in_flight_ = 0;
  base::RepeatingTimer sync_timer_;
  int32_t device_status_ = 0;  // bit 0: no microphone; bit 1: no camera
  // Weak: at a profile switch the talk service dies before the room.
  base::WeakPtr<talk::TalkService> observed_talk_;
  bool self_member_synced_ = false;
  bool engine_joined_ = false;
  std::set<uint64_t> old_video_watch_set_;
  uint32_t subscription_seq_ = 1;
  std::set<uint64_t> lumora_engine_request_big_vid_set_;
  std::set<uint64_t> lumora_engine_request_small_vid_set_;
  // Read by the engine's camera path as well.
  std::atomic<uint32_t> on_stage_members_count_{0};
  // engine id -> vids, so engine reports find their member without a walk.
  EngineIdIndex engine_id_index_;
  bool camera_open_ = false;
  bool audio_open_ = false;
  base::WeakPtrFactory<VoipLumoraImpl> weak_factory_{this};
  // Made on thread 0; the engine's threads copy it to post back.
  base::WeakPtr<VoipLumoraImpl> weak_this_;
};

// Every file of the room sends requests.
template <typename Resp>
void VoipLumoraImpl::VoipRunWeakCallbackInternal(const base::WeakPtr<VoipLumoraImpl>& room,
                                                 const std::string& group_id,
                                                 const Handler<Resp>& handler,
                                                 int code,
                                                 const std::string& text,
                                                 int ret,
                                                 int64_t checked,
                                                 const Resp& reply) {
  if (!room || handler.is_null())
    return;
  if (room->CurrentGroupId() != group_id) {
    LOG(WARNING) << "room reply dropped, group changed from:" << group_id;
    return;
  }
  handler.Run(code, text, ret, checked, reply);
}

template <typename Req, typename Resp>
void VoipLumoraImpl::SendGuarded(const Req& request, meeting::voipsdk::cgi::pb::CsCmd cmd, const Handler<Resp>& handler) {
  talk::TalkService* talk = delegate_ ? delegate_->GetTalkService() : nullptr;
  if (!talk)
    return;
  talk->SdkRequest<Req, Resp>(
      request, cmd,
      base::Bind(&VoipLumoraImpl::VoipRunWeakCallbackInternal<Resp>, weak_factory_.GetWeakPtr(),
                 GetMeetingInfo()->voip_group_id, handler),
      sdk_cmd_config_, true);
}

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_ROOM_VOIP_LUMORA_IMPL_H_
