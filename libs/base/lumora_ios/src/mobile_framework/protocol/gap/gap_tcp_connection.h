// network::GapTcpConnection is the TCP connection of the GAP long link: a
// request-response connection (casual_tcp_connection.h) whose frames are
// GAP packets under the session key (gap_serialization.h). A received
// Transfer2Req completes the waiting CGI task whose sequence number has
// the packet's seq as its low 16 bits; every other packet goes to the data
// callback.
//
//   auto* connection = new network::GapTcpConnection(on_data, on_connect);
//   connection->CreateSerialization(settings->rsa_public_key_pem);
//   auto policy = std::make_unique<GapTcpConnection::GapTcpConnectionPolicy>(
//       data_directory, gap_host);
//   connection->InstallPolicy(std::move(policy));
//   std::string frame = connection->MakeFrame(HeartBeatReq());
//
// GapTcpConnectionPolicy is its timing strategy: reconnects 1 s doubling
// up to 128 s, a parallel socket every 500 ms, and a keep-alive interval
// from the heartbeat tuner of its own per-host network context
// (network/net_context.h), which also hands out the GAP host's addresses.
//
// Threading: client thread 7 only.

#ifndef PROTOCOL_GAP_GAP_TCP_CONNECTION_H_
#define PROTOCOL_GAP_GAP_TCP_CONNECTION_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/time/time.h"
#include "network/casual_tcp_connection.h"
#include "network/tcp_connection_configuration.h"
#include "protocol/gap/gap_serialization.h"

class NetContext;

namespace network {

// What a long link's timing policy carries beside its intervals: the
// per-host network context of its connection.
class TcpConnectionPolicy {
 public:
  explicit TcpConnectionPolicy(const base::FilePath& data_directory);
  virtual ~TcpConnectionPolicy();

  NetContext* net_context() const { return net_context_.get(); }

 private:
  std::unique_ptr<NetContext> net_context_;
};

class GapTcpConnection : public CasualTcpConnection {
 public:
  class GapTcpPacketSerialization final : public LengthPrefixPacketSerialization<int> {
   public:
    // |serialization| belongs to the connection, which outlives the frames
    // it parses.
    explicit GapTcpPacketSerialization(const GAPSerialization* serialization);

    // The seq of a received Transfer2Req; 0 for every other frame.
    uint64_t GetSequence() override;
    // Only a Transfer2Req answers a task: its seq equals the low 16 bits
    // of |seq|.
    bool MatchesSequence(uint64_t seq) override;

   private:
    ~GapTcpPacketSerialization() override;

    // Parses the frame once; true when it is a Transfer2Req.
    bool DecodeTransfer2();

    const GAPSerialization* serialization_;
    bool decoded_ = false;
    std::unique_ptr<GAPPacket> transfer2_;
  };

  class GapTcpConnectionPolicy final
      : public IncrementalTimingStrategy<1000, 270000, 500, 2, 128, false>,
        public TcpConnectionPolicy {
   public:
    using Base = IncrementalTimingStrategy<1000, 270000, 500, 2, 128, false>;

    GapTcpConnectionPolicy(const base::FilePath& data_directory, const std::string& host);
    ~GapTcpConnectionPolicy() override;

    uint32_t OnConnectResult(bool success) override;
    uint32_t GetKeepAliveInterval() override;
    uint32_t OnHeartbeatResult(bool success) override;
    uint32_t GetMultiSocketDelay() override;
    void OnAddressFailed(const std::string& address) override;

    const std::string& host() const { return host_; }
    // Set once the address provider answered "default".
    bool fallback_tried() const { return fallback_tried_; }
    void set_fallback_tried(bool tried) { fallback_tried_ = tried; }
    // Null until the first address request since the last reset.
    base::TimeTicks connect_start() const { return connect_start_; }
    void set_connect_start(base::TimeTicks start) { connect_start_ = start; }

   private:
    const std::string host_;
    bool fallback_tried_ = false;
    base::TimeTicks connect_start_;
  };

  GapTcpConnection(const DataCallback& data_callback, const ConnectCallback& connect_callback);
  ~GapTcpConnection() override;

  // Replaces the serialization; its public key is the servers' (PEM).
  void CreateSerialization(const std::string& rsa_public_key_pem);
  GAPSerialization* serialization() const { return serialization_.get(); }

  // Installs |policy| as the timing strategy (the previous one is deleted).
  void InstallPolicy(std::unique_ptr<GapTcpConnectionPolicy> policy);
  GapTcpConnectionPolicy* policy() const { return policy_; }

  // The packet enciphered and length-prefixed; empty when it cannot be
  // enciphered (logged).
  std::string MakeFrame(const GAPPacket& packet);

  // The TCP reset, then the GAP host's failure marks are cleared and the
  // policy forgets its fallback and its connect start.
  void Reset(bool fail_queued) override;

  // The priority gate as CGI requests see it.
  uint32_t priority_gate() const { return GetMinTaskPriority(); }

  // Counts the sessions begun on this connection. A control packet is
  // enciphered under its session's key, so one still queued when a new
  // session begins is dropped rather than written.
  uint64_t session_epoch() const { return session_epoch_; }
  void BeginSession() { ++session_epoch_; }

 protected:
  std::string GetName() override;
  scoped_refptr<PacketSerialization> CreatePacketSerialization() override;

 private:
  std::unique_ptr<GAPSerialization> serialization_;
  // Owned by the configuration.
  GapTcpConnectionPolicy* policy_ = nullptr;
  uint64_t session_epoch_ = 0;
};

}  // namespace network

#endif  // PROTOCOL_GAP_GAP_TCP_CONNECTION_H_
