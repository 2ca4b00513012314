/*
 * Feeds file contents to a caller's processor chunk by chunk, and turns encryption records into
 * comma-separated report lines. The stream reader fixes the size up front and lets the processor
 * stop it; the own-file reader runs to end of file and stops early only on an error or the size
 * bound. For a report, texts are escaped, joined in a fixed field order and then logged.
 */
#include "conversation/protocol/bzt/bzt_transfer_helpers.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/files/own_file.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "login/login_util.h"

namespace conversation {
namespace protocol {

bool ReadFileAndProcess(std::istream& stream,
                        size_t chunk_size,
                        const std::function<bool(const char*, size_t)>& processor) {
  if (chunk_size == 0)
    return false;
  std::vector<char> buffer(chunk_size);
  // A stream already read to its end carries failbit, and the seeks below would fail until it is
  // cleared.
  stream.clear();
  stream.seekg(0, std::ios::end);
  // tellg gives -1 on failure, which counts as size 0: the processor is not called and the result
  // is true. With 10 bytes and chunks of 4, the loop hands over 4, 4 and 2.
  const std::streamoff end = stream.tellg();
  stream.seekg(0, std::ios::beg);
  const uint64_t size = end > 0 ? static_cast<uint64_t>(end) : 0;
  for (uint64_t position = 0; position < size; position += chunk_size) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk_size, size - position));
    stream.read(buffer.data(), static_cast<std::streamsize>(n));
    if (!processor(buffer.data(), n))
      return false;
  }
  return true;
}

bool ReadFileAndProcess(std::istream& stream,
                        size_t chunk_size,
                        const std::function<bool(const std::string&)>& processor) {
  return ReadFileAndProcess(stream, chunk_size, [&processor](const char* data, size_t n) {
    return processor(std::string(data, n));
  });
}

base::OwnFileStatus ReadOwnFileAndProcess(const base::FilePath& path,
                                          int64_t max_size,
                                          size_t chunk_size,
                                          const std::function<void(const char*, size_t)>& processor) {
  int fd = -1;
  const base::OwnFileStatus status = base::OpenOwnFile(path, max_size, base::kOwnFileDefault, &fd);
  if (status != base::OwnFileStatus::kOk)
    return status;
  // With an empty buffer a read would return 0, which the loop takes for end of file.
  std::vector<char> buffer(std::max<size_t>(chunk_size, 1));
  int64_t total = 0;
  base::OwnFileStatus result = base::OwnFileStatus::kOk;
  for (;;) {
    const ssize_t n = base::ReadOwnFileChunk(fd, buffer.data(), buffer.size());
    if (n < 0) {
      result = base::OwnFileStatusOfError(errno);
      break;
    }
    if (n == 0)
      break;
    total += n;
    // The file grew past its bound after the open.
    if (max_size >= 0 && total > max_size) {
      // Chunks handed over earlier are not taken back, so only kOk means the processor saw a whole
      // file within the bound.
      result = base::OwnFileStatus::kTooLarge;
      break;
    }
    processor(buffer.data(), static_cast<size_t>(n));
  }
  close(fd);
  return result;
}

}  // namespace protocol
}  // namespace conversation

std::string EscapeStatText(const std::string& text) {
  std::string out = text;
  std::replace(out.begin(), out.end(), ',', '_');
  return out;
}

// The unsigned cast writes an error_code of -1 as 18446744073709551615. Duration comes before the
// error code here, unlike in the struct.
std::string BztEncryptInfoLine(const BztEncryptInfoRecord& record) {
  return std::to_string(record.uin) + "," + EscapeStatText(record.platform) + "," +
         EscapeStatText(record.os_version) + "," + EscapeStatText(record.app_version) + "," +
         EscapeStatText(record.file_id) + "," + std::to_string(record.file_size) + "," +
         std::to_string(record.duration) + "," +
         std::to_string(static_cast<uint64_t>(record.error_code)) + "," +
         std::to_string(record.kind);
}

void ReportBztEncryptInfo(const std::shared_ptr<BztEncryptInfoRecord>& record) {
  if (!record)
    return;
  record->platform = LoginUtil::GetPlatform();
  record->os_version = LoginUtil::GetOSVersion();
  record->app_version = LoginUtil::GetAppVersion();
  QdxOssUtil::LogOfflineOSS(80000388, "bzt_encrypt_info", BztEncryptInfoLine(*record));
}
