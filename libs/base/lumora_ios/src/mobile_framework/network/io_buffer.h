// IOBuffer is the byte block a socket reads into or writes from. It is
// reference-counted so that a socket can keep it alive while an operation
// waits for the descriptor, whatever the caller does with its own
// reference meanwhile.
//
//   scoped_refptr<net::IOBuffer> buffer = new net::IOBuffer(4096);
//   int rv = socket->Read(buffer.get(), 4096,
//                         base::Bind(&Reader::OnRead, AsWeakPtr(), buffer));
//
// Threading: the count is thread-safe; the bytes belong to the thread that
// uses the socket.

#ifndef NETWORK_IO_BUFFER_H_
#define NETWORK_IO_BUFFER_H_

#include <cstddef>
#include <memory>
#include <string>

#include "base/memory/ref_counted.h"

namespace net {

class IOBuffer : public base::RefCountedThreadSafe<IOBuffer> {
 public:
  // |size| bytes, uninitialised.
  explicit IOBuffer(size_t size);
  // A copy of |bytes|.
  explicit IOBuffer(const std::string& bytes);
  IOBuffer(const IOBuffer&) = delete;
  IOBuffer& operator=(const IOBuffer&) = delete;

  char* data() { return data_.get(); }
  size_t size() const { return size_; }

 private:
  friend class base::RefCountedThreadSafe<IOBuffer>;
  ~IOBuffer();

  std::unique_ptr<char[]> data_;
  size_t size_;
};

}  // namespace net

#endif  // NETWORK_IO_BUFFER_H_
