// The room applying enter-room and sync answers of 1,000 and 10,000
// members, and building one video subscription over 1,000, each beside a
// floor measured in the same run. The room logs to a scrambled log file as
// the program does. The floor of an answer parses the same bytes, updates a
// map of member records, compares the status fields the notifications
// need, and writes as many log lines as the room wrote, with snprintf and
// fwrite, each flushed as the program's log file flushes every line.
// Rounds are repeated; the median ratios are printed at the end.
// Goal (Release): answers within 2x of their floor.
//
//   build/src/logic/voiptalk/meeting/room/meeting_room_benchmarks

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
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
#include "common/logging/logging.h"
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

// Caps the subscription list in RunRounds: vids 1001 to 1999 are asked for small and vid 1000
// large, 1,000 in all.
constexpr int kSubscriptionMembers = 1000;
// Far above the vids Records hands out (1000 + i), so the own record never collides with a
// member's and the map sizes come out as members + 1.
constexpr uint64_t kSelfVid = 1ull << 40;

// Log lines the room writes, counted on their way to the log file.
logging::LogMessageHandlerFunction g_file_handler = nullptr;
// Never reset; a caller takes the difference of two readings to get the lines of one step.
size_t g_room_lines = 0;

// Null until main points it at a local map, which must outlive the time CountLogLine is installed.
std::map<std::pair<std::string, int>, size_t>* g_lines_by_source = nullptr;

// Counts the line, then passes it on to the file handler and returns that handler's result, so the
// cost of writing stays in the room's time. g_file_handler has to be set before this is installed.
bool CountLogLine(int severity, const char* file, int line, logging::LogLine& text) {
  ++g_room_lines;
  if (g_lines_by_source)
    ++(*g_lines_by_source)[{file, line}];
  return g_file_handler(severity, file, line, text);
}

// Stands in for the network: the room's requests are kept in a list instead of being sent, and
// RunRounds fetches them with Last and feeds replies through Answer.
class KeptTasksTalkService final : public talk::TalkService {
 public:
  using talk::TalkService::TalkService;
  void ScheduleTask(::VoipProtocolTask* task, bool) override { tasks.push_back(task); }
  // Searches from the newest task back, so a repeated command yields its latest request. Null when
  // there is none, which Answer treats as fatal.
  scoped_refptr<::VoipProtocolTask> Last(rkv::CsCmd cmd) const {
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
      if ((*it)->cmd() == cmd)
        return *it;
    }
    return nullptr;
  }
  // Holds a reference to each request, so its callback stays usable until RunRounds clears the
  // list at the end of a round.
  std::vector<scoped_refptr<::VoipProtocolTask>> tasks;
};

// The event handlers are empty, so the room's times include making the notifications but no work
// done in response. GetTalkService leads the room to the kept tasks, and GetSelfVid matches the
// first record made by Records.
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

// The fields depend on |index| and |vid| alone, except the type 3 scene status, which follows
// |camera_on|. Two records of one member that differ in |camera_on| therefore differ in exactly
// one field.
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

// Returns |members| + 1 records with the own one first. It takes index |members|, one past the
// last loop index, so its uuid and member id stay unique: with 1,000 members it gets uuid 11000
// and member id 1001.
google::protobuf::RepeatedPtrField<vpb::VoiceGroupMem> Records(int members, bool camera_on) {
  google::protobuf::RepeatedPtrField<vpb::VoiceGroupMem> records;
  *records.Add() = Record(kSelfVid, members, camera_on);
  for (int i = 0; i < members; ++i)
    *records.Add() = Record(1000 + static_cast<uint64_t>(i), i, camera_on);
  return records;
}

// What the floor keeps of a member between answers.
struct FloorMember {
  vpb::VoiceGroupMem record;
};

// The first entry of the type wins. -1 for a missing entry keeps "not present" distinct from
// status 0, so an entry that first appears with status 0 still counts as a change.
int32_t SceneStatus(const vpb::VoiceGroupMem& record, int32_t type) {
  for (const auto& ext : record.clientsceneextlist()) {
    if (ext.sceneexttype() == type)
      return ext.sceneextstatus();
  }
  return -1;
}

