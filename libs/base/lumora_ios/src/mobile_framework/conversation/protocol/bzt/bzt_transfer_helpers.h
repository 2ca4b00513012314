// Small helpers the upload and download tasks share: reading a file stream
// in chunks, making texts safe for comma-separated statistics lines, and
// the encryption report of a transferred file.
//
// Threading: plain functions; ReportBztEncryptInfo hands its line to the
// statistics facade, which may be called from any thread.

#ifndef CONVERSATION_PROTOCOL_BZT_BZT_TRANSFER_HELPERS_H_
#define CONVERSATION_PROTOCOL_BZT_BZT_TRANSFER_HELPERS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/files/own_file.h"

namespace conversation {
namespace protocol {

// Reads the whole stream from its start in chunks of |chunk_size| and hands
// each to |processor|; false as soon as the processor refuses one.
bool ReadFileAndProcess(std::istream& stream,
                        size_t chunk_size,
                        const std::function<bool(const char*, size_t)>& processor);
bool ReadFileAndProcess(std::istream& stream,
                        size_t chunk_size,
                        const std::function<bool(const std::string&)>& processor);

// Reads a file the program wrote itself (a finished download) in chunks of
// |chunk_size| through the own-file opener and hands each to |processor|:
// kOk once all of it was handed; a FIFO, a link to a device or a directory
// is kNotRegular and a file of more than |max_size| bytes kTooLarge, both
// without a byte handed, so the caller handles the file as damaged.
base::OwnFileStatus ReadOwnFileAndProcess(const base::FilePath& path,
                                          int64_t max_size,
                                          size_t chunk_size,
                                          const std::function<void(const char*, size_t)>& processor);

}  // namespace protocol
}  // namespace conversation

// Every "," replaced by "_".
std::string EscapeStatText(const std::string& text);

// One enciphering (kind 1, before an upload) or deciphering (kind 2, after
// a download) of a transferred file.
struct BztEncryptInfoRecord {
  uint64_t uin = 0;
  std::string platform;
  std::string os_version;
  std::string app_version;
  std::string file_id;
  uint64_t file_size = 0;
  int64_t error_code = 0;
  uint64_t duration = 0;
  uint64_t kind = 1;
};

// The statistics line of a record (its three texts already filled).
std::string BztEncryptInfoLine(const BztEncryptInfoRecord& record);
// Fills the record's platform, OS and app version and records its line
// under 80000388 "bzt_encrypt_info".
void ReportBztEncryptInfo(const std::shared_ptr<BztEncryptInfoRecord>& record);

#endif  // CONVERSATION_PROTOCOL_BZT_BZT_TRANSFER_HELPERS_H_
