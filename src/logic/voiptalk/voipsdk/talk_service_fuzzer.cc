// libFuzzer target: what the signalling server sends the talk service: the
// long link's pushes (TalkCommonProtocolBackend's notify handler, then the
// service's notification handler) and the bodies of its replies to the
// service's sync and member-sync requests, which the target holds and
// answers in the input's order.
//
// Input: a run of events, each one byte of kind and a piece behind a
// 1-byte length. Kinds (modulo 6):
//   0  a pushed frame with the piece as its body;
//   1  the oldest held request answered: the piece's first byte is the
//      length of the reply head (a Head), the rest is the body;
//   2  the oldest held request failed;
//   3  messages to send, one of type piece[i] for each byte;
//   4  a member sync of the room the piece names;
//   5  a frame of another command with the piece as its body.
//
// However the server answers, the service holds a bounded number of
// requests: a reply starts at most one more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/test/fuzz_scratch_folder.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_tcp_serialization.h"
#include "logic/voiptalk/voipsdk/protocol/talk_common_protocol.h"
#include "logic/voiptalk/voipsdk/protoctask/voiplogictcp.h"
#include "logic/voiptalk/voipsdk/talk_service.h"
#include "login/session/login_session.h"
#include "meeting_voipsdk_cgi.pb.h"

namespace {

namespace vpb = meeting::voipsdk::cgi::pb;

constexpr size_t kMaxHeldTasks = 64;

// Holds the tasks instead of sending them.
class HoldingTalkService final : public talk::TalkService {
 public:
  HoldingTalkService(service::ServiceContext* context, const TalkProtocolSettings& settings)
      : TalkService(context, settings) {}
  void ScheduleTask(VoipProtocolTask* task, bool) override { tasks.push_back(task); }
  std::deque<scoped_refptr<VoipProtocolTask>> tasks;
};

struct Environment {
  Environment() : folder(base::test::FuzzScratchFolder("talk_service_fuzzer")) {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
    if (!base::PathService::Override(base::DIR_APP_DATA, folder.Append("app")))
      abort();
    context.set_profile_path(folder.Append("profile"));
    // A closed loopback port: the link tries and waits, nothing leaves the host.
    settings.long_link.host = "127.0.0.1";
    settings.long_link.port = 9;
    settings.short_link_host = "127.0.0.1";
    settings.app_id = "0123456789abcdefghi";
  }

  base::AtExitManager exit_manager;
  base::MessageLoopForIO loop;
  content::NotificationServiceImpl bus;
  const base::FilePath folder;
  FakeServiceContext context;
  TalkProtocolSettings settings;
};

void Settle() {
  for (int i = 0; i < 3; ++i)
    base::RunLoop().RunUntilIdle();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Environment* environment = new Environment();
  auto service = std::make_unique<HoldingTalkService>(&environment->context, environment->settings);
  scoped_refptr<TalkCommonProtocolBackend> backend = new TalkCommonProtocolBackend(nullptr);
  Settle();
  service->tasks.clear();
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t kind = data[at] % 6;
    const size_t length = data[at + 1];
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    const std::string piece(reinterpret_cast<const char*>(data + at), take);
    at += take;
    switch (kind) {
      case 0:
      case 5: {
        VOIPTcpSessionPacket packet;
        packet.setCommand(kind == 0 ? VOIPLogicTCP::kPushCommand : VOIPLogicTCP::kRequestCommand);
        packet.setBody(piece);
        backend->OnVOIPTcpLogicNotifyCallback(&packet);
        break;
      }
      case 1:
      case 2: {
        if (service->tasks.empty())
          break;
        scoped_refptr<VoipProtocolTask> task = service->tasks.front();
        service->tasks.pop_front();
        vpb::Head head;
        std::string body;
        if (!piece.empty()) {
          const size_t head_size = std::min<size_t>(static_cast<uint8_t>(piece[0]), piece.size() - 1);
          head.ParseFromString(piece.substr(1, head_size));
          body = piece.substr(1 + head_size);
        }
        task->callback().Run(head, kind == 1, 0, 200, body);
        break;
      }
      case 3: {
        std::vector<vpb::ZhmMsgItem> messages;
        for (char type : piece) {
          vpb::ZhmMsgItem message;
          message.set_msgtype(static_cast<uint8_t>(type));
          messages.push_back(message);
        }
        service->SendMsg(messages);
        break;
      }
      case 4:
        service->DoRkvSync(piece);
        break;
    }
    Settle();
    if (service->tasks.size() > kMaxHeldTasks)
      __builtin_trap();  // the server's answers keep the client sending
  }
  service->tasks.clear();
  backend = nullptr;
  service.reset();
  Settle();
  return 0;
}
