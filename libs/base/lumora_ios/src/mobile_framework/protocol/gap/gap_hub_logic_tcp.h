// GapHubLogicTCP keeps the account's GAP long connection: one enciphered
// TCP connection (network::GapTcpConnection) to the GAP host of the
// installed settings (gap_settings.h). It opens each session (RSA session
// start, the server's key, the business connect), answers heartbeats,
// hands pushed notify and transfer items and typing reports to its owner,
// follows service notices and network changes, and carries framework CGIs
// as Transfer2Req packets while the session is fully up.
//
//   scoped_refptr<GapHubLogicTCP> hub = new GapHubLogicTCP(
//       token, token_time, base::Bind(&Push::OnMessage, weak),
//       base::Bind(&Push::OnConnected, weak), base::Bind(&Push::OnTyping, weak), 6, 2);
//   hub->SetDataPath(profile_directory);
//   // on client thread 7:
//   hub->Start();
//   if (hub->IsAvailableForCgi())
//     hub->SendData(task->GetLogText(), uin, task->io_timeout(), payload, on_response, on_state);
//
// Session: on each TCP connect the priority gate goes to 3000 and a
// StartSessionReq under a fresh client key goes out; the StartSessionRsp
// brings the server key and a ConnectBizReq follows; a ConnectBizRsp with
// result 0 opens the gate (0) and CGIs may use the link. Result 10002
// clears the hub token and asks again; any other result suspends the hub
// for 10 s and starts it over. A service notice of type 1 suspends it for
// the delay it names.
//
// Threading: created on the owner's thread, whose task runner receives the
// message, connected and typing callbacks; everything else on client
// thread 7, where the last reference deletes it. Timers, posted tasks and
// connection callbacks hold weak pointers.

#ifndef PROTOCOL_GAP_GAP_HUB_LOGIC_TCP_H_
#define PROTOCOL_GAP_GAP_HUB_LOGIC_TCP_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/single_thread_task_runner.h"
#include "base/timer/timer.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_observer.h"
#include "network/protocol_error_code.h"

class GAPPacket;
class NotificationRegistrationList;
struct GapSettings;

namespace CPlx_Jvk {
class CheckQrcodeData;
}  // namespace CPlx_Jvk
namespace jvkauth {
class CheckQrcodeRsp;
}  // namespace jvkauth

namespace network {
class GapTcpConnection;
class TcpConnection;
}  // namespace network

