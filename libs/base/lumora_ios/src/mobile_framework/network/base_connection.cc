/*
 * Holds what a derived connection needs for one request: two owned buffers, four callback copies
 * and an IO time-out. Nothing here starts or ends a transfer; the setters store values that the
 * derived class reads while it runs.
 */
#include "network/base_connection.h"

#include "network/network_buffer.h"

namespace network {

BaseConnectionImpl::BaseConnectionImpl() = default;
// Defined here because the header only forward-declares NetWorkBuffer, and unique_ptr needs the
// complete type to delete it.
BaseConnectionImpl::~BaseConnectionImpl() = default;

NetWorkBuffer* BaseConnectionImpl::GetSendBuffer() {
  // The pointer is lent: it dangles once another buffer is set.
  return send_buffer_.get();
}

void BaseConnectionImpl::SetSendBuffer(NetWorkBuffer* buffer) {
  // Setting the buffer that is already set must not delete it.
  if (buffer != send_buffer_.get())
    send_buffer_.reset(buffer);
}

NetWorkBuffer* BaseConnectionImpl::GetReceiveBuffer() {
  return receive_buffer_.get();
}

void BaseConnectionImpl::SetReceiveBuffer(NetWorkBuffer* buffer) {
  if (buffer != receive_buffer_.get())
    receive_buffer_.reset(buffer);
}

void BaseConnectionImpl::SetCompletionCallback(const CompletionCallback& callback) {
  completion_callback_ = callback;
}

void BaseConnectionImpl::SetProgressCallback(const ProgressCallback& callback) {
  progress_callback_ = callback;
}

void BaseConnectionImpl::SetAuxiliaryCallback(const AuxiliaryCallback& callback) {
  auxiliary_callback_ = callback;
}

void BaseConnectionImpl::SetTransferInfoCallback(const TransferInfoCallback& callback) {
  transfer_info_callback_ = callback;
}

void BaseConnectionImpl::SetIOTimeout(uint64_t timeout_ms) {
  io_timeout_ms_ = timeout_ms;
}

}  // namespace network
