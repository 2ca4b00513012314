// libFuzzer target: what the push server sends the push service: records
// as the long connection or the platform's receiver hands them in, their
// decipherment and framing, the dispatch by command and the bodies of each
// command. The account's keys are the push tests' keys; the CGIs the
// service sends are held, never answered.
//
// The first input byte chooses the mode (odd: clear). Then a run of
// records, each behind a 3-byte head and a piece of the head's 2-byte
// big-endian length:
//   raw:   head byte 0 even: the account's vid, odd: another; the piece is
//          the record as it stands;
//   clear: head byte 0 chooses the command (modulo 8: 65537 to 65542, 1,
//          or the piece's first four bytes), head byte 0 / 8 the answer
//          code (modulo 4: 0, invalid keys, sk2 expired, 1); the target
//          frames and enciphers the piece as the server does, under the
//          account's keys (under others' for a head byte above 0xef).
//
// However the server sends, the records waiting for keys stay within the
// service's bounds, and the service asks for keys and sends its reports a
// bounded number of times.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/test/fuzz_scratch_folder.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "login/proto/login_keys.pb.h"
#include "push/push_service.h"
#include "push/push_test_util.h"

namespace {

const char kHkey[] = "0123456789abcdef";
const char kSk2[] = "fedcba9876543210";
constexpr uint64_t kVid = 4321;
constexpr size_t kMaxTasksPerRecord = 4;

struct Environment {
  Environment() : folder(base::test::FuzzScratchFolder("push_service_fuzzer")) {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, mock.task_runner());
    context.set_io_context(&io);
    context.set_profile_path(folder);
    io.dispatcher = http;
    lumora::LoginKeys keys;
    keys.set_vid(kVid);
    keys.set_hkey(kHkey);
    keys.set_sk2(kSk2);
    io.session->SetKeys(keys);
  }

  base::MessageLoop loop;
  base::ScopedMockTimeMessageLoopTaskRunner mock;
  ScopedThreadZero thread_zero;
  content::NotificationServiceImpl notifications;
  const base::FilePath folder;
  push_test::PushIOContext io;
  scoped_refptr<push_test::HeldDispatcher> http = new push_test::HeldDispatcher();
  FakeServiceContext context;
};

uint32_t Command(uint8_t head, const std::string& piece) {
  static const uint32_t kCommands[] = {65537, 65538, 65539, 65540, 65541, 65542, 1};
  if (head % 8 < 7)
    return kCommands[head % 8];
  uint32_t cmd = 0;
  for (size_t i = 0; i < 4 && i < piece.size(); ++i)
    cmd = cmd << 8 | static_cast<uint8_t>(piece[i]);
  return cmd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Environment* environment = new Environment();
  static const int32_t kAnswers[] = {0, -11002, -11001, 1};
  if (size < 1)
    return 0;
  const bool clear = data[0] % 2 == 1;
  auto service = std::make_unique<push::PushService>(&environment->context);
  environment->mock->RunUntilIdle();
  uint32_t seq = 0;
  size_t at = 1;
  while (at + 3 <= size) {
    const uint8_t head = data[at];
    const size_t length = (size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    const size_t take = length < size - at ? length : size - at;
    const std::string piece(reinterpret_cast<const char*>(data + at), take);
    at += take;
    const size_t tasks_before = environment->http->tasks.size();
    if (clear) {
      const bool own_keys = head <= 0xef;
      service->VaskelReceivedPackage(
          kVid, push_test::Record(own_keys ? kHkey : "aaaaaaaaaaaaaaaa", own_keys ? kSk2 : "bbbbbbbbbbbbbbbb",
                                  Command(head, piece), ++seq, kAnswers[(head / 8) % 4], piece));
    } else {
      service->VaskelReceivedPackage(head % 2 == 0 ? kVid : kVid + 1, piece);
    }
    environment->mock->RunUntilIdle();
    if (service->pending_count() > push::PushService::kMaxPendingRecords ||
        environment->http->tasks.size() - tasks_before > kMaxTasksPerRecord) {
      __builtin_trap();  // the server's records grow the queue or the requests without end
    }
  }
  service.reset();
  environment->http->DropTasks();
  environment->mock->RunUntilIdle();
  return 0;
}
