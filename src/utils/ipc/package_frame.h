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
// Each Append() takes the bytes of one port message. A package may be split
// over consecutive messages, and bodies over kMaxPackageBodySize are skipped
// exactly as their bytes arrive, so the package behind an oversized one is
// still read. But a message that itself begins with a package (a header
// within the limit followed by a JSON object, or an empty body) starts
// afresh: whatever an earlier message left unfinished, or announced and
// never sent, is dropped, so that a bad header cannot swallow the messages
// behind it. Continued JSON text holds no NUL byte and so never looks like
// such a beginning.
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

// Whether |bytes| begin with a package header within the limit followed by
// the start of a JSON object, or with a whole empty package.
bool StartsWithPackage(const std::string& bytes);

class PackageReceiveBuffer final {
 public:
  PackageReceiveBuffer();
  ~PackageReceiveBuffer();

  PackageReceiveBuffer(const PackageReceiveBuffer&) = delete;
  PackageReceiveBuffer& operator=(const PackageReceiveBuffer&) = delete;

  // The bytes of one message.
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
