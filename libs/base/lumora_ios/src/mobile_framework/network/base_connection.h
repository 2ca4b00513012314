// BaseConnection is what the task layer sees of any connection that carries
// protocol tasks; BaseConnectionImpl holds what they all share: the send and
// receive buffers of the current request, an IO time-out and four callback
// slots. The TCP and libcurl connections derive from BaseConnectionImpl.
//
//   connection->SetSendBuffer(new network::NetWorkMemoryBuffer(body));
//   connection->SetReceiveBuffer(new network::NetWorkMemoryBuffer(""));
//   connection->SetCompletionCallback(
//       base::Bind(&Task::OnDone, task->AsWeakPtr()));
//   connection->SetIOTimeout(20000);
//
// Ownership: the connection owns both buffers. Setting a buffer deletes the
// one it replaces, so callers pass a new buffer each time, never the one
// already set. Callbacks are copies of the caller's (usually bound to weak
// pointers).
//
// Threading: client thread 7 only.

#ifndef NETWORK_BASE_CONNECTION_H_
#define NETWORK_BASE_CONNECTION_H_

#include <cstdint>
#include <memory>

#include "base/callback.h"
#include "network/protocol_error_code.h"

namespace network {

class NetWorkBuffer;

class BaseConnection {
 public:
  // Run when a request ends.
  using CompletionCallback = base::Callback<void(ProtocolErrorCode)>;
  // Stored and released; no connection runs it.
  using AuxiliaryCallback = base::Closure;
  // (connection, receive total, received, send total, sent).
  using ProgressCallback =
      base::Callback<void(BaseConnection*, int64_t, int64_t, int64_t, int64_t)>;
  // Asked during a transfer; true aborts it.
  using TransferInfoCallback = base::Callback<bool()>;

  virtual ~BaseConnection() = default;

  virtual NetWorkBuffer* GetSendBuffer() = 0;
  virtual void SetSendBuffer(NetWorkBuffer* buffer) = 0;
  virtual NetWorkBuffer* GetReceiveBuffer() = 0;
  virtual void SetReceiveBuffer(NetWorkBuffer* buffer) = 0;
  virtual void SetCompletionCallback(const CompletionCallback& callback) = 0;
  virtual void SetProgressCallback(const ProgressCallback& callback) = 0;
  virtual void SetAuxiliaryCallback(const AuxiliaryCallback& callback) = 0;
  virtual void SetTransferInfoCallback(const TransferInfoCallback& callback) = 0;
  virtual void SetIOTimeout(uint64_t timeout_ms) = 0;
};

class BaseConnectionImpl : public BaseConnection {
 public:
  BaseConnectionImpl();
  BaseConnectionImpl(const BaseConnectionImpl&) = delete;
  BaseConnectionImpl& operator=(const BaseConnectionImpl&) = delete;
  ~BaseConnectionImpl() override;

  NetWorkBuffer* GetSendBuffer() override;
  void SetSendBuffer(NetWorkBuffer* buffer) override;
  NetWorkBuffer* GetReceiveBuffer() override;
  void SetReceiveBuffer(NetWorkBuffer* buffer) override;
  void SetCompletionCallback(const CompletionCallback& callback) override;
  void SetProgressCallback(const ProgressCallback& callback) override;
  void SetAuxiliaryCallback(const AuxiliaryCallback& callback) override;
  void SetTransferInfoCallback(const TransferInfoCallback& callback) override;
  void SetIOTimeout(uint64_t timeout_ms) override;

  uint64_t io_timeout_ms() const { return io_timeout_ms_; }

 protected:
  std::unique_ptr<NetWorkBuffer> send_buffer_;
  std::unique_ptr<NetWorkBuffer> receive_buffer_;
  // 0: the libcurl connection's watcher default.
  uint64_t io_timeout_ms_ = 0;
  CompletionCallback completion_callback_;
  AuxiliaryCallback auxiliary_callback_;
  ProgressCallback progress_callback_;
  TransferInfoCallback transfer_info_callback_;
};

}  // namespace network

#endif  // NETWORK_BASE_CONNECTION_H_
