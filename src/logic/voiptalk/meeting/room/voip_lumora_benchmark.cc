// The room applying a 1,000-member enter-room answer and a 1,000-member
// sync answer, and building one video subscription over those members,
// each beside a plain copy of the same records (into a map by vid, the
// copy every apply has to make at least). Rounds are repeated; the median
// ratios are printed at the end.
//
//   build/src/logic/voiptalk/meeting/room/meeting_room_benchmarks

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/files/scoped_temp_dir.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "login/login_util.h"
#include "network/benchmark_test_util.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/ipc/test/ipc_test_support.h"

namespace {

namespace rkv = ::meeting::voipsdk::cgi::pb;
namespace vpb = ::meeting::voipsdk::pb;
using network::benchmark::Median;
using network::benchmark::SecondsSince;

constexpr int kMembers = 1000;
constexpr int kRounds = 15;
constexpr uint64_t kSelfVid = 1ull << 40;

class KeptTasksTalkService final : public talk::TalkService {
 public:
  using talk::TalkService::TalkService;
  void ScheduleTask(::VoipProtocolTask* task, bool) override { tasks.push_back(task); }
  scoped_refptr<::VoipProtocolTask> Last(rkv::CsCmd cmd) const {
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
      if ((*it)->cmd() == cmd)
        return *it;
    }
    return nullptr;
  }
  std::vector<scoped_refptr<::VoipProtocolTask>> tasks;
};

class QuietDelegate final : public meeting::TalkServiceDelegate {
 public:
  explicit QuietDelegate(talk::TalkService* talk) : talk_(talk) {}
  talk::TalkService* GetTalkService() override { return talk_; }
  void OnDocShareStart(uint64_t, const std::string&, const std::vector<std::string>&) override {}
  void OnDocShareEnd(uint64_t) override {}
  void OnDocShareOperatePage(int) override {}
  void OnDocShareOperateMove(int, int, int) override {}
  void OnDocShareOperateDrawLineOnPage(int, int, int, int, int, bool, std::string) override {}
  void OnShareError(int, const std::string&) override {}
  void OnScreenShareError(int, const std::string&) override {}
  void OnScreenShareStart(uint64_t, const std::string&) override {}
  void OnScreenShareDataReceived(uint64_t) override {}
  void OnScreenShareSizeUpdated(int, int) override {}
  void OnScreenShareEnd(uint64_t) override {}
  void OnError(meeting::ErrorType) override {}
  void OnMemberJoined(const std::shared_ptr<meeting::MeetingMember>&) override {}
  void OnMemberJoinedBatch(const std::vector<std::shared_ptr<meeting::MeetingMember>>&) override {}
  void OnMemberLeaved(const std::shared_ptr<meeting::MeetingMember>&) override {}
  void OnGroupChanged() override {}
  uint64_t GetSelfVid() override { return kSelfVid; }
  void OnEngineReady() override {}
  void OnAudioRecordDevicesChanged(const std::vector<std::string>&) override {}
  void OnAudioPlayDevicesChanged(const std::vector<std::string>&) override {}
  void OnCameraDeviceChanged(const std::vector<std::string>&) override {}
  void OnLumoraMemberInfoReady(const std::vector<uint64_t>&) override {}
  void OnCameraDeviceOccupied() override {}

 private:
  talk::TalkService* talk_;
};

vpb::VoiceGroupMem Record(uint64_t vid, int index, bool camera_on) {
  vpb::VoiceGroupMem record;
  record.set_uuid(static_cast<uint32_t>(10000 + index));
  record.set_status(10);
  record.set_memberid(index + 1);
  record.set_clientver(300 + index % 7);
  record.set_conference_ability_flag(2);
  record.set_zfpalias("member-" + std::to_string(index));
  record.mutable_qdxmember()->set_vid(vid);
  vpb::VoiceClientSceneExt* audio = record.add_clientsceneextlist();
  audio->set_sceneexttype(10);
  audio->set_sceneextstatus(1);
  vpb::VoiceClientSceneExt* camera = record.add_clientsceneextlist();
  camera->set_sceneexttype(3);
  camera->set_sceneextstatus(camera_on ? 1 : 0);
  return record;
}

google::protobuf::RepeatedPtrField<vpb::VoiceGroupMem> Records(bool camera_on) {
  google::protobuf::RepeatedPtrField<vpb::VoiceGroupMem> records;
  *records.Add() = Record(kSelfVid, kMembers, camera_on);
  for (int i = 0; i < kMembers; ++i)
    *records.Add() = Record(1000 + static_cast<uint64_t>(i), i, camera_on);
  return records;
}

// The floor: every record copied into a map by vid.
double TimePlainCopy(const google::protobuf::RepeatedPtrField<vpb::VoiceGroupMem>& records) {
  const auto start = std::chrono::steady_clock::now();
  std::map<uint64_t, std::shared_ptr<vpb::VoiceGroupMem>> copy;
  for (const vpb::VoiceGroupMem& record : records)
    copy[record.qdxmember().vid()] = std::make_shared<vpb::VoiceGroupMem>(record);
  const double seconds = SecondsSince(start);
  if (copy.size() != static_cast<size_t>(records.size()))
    exit(1);
  return seconds;
}

