/*
 * Builds the whole zip in memory and only then touches the disk. The input is read in full and
 * deflated, and its CRC-32 and DOS time stamp are worked out. A local header, the data, one
 * central directory entry and the end record are then appended to one string. Sizes and offsets
 * are taken from that string as it grows, so the order of the appends is part of the format.
 */
#include "main/report_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"

namespace macvigilo {

namespace {

// 1 GiB keeps both sizes within zlib's uInt counters and the 32-bit zip fields.
constexpr size_t kMaxInput = 1u << 30;

// Zip integers are little-endian whatever the host: 0x0800 becomes the bytes 00 08. Bits above the
// low 16 are dropped.
void Put16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xff));
  out->push_back(static_cast<char>((value >> 8) & 0xff));
}

void Put32(std::string* out, uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

bool Deflate(const std::string& input, std::string* output) {
  z_stream stream;
  memset(&stream, 0, sizeof(stream));
  // Raw deflate: the zip entry carries no zlib header.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  // The worst-case size lets one deflate call with Z_FINISH complete the stream. The bound is
  // above zero even for empty input, so there is a first byte to point at.
  output->resize(deflateBound(&stream, input.size()));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(&(*output)[0]);
  stream.avail_out = static_cast<uInt>(output->size());
  const int result = deflate(&stream, Z_FINISH);
  output->resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

}  // namespace

bool ZipSingleFile(const std::string& file_path, const std::string& zip_path, std::string* error) {
  std::string content;
  const base::OwnFileStatus status = base::ReadOwnFile(base::FilePath(file_path), kMaxInput, &content);
  if (status != base::OwnFileStatus::kOk) {
    *error = file_path + " " + base::OwnFileStatusText(status);
    return false;
  }
  std::string compressed;
  if (!Deflate(content, &compressed)) {
    *error = "deflate failed";
    return false;
  }
  const std::string name = base::FilePath(file_path).BaseName().value();
  // Zip wants the checksum of the uncompressed bytes, so it is taken from content.
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));

  struct stat info;
  time_t modified = stat(file_path.c_str(), &info) == 0 ? info.st_mtime : time(nullptr);
  tm local;
  localtime_r(&modified, &local);
  // Hours, minutes and two-second units share 16 bits: 13:45:31 gives 13 << 11 | 45 << 5 | 15 =
  // 28079.
  const uint32_t dos_time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  // DOS years count from 1980, and earlier years are stored as 1980. 5 March 2024 gives 44 << 9 |
  // 3 << 5 | 5 = 22629.
  const uint32_t dos_date = static_cast<uint32_t>(
      (local.tm_year > 80 ? local.tm_year - 80 : 0) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);

  std::string zip;
  // Local file header.
  Put32(&zip, 0x04034b50);
  Put16(&zip, 20);  // version needed: 2.0 (deflate)
  Put16(&zip, 0x0800);  // UTF-8 name
  Put16(&zip, 8);  // deflate
  Put16(&zip, dos_time);
  Put16(&zip, dos_date);
  Put32(&zip, crc);
  Put32(&zip, static_cast<uint32_t>(compressed.size()));
  Put32(&zip, static_cast<uint32_t>(content.size()));
  Put16(&zip, static_cast<uint32_t>(name.size()));
  Put16(&zip, 0);
  zip += name;
  zip += compressed;
  // The 30-byte local header, the name and the data come first: a 10-byte name and 100 compressed
  // bytes give 140.
  const uint32_t central_offset = static_cast<uint32_t>(zip.size());
  // Central directory entry.
  Put32(&zip, 0x02014b50);
  Put16(&zip, 3 << 8 | 20);  // made by: Unix, 2.0
  Put16(&zip, 20);
  Put16(&zip, 0x0800);
  Put16(&zip, 8);
  Put16(&zip, dos_time);
  Put16(&zip, dos_date);
  Put32(&zip, crc);
  Put32(&zip, static_cast<uint32_t>(compressed.size()));
  Put32(&zip, static_cast<uint32_t>(content.size()));
  Put16(&zip, static_cast<uint32_t>(name.size()));
  Put16(&zip, 0);  // extra
  Put16(&zip, 0);  // comment
  Put16(&zip, 0);  // disk
  Put16(&zip, 0);  // internal attributes
  Put32(&zip, (0100600u) << 16);  // a regular file, mode 0600
  Put32(&zip, 0);  // local header offset
  zip += name;
  // Must be taken before the end record is appended, or its bytes would count as directory.
  const uint32_t central_size = static_cast<uint32_t>(zip.size()) - central_offset;
  // End of central directory.
  Put32(&zip, 0x06054b50);
  Put16(&zip, 0);
  Put16(&zip, 0);
  Put16(&zip, 1);
  Put16(&zip, 1);
  Put32(&zip, central_size);
  Put32(&zip, central_offset);
  Put16(&zip, 0);

  // Lying beside the target, the temporary file can be renamed over it in one step.
  const std::string temporary = zip_path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot create " + temporary + ": " + strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < zip.size()) {
    const ssize_t wrote = write(fd, zip.data() + done, zip.size() - done);
    // An interrupted write is retried; a partial one moves done forward and the loop sends the
    // rest.
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      break;
    done += static_cast<size_t>(wrote);
  }
  close(fd);
  // On a short write or failed rename the temporary file is removed, and an archive already at
  // zip_path stays as it was.
  if (done != zip.size() || rename(temporary.c_str(), zip_path.c_str()) != 0) {
    unlink(temporary.c_str());
    *error = "cannot write " + zip_path;
    return false;
  }
  return true;
}

}  // namespace macvigilo
