/*
 * Writes crash facts as text lines through a fixed buffer and write(2), and turns such text back
 * into a record and then a report dictionary. SignalSafeWriter gathers bytes in buffer_ and hands
 * them to its descriptor in Flush, which its destructor calls too. ParseRawRecord fills a
 * RawRecord line by line, and RawRecordToReport converts that into nested dictionaries and lists.
 * Frames leave here as bare addresses with the maps text beside them, so that they can be resolved
 * later.
 */
#include "crash_kit/raw_report.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/strings/string_number_conversions.h"
#include "base/values.h"

namespace crash_kit {

namespace {

// Fills the 16 digit places from the right, so the width is fixed and leading zeros stay: 0x2a
// gives "0x000000000000002a".
std::string HexText(uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "0x0000000000000000";
  for (int i = 17; i >= 2; --i) {
    text[i] = kDigits[value & 0xf];
    value >>= 4;
  }
  return text;
}

// Accepts the text only when all of it is a decimal number in range. Empty text, "12x" or an
// overflow returns false and leaves |out| untouched, so a field keeps its earlier value.
bool ReadInt64(const std::string& text, int64_t* out) {
  errno = 0;
  char* end = nullptr;
  const long long value = strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0')
    return false;
  *out = value;
  return true;
}

// In base 16 strtoull takes an optional "0x", so this reads what PutHex writes.
bool ReadHex(const std::string& text, uint64_t* out) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = strtoull(text.c_str(), &end, 16);
  if (errno != 0 || end == text.c_str() || *end != '\0')
    return false;
  *out = value;
  return true;
}

}  // namespace

void SignalSafeWriter::Put(const char* text) {
  PutBytes(text, strlen(text));
}

void SignalSafeWriter::PutBytes(const char* bytes, size_t length) {
  while (length > 0) {
    // Making room before the copy keeps |take| at 1 or more, so each turn advances. With 1000
    // bytes held and 100 to add, 24 are copied, the full buffer is flushed, and the other 76 go in
    // at its front.
    if (used_ == sizeof(buffer_))
      Flush();
    size_t take = sizeof(buffer_) - used_;
    if (take > length)
      take = length;
    memcpy(buffer_ + used_, bytes, take);
    used_ += take;
    bytes += take;
    length -= take;
  }
}

void SignalSafeWriter::PutValue(const char* text) {
  for (const char* p = text; *p; ++p) {
    const char c = (*p == '\n' || *p == '\r') ? ' ' : *p;
    PutBytes(&c, 1);
  }
}

void SignalSafeWriter::PutDecimal(int64_t value) {
  char digits[24];
  size_t n = 0;
  // Negating in unsigned arithmetic also gives the magnitude of the lowest int64_t, which has no
  // positive counterpart in the signed type.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The body runs at least once, so zero prints as "0". Digits come out lowest first and are
  // therefore emitted backwards.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0)
    digits[n++] = '-';
  while (n > 0)
    PutBytes(&digits[--n], 1);
}

void SignalSafeWriter::PutHex(uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  char text[18] = {'0', 'x'};
  for (int i = 17; i >= 2; --i) {
    text[i] = kDigits[value & 0xf];
    value >>= 4;
  }
  // The array holds exactly 18 characters and no terminator, so it must go out by length and not
  // through Put.
  PutBytes(text, sizeof(text));
}

void SignalSafeWriter::Line(const char* key, const char* value) {
  Put(key);
  Put(" ");
  PutValue(value);
  Put("\n");
}

void SignalSafeWriter::LineDecimal(const char* key, int64_t value) {
  Put(key);
  Put(" ");
  PutDecimal(value);
  Put("\n");
}

void SignalSafeWriter::LineHex(const char* key, uint64_t value) {
  Put(key);
  Put(" ");
  PutHex(value);
  Put("\n");
}

void SignalSafeWriter::CopyFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  char chunk[512];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    PutBytes(chunk, static_cast<size_t>(got));
  }
  close(fd);
}

