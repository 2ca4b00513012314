// The two concrete TCP connections.
//
// network::CasualTcpConnection carries requests and responses over one
// stream: a received packet completes the waiting task whose sequence
// number it carries; any other packet, and every failure, goes to the
// owner's data callback. A read time-out probes the link with a heartbeat
// instead of dropping it; the link is dropped only when the probe's answer
// does not come. Matching needs a PacketSerialization whose packets carry
// sequence numbers (the plain length prefix carries none, so every packet
// reaches the data callback).
//
//   class LinkConnection : public network::CasualTcpConnection {
//     scoped_refptr<PacketSerialization> CreatePacketSerialization() override {
//       return new SequencedSerialization();
//     }
//   };
//   auto* link = new LinkConnection(base::Bind(&Owner::OnData, weak),
//                                   base::Bind(&Owner::OnConnect, weak));
//
// network::DuplexTcpConnection answers the oldest waiting task with each
// packet, in order.
//
// Failures: a connect that failed reaches the request-response owner
// through both callbacks; when a reconnect can be armed the queued tasks
// wait for it, otherwise every task completes with 12.
//
// Threading: client thread 7 only.

#ifndef NETWORK_CASUAL_TCP_CONNECTION_H_
#define NETWORK_CASUAL_TCP_CONNECTION_H_

#include <string>

#include "base/callback.h"
#include "network/tcp_connection.h"

namespace network {

class CasualTcpConnection : public TcpConnection {
 public:
  // Packets that answer no waiting task (code 0), and failures (empty data).
  using DataCallback =
      base::Callback<void(TcpConnection*, ProtocolErrorCode, const std::string&)>;
  // The result of every connect.
  using ConnectCallback = base::Callback<void(TcpConnection*, ProtocolErrorCode)>;

  CasualTcpConnection(const DataCallback& data_callback, const ConnectCallback& connect_callback);
  ~CasualTcpConnection() override;

 protected:
  void OnConnected(int result) override;
  void OnSendComplete(Task* task, int error) override;
  bool OnReceive(int error, PacketSerialization* packet) override;
  void OnReadTimeout() override;

 private:
  // Arms a reconnect when one may come (the queued tasks wait for it),
  // otherwise closes and fails every task.
  void ReconnectOrClose();

  DataCallback data_callback_;
  ConnectCallback connect_callback_;
};

class DuplexTcpConnection : public TcpConnection {
 public:
  using ConnectCallback = CasualTcpConnection::ConnectCallback;

  explicit DuplexTcpConnection(const ConnectCallback& connect_callback);
  ~DuplexTcpConnection() override;

 protected:
  void OnConnected(int result) override;
  void OnSendComplete(Task* task, int error) override;
  bool OnReceive(int error, PacketSerialization* packet) override;

 private:
  ConnectCallback connect_callback_;
};

}  // namespace network

#endif  // NETWORK_CASUAL_TCP_CONNECTION_H_
