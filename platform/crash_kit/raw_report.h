// The raw crash record: what a crash handler writes with write(2), and its
// reading at the next start.
//
// The record is text, one fact per line, "<key> <value>" (values without
// line breaks), in the order written:
//
//   lumora-crash-raw 1            written at installation ...
//   id 3f9c0e1a2b4d5e6f
//   pid 4242
//   launch_time 1702800000
//   process lumora-meeting
//   version 4.1.0.12
//   short_version 4.1
//   type signal                   ... and from here on by the handler
//   signal 11
//   code 1
//   address 0x0000000000000000
//   exception_name std::runtime_error      (C++ exceptions only)
//   reason Something bad happened...       (C++ exceptions only)
//   thread_id 4242
//   thread_name lumora-meeting
//   frame 0x000055d5c0a1b2c3      innermost first
//   maps                          then /proc/self/maps verbatim
//   ...
//   maps_end
//   user <key> <value>            the on-crash callback's facts
//   end
//
// A record cut short (the process killed while writing) is read as far as
// it goes. The installation head is written at once, so a record holding
// no "type" line is a process that did not crash.

#ifndef CRASH_KIT_RAW_REPORT_H_
#define CRASH_KIT_RAW_REPORT_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace base {
class DictionaryValue;
}  // namespace base

namespace crash_kit {

constexpr char kRawMagic[] = "lumora-crash-raw 1";

// Formats into a fixed buffer and writes with write(2); no allocation, no
// locks. Text values have line breaks replaced by spaces.
class SignalSafeWriter final {
 public:
  explicit SignalSafeWriter(int fd) : fd_(fd) {}
  ~SignalSafeWriter() { Flush(); }
  SignalSafeWriter(const SignalSafeWriter&) = delete;
  SignalSafeWriter& operator=(const SignalSafeWriter&) = delete;

  void Put(const char* text);
  void PutBytes(const char* bytes, size_t length);
  // Like Put, with \n and \r turned into spaces.
  void PutValue(const char* text);
  void PutDecimal(int64_t value);
  void PutHex(uint64_t value);
  // "<key> <decimal>\n" and friends.
  void Line(const char* key, const char* value);
  void LineDecimal(const char* key, int64_t value);
  void LineHex(const char* key, uint64_t value);
  // Copies the file at |path| (e.g. /proc/self/maps) verbatim.
  void CopyFile(const char* path);
  void Flush();

 private:
  int fd_;
  char buffer_[1024];
  size_t used_ = 0;
};

struct RawFrame {
  uint64_t address = 0;
};

// The facts of one raw record.
struct RawRecord {
  bool has_magic = false;
  bool crashed = false;  // a "type" line was written
  bool complete = false;  // the "end" line was written
  std::string id;
  int64_t pid = 0;
  int64_t launch_time = 0;
  std::string process;
  std::string version;
  std::string short_version;
  std::string type;
  int64_t signal = 0;
  int64_t code = 0;
  uint64_t address = 0;
  std::string exception_name;
  std::string reason;
  int64_t thread_id = 0;
  std::string thread_name;
  std::vector<uint64_t> frames;
  std::string maps;
  std::vector<std::pair<std::string, std::string>> user;
};

// Reads the text of a raw record; false when it does not start with the
// magic line.
bool ParseRawRecord(const std::string& text, RawRecord* out);

// The report JSON of a crashed record (frames not yet resolved).
std::unique_ptr<base::DictionaryValue> RawRecordToReport(const RawRecord& record,
                                                         int64_t crash_time);

// "SIGSEGV" for 11 and so on; "SIG<n>" for others.
std::string SignalName(int64_t signal);

}  // namespace crash_kit

#endif  // CRASH_KIT_RAW_REPORT_H_