// A write may take only part of the buffer, so the loop goes on from |done|. On an error other
// than EINTR the rest is dropped; used_ is reset either way, so PutBytes gets room again and
// cannot spin on a dead descriptor.
void SignalSafeWriter::Flush() {
  size_t done = 0;
  while (done < used_) {
    const ssize_t wrote = write(fd_, buffer_ + done, used_ - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      break;
    done += static_cast<size_t>(wrote);
  }
  used_ = 0;
}

// |out| is assigned only on success. Unknown keys are skipped, and a repeated text key keeps its
// last value.
bool ParseRawRecord(const std::string& text, RawRecord* out) {
  RawRecord record;
  bool in_maps = false;
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      first = false;
      if (line != kRawMagic)
        return false;
      record.has_magic = true;
      continue;
    }
    // Inside the block a line is kept as it stands, so a mapping is not mistaken for a key. If the
    // text ends before "maps_end", the mappings read so far remain.
    if (in_maps) {
      if (line == "maps_end")
        in_maps = false;
      else
        record.maps += line + "\n";
      continue;
    }
    const size_t space = line.find(' ');
    // Without a space the count is npos, which takes the whole line: "end" gives the key "end" and
    // an empty value.
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (key == "id") {
      record.id = value;
    } else if (key == "pid") {
      ReadInt64(value, &record.pid);
    } else if (key == "launch_time") {
      ReadInt64(value, &record.launch_time);
    } else if (key == "process") {
      record.process = value;
    } else if (key == "version") {
      record.version = value;
    } else if (key == "short_version") {
      record.short_version = value;
    } else if (key == "type") {
      record.type = value;
      record.crashed = true;
    } else if (key == "signal") {
      ReadInt64(value, &record.signal);
    } else if (key == "code") {
      ReadInt64(value, &record.code);
    } else if (key == "address") {
      ReadHex(value, &record.address);
    } else if (key == "exception_name") {
      record.exception_name = value;
    } else if (key == "reason") {
      record.reason = value;
    } else if (key == "thread_id") {
      ReadInt64(value, &record.thread_id);
    } else if (key == "thread_name") {
      record.thread_name = value;
    } else if (key == "frame") {
      uint64_t address = 0;
      // Frames past the first 512 are dropped; being innermost first, the ones nearest the crash
      // are kept.
      if (ReadHex(value, &address) && record.frames.size() < 512)
        record.frames.push_back(address);
    } else if (key == "maps") {
      in_maps = true;
    } else if (key == "user") {
      // Only the first space splits, so "user room a b" gives the key "room" and the value "a b".
      const size_t split = value.find(' ');
      record.user.emplace_back(value.substr(0, split),
                               split == std::string::npos ? std::string() : value.substr(split + 1));
    } else if (key == "end") {
      record.complete = true;
    }
  }
  // Only empty text gets here without the magic, since the loop checks the first line of anything
  // else.
  if (!record.has_magic)
    return false;
  *out = std::move(record);
  return true;
}

std::string SignalName(int64_t signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGABRT: return "SIGABRT";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "SIG" + base::Int64ToString(signal);
  }
}

std::unique_ptr<base::DictionaryValue> RawRecordToReport(const RawRecord& record,
                                                         int64_t crash_time) {
  auto report = std::make_unique<base::DictionaryValue>();
  report->SetString("report.id", record.id);
  // base::Value has no 64-bit integer, so wide numbers are stored as doubles, exact up to 2^53.
  report->SetDouble("report.timestamp", static_cast<double>(crash_time));
  report->SetDouble("report.launch_time", static_cast<double>(record.launch_time));
  report->SetString("report.process_name", record.process);
  report->SetDouble("report.pid", static_cast<double>(record.pid));
  report->SetString("report.version", record.version);
  report->SetString("report.short_version", record.short_version);
  report->SetString("report.type", "standard");

  auto error = std::make_unique<base::DictionaryValue>();
  error->SetString("type", record.type);
  // The dot in the key is a path: this creates a "signal" dictionary within the error, which the
  // name and code then join.
  error->SetInteger("signal.signal", static_cast<int>(record.signal));
  error->SetString("signal.name", SignalName(record.signal));
  error->SetInteger("signal.code", static_cast<int>(record.code));
  error->SetString("address", HexText(record.address));
  if (record.type == "cpp_exception") {
    error->SetString("cpp_exception.name", record.exception_name);
    error->SetString("reason", record.reason);
  }
  if (!record.complete)
    error->SetBoolean("incomplete", true);
  report->Set("crash.error", std::move(error));

  auto frames = std::make_unique<base::ListValue>();
  for (uint64_t address : record.frames) {
    auto frame = std::make_unique<base::DictionaryValue>();
    frame->SetString("instruction_addr", HexText(address));
    frames->Append(std::move(frame));
  }
  auto thread = std::make_unique<base::DictionaryValue>();
  thread->SetInteger("index", 0);
  thread->SetBoolean("crashed", true);
  thread->SetDouble("thread_id", static_cast<double>(record.thread_id));
  thread->SetString("name", record.thread_name);
  thread->Set("backtrace", std::move(frames));
  auto threads = std::make_unique<base::ListValue>();
  threads->Append(std::move(thread));
  report->Set("crash.threads", std::move(threads));

  auto user = std::make_unique<base::DictionaryValue>();
  // A fact's key may contain dots, which must stay part of the key and not open nested
  // dictionaries. When a key is repeated, the later value replaces the earlier one.
  for (const auto& fact : record.user)
    user->SetWithoutPathExpansion(fact.first, std::make_unique<base::Value>(fact.second));
  report->Set("user", std::move(user));
  // Kept until the frames are resolved; the resolution drops it.
  report->SetString("process_maps", record.maps);
  report->SetBoolean("symbolicated", false);
  return report;
}

}  // namespace crash_kit
