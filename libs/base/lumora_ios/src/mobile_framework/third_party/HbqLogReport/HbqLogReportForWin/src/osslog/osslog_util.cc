/*
 * Wraps stat and remove for the log's file checks and converts bytes to and from Base64 text. The
 * encoder looks characters up in a table, while the decoder works out the same mapping from
 * character ranges, so the two must change together. No state is kept between calls.
 */
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"

#include <stdio.h>
#include <sys/stat.h>

namespace osslog {

namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

}  // namespace

// A directory at the path counts as existing too; a dangling link does not, because stat follows
// links.
bool IsFileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool DeleteFile(const std::string& path) {
  return remove(path.c_str()) == 0;
}

int64_t GetFileSize(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return -1;
  return static_cast<int64_t>(info.st_size);
}

std::string base64_encode(const unsigned char* bytes, size_t length) {
  std::string out;
  // Rounds up to whole groups of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, padding
  // included.
  out.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = (static_cast<uint32_t>(bytes[i]) << 16) |
                           (static_cast<uint32_t>(bytes[i + 1]) << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(kAlphabet[(group >> 6) & 63]);
    out.push_back(kAlphabet[group & 63]);
  }
  const size_t rest = length - i;
  if (rest > 0) {
    // The left-over bytes sit at the top of the 24 bits and the rest stays zero. The single byte
    // 0x4D becomes 0x4D0000, whose first two sextets are 19 and 16, giving "TQ==".
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    if (rest == 2)
      group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string base64_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t group = 0;
  int count = 0;
  for (char c : text) {
    const int value = DecodeChar(c);
    if (value < 0)
      break;
    group = (group << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      out.push_back(static_cast<char>((group >> 16) & 0xFF));
      out.push_back(static_cast<char>((group >> 8) & 0xFF));
      out.push_back(static_cast<char>(group & 0xFF));
      group = 0;
      count = 0;
    }
  }
  // Two characters hold 12 bits, of which the low 4 are filler: "TQ" gives 19 * 64 + 16 = 1232,
  // and 1232 >> 4 is 0x4D again. Three characters hold 18 bits with 2 of filler. A single
  // left-over character has too few bits for a byte and is dropped.
  if (count == 2) {
    out.push_back(static_cast<char>((group >> 4) & 0xFF));
  } else if (count == 3) {
    out.push_back(static_cast<char>((group >> 10) & 0xFF));
    out.push_back(static_cast<char>((group >> 2) & 0xFF));
  }
  return out;
}

}  // namespace osslog
