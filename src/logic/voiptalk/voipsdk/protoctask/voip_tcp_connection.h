// network::VOIPTcpConnection: the request-response TCP connection of the
// VoIP long link. It cuts the stream into the link's 16-byte-header frames
// (voip_tcp_serialization.h), matches a reply to its request by the low 16
// bits of the frame sequence, and takes its timing from
// VOIPTcpConnectionPolicy:
//
//   reconnect   2, 4, 8 ... 128 s after failed connects; 1 s after a
//               connection that was up broke
//   keep-alive  30 s after the last data received
//   parallel    a further address every 500 ms until the host has none left
//
// A buffered frame that announces a total length under 16 or over 4 MiB, or
// a header length under 16 or over its total, resets the connection instead
// of waiting for bytes that can never make a frame.
//
//   auto* connection = new network::VOIPTcpConnection(on_data, on_connect);
//   connection->InstallPolicy(std::make_unique<
//       network::VOIPTcpConnection::VOIPTcpConnectionPolicy>(std::move(context), host));
//
// Threading: client thread 7 only.

#ifndef LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_VOIP_TCP_CONNECTION_H_
#define LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_VOIP_TCP_CONNECTION_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/time/time.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_tcp_serialization.h"
#include "logic/voiptalk/voipsdk/protoctask/link_net_context.h"
#include "network/casual_tcp_connection.h"

namespace network {

class VOIPTcpConnection final : public CasualTcpConnection {
 public:
  // One attempt to cut a frame from the receive buffer.
  class VOIPTcpPacketSerialization final : public TcpPacketSerialization {
   public:
    explicit VOIPTcpPacketSerialization(VOIPTcpSerialization* serialization);

    size_t Parse(const std::string& buffered) override;
    size_t GetReceivedLength() override { return received_length_; }
    // The total length the frame announces, header included.
    size_t GetDeclaredLength() override { return packet_length_; }
    // The frame's sequence field; 0 for no frame.
    uint64_t GetSequence() override;
    // Only the low 16 bits take part.
    bool MatchesSequence(uint64_t sequence) override;
    // The whole frame, header included.
    const std::string& GetBody() override { return frame_; }
    bool IsBroken() override { return broken_; }

   private:
    ~VOIPTcpPacketSerialization() override;

    uint32_t packet_length_ = 0;
    uint32_t received_length_ = 0;
    std::string frame_;
    VOIPTcpSerialization* serialization_;
    std::unique_ptr<VOIPTcpPacket> parsed_packet_;
    bool parse_tried_ = false;
    bool broken_ = false;
  };

  class VOIPTcpConnectionPolicy final : public MultiSocketTcpTimingStrategy {
   public:
    static constexpr uint32_t kKeepAliveIntervalMs = 30000;

    VOIPTcpConnectionPolicy(std::unique_ptr<LinkNetContext> net_context, const std::string& host);
    ~VOIPTcpConnectionPolicy() override;

    // Registers the heartbeat tuner of this policy with the context.
    void RegisterHeartBeatTuner();

    uint32_t OnConnectResult(bool success) override;
    uint32_t GetKeepAliveInterval() override { return kKeepAliveIntervalMs; }
    uint32_t OnHeartbeatResult(bool success) override;
    uint32_t GetMultiSocketDelay() override;
    void OnAddressFailed(const std::string& address) override;

    // The connection was reset: the host's failed marks go, and the next
    // connect starts over with its address list.
    void OnConnectionReset();

    LinkNetContext* net_context() { return net_context_.get(); }
    const std::string& host() const { return host_; }
    bool all_addresses_tried() const { return all_addresses_tried_; }
    void set_all_addresses_tried(bool tried) { all_addresses_tried_ = tried; }
    base::TimeTicks first_attempt_ticks() const { return first_attempt_ticks_; }
    void set_first_attempt_ticks(base::TimeTicks ticks) { first_attempt_ticks_ = ticks; }

   private:
    std::unique_ptr<LinkNetContext> net_context_;
    const std::string host_;
    bool all_addresses_tried_ = false;
    base::TimeTicks first_attempt_ticks_;
  };

  VOIPTcpConnection(const DataCallback& data_callback, const ConnectCallback& connect_callback);
  ~VOIPTcpConnection() override;

  // Makes |policy| the connection's timing strategy.
  void InstallPolicy(std::unique_ptr<VOIPTcpConnectionPolicy> policy);
  VOIPTcpConnectionPolicy* policy() { return policy_; }
  VOIPTcpSerialization* serialization() { return &serialization_; }

  void Reset(bool fail_all) override;

 protected:
  std::string GetName() override;
  scoped_refptr<PacketSerialization> CreatePacketSerialization() override;

 private:
  VOIPTcpSerialization serialization_;
  // Owned by the configuration.
  VOIPTcpConnectionPolicy* policy_ = nullptr;
};

}  // namespace network

#endif  // LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_VOIP_TCP_CONNECTION_H_
