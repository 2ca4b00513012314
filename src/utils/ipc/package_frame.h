// Packages of the main-client IPC on the wire: a 4-byte little-endian body
// length, one zero byte and the body (compact JSON, no terminating NUL).
//
//   std::string bytes = ipc::EncodePackage(body);      // sending
//
//   ipc::PackageReceiveBuffer buffer;                  // receiving
//   buffer.Append(chunk);
//   std::string package;
//   while (buffer.GetOnePackage(&package)) Parse(package);
//
// Bodies over kMaxPackageBodySize are skipped exactly, also when their bytes
// arrive over several chunks, so the package behind an oversized one is
// still read.
//
// Threading: a PackageReceiveBuffer is used from one thread only.

#ifndef UTILS_IPC_PACKAGE_FRAME_H_
#define UTILS_IPC_PACKAGE_FRAME_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace ipc {

constexpr size_t kPackageHeaderSize = 5;
constexpr uint32_t kMaxPackageBodySize = 10 * 1024 * 1024;  // 10,485,760

// The package bytes of |body|. The writer does not limit the length.
std::string EncodePackage(const std::string& body);

class PackageReceiveBuffer final {
 public:
  PackageReceiveBuffer();
  ~PackageReceiveBuffer();

  PackageReceiveBuffer(const PackageReceiveBuffer&) = delete;
  PackageReceiveBuffer& operator=(const PackageReceiveBuffer&) = delete;

  void Append(const std::string& bytes);

  // Takes the next whole package from the front of the buffer. False when
  // none is complete yet; its bytes stay for the next call.
  bool GetOnePackage(std::string* body);

  bool empty() const { return buffer_.empty(); }
  size_t buffered_bytes() const { return buffer_.size(); }
  // Bytes of an oversized package that are still to come and be dropped.
  uint64_t bytes_to_skip() const { return skip_; }

 private:
  std::string buffer_;
  uint64_t skip_ = 0;
};

}  // namespace ipc

#endif  // UTILS_IPC_PACKAGE_FRAME_H_
