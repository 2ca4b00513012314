// The room over the family's own VoIP signalling protocol.
//
// Threading: client thread 0 only; replies are bound to weak pointers.

#ifndef LOGIC_VOIPTALK_MEETING_ROOM_VOIP_LUMORA_IMPL_H_
#define LOGIC_VOIPTALK_MEETING_ROOM_VOIP_LUMORA_IMPL_H_

#include <stdint.h>

#include <vector>

#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/meeting/room/voip_interface.h"

namespace meeting {

class VoipLumoraImpl : public VoipInterface {
 public:
  VoipLumoraImpl();
  ~VoipLumoraImpl() override;

  VoipLumoraImpl(const VoipLumoraImpl&) = delete;
  VoipLumoraImpl& operator=(const VoipLumoraImpl&) = delete;

  void SetTalkServiceDelegate(TalkServiceDelegate* delegate) override;
  void MakeDummyMeetingInfo(const voipapp::CmdInfo& command, bool unused) override;

  // Fetches user information for |vids|; with |notify| the members' listeners
  // and the delegate hear of it.
  void RefreshLumoraUserInfo(const std::vector<uint64_t>& vids, bool notify);

 private:
  void OnLumoraUserInfo(bool notify,
                        const std::vector<uint64_t>& vids,
                        const LumoraUserInfoList& records);

  TalkServiceDelegate* delegate_ = nullptr;
  base::WeakPtrFactory<VoipLumoraImpl> weak_factory_{this};
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_ROOM_VOIP_LUMORA_IMPL_H_
