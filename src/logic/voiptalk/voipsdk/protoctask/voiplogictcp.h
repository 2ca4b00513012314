// VOIPLogicTCP keeps the VoIP long link: one long-lived TCP connection
// (network::VOIPTcpConnection) to the signalling service's long-connection
// endpoint, carrying signalling in 16-byte-header frames.
//
//   scoped_refptr<VOIPLogicTCP> tcp = new VOIPLogicTCP(
//       base::Bind(&Backend::OnVOIPTcpLogicNotifyCallback, weak),   // pushes
//       base::Bind(&Backend::MakeLongLinkPackage, weak));          // numbering
//   tcp->SetEndpoint(endpoint);          // a setting (voip_link_settings.h)
//   tcp->SetPath(profile_dir);
//   tcp->SetConnectionTimeouts(0, 0);    // 60 s per task, 20 s read
//   tcp->Start();
//   if (tcp->SendDataAvailable())
//     tcp->SendData(label, true, task->io_timeout(), make_body, on_reply, on_state);
//
// Frames: 1000 request (its reply matched by sequence), 1001 the session
// packet after a connect, 6 keep-alive (30 s after the last data received),
// 10000 push. Every frame that answers no request goes to the packet
// callback; the make-package callback sees every keep-alive and request
// frame before it is written (to number it) and an empty 1001 frame after
// each successful connect.
//
// A reachable network change abandons the connection (it still delivers
// replies for one second, then goes) and starts a new one after 1 s.
// Addresses come from the per-host network context (link_net_context.h): a
// fallback address (every address failed) is connected to, but the link
// then reports itself unavailable so that requests go over HTTP.
//
// Threading: client thread 7 only. Everything the connection and the timers
// hold is bound through weak pointers; the last release deletes the object
// on thread 7.

#ifndef LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_VOIPLOGICTCP_H_
#define LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_VOIPLOGICTCP_H_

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
#include "logic/voiptalk/voipsdk/protoctask/link_net_context.h"
#include "logic/voiptalk/voipsdk/protoctask/voip_link_settings.h"
#include "logic/voiptalk/voipsdk/protoctask/voip_tcp_connection.h"

class NotificationRegistrationList;

