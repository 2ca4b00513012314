// libFuzzer target: pushed host-control messages (meeting message type
// 2210) and applications to open a device (2211), as any member of a
// meeting may send them, read by HostControl on the presenter's and on a
// member's side.
//
// Input: one byte of set-up (bit 0: the local user presents; bit 1: a
// video meeting), then a run of events, each one byte of kind and a piece
// behind a 1-byte length. Kinds (modulo 5): 0 a control message, 1 an
// application, 2 an application through the presenter's list, 3 a member's
// plan for a control message, 4 the list cleared by the piece's first
// byte's application type. The sender is the presenter for an even kind
// byte above 9, else another member. The presenter's list is read after
// each event.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "logic/voiptalk/meeting/control/control_test_util.h"
#include "logic/voiptalk/meeting/control/host_control.h"
#include "logic/voiptalk/meeting/room/voip_member.h"

namespace {

constexpr uint64_t kOtherVid = 8001;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  static base::MessageLoop loop;
  if (size < 1)
    return 0;
  meeting::test::FakeControlHost host;
  const bool presents = data[0] & 1;
  host.StartMeeting((data[0] & 2) ? 1 : 0,
                    presents ? meeting::test::kSelfVid : meeting::test::kPresenterVid,
                    meeting::MemberStatus::kInRoom);
  meeting::HostControl control(&host);
  size_t at = 1;
  while (at + 2 <= size) {
    const uint8_t kind_byte = data[at];
    const size_t length = data[at + 1];
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    const std::string piece(reinterpret_cast<const char*>(data + at), take);
    at += take;
    const uint64_t sender = (kind_byte > 9 && kind_byte % 2 == 0)
                                ? (presents ? meeting::test::kSelfVid : meeting::test::kPresenterVid)
                                : kOtherVid;
    switch (kind_byte % 5) {
      case 0:
        control.HandleControlMsg(piece, sender);
        break;
      case 1:
        control.HandleControlApplyMsg(0, piece);
        break;
      case 2:
        control.PushPVControlApplyMsg(0, piece);
        break;
      case 3: {
        meeting::cgi::pb::PVControlMsg message;
        if (message.ParseFromString(piece))
          control.PlanRemoteControl(message, sender);
        break;
      }
      case 4:
        control.ClearPVControlApplyMsgListByType(piece.empty() ? 0 : static_cast<uint8_t>(piece[0]));
        break;
    }
    control.GetPVControlApplyMsgList();
  }
  return 0;
}