// The floor of one answer: parse it, update the member map, compare the
// fields the notifications look at, and write |lines| log lines.
template <typename Reply, typename ListOf>
double TimeFloor(const std::string& bytes,
                 ListOf list_of,
                 std::map<uint64_t, FloorMember>* members,
                 size_t lines,
                 FILE* log) {
  // The clock covers parsing, the map update and the log lines. The room is handed the same
  // serialized bytes, so parsing has to be inside here too.
  const auto start = std::chrono::steady_clock::now();
  Reply reply;
  if (!reply.ParseFromString(bytes))
    exit(1);
  // Printed in each log line below, which gives the comparisons a visible use and keeps them from
  // being optimized away.
  size_t changes = 0;
  for (const vpb::VoiceGroupMem& record : list_of(reply)) {
    // A vid seen for the first time gets an empty record here, so the enter answer is compared
    // with defaults and the sync answer with what the enter answer left. For 1,000 members the
    // sync pass counts 1,001 changes, the camera status of each record.
    FloorMember& kept = (*members)[record.qdxmember().vid()];
    // A reference into the map, not a copy: the comparisons must come before kept.record is
    // overwritten, or they would compare the new record with itself.
    const vpb::VoiceGroupMem& old = kept.record;
    changes += old.status() != record.status();
    changes += old.conference_ability_flag() != record.conference_ability_flag();
    changes += SceneStatus(old, 3) != SceneStatus(record, 3);
    changes += SceneStatus(old, 10) != SceneStatus(record, 10);
    changes += SceneStatus(old, 7) != SceneStatus(record, 7);
    kept.record = record;
  }
  // Flushed line by line, as the program's log file is, so that a crash
  // loses nothing.
  char line[256];
  for (size_t i = 0; i < lines; ++i) {
    // The fixed text is under 100 characters and two 64-bit counts add at most 40 digits, so the
    // line fits the buffer and |size| is the number of bytes really in it.
    const int size = snprintf(line, sizeof(line),
                              "(12345:03-05 10:11:12.345) [WARNING:voip_lumora_members.cc(150)] "
                              "member change:%zu status:%zu reason:0\n",
                              i, changes);
    fwrite(line, 1, static_cast<size_t>(size), log);
    fflush(log);
  }
  return SecondsSince(start);
}

// The floor of a subscription: the uuids of the wanted vids looked up in a
// plain map and put into the request.
double TimePlainSubscription(const google::protobuf::RepeatedPtrField<vpb::VoiceGroupMem>& records,
                             const std::vector<uint64_t>& small) {
  // Filled before the clock starts, because the room already holds its members when RequestVideos
  // is called.
  std::map<uint64_t, vpb::VoiceGroupMem> copy;
  for (const vpb::VoiceGroupMem& record : records)
    copy[record.qdxmember().vid()] = record;
  const auto start = std::chrono::steady_clock::now();
  rkv::CSSubscribeLargeVideoReq request;
  request.set_roomid(901);
  request.set_roomkey(5555);
  request.set_ownerusername(std::string());
  // at() throws for an unknown vid, so |small| may hold only vids found in |records|.
  for (uint64_t vid : small)
    request.add_subluuids(copy.at(vid).uuid());
  const std::string bytes = request.SerializeAsString();
  // Read before the check below, so that only building and serializing the request are timed.
  const double seconds = SecondsSince(start);
  if (bytes.empty())
    exit(1);
  return seconds;
}

// Plays the server: runs the request's callback on the spot, then drains the message loop. Work
// the room posts while handling the reply is thus finished, and timed, before this returns, and
// requests it leads to are in the task list for the next Last.
void Answer(const scoped_refptr<::VoipProtocolTask>& task, const std::string& reply) {
  if (!task) {
    fprintf(stderr, "the room sent no request to answer\n");
    exit(1);
  }
  rkv::Head head;
  task->callback().Run(head, true, 0, 200, reply);
  base::RunLoop().RunUntilIdle();
}

// Divides round by round and takes the median of the ratios, which isn't the ratio of the medians:
// room 2, 6, 3 over floor 1, 2, 3 gives ratios 2, 3, 1 and prints 2, while the medians give 3 / 2
// = 1.5. |plain| needs at least as many entries as |ours|.
void PrintRatio(const char* what, const std::vector<double>& ours, const std::vector<double>& plain) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i)
    ratios.push_back(ours[i] / plain[i]);
  printf("%-36s room %9.3f ms  floor %8.3f ms  median ratio %6.2f\n", what, Median(ours) * 1e3,
         Median(plain) * 1e3, Median(ratios));
}

// Entry i of both lists belongs to the same round, so each push to one needs a push to the other.
struct Times {
  std::vector<double> room;
  std::vector<double> floor;
};