class VOIPLogicTCP : public content::NotificationObserver,
                     public base::RefCountedThreadSafe<VOIPLogicTCP, LumoraThread::DeleteOnIOThread>,
                     public base::SupportsWeakPtr<VOIPLogicTCP> {
 public:
  using PacketCallback = base::Callback<void(VOIPTcpPacket*)>;
  using ReplyCallback =
      base::Callback<void(network::TcpConnection*, network::ProtocolErrorCode, const std::string&)>;
  using StateCallback = base::Callback<void(network::TransferState)>;

  enum FrameCommand : uint32_t {
    kKeepAliveCommand = 6,
    kRequestCommand = 1000,
    kSessionCommand = 1001,
    kPushCommand = 10000,
    kKeepAliveAnswerCommand = 1000000006,
  };

  static constexpr uint32_t kRequestPriority = 2000;
  static constexpr uint32_t kDefaultTaskTimeoutMs = 60000;
  static constexpr uint32_t kDefaultReadTimeoutMs = 20000;
  static constexpr uint32_t kMinTimeoutMs = 1000;
  static constexpr uint32_t kMaxTimeoutMs = 300000;
  static constexpr int64_t kRestartDelayMs = 1000;
  static constexpr int64_t kAbandonedLifetimeMs = 1000;
  // Codes of this link's own failures.
  static constexpr network::ProtocolErrorCode kErrorNoConnection = network::PROTOCOL_ERROR_START_FAILED;
  static constexpr network::ProtocolErrorCode kErrorUnreadableReply = network::PROTOCOL_ERROR_OTHER;

  VOIPLogicTCP(const PacketCallback& packet_callback, const PacketCallback& make_package_callback);
  VOIPLogicTCP(const VOIPLogicTCP&) = delete;
  VOIPLogicTCP& operator=(const VOIPLogicTCP&) = delete;

  // The long-connection host and port; Start() refuses to run without a
  // host.
  void SetEndpoint(const VoipLinkEndpoint& endpoint);
  // Directory of the network context of connections created later.
  void SetPath(const base::FilePath& dir);
  // Makes the network context of each new connection.
  void SetNetContextFactory(const network::LinkNetContextFactory& factory);
  // 0 selects 60000 and 20000 ms; other values are clamped to 1000..300000.
  void SetConnectionTimeouts(unsigned task_timeout_ms, unsigned read_timeout_ms);

  void Start();
  void Stop();

  bool SendDataAvailable();
  bool IsConnect();

  // Sends a frame the caller built; its sequence becomes the task's.
  void SendData(std::string name,
                const std::shared_ptr<VOIPTcpPacket>& packet,
                const ReplyCallback& on_reply,
                const StateCallback& on_state);
  // Sends a request frame (1000) whose body |make_body| gives when the frame
  // is written. |flag| has no effect. A request with an I/O time-out (> 0)
  // ends, with 3, by its overall deadline (network/request_deadline.h)
  // when that comes before the link's task time-out. |is_cancelled|, when
  // set, is asked before each write (again after a reconnect): true ends
  // the request with 12 unwritten.
  void SendData(std::string name,
                bool flag,
                int32_t io_timeout_ms,
                base::Callback<std::string()> make_body,
                const ReplyCallback& on_reply,
                const StateCallback& on_state,
                const base::Callback<bool()>& is_cancelled = base::Callback<bool()>());
  // Writes an already numbered frame on |connection|, expecting no reply.
  void SendData(network::VOIPTcpConnection* connection, VOIPTcpPacket* packet, unsigned priority);

  void ParsePacket(network::TcpConnection* connection, VOIPTcpPacket* packet);

  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  // The bytes of a keep-alive frame; empty without a connection.
  std::string KeepAliveData_Proxy();

  uint32_t task_timeout_ms() const { return task_timeout_ms_; }
  uint32_t read_timeout_ms() const { return read_timeout_ms_; }
  network::VOIPTcpConnection* connection_for_testing() { return connection_.get(); }
  size_t abandoned_count_for_testing() const { return abandoned_connections_.size(); }

 protected:
  friend class base::RefCountedThreadSafe<VOIPLogicTCP, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<VOIPLogicTCP>;
  ~VOIPLogicTCP() override;

 private:
  static std::vector<std::string> HostAddressesThunk(base::WeakPtr<VOIPLogicTCP> owner,
                                                     base::WeakPtr<network::TcpConnection> connection,
                                                     const std::string& host,
                                                     uint16_t port);

  // Prepare steps of the connection's tasks: they run right before a frame
  // is written (again after a reconnect) and may run from the task's
  // destructor, so they hold no task reference and work without the owner.
  static void WriteBuiltFrame(const std::string& name,
                              const std::shared_ptr<VOIPTcpPacket>& packet,
                              const ReplyCallback& on_reply,
                              network::TcpConnection::Task* task);
  static void WriteRequestFrame(base::WeakPtr<VOIPLogicTCP> owner,
                                const std::string& name,
                                const base::Callback<std::string()>& make_body,
                                const ReplyCallback& on_reply,
                                network::TcpConnection::Task* task);
  static void WriteNumberedFrame(const std::string& frame,
                                 const std::string& name,
                                 network::TcpConnection::Task* task);
  static void OnReplyFrame(const ReplyCallback& on_reply,
                           network::TcpConnection* connection,
                           network::ProtocolErrorCode error,
                           const std::string& frame);

  void SetHost(network::VOIPTcpConnection* connection);
  std::vector<std::string> GetHostAddresses(network::VOIPTcpConnection* connection);
  void OnConnected(network::TcpConnection* connection, network::ProtocolErrorCode error);
  void OnReceive(network::TcpConnection* connection,
                 network::ProtocolErrorCode error,
                 const std::string& data);
  void OnNetworkChange(bool reachable);
  void AbandonCurrentConnection();
  void ReleaseOneAbandonedConnection();

  scoped_refptr<base::SingleThreadTaskRunner> observer_task_runner_;
  PacketCallback packet_callback_;
  PacketCallback make_package_callback_;
  std::unique_ptr<network::VOIPTcpConnection> connection_;
  std::deque<std::unique_ptr<network::VOIPTcpConnection>> abandoned_connections_;
  base::FilePath netcontext_path_;
  network::LinkNetContextFactory net_context_factory_;
  VoipLinkEndpoint endpoint_;
  bool send_available_ = true;
  std::unique_ptr<NotificationRegistrationList> registrar_;
  base::OneShotTimer restart_timer_;
  uint32_t task_timeout_ms_ = kDefaultTaskTimeoutMs;
  uint32_t read_timeout_ms_ = kDefaultReadTimeoutMs;
};

// VOIPLogicTCP::KeepAliveData_Proxy, or empty once |owner| is gone.
std::string VOIPLogicTCP_KeepAliveData_Proxy(base::WeakPtr<VOIPLogicTCP> owner);

#endif  // LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_VOIPLOGICTCP_H_
