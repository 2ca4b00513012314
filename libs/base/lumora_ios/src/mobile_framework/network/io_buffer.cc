#include "network/io_buffer.h"

#include <cstring>

namespace net {

IOBuffer::IOBuffer(size_t size) : data_(new char[size > 0 ? size : 1]), size_(size) {}

IOBuffer::IOBuffer(const std::string& bytes) : IOBuffer(bytes.size()) {
  if (!bytes.empty())
    std::memcpy(data_.get(), bytes.data(), bytes.size());
}

IOBuffer::~IOBuffer() = default;

}  // namespace net
