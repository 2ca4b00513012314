// libFuzzer target: what the signalling server and the other members send a
// joined room: pushed messages (group changes, document conversions, share
// operations and share states), member lists, and the bodies of the
// replies to the room's own requests, among the local user's share
// operations. The room is joined as its tests join it; the engine and the
// meeting service are the tests' fakes.
//
// Input: a run of events, each one byte of kind and a piece behind a
// 2-byte big-endian length. Kinds (modulo 8):
//   0  a pushed message: the piece's first byte chooses its type (modulo 5:
//      group change, conversion finished, share operations, share state,
//      another type), the rest is its data;
//   1  the same, with the data in protobuf text form (so that seeds read
//      as the tests' fixtures);
//   2  a member list: an enter-room reply's members;
//   3  the same in text form;
//   4  the oldest request not yet answered, answered with the piece;
//   5  that request failed;
//   6  a share operation of the local user, chosen by the piece's first
//      byte (modulo 7), with its further bytes as page and positions;
//   7  a member sync, as a push asks for it.
//
// However the server and the members answer, the room holds a bounded
// number of requests: each event starts at most a few.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>

#include "base/at_exit.h"
#include "base/logging.h"
#include "base/test/fuzz_scratch_folder.h"
#include "logic/voiptalk/meeting/room/voip_lumora_test_util.h"

namespace meeting {
namespace {

namespace rkv = ::meeting::voipsdk::cgi::pb;
using room_test::FakeDelegate;
using room_test::RecordingTalkService;
using room_test::TestRoom;

constexpr char kServerGroup[] = "srv-group";
constexpr size_t kMaxOpenRequests = 256;

struct Environment {
  Environment() : folder(base::test::FuzzScratchFolder("room_notifications_fuzzer")) {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
    if (!base::PathService::Override(base::DIR_APP_DATA, folder.Append("app")))
      abort();
    LoginUtil::ResetDeviceIdForTesting();
    context.set_profile_path(folder.Append("profile"));
    context.mutable_user_info()->set_uin(1688850001ULL);
    settings.long_link.host = "127.0.0.1";
    settings.long_link.port = 9;
    settings.short_link_host = "127.0.0.1";
    settings.app_id = "0123456789abcdefghi";
    talk::TalkService::TalkSessionInfo record;
    record.set_openid("1688850001");
    record.set_uuin(room_test::kSelfUuin);
    record.set_session_key("0123456789abcdef");
    record.set_device_id("device-1");
    record.set_route_id(44);
    talk::TalkSessionStore store(context.GetProfilePath());
    if (!store.Save(record.SerializeAsString()))
      abort();
    mock->RunUntilIdle();
    talk.reset(new RecordingTalkService(&context, settings));
    talk->LoadSessionInfo();
    delegate.talk = talk.get();
  }