// Rounds of one room size: join, the enter answer, the sync answer, and
// (for the subscription size) one subscription; each beside its floor.
void RunRounds(int members,
               int rounds,
               KeptTasksTalkService* talk,
               QuietDelegate* delegate,
               FILE* floor_log,
               Times* enter_times,
               Times* sync_times,
               Times* subscribe_times) {
  meeting::model::pb::PVMergeSdkBuff ticket;
  ticket.set_servergroupid("voip-bench");
  ticket.set_roomid(901);
  ticket.set_roomkey(5555);
  const auto entered = Records(members, false);
  // Same members as |entered| with the camera status flipped, so the sync answer carries a real
  // change for each of them.
  const auto synced = Records(members, true);
  rkv::SCVoiceAckResp ack;
  ack.set_groupid("voip-bench");
  rkv::SCEnterVoiceRoomResp enter;
  enter.set_groupid("voip-bench");
  enter.set_roomid(901);
  enter.set_roomkey(5555);
  *enter.mutable_members() = entered;
  const std::string enter_bytes = enter.SerializeAsString();
  std::vector<uint64_t> small;
  // Starts at 1 because vid 1000 is the one requested large.
  for (int i = 1; i < std::min(members, kSubscriptionMembers); ++i)
    small.push_back(1000 + static_cast<uint64_t>(i));

  for (int round = 0; round < rounds; ++round) {
    // A new room and a new floor map each round, so that the enter answer always meets an empty
    // member list on both sides.
    meeting::VoipLumoraImpl room;
    room.SetTalkServiceDelegate(delegate);
    room.Join(ticket.SerializeAsString(), meeting::VoipInterface::JoinCallback());
    // The enter request must be in the task list once this answer is handled, or the next Answer
    // ends the program.
    Answer(talk->Last(rkv::Cmd_RKV_CSVoiceAckReq), ack.SerializeAsString());
    std::map<uint64_t, FloorMember> floor_members;

    // The floor has to write as many lines as the room did for this answer. It writes with fwrite,
    // past the log handler, so its own lines don't raise the counter.
    size_t lines = g_room_lines;
    auto start = std::chrono::steady_clock::now();
    Answer(talk->Last(rkv::Cmd_RKV_CSEnterVoiceRoomReq), enter_bytes);
    enter_times->room.push_back(SecondsSince(start));
    // The lambda returns a reference; returning by value would add a copy of the whole list to the
    // floor's time.
    enter_times->floor.push_back(TimeFloor<rkv::SCEnterVoiceRoomResp>(
        enter_bytes, [](const rkv::SCEnterVoiceRoomResp& reply) -> const auto& { return reply.members(); },
        &floor_members, g_room_lines - lines, floor_log));

    rkv::SCVoiceSyncMemberResp sync;
    sync.set_cur_maxseq(static_cast<uint64_t>(round) + 10);
    *sync.mutable_list()->mutable_grpmemlist() = synced;
    const std::string sync_bytes = sync.SerializeAsString();
    lines = g_room_lines;
    start = std::chrono::steady_clock::now();
    Answer(talk->Last(rkv::Cmd_RKV_CSVoiceSyncMemberReq), sync_bytes);
    sync_times->room.push_back(SecondsSince(start));
    // Uses the map the enter floor filled, so this call must follow it within the round.
    sync_times->floor.push_back(TimeFloor<rkv::SCVoiceSyncMemberResp>(
        sync_bytes,
        [](const rkv::SCVoiceSyncMemberResp& reply) -> const auto& { return reply.list().grpmemlist(); },
        &floor_members, g_room_lines - lines, floor_log));
    // Both answers must have landed on the same vids, 1,001 for 1,000 members. Any other size
    // means the floor did a different amount of work and the ratios would mean nothing.
    if (floor_members.size() != static_cast<size_t>(members) + 1)
      exit(1);

    if (subscribe_times) {
      // Only the call itself is timed; the message loop isn't drained before the clock is read.
      start = std::chrono::steady_clock::now();
      room.RequestVideos(small, {1000});
      subscribe_times->room.push_back(SecondsSince(start));
      subscribe_times->floor.push_back(TimePlainSubscription(entered, small));
    }

    // Leaving comes first, then the kept requests are dropped unanswered, and the loop is drained
    // while |room| still exists, since it is destroyed at the end of this block.
    room.Leave(0, meeting::VoipInterface::LeaveCallback());
    talk->tasks.clear();
    base::RunLoop().RunUntilIdle();
  }
}

}  // namespace

