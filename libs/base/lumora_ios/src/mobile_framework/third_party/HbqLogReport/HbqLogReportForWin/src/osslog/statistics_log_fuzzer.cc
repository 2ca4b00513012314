// libFuzzer target: the statistics log's read position (".rpos.brk") and
// its period files, as a damaged folder would hold them, read as the
// program does: the log opened over the folder (which replaces a position
// it cannot read), then batch after batch with a save after each.
//
// Input: one byte of roll mode (odd: daily), one of batch size (times 64,
// plus 1), then pieces, each behind a 2-byte big-endian length: the read
// position file, then the files of the periods three, two and one before
// the current one and of the current one. Missing pieces are missing
// files. A read position piece whose first byte is below 4 names, in place
// of that byte, the start of that period file as its first line (so that
// seeds made at any time point into their files); one of the single byte
// 4 is no file; any other piece is the file as it stands.
//
// Every read must end, hold at most twice the batch size, and a folder's
// reading must not stall: a run of failed reads that leaves the position
// where it was traps.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/test/fuzz_scratch_folder.h"
#include "base/time/time.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/breakpoint.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/oss_log.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/roller.h"

namespace {

constexpr int kPeriodFiles = 4;
constexpr int kBatches = 12;
constexpr int kStalledReads = 3;

void WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
  if (base::WriteFile(base::FilePath(path), reinterpret_cast<const char*>(data),
                      static_cast<int>(size)) != static_cast<int>(size)) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  if (size < 2)
    return 0;
  const std::string& scratch = base::test::FuzzScratchFolder("statistics_log_fuzzer");
  const std::string folder = scratch + "/log";
  base::DeleteFile(base::FilePath(folder), true);
  if (!base::CreateDirectory(base::FilePath(folder)))
    abort();

  const int32_t mode = data[0] % 2;
  const int64_t max_size = int64_t{data[1]} * 64 + 1;
  osslog::Roller roller(mode);
  const int64_t now = base::Time::Now().ToTimeT();
  const int64_t current = roller.PeriodStart(now);
  size_t at = 2;
  for (int piece = 0; piece <= kPeriodFiles && at + 2 <= size; ++piece) {
    const size_t length = (size_t{data[at]} << 8) | data[at + 1];
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    auto start_of = [&](int file) { return current - (kPeriodFiles - 1 - file) * roller.period(); };
    if (piece == 0) {
      const std::string path = folder + "/" + osslog::Breakpoint::kFileName;
      if (take == 1 && data[at] == kPeriodFiles) {
        // no read position yet
      } else if (take > 0 && data[at] < kPeriodFiles) {
        const std::string text = std::to_string(start_of(data[at])) + "\n" +
                                 std::string(reinterpret_cast<const char*>(data + at + 1), take - 1);
        WriteWhole(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
      } else {
        WriteWhole(path, data + at, take);
      }
    } else {
      roller.set_log_time(start_of(piece - 1));
      WriteWhole(folder + "/" + roller.file_name(), data + at, take);
    }
    at += take;
  }

  osslog::OssLog log({mode, 8388608, static_cast<int32_t>(max_size), folder});
  int stalled = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    std::string text;
    const int64_t time_before = log.CurrentReadLogTime();
    const uint64_t offset_before = log.CurrentReadLogPos();
    const int result = log.ReadLog(&text);
    if (static_cast<int64_t>(text.size()) > 2 * max_size + 1)
      __builtin_trap();  // one batch held more than its bound
    if (result == 1)
      break;  // all read
    if (result == 0) {
      stalled = 0;
      log.SaveBreakpoint();
      continue;
    }
    if (batch > 0 && log.CurrentReadLogTime() == time_before &&
        log.CurrentReadLogPos() == offset_before && ++stalled >= kStalledReads) {
      __builtin_trap();  // the reading stopped where it was, for good
    }
  }
  return 0;
}