  base::AtExitManager exit_manager;
  base::MessageLoopForIO loop;
  base::ScopedMockTimeMessageLoopTaskRunner mock;
  content::NotificationServiceImpl bus;
  const base::FilePath folder;
  FakeServiceContext context;
  ::TalkProtocolSettings settings;
  std::unique_ptr<RecordingTalkService> talk;
  FakeDelegate delegate;
};

bool Answer(Environment* environment, const scoped_refptr<::VoipProtocolTask>& task,
            const std::string& body, bool success) {
  rkv::Head head;
  task->callback().Run(head, success, 0, 200, body);
  environment->mock->RunUntilIdle();
  return true;
}

bool Join(Environment* environment, TestRoom* room) {
  if (room->Join(room_test::Ticket(901), base::Bind([](int, const std::shared_ptr<MeetingInfo>&) {})) != 0)
    return false;
  const auto acks = environment->talk->Of(rkv::Cmd_RKV_CSVoiceAckReq);
  if (acks.empty())
    return false;
  rkv::SCVoiceAckResp ack;
  ack.set_groupid("ack-reply-group");
  model::pb::MeetingAppoint appoint;
  appoint.set_voip_groupid(kServerGroup);
  ack.mutable_groupinfo()->mutable_conferenceinfo()->set_meeting_info(appoint.SerializeAsString());
  Answer(environment, acks.back(), ack.SerializeAsString(), true);
  const auto enters = environment->talk->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq);
  if (enters.empty())
    return false;
  rkv::SCEnterVoiceRoomResp enter;
  enter.set_groupid(kServerGroup);
  *enter.add_members() = room_test::Member(room_test::kSelfVid, 3);
  enter.mutable_members(0)->set_uuid(room_test::kSelfUuin);
  *enter.add_members() = room_test::Member(room_test::kOtherVid, 4);
  enter.mutable_members(1)->set_uuid(77);
  Answer(environment, enters.back(), enter.SerializeAsString(), true);
  return room->room_status() == VoipLumoraImpl::kRoomJoined;
}

// Text that does not read is the input's affair: not logged.
class SilentErrors final : public google::protobuf::io::ErrorCollector {
 public:
  void AddError(int, google::protobuf::io::ColumnNumber, const std::string&) override {}
};

bool ParseText(const std::string& text, google::protobuf::Message* message) {
  SilentErrors errors;
  google::protobuf::TextFormat::Parser parser;
  parser.RecordErrorsTo(&errors);
  return parser.ParseFromString(text, message);
}

// |text| in protobuf text form as |T|, serialized; the text itself when it
// does not read.
template <typename T>
std::string FromText(const std::string& text) {
  T message;
  if (!ParseText(text, &message))
    return text;
  return message.SerializeAsString();
}

std::string MessageData(uint32_t type, const std::string& text) {
  switch (type) {
    case rkv::EM_MSG_MV_VOICEGROUP_CHG:
      return FromText<rkv::MsgGnzVoiceGroupChg>(text);
    case rkv::EM_MSG_DSConvertFinishedNotify:
      return FromText<rkv::DSConvertFinishedNotify>(text);
    case rkv::EM_MSG_ShareDocOps:
      return FromText<rkv::MsgShareDocOps>(text);
    case rkv::EM_MSG_ShareDocState:
      return FromText<rkv::MsgShareDocState>(text);
  }
  return text;
}

int Byte(const std::string& piece, size_t index) {
  return index < piece.size() ? static_cast<uint8_t>(piece[index]) : 0;
}

void ShareOperation(TestRoom* room, const std::string& piece) {
  switch (Byte(piece, 0) % 7) {
    case 0: {
      rkv::DSFileInfo file;
      file.set_type("pdf");
      file.set_size(4096);
      file.set_digest("0123456789abcdef0123456789abcdef");
      file.set_digesttype(rkv::DS_DIGEST_MD5);
      file.set_name(piece.size() > 1 ? piece.substr(1) : "deck.pdf");
      room->DocShareStart(file);
      break;
    }
    case 1:
      room->DocShareOperatePage(Byte(piece, 1) - 8);
      break;
    case 2:
      room->DocShareOperatePageScale(Byte(piece, 1), Byte(piece, 2) - 128, Byte(piece, 3) - 128,
                                     Byte(piece, 4));
      break;
    case 3:
      room->DocShareOperatePageDrawLine(Byte(piece, 1), Byte(piece, 2), Byte(piece, 3), Byte(piece, 4),
                                        Byte(piece, 5), Byte(piece, 6) % 2 == 0);
      break;
    case 4:
      room->DocShareStop();
      break;
    case 5:
      room->ScreenShareStart(piece.size() > 1 ? piece.substr(1) : "my screen");
      break;
    case 6:
      room->ScreenShareStop();
      break;
  }
}

}  // namespace
}  // namespace meeting

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace meeting;
  static Environment* environment = new Environment();
  static const uint32_t kTypes[] = {rkv::EM_MSG_MV_VOICEGROUP_CHG, rkv::EM_MSG_DSConvertFinishedNotify,
                                    rkv::EM_MSG_ShareDocOps, rkv::EM_MSG_ShareDocState,
                                    rkv::EM_MSG_ShareDocConflictNotify};
  RecordingTalkService* talk = environment->talk.get();
  talk->tasks.clear();
  environment->delegate.log.clear();
  auto room = std::make_unique<TestRoom>(&environment->delegate.log);
  room->real_share_handlers = true;
  room->now_ms = 1700000000123ULL;
  room->SetTalkServiceDelegate(&environment->delegate);
  if (!Join(environment, room.get()))
    abort();
  size_t answered = talk->tasks.size();
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t kind = data[at] % 8;
    const size_t length = (size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    const size_t take = length < size - at ? length : size - at;
    const std::string piece(reinterpret_cast<const char*>(data + at), take);
    at += take;
    const size_t before = talk->tasks.size();
    switch (kind) {
      case 0:
      case 1: {
        if (piece.empty())
          break;
        const uint32_t type = kTypes[static_cast<uint8_t>(piece[0]) % 5];
        rkv::ZhmMsgItem item;
        item.set_msgid(at);
        item.set_msgtype(type);
        item.set_msgdata(kind == 0 ? piece.substr(1) : MessageData(type, piece.substr(1)));
        room->OnVOIPSDKNewMessage({{type, {item}}});
        break;
      }
      case 2:
      case 3: {
        rkv::SCEnterVoiceRoomResp members;
        if (kind == 2 ? members.ParseFromString(piece)
                      : ParseText(piece, &members)) {
          room->HandleMemberChanged(members.members());
        }
        break;
      }
      case 4:
      case 5:
        if (answered < talk->tasks.size()) {
          const scoped_refptr<::VoipProtocolTask> task = talk->tasks[answered++];
          Answer(environment, task, piece, kind == 4);
        }
        break;
      case 6:
        ShareOperation(room.get(), piece);
        break;
      case 7:
        room->OnVOIPSDKRkvSync();
        break;
    }
    environment->mock->RunUntilIdle();
    if (talk->tasks.size() - before > 8 || talk->tasks.size() - answered > kMaxOpenRequests)
      __builtin_trap();  // the room's requests grow without end
  }
  room.reset();
  environment->mock->RunUntilIdle();
  environment->mock->ClearPendingTasks();
  talk->tasks.clear();
  return 0;
}