int main() {
  base::AtExitManager at_exit;
  base::ScopedTempDir runtime_dir;
  base::ScopedTempDir profile;
  base::ScopedTempDir app_data;
  base::ScopedTempDir logs;
  if (!runtime_dir.CreateUniqueTempDir() || !profile.CreateUniqueTempDir() ||
      !app_data.CreateUniqueTempDir() || !logs.CreateUniqueTempDir())
    return 1;
  // The program's log set-up: a scrambled file, WARNING and up.
  const std::string log_path = logs.GetPath().Append("room.log").value();
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  // Points into |log_path|, which therefore has to stay alive and unchanged while the settings are
  // used.
  settings.log_file = log_path.c_str();
  settings.scramble = true;
  if (!logging::InitLogging(settings))
    return 1;
  // Thread id and timestamp on, process id and tick count off: the same shape as the prefix of the
  // floor's lines.
  logging::SetLogItems(false, true, true, false);
  logging::SetMinLogLevel(logging::LOG_WARNING);
  // Taken after InitLogging and before CountLogLine is installed; taken later, it would return
  // CountLogLine itself, which would then call itself without end.
  g_file_handler = logging::GetLogMessageHandler();
  std::map<std::pair<std::string, int>, size_t> lines_by_source;
  g_lines_by_source = &lines_by_source;
  logging::SetLogMessageHandler(&CountLogLine);
  // In the same directory as the room's log, so both are written to the same file system.
  FILE* floor_log = fopen(logs.GetPath().Append("floor.log").value().c_str(), "a");
  if (!floor_log)
    return 1;

  // The runtime directory, like the app data and profile paths below, is a temporary one, so the
  // run works on fresh directories that are removed when main returns.
  setenv("XDG_RUNTIME_DIR", runtime_dir.GetPath().value().c_str(), 1);
  ipc::SetIPCDelegate(ipc::test::ProcessTestDelegate());
  base::PathService::Override(base::DIR_APP_DATA, app_data.GetPath());

  // Must exist before the redirections, which take this thread's task runner. With UI and IO both
  // on this thread, their tasks run inside Answer's RunUntilIdle and so fall within the measured
  // time.
  base::MessageLoopForIO loop;
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
  content::NotificationServiceImpl bus;
  FakeServiceContext context;
  context.set_profile_path(profile.GetPath());
  context.mutable_user_info()->set_uin(1688850001ULL);
  ::TalkProtocolSettings talk_settings;
  talk_settings.long_link.host = "127.0.0.1";
  talk_settings.long_link.port = 9;
  talk_settings.short_link_host = "127.0.0.1";
  talk_settings.app_id = "0123456789abcdefghi";
  KeptTasksTalkService talk(&context, talk_settings);
  // Keeps a plain pointer to |talk|, so it is declared after it and destroyed before it.
  QuietDelegate delegate(&talk);

  Times enter_1k, sync_1k, subscribe_1k, enter_10k, sync_10k;
  RunRounds(1000, 15, &talk, &delegate, floor_log, &enter_1k, &sync_1k, &subscribe_1k);
  // Fewer rounds at the larger size, and the null pointer skips the subscription.
  RunRounds(10000, 5, &talk, &delegate, floor_log, &enter_10k, &sync_10k, nullptr);
  const size_t room_lines = g_room_lines;
  // Puts the plain file handler back before the counts are read, so that |lines_by_source| no
  // longer changes and isn't used after it is destroyed.
  logging::SetLogMessageHandler(g_file_handler);

  PrintRatio("enter-room answer, 1,000 members", enter_1k.room, enter_1k.floor);
  PrintRatio("sync answer, 1,000 members", sync_1k.room, sync_1k.floor);
  PrintRatio("enter-room answer, 10,000 members", enter_10k.room, enter_10k.floor);
  PrintRatio("sync answer, 10,000 members", sync_10k.room, sync_10k.floor);
  PrintRatio("subscription over 1,000 members", subscribe_1k.room, subscribe_1k.floor);
  printf("log lines written by the room (and the floors): %zu; the most frequent:\n", room_lines);
  std::vector<std::pair<size_t, std::pair<std::string, int>>> frequent;
  // The count goes first in the pair, so that the sort orders by it.
  for (const auto& entry : lines_by_source)
    frequent.push_back({entry.second, entry.first});
  // Sorting through reverse iterators puts the largest pair at the front: counts 3, 9, 5 become 9,
  // 5, 3. Equal counts fall back to file name and line, also descending.
  std::sort(frequent.rbegin(), frequent.rend());
  for (size_t i = 0; i < frequent.size() && i < 8; ++i) {
    printf("  %9zu  %s:%d\n", frequent[i].first, frequent[i].second.first.c_str(),
           frequent[i].second.second);
  }
  // Closed before main returns, when the temporary directory holding it is deleted.
  fclose(floor_log);
  // Both redirections end while |loop| is still alive, in the reverse of the order they were made.
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  return 0;
}
