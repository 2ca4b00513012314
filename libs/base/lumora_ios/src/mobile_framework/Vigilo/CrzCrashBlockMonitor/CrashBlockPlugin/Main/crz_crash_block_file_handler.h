// The crash and stall files of the monitor: pending crash reports (in the
// crash kit's own folder) and stall dumps (one folder per dump type under
// the CrashBlock cache folder), how they are told apart, listed by type and
// date, read for upload, deleted, and which are offered first.
//
//   <caches>/Vigilo/CrashBlock/Reports/<bundle>-report-<id>.json   crash reports
//   <caches>/Vigilo/CrashBlock/<type>/<bundle>-report-<uuid>-<yyyy-MM-dd>-<type>.json
//
// A report id with fewer than 6 dash-separated parts is a crash report
// (16 hexadecimal digits); a dump id (UUID, date, type) has 9.
//
//   if (CrzCrashBlockFileHandler::hasCrashReport()) {
//     std::unique_ptr<CrzPendingCrashReportInfo> info =
//         CrzCrashBlockFileHandler::getPendingCrashReportInfo();
//     Upload(info->crashData);   // indented JSON
//     CrzCrashBlockFileHandler::deleteCrashDataWithReportID(info->reportID);
//   }
//
// Threading: stateless apart from the dump folder's path and the date
// format, made once; called from the plugin's queue, the plugin's start
// and the owner's report queue.

#ifndef VIGILO_CRZCRASHBLOCKMONITOR_CRASHBLOCKPLUGIN_MAIN_CRZ_CRASH_BLOCK_FILE_HANDLER_H_
#define VIGILO_CRZCRASHBLOCKMONITOR_CRASHBLOCKPLUGIN_MAIN_CRZ_CRASH_BLOCK_FILE_HANDLER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace base {
class Value;
}  // namespace base

struct CrzPendingCrashReportInfo {
  std::string reportID;
  std::string crashData;  // the report as indented JSON
};

// One dump type's files for one report pass.
class CrzDumpReportTaskData final {
 public:
  // "Task info: dumpType[<type>] fileCount[<n>]"
  std::string description() const;

  uint64_t m_dumpType = 0;
  std::vector<std::string> m_uploadFilesArray;
};

class CrzCrashBlockJsonUtil final {
 public:
  CrzCrashBlockJsonUtil() = delete;
  // Indented JSON; empty for null.
  static std::string jsonEncode(const base::Value* object);
  // The decoded value with nulls in arrays and objects left out; null with
  // |error| set when |bytes| is not JSON.
  static std::unique_ptr<base::Value> jsonDecode(const std::string& bytes, std::string* error);
};

class CrzCrashBlockFileHandler final {
 public:
  CrzCrashBlockFileHandler() = delete;

  // The crash kit's own report folder under the CrashBlock folder.
  static std::string crashReportDirectory();

  static bool hasCrashReport();
  // The oldest crash report id; "" when none.
  static std::string loadPendingCrashReportID();
  // Null when there is no pending report or it cannot be loaded (then it is
  // deleted).
  static std::unique_ptr<CrzPendingCrashReportInfo> getPendingCrashReportInfo();
  // The same for the crash report |id| (one of getAllCrashReportID()).
  static std::unique_ptr<CrzPendingCrashReportInfo> getCrashReportInfoWithID(const std::string& id);
  // Null when the kit holds no report at all.
  static std::unique_ptr<std::vector<std::string>> getAllCrashReportID();
  // Null when there is no crash report.
  static std::unique_ptr<std::vector<std::string>> getAllCrashReportPath();
  static void deleteCrashDataWithReportID(const std::string& report_id);
  static bool p_isCrashReportID(const std::string& report_id);

  static std::string diretoryOfUserDump();
  static std::string diretoryOfUserDumpWithType(uint64_t dump_type);
  static std::vector<std::string> getLagReportIDWithType(uint64_t dump_type, const std::string& date);
  // Indented JSON array of the decoded dumps; dumps of no use or
  // undecodable are set aside (renamed beside them) and left out, those
  // that cannot be read now left out and kept.
  static std::string getLagDataWithReportIDArray(const std::vector<std::string>& report_ids,
                                                 uint64_t dump_type);
  // The dump file's bytes; null when unreadable (and the dump set aside
  // when of no use).
  static std::unique_ptr<std::string> getLagDataWithReportID(const std::string& report_id,
                                                             uint64_t dump_type);
  static void deleteLagDataWithReportID(const std::string& report_id, uint64_t dump_type);
  static void p_setLagDataAside(const std::string& report_id, uint64_t dump_type);
  static std::string p_getFileSuffixWithType(uint64_t dump_type, const std::string& date);
  static std::string getLaunchBlockRecordFilePath();
  static std::string getStackFeatFilePath();
  // Turns the dump a killed run left (its path as the last run saved it)
  // into a dump of type 2010.
  static void handleOOMDumpFile(const std::string& dump_path);
};

class CrzDumpReportDataProvider final {
 public:
  CrzDumpReportDataProvider() = delete;

  // The seven reported dump types, most urgent first: 2010, 2001, 2009,
  // 2007 (priority 2), 2008 (1), 2002, 2003 (0).
  static const std::vector<std::pair<uint64_t, int>>& dumpTypePriorities();

  static std::shared_ptr<CrzDumpReportTaskData> getDumpReportDataWithDumpType(uint64_t dump_type,
                                                                              const std::string& date);
  static std::shared_ptr<CrzDumpReportTaskData> getDumpReportDataWithDumpType(uint64_t dump_type);
  static std::vector<std::shared_ptr<CrzDumpReportTaskData>> getReportDataWithType(
      uint64_t dump_type,
      const std::string& date);
  static std::vector<std::shared_ptr<CrzDumpReportTaskData>> getAllTypeReportDataWithDate(
      const std::string& date);
  // Null when every type is left out by |limit_types|.
  static std::shared_ptr<CrzDumpReportTaskData> getTodayOneReportDataWithLimitType(
      const std::string& limit_types);
  // Today's local date, "yyyy-MM-dd".
  static std::string todayText();
};

#endif  // VIGILO_CRZCRASHBLOCKMONITOR_CRASHBLOCKPLUGIN_MAIN_CRZ_CRASH_BLOCK_FILE_HANDLER_H_
