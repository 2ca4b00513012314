/*
 * Reacts to the connect, send and receive events of the TCP base class for two styles of traffic.
 * The casual connection matches a packet to a waiting task by sequence number and hands unmatched
 * packets to the data callback; the duplex one gives a packet to the oldest waiting task. Owner
 * and task callbacks may delete the connection, so the handlers take a weak pointer first and test
 * it before touching members again.
 */
#include "network/casual_tcp_connection.h"

#include "base/logging.h"

namespace network {

CasualTcpConnection::CasualTcpConnection(const DataCallback& data_callback,
                                         const ConnectCallback& connect_callback)
    : data_callback_(data_callback), connect_callback_(connect_callback) {}

CasualTcpConnection::~CasualTcpConnection() {
  // Runs in this destructor, not in the base one, because by then the callbacks and the overrides
  // of this class would be gone.
  DestructionReset();
}

void CasualTcpConnection::OnConnected(int result) {
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  if (result == 0) {
    SetState(STATE_CONNECTED);
    if (!connect_callback_.is_null())
      connect_callback_.Run(this, PROTOCOL_ERROR_OK);
    if (weak)
      StartExchange();
    return;
  }
  LOG(ERROR) << LogTag() << "Connect fail pec " << result;
  const ProtocolErrorCode code = static_cast<ProtocolErrorCode>(result);
  if (!connect_callback_.is_null())
    connect_callback_.Run(this, code);
  // Either callback may delete the connection, so the weak pointer is tested after the first and
  // again after the second.
  if (!weak)
    return;
  if (!data_callback_.is_null())
    data_callback_.Run(this, code, std::string());
  if (weak)
    ReconnectOrClose();
}

void CasualTcpConnection::OnSendComplete(Task* task, int error) {
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  if (error != 0) {
    // Keeps the task alive for the Complete call, since leaving the in-flight list may drop the
    // last other reference.
    scoped_refptr<Task> keep(task);
    RemoveFromInFlight(task);
    task->Complete(this, static_cast<ProtocolErrorCode>(error), std::string());
    if (weak)
      ReconnectOrClose();
    return;
  }
  task->NotifySent(this, PROTOCOL_ERROR_OK);
  if (weak)
    SetState(STATE_CONNECTED);
}

bool CasualTcpConnection::OnReceive(int error, PacketSerialization* packet) {
  if (error != 0 || !packet) {
    base::WeakPtr<TcpConnection> weak = AsWeakPtr();
    if (!data_callback_.is_null())
      data_callback_.Run(this, static_cast<ProtocolErrorCode>(error), std::string());
    if (weak)
      ReconnectOrClose();
    return true;
  }
  // A packet taken as a heartbeat ends here and reaches neither a task nor the data callback.
  if (OnHeartbeat(0, packet))
    return true;
  LOG(WARNING) << "DoRecvCompleteCallback seq: " << packet->GetSequence();
  for (auto it = in_flight().begin(); it != in_flight().end(); ++it) {
    scoped_refptr<Task> task = *it;
    // Sequence 0 marks a task that cannot be matched, so it is passed over like a finished one.
    if (task->finished() || task->sequence() == 0 || !packet->MatchesSequence(task->sequence()))
      continue;
    // Erasing invalidates the iterator, which is harmless as the loop returns below. The task
    // leaves the list before Complete runs, so its callback finds it no longer waiting.
    in_flight().erase(it);
    task->set_response(packet->GetBody());
    task->Complete(this, PROTOCOL_ERROR_OK, packet->GetBody());
    return true;
  }
  if (!data_callback_.is_null())
    data_callback_.Run(this, PROTOCOL_ERROR_OK, packet->GetBody());
  return true;
}

void CasualTcpConnection::OnReadTimeout() {
  LOG(ERROR) << LogTag() << "Read timeout error";
  OnKeepAliveWithTimeout(GetConfiguration()->keep_alive_reply_timeout_ms);
}

void CasualTcpConnection::ReconnectOrClose() {
  // The order matters: whether a reconnect was armed decides the argument of Reset.
  const bool reconnecting = ScheduleReconnect();
  Reset(!reconnecting);
}

DuplexTcpConnection::DuplexTcpConnection(const ConnectCallback& connect_callback)
    : connect_callback_(connect_callback) {}

DuplexTcpConnection::~DuplexTcpConnection() {
  DestructionReset();
}

void DuplexTcpConnection::OnConnected(int result) {
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  if (result == 0) {
    SetState(STATE_CONNECTED);
    if (!connect_callback_.is_null())
      connect_callback_.Run(this, PROTOCOL_ERROR_OK);
    if (weak)
      StartExchange();
    return;
  }
  if (!connect_callback_.is_null())
    connect_callback_.Run(this, static_cast<ProtocolErrorCode>(result));
  if (!weak)
    return;
  LOG(ERROR) << LogTag() << "Connect fail pec " << result;
  HandleError(true);
}

void DuplexTcpConnection::OnSendComplete(Task* task, int error) {
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  // Unlike the casual connection, which completes the failed task itself, this one passes the
  // error through NotifySent and leaves the rest to HandleError.
  task->NotifySent(this, static_cast<ProtocolErrorCode>(error));
  if (!weak)
    return;
  if (error != 0)
    HandleError(true);
  else
    SetState(STATE_CONNECTED);
}

bool DuplexTcpConnection::OnReceive(int error, PacketSerialization* packet) {
  base::WeakPtr<TcpConnection> weak = AsWeakPtr();
  if (!in_flight().empty()) {
    // Answers come in the order of the requests: the oldest waiting task
    // takes this one, body included, and stops waiting.
    scoped_refptr<Task> task = in_flight().front();
    // Removed before Complete, so a callback that looks at the list does not find this task at its
    // head. A failure also goes to the oldest task first; HandleError follows below if the
    // connection still exists.
    in_flight().pop_front();
    if (error != 0 || !packet) {
      task->Complete(this, static_cast<ProtocolErrorCode>(error), std::string());
    } else {
      task->set_response(packet->GetBody());
      task->Complete(this, PROTOCOL_ERROR_OK, packet->GetBody());
    }
  }
  if (weak && (error != 0 || !packet))
    HandleError(true);
  return false;
}

}  // namespace network
