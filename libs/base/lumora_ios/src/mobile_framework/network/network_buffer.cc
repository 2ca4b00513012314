/*
 * Serves a string's bytes in pieces from a movable position and lets writes extend the string.
 * Reads advance the position; writes append and leave it alone, so appended bytes can still be
 * read. Both add to one running total, which Clear() zeroes along with the content and position.
 */
#include "network/network_buffer.h"

#include <algorithm>
#include <cstring>

namespace network {

NetWorkBuffer::NetWorkBuffer() = default;
NetWorkBuffer::~NetWorkBuffer() = default;

const std::string& NetWorkBuffer::GetContent() {
  return text_;
}

uint64_t NetWorkBuffer::GetTotal() {
  return total_;
}

void NetWorkBuffer::SetMark() {
  mark_ = true;
}

NetWorkMemoryBuffer::NetWorkMemoryBuffer(const std::string& content)
    : content_(content) {}

NetWorkMemoryBuffer::~NetWorkMemoryBuffer() = default;

bool NetWorkMemoryBuffer::IsMemoryBuffer() {
  return true;
}

void NetWorkMemoryBuffer::Read(char* destination, size_t* length) {
  const uint64_t size = content_.size();
  // A position at or past the end must give 0 here, as the unsigned subtraction would wrap to a
  // huge count. With 10 bytes and position 6, a request for 8 copies 4.
  const uint64_t available = position_ < size ? size - position_ : 0;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(*length, available));
  if (count > 0) {
    std::memcpy(destination, content_.data() + position_, count);
    position_ += count;
    total_ += count;
  }
  *length = count;
}

bool NetWorkMemoryBuffer::Write(const char* data, size_t length) {
  content_.append(data, length);
  total_ += length;
  return true;
}

const std::string& NetWorkMemoryBuffer::GetContent() {
  return content_;
}

uint64_t NetWorkMemoryBuffer::GetPosition() {
  return position_;
}

void NetWorkMemoryBuffer::SetPosition(uint64_t position) {
  position_ = position;
}

uint64_t NetWorkMemoryBuffer::GetSize() {
  return content_.size();
}

int NetWorkMemoryBuffer::Clear() {
  content_.clear();
  position_ = 0;
  total_ = 0;
  return 0;
}

}  // namespace network
