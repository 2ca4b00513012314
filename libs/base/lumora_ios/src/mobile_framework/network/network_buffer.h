// NetWorkBuffer is the byte source and sink of one transfer: a connection
// reads the request it sends from its send buffer and writes the response
// into its receive buffer. NetWorkMemoryBuffer keeps the bytes in memory;
// the file-backed buffers are in network_file_buffer.h.
//
//   auto* request = new network::NetWorkMemoryBuffer(serialized);
//   connection->SetSendBuffer(request);          // the connection owns it
//   char chunk[4096];
//   size_t n = sizeof(chunk);
//   while (request->Read(chunk, &n), n > 0) {    // until it yields 0 bytes
//     Send(chunk, n);
//     n = sizeof(chunk);
//   }
//
// After a partial write the reader moves back with GetPosition() and
// SetPosition(). GetTotal() tells how many bytes went through the buffer
// (Read and Write together) since creation or the last Clear().
//
// Threading: a buffer belongs to the connection that owns it and is used on
// that connection's thread only.

#ifndef NETWORK_NETWORK_BUFFER_H_
#define NETWORK_NETWORK_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/memory/weak_ptr.h"

namespace network {

class NetWorkBuffer : public base::SupportsWeakPtr<NetWorkBuffer> {
 public:
  NetWorkBuffer();
  NetWorkBuffer(const NetWorkBuffer&) = delete;
  NetWorkBuffer& operator=(const NetWorkBuffer&) = delete;
  virtual ~NetWorkBuffer();

  virtual bool IsMemoryBuffer() = 0;
  // Copies up to *|length| bytes from the position into |destination| and
  // sets *|length| to the number copied (0 at the end).
  virtual void Read(char* destination, size_t* length) = 0;
  virtual bool Write(const char* data, size_t length) = 0;
  // The held bytes of a memory buffer; the empty text for file buffers.
  virtual const std::string& GetContent();
  virtual uint64_t GetPosition() = 0;
  virtual void SetPosition(uint64_t position) = 0;
  virtual uint64_t GetSize() = 0;
  virtual uint64_t GetTotal();
  // Empties the buffer; returns 0.
  virtual int Clear() = 0;
  // Marks the buffer; what a mark means is the derived buffer's (a file
  // buffer then only counts what it is given).
  virtual void SetMark();

 protected:
  std::string text_;
  uint64_t total_ = 0;
  bool mark_ = false;
};

class NetWorkMemoryBuffer final : public NetWorkBuffer {
 public:
  explicit NetWorkMemoryBuffer(const std::string& content);
  ~NetWorkMemoryBuffer() override;

  bool IsMemoryBuffer() override;
  void Read(char* destination, size_t* length) override;
  bool Write(const char* data, size_t length) override;
  const std::string& GetContent() override;
  uint64_t GetPosition() override;
  // No range check: a position past the end makes the next Read yield 0.
  void SetPosition(uint64_t position) override;
  uint64_t GetSize() override;
  int Clear() override;

 private:
  std::string content_;
  uint64_t position_ = 0;
};

}  // namespace network

#endif  // NETWORK_NETWORK_BUFFER_H_
