// libFuzzer target: the monitor's crash and stall files as a damaged or
// foreign file would hold them, read back by the monitor's own readers
// under a cache root of the target's own. The first input byte chooses
// the file (its value modulo 6); the rest is its bytes:
//   0  any text through the report JSON decoder and encoder;
//   1  a stall dump of one type, read into an upload batch and alone;
//   2  a pending crash report of the crash kit, loaded for upload (the
//      frames of an unresolved one are resolved against its memory map);
//   3  a crash record a crashed run left behind, turned into a report at
//      the next start and loaded;
//   4  a killed run's dump: the first line is the path the last run saved,
//      the rest the dump kept at <dump folder>/2001/<kDumpName>;
//   5  the memory statistics' record list, loaded, saved and loaded again.
// Every file is removed after its input; the root goes at exit.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
#include "Vigilo/CrzMemoryStat/Main/crz_memory_record_manager.h"
#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "Vigilo/Vigilo/Util/vigilo_path_util.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/values.h"
#include "crash_kit/crash_kit.h"

namespace {

constexpr char kBundle[] = "lumora-meeting";
constexpr char kDumpName[] = "lumora-meeting-report-0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D-2024-01-05-2001.json";
constexpr char kCrashId[] = "00112233445566ff";

std::string g_folder;

void RemoveFolder() {
  crash_kit::CrashKit::Shared()->ResetForTesting();
  if (!g_folder.empty())
    base::DeleteFile(base::FilePath(g_folder), /*recursive=*/true);
}

void MakeRoot() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/crash_report_files_fuzzer.XXXXXX";
  if (!mkdtemp(&pattern[0]))
    abort();
  g_folder = pattern;
  atexit(RemoveFolder);
  VigiloPathUtil::SetCacheRootForTesting(g_folder + "/Vigilo");
}

// The crash kit as the plugin installs it: its own folder, no handlers.
void InstallKit() {
  crash_kit::CrashKit* kit = crash_kit::CrashKit::Shared();
  kit->ResetForTesting();
  kit->SetBundleName(kBundle);
  kit->SetMonitoring(crash_kit::kMonitorUserReported);
  if (!kit->Install(CrzCrashBlockFileHandler::crashReportDirectory()))
    abort();
}

void Write(const std::string& path, const std::string& bytes) {
  if (!VigiloWriteFileAtomically(path, bytes))
    abort();
}

std::string DumpPath(uint64_t type, const std::string& id) {
  return crash_kit::CrashKit::PathOfReportIn(
      CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(type),
      crash_kit::CrashKit::Shared()->bundle_name(), id);
}

void Json(const std::string& text) {
  std::string error;
  std::unique_ptr<base::Value> value = CrzCrashBlockJsonUtil::jsonDecode(text, &error);
  if (!value)
    return;
  // What the decoder gives, the encoder writes and the decoder reads.
  const std::string encoded = CrzCrashBlockJsonUtil::jsonEncode(value.get());
  std::unique_ptr<base::Value> again = CrzCrashBlockJsonUtil::jsonDecode(encoded, &error);
  if (!again || !again->Equals(value.get()))
    abort();
}

void StallDump(const std::string& bytes) {
  const std::string id = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D-2024-01-05-2001";
  Write(DumpPath(2001, id), bytes);
  CrzCrashBlockFileHandler::getLagReportIDWithType(2001, "2024-01-05");
  CrzCrashBlockFileHandler::getLagDataWithReportID(id, 2001);
  CrzCrashBlockFileHandler::getLagDataWithReportIDArray({id}, 2001);
}

void CrashReport(const std::string& bytes) {
  Write(crash_kit::CrashKit::Shared()->PathOfReport(kCrashId), bytes);
  CrzCrashBlockFileHandler::getAllCrashReportPath();
  CrzCrashBlockFileHandler::getPendingCrashReportInfo();
}

void CrashRecord(const std::string& bytes) {
  crash_kit::CrashKit* kit = crash_kit::CrashKit::Shared();
  const std::string path = CrzCrashBlockFileHandler::crashReportDirectory() + "/" +
                           kit->bundle_name() + "-pending-1-" + kCrashId + ".raw";
  Write(path, bytes);
  InstallKit();  // the next start converts it
  unlink(path.c_str());
  std::unique_ptr<std::vector<std::string>> ids = CrzCrashBlockFileHandler::getAllCrashReportID();
  if (ids) {
    for (const std::string& id : *ids)
      CrzCrashBlockFileHandler::getCrashReportInfoWithID(id);
  }
}

void KilledRunsDump(const std::string& input) {
  const size_t line_end = input.find('\n');
  const std::string saved = input.substr(0, line_end);
  const std::string bytes = line_end == std::string::npos ? std::string() : input.substr(line_end + 1);
  Write(CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(2001) + "/" + kDumpName, bytes);
  CrzCrashBlockFileHandler::handleOOMDumpFile(saved);
  CrzCrashBlockFileHandler::getLagDataWithReportIDArray(
      CrzCrashBlockFileHandler::getLagReportIDWithType(2010, std::string()), 2010);
}

void RecordList(const std::string& bytes) {
  const std::string path = CrzMemoryRecordManager::recordListPath();
  if (!VigiloPathUtil::ensurePrivateDirectory(base::FilePath(path).DirName().value()))
    abort();
  Write(path, bytes);
  size_t count = 0;
  {
    CrzMemoryRecordManager manager;
    count = manager.recordList().size();
    if (count > CrzMemoryRecordManager::kMaxRecords)
      abort();
    for (const auto& record : manager.recordList())
      manager.getRecordByLaunchTime(record->launchTime);
    manager.saveRecordList();
  }
  // The list the manager keeps, it reads again.
  CrzMemoryRecordManager again;
  if (again.recordList().size() != count)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    MakeRoot();
    return true;
  }();
  (void)ready;
  if (size == 0)
    return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  InstallKit();
  switch (data[0] % 6) {
    case 0:
      Json(rest);
      break;
    case 1:
      StallDump(rest);
      break;
    case 2:
      CrashReport(rest);
      break;
    case 3:
      CrashRecord(rest);
      break;
    case 4:
      KilledRunsDump(rest);
      break;
    case 5:
      RecordList(rest);
      break;
  }
  // The next input starts from an empty cache root.
  const std::string root = VigiloPathUtil::vigiloCacheRootPath();
  base::DeleteFile(base::FilePath(root), /*recursive=*/true);
  return 0;
}
