// File-backed transfer buffers: a download writes the response body into a
// file, an upload reads the request body from one.
//
//   // Resumable download: append to what an earlier attempt left.
//   auto* sink = new network::NetWorkFileBuffer(path, /*read_only=*/false,
//                                               /*truncate=*/false, 0);
//   sink->SetPosition(sink->GetSize());   // resume; SetPosition(0) restarts
//   connection->SetReceiveBuffer(sink);
//
//   // One piece of a file downloaded in pieces into one file.
//   auto* piece = new network::NetWorkFileBufferExtra(path, false, false, 0,
//                                                     /*append=*/false);
//   piece->write_offset = 4096;           // bytes land at 4096, 4097, ...
//
// NetWorkFileBuffer opens the file for reading or for appending;
// NetWorkFileBufferExtra writes at write_offset plus the bytes it already
// took, so pieces of one file can be written independently (pieces that do
// not overlap never touch each other's bytes).
//
// The file length is measured once, at open; reads never go past it. A set
// mark (SetMark) makes Write count bytes without writing them and keeps
// SetPosition from changing the file's length. A file that cannot be opened
// is logged with its path; the buffer then reads 0 bytes and every Write
// fails. Clear() closes the file for good. Created files are readable by
// their owner only.
//
// Threading: the owning connection's thread (client thread 7).

#ifndef NETWORK_NETWORK_FILE_BUFFER_H_
#define NETWORK_NETWORK_FILE_BUFFER_H_

#include <cstdint>
#include <string>

#include "network/network_buffer.h"

namespace network {

namespace internal {

// An open file descriptor with the few operations the buffers need.
class BufferFile final {
 public:
  BufferFile() = default;
  BufferFile(const BufferFile&) = delete;
  BufferFile& operator=(const BufferFile&) = delete;
  ~BufferFile();

  // |flags| as for open(2); logs a failure with |path|.
  bool Open(const std::string& path, int flags);
  bool IsValid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Bytes read at |offset|, or -1.
  int64_t ReadAt(uint64_t offset, char* data, size_t size);
  // Writes all |size| bytes at the current position (or the end in append
  // mode); false on failure.
  bool WriteAtCurrentPos(const char* data, size_t size);
  bool WriteAt(uint64_t offset, const char* data, size_t size);
  bool SetLength(uint64_t length);
  bool GetLength(uint64_t* length);
  void Close();

 private:
  int fd_ = -1;
};

// What both file buffers share: the file, its length measured at open,
// reading up to that length, the position and Clear().
class FileBufferBase : public NetWorkBuffer {
 public:
  ~FileBufferBase() override;

  bool IsMemoryBuffer() override;
  void Read(char* destination, size_t* length) override;
  uint64_t GetPosition() override;
  uint64_t GetSize() override;
  int Clear() override;

 protected:
  // Opens |path| with |flags| and measures it; |log_size| logs the length.
  FileBufferBase(const std::string& path, int flags, bool read_only,
                 uint64_t start_position, bool log_size);

  BufferFile file_;
  const bool read_only_;
  uint64_t position_;
  uint64_t file_length_ = 0;
};

}  // namespace internal

class NetWorkFileBuffer final : public internal::FileBufferBase {
 public:
  // Read-only: opens an existing file. Otherwise opens for appending,
  // created when missing, emptied first when |truncate|.
  NetWorkFileBuffer(const std::string& path, bool read_only, bool truncate,
                    uint64_t start_position);
  ~NetWorkFileBuffer() override;

  bool Write(const char* data, size_t length) override;
  // Also sets the file's length to |position| unless marked or read-only.
  void SetPosition(uint64_t position) override;
};

class NetWorkFileBufferExtra final : public internal::FileBufferBase {
 public:
  // As NetWorkFileBuffer, but writable files are opened for appending only
  // when |append| is set.
  NetWorkFileBufferExtra(const std::string& path, bool read_only, bool truncate,
                         uint64_t start_position, bool append);
  ~NetWorkFileBufferExtra() override;

  // Writes at write_offset + the bytes already taken.
  bool Write(const char* data, size_t length) override;
  // With write_offset 0 as NetWorkFileBuffer; a piece further into the file
  // keeps the file's length, so the pieces behind it stay.
  void SetPosition(uint64_t position) override;

  // Where this buffer's bytes start in the file; 0 after construction.
  uint64_t write_offset = 0;
};

}  // namespace network

#endif  // NETWORK_NETWORK_FILE_BUFFER_H_
