// GapHubLogicTCP: what the CGI dispatchers need of the account's GAP long
// connection: whether it can carry a CGI now, and sending one through it.
//
//   if (hub->IsAvailableForCgi())
//     hub->SendData(task->GetLogText(), uin, payload, on_response, on_state);
//
// Threading: client thread 7; released there.

#ifndef PROTOCOL_GAP_GAP_HUB_LOGIC_TCP_H_
#define PROTOCOL_GAP_GAP_HUB_LOGIC_TCP_H_

#include <cstdint>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "common/lumora_thread.h"

class GapHubLogicTCP
    : public base::RefCountedThreadSafe<GapHubLogicTCP, LumoraThread::DeleteOnIOThread> {
 public:
  // What the long connection reports about the peer it reached.
  struct Peer {
    std::string remote_ip;
    int32_t ip_type = 0;  // 1 IPv4, 2 IPv6
  };
  using PayloadCallback = base::Callback<std::string()>;
  using ResponseCallback = base::Callback<void(int32_t, const Peer&, const std::string&)>;
  using StateCallback = base::Callback<void(int32_t)>;

  // Started, connected, and its priority gate at most 2000.
  virtual bool IsAvailableForCgi() = 0;
  // Asks |payload| for the bytes when it sends; |on_response| runs once.
  virtual void SendData(const std::string& label,
                        uint64_t uin,
                        const PayloadCallback& payload,
                        const ResponseCallback& on_response,
                        const StateCallback& on_state) = 0;

 protected:
  friend class base::RefCountedThreadSafe<GapHubLogicTCP, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<GapHubLogicTCP>;
  virtual ~GapHubLogicTCP() = default;
};

#endif  // PROTOCOL_GAP_GAP_HUB_LOGIC_TCP_H_
