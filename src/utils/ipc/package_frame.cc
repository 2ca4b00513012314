/*
 * Writes and reads packages: a four-byte little-endian body length, a zero byte, then the body.
 * PackageReceiveBuffer joins chunks in Append, and GetOnePackage cuts off one body per call until
 * it returns false. While skip_ is above zero, buffer_ is empty, because the skipped package has
 * taken all that was there.
 */
#include "utils/ipc/package_frame.h"

#include <algorithm>

#include "base/logging.h"

namespace ipc {

namespace {

uint32_t ReadLength(const char* bytes) {
  // Read as unsigned, since a plain char of 0x80 or more can be negative and would fill the higher
  // bits.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool StartsWithPackage(const std::string& bytes) {
  if (bytes.size() < kPackageHeaderSize)
    return false;
  if (ReadLength(bytes.data()) > kMaxPackageBodySize || bytes[4] != '\0')
    return false;
  return ReadLength(bytes.data()) == 0 ||
         (bytes.size() > kPackageHeaderSize && bytes[kPackageHeaderSize] == '{');
}

std::string EncodePackage(const std::string& body) {
  const uint32_t length = static_cast<uint32_t>(body.size());
  std::string bytes;
  bytes.reserve(kPackageHeaderSize + body.size());
  // Lowest byte first: a length of 258 is written as 02 01 00 00.
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
  bytes.push_back('\0');
  bytes.append(body);
  return bytes;
}

PackageReceiveBuffer::PackageReceiveBuffer() = default;
PackageReceiveBuffer::~PackageReceiveBuffer() = default;

void PackageReceiveBuffer::Append(const std::string& bytes) {
  if ((skip_ > 0 || !buffer_.empty()) && StartsWithPackage(bytes)) {
    if (skip_ > 0) {
      LOG(ERROR) << "[IPC] " << skip_ << " bytes of an oversized package never came; "
                 << "the next message starts a new package";
    } else {
      LOG(ERROR) << "[IPC] Unfinished package of " << buffer_.size()
                 << " bytes dropped: the next message starts a new package";
    }
    skip_ = 0;
    buffer_.clear();
  }
  size_t start = 0;
  if (skip_ > 0) {
    // The rest of an oversized package: drop it as it arrives.
    const size_t dropped = static_cast<size_t>(std::min<uint64_t>(skip_, bytes.size()));
    skip_ -= dropped;
    start = dropped;
  }
  buffer_.append(bytes, start, std::string::npos);
}

bool PackageReceiveBuffer::GetOnePackage(std::string* body) {
  while (buffer_.size() >= kPackageHeaderSize) {
    const uint32_t length = ReadLength(buffer_.data());
    LOG(WARNING) << "[IPC] Receive header: " << length;

    if (length > kMaxPackageBodySize) {
      // Skip exactly this package: what is buffered now, and the rest as it
      // arrives. Packages behind it stay in step.
      const uint64_t whole = kPackageHeaderSize + static_cast<uint64_t>(length);
      // The sum is 64 bits wide because a length near 4294967295 plus the header would wrap in 32.
      const size_t dropped = static_cast<size_t>(std::min<uint64_t>(whole, buffer_.size()));
      buffer_.erase(0, dropped);
      // With 1000 bytes buffered and a longer package of N body bytes, N + 5 - 1000 are left to
      // skip. When the package ends inside the buffer this is 0, and the loop reads the next
      // header.
      skip_ = whole - dropped;
      LOG(ERROR) << "[IPC] Package body of " << length << " bytes is over the limit of "
                 << kMaxPackageBodySize << "; skipped";
      continue;
    }

    if (buffer_.size() < kPackageHeaderSize + length) {
      LOG(WARNING) << "[IPC] No enough buffer: " << buffer_.size();
      // The header stays in the buffer and is read again on the next call.
      return false;
    }
    body->assign(buffer_, kPackageHeaderSize, length);
    buffer_.erase(0, kPackageHeaderSize + length);
    return true;
  }
  return false;
}

}  // namespace ipc