// The floor of a subscription: the uuids of the wanted vids looked up in a
// plain map and put into the request.
double TimePlainSubscription(const google::protobuf::RepeatedPtrField<vpb::VoiceGroupMem>& records,
                             const std::vector<uint64_t>& small) {
  std::map<uint64_t, vpb::VoiceGroupMem> copy;
  for (const vpb::VoiceGroupMem& record : records)
    copy[record.qdxmember().vid()] = record;
  const auto start = std::chrono::steady_clock::now();
  rkv::CSSubscribeLargeVideoReq request;
  request.set_roomid(901);
  request.set_roomkey(5555);
  request.set_ownerusername(std::string());
  for (uint64_t vid : small)
    request.add_subluuids(copy.at(vid).uuid());
  const std::string bytes = request.SerializeAsString();
  const double seconds = SecondsSince(start);
  if (bytes.empty())
    exit(1);
  return seconds;
}

void Answer(const scoped_refptr<::VoipProtocolTask>& task, const google::protobuf::Message& reply) {
  if (!task) {
    fprintf(stderr, "the room sent no request to answer\n");
    exit(1);
  }
  rkv::Head head;
  task->callback().Run(head, true, 0, 200, reply.SerializeAsString());
  base::RunLoop().RunUntilIdle();
}

void PrintRatio(const char* what, const std::vector<double>& ours, const std::vector<double>& plain) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i)
    ratios.push_back(ours[i] / plain[i]);
  printf("%-34s room %9.3f ms  plain %8.3f ms  median ratio %7.1f\n", what, Median(ours) * 1e3,
         Median(plain) * 1e3, Median(ratios));
}

}  // namespace

int main() {
  base::AtExitManager at_exit;
  logging::SetLogMessageHandler(&network::benchmark::DropLogLine);
  base::ScopedTempDir runtime_dir;
  base::ScopedTempDir profile;
  base::ScopedTempDir app_data;
  if (!runtime_dir.CreateUniqueTempDir() || !profile.CreateUniqueTempDir() ||
      !app_data.CreateUniqueTempDir())
    return 1;
  setenv("XDG_RUNTIME_DIR", runtime_dir.GetPath().value().c_str(), 1);
  ipc::SetIPCDelegate(ipc::test::ProcessTestDelegate());
  base::PathService::Override(base::DIR_APP_DATA, app_data.GetPath());

  base::MessageLoopForIO loop;
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
  content::NotificationServiceImpl bus;
  FakeServiceContext context;
  context.set_profile_path(profile.GetPath());
  context.mutable_user_info()->set_uin(1688850001ULL);
  ::TalkProtocolSettings settings;
  settings.long_link.host = "127.0.0.1";
  settings.long_link.port = 9;
  settings.short_link_host = "127.0.0.1";
  settings.app_id = "0123456789abcdefghi";
  KeptTasksTalkService talk(&context, settings);
  QuietDelegate delegate(&talk);

  meeting::model::pb::PVMergeSdkBuff ticket;
  ticket.set_servergroupid("voip-bench");
  ticket.set_roomid(901);
  ticket.set_roomkey(5555);
  const auto entered = Records(false);
  const auto synced = Records(true);
  std::vector<uint64_t> small;
  for (int i = 1; i < kMembers; ++i)
    small.push_back(1000 + static_cast<uint64_t>(i));

  std::vector<double> enter_times, sync_times, subscribe_times;
  std::vector<double> copy_enter, copy_sync, plain_subscribe;
  for (int round = 0; round < kRounds; ++round) {
    meeting::VoipLumoraImpl room;
    room.SetTalkServiceDelegate(&delegate);
    room.Join(ticket.SerializeAsString(), meeting::VoipInterface::JoinCallback());
    rkv::SCVoiceAckResp ack;
    ack.set_groupid("voip-bench");
    Answer(talk.Last(rkv::Cmd_RKV_CSVoiceAckReq), ack);

    rkv::SCEnterVoiceRoomResp enter;
    enter.set_groupid("voip-bench");
    enter.set_roomid(901);
    enter.set_roomkey(5555);
    *enter.mutable_members() = entered;
    auto start = std::chrono::steady_clock::now();
    Answer(talk.Last(rkv::Cmd_RKV_CSEnterVoiceRoomReq), enter);
    enter_times.push_back(SecondsSince(start));
    copy_enter.push_back(TimePlainCopy(entered));

    rkv::SCVoiceSyncMemberResp sync;
    sync.set_cur_maxseq(static_cast<uint64_t>(round) + 10);
    *sync.mutable_list()->mutable_grpmemlist() = synced;
    start = std::chrono::steady_clock::now();
    Answer(talk.Last(rkv::Cmd_RKV_CSVoiceSyncMemberReq), sync);
    sync_times.push_back(SecondsSince(start));
    copy_sync.push_back(TimePlainCopy(synced));

    start = std::chrono::steady_clock::now();
    room.RequestVideos(small, {1000});
    subscribe_times.push_back(SecondsSince(start));
    plain_subscribe.push_back(TimePlainSubscription(entered, small));

    room.Leave(0, meeting::VoipInterface::LeaveCallback());
    talk.tasks.clear();
    base::RunLoop().RunUntilIdle();
  }
  PrintRatio("enter-room answer, 1,000 members", enter_times, copy_enter);
  PrintRatio("sync answer, 1,000 members", sync_times, copy_sync);
  PrintRatio("subscription over 1,000 members", subscribe_times, plain_subscribe);
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  return 0;
}