class GapHubLogicTCP
    : public content::NotificationObserver,
      public base::RefCountedThreadSafe<GapHubLogicTCP, LumoraThread::DeleteOnIOThread>,
      public base::SupportsWeakPtr<GapHubLogicTCP> {
 public:
  // The peer a CGI reply came from.
  struct Peer {
    std::string remote_ip;
    int32_t ip_type = 0;  // 1 IPv4, 2 IPv6
  };
  using PayloadCallback = base::Callback<std::string()>;
  // (code, peer, reply): 0 with the reply; 2 without a connection; the
  // task codes of the TCP connection (3 time-out, 12 reset); 100 for a
  // reply without data or of another kind.
  using ResponseCallback = base::Callback<void(int32_t, const Peer&, const std::string&)>;
  using StateCallback = base::Callback<void(int32_t)>;

  // (item id, payload)
  using MessageCallback = base::Callback<void(uint64_t, const std::string&)>;
  // (hub token, hub token time)
  using ConnectedCallback = base::Callback<void(uint64_t, uint32_t)>;
  // (typing type, typing, four ids)
  using TypingCallback = base::Callback<void(int, bool, uint64_t, uint64_t, uint64_t, uint64_t)>;

  // Statistics of the hub (key, name, value): through the statistics facade
  // unless a test sets its own reporter (null: the facade again).
  using StatisticsReporter = void (*)(int32_t key, const std::string& name, int64_t value);

  static constexpr uint32_t kSessionStartPriority = 4000;
  static constexpr uint32_t kControlPriority = 3000;
  static constexpr uint32_t kCgiPriority = 2000;
  static constexpr uint32_t kGateSessionStarting = 3000;
  static constexpr uint32_t kGateOpen = 0;
  static constexpr int64_t kRestartDelayMs = 1000;
  static constexpr int64_t kAbandonedDeleteDelayMs = 1000;
  static constexpr int64_t kRefusedSuspendMs = 10000;
  static constexpr uint32_t kResultTokenExpired = 10002;
  static constexpr int32_t kStatisticsKey = 78502592;
  static constexpr uint32_t kDefaultTaskTimeoutMs = 60000;
  static constexpr uint32_t kDefaultReadTimeoutMs = 20000;

  // On the owner's thread.
  GapHubLogicTCP(uint64_t hub_token,
                 uint32_t hub_token_time,
                 const MessageCallback& message_callback,
                 const ConnectedCallback& connected_callback,
                 const TypingCallback& typing_callback,
                 uint16_t first_parameter,
                 uint16_t second_parameter);

  static void SetStatisticsReporter(StatisticsReporter reporter);

  // On the owner's thread before the first Start.
  void SetDataPath(const base::FilePath& directory);
  // 0 stands for the default; other values are clamped to 1000..300000 ms.
  void SetTimeouts(uint32_t task_timeout_ms, uint32_t read_timeout_ms);

  void Start();
  void Stop(bool keep_started);

  bool IsConnected() const;
  // The session is up (gate at most 2000) and the GAP host's addresses
  // have not all failed.
  virtual bool IsAvailableForCgi();
  // Sends one CGI request; |payload| is asked for the bytes each time the
  // request is written and |on_response| runs once. A request with an I/O
  // time-out (> 0) ends, with 3, by its overall deadline
  // (network/request_deadline.h) when that comes before the hub's task
  // time-out.
  virtual void SendData(const std::string& label,
                        uint64_t uin,
                        int32_t io_timeout_ms,
                        const PayloadCallback& payload,
                        const ResponseCallback& on_response,
                        const StateCallback& on_state);

  // |state| 0 stopped, 1 typing.
  void ReportTypingState(int typing_type,
                         int state,
                         uint64_t id1,
                         uint64_t id2,
                         uint64_t id3,
                         uint64_t id4);
  void ReportTypingRoom(int state, uint64_t id1, uint64_t id2, uint64_t id3, uint64_t id4);

  // content::NotificationObserver: network changes.
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  // The address provider of |connection|, asked before each connect:
  // socket addresses of the GAP host's next address from the policy's
  // network context, "default" once when it knows none (the socket then
  // resolves the host itself), and nothing after that. An address behind
  // the all-failed marker is still returned, but keeps CGIs off the link.
  static std::vector<std::string> GetHostAddresses(base::WeakPtr<GapHubLogicTCP> hub,
                                                   network::GapTcpConnection* connection,
                                                   const std::string& host,
                                                   uint16_t port);

  // For tests and diagnostics.
  network::GapTcpConnection* connection() const { return connection_.get(); }
  bool cgi_allowed() const { return cgi_allowed_; }
  uint64_t hub_token() const { return hub_token_; }
  uint32_t notify_seq() const { return notify_seq_; }
  bool started() const { return started_; }
  bool suspended() const { return suspend_timer_.IsRunning(); }
  size_t abandoned_count() const { return abandoned_.size(); }

 protected:
  friend class base::RefCountedThreadSafe<GapHubLogicTCP, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<GapHubLogicTCP>;

  // A hub without token, callbacks or parameters, for subclasses that
  // script what the dispatchers see.
  GapHubLogicTCP();
  ~GapHubLogicTCP() override;

 private:
  void BuildConnection();
  void SetHostOf(network::GapTcpConnection* connection);
  void OnConnected(network::TcpConnection* connection, network::ProtocolErrorCode error);
  void OnPacketReceived(network::TcpConnection* connection,
                        network::ProtocolErrorCode error,
                        const std::string& frame);
  void ParsePacket(network::GapTcpConnection* connection, const GAPPacket& packet);
  void OnConnectReply(network::GapTcpConnection* connection,
                      uint32_t result,
                      uint64_t token,
                      uint32_t token_time);
  void SendControl(network::GapTcpConnection* connection, const GAPPacket& packet, uint32_t priority);
  void HandleMsg(uint64_t id, const std::string& payload);
  void OnSuspendOver();
  void OnNetworkChange(bool reachable);
  void AbandonCurrentConnection();
  void DeleteOldestAbandoned();
  void PostToOwner(const base::Closure& closure);

  scoped_refptr<base::SingleThreadTaskRunner> owner_runner_;
  scoped_refptr<base::SingleThreadTaskRunner> io_runner_;
  uint64_t hub_token_ = 0;
  uint32_t hub_token_time_ = 0;
  MessageCallback message_callback_;
  ConnectedCallback connected_callback_;
  TypingCallback typing_callback_;
  std::unique_ptr<network::GapTcpConnection> connection_;
  std::deque<std::unique_ptr<network::GapTcpConnection>> abandoned_;
  // The settings the current connection was built with.
  std::shared_ptr<const GapSettings> settings_;
  base::FilePath data_path_;
  uint32_t notify_seq_ = 0;
  uint16_t first_parameter_ = 0;
  uint16_t second_parameter_ = 0;
  bool cgi_allowed_ = true;
  std::unique_ptr<NotificationRegistrationList> registrations_;
  base::OneShotTimer restart_timer_;
  base::OneShotTimer suspend_timer_;
  bool started_ = false;
  uint32_t task_timeout_ms_ = kDefaultTaskTimeoutMs;
  uint32_t read_timeout_ms_ = kDefaultReadTimeoutMs;
};

// The QR-code login state pushed over GAP, as the login layer keeps it.
CPlx_Jvk::CheckQrcodeData ToCheckQrcodeData(const jvkauth::CheckQrcodeRsp& rsp);

#endif  // PROTOCOL_GAP_GAP_HUB_LOGIC_TCP_H_
