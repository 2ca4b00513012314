// CrzDumpInterface writes a stall dump: a user-reported report of the
// crash kit, stored in its dump type's folder and named so that its report
// id carries the local date and the type:
//
//   <CrashBlock>/2001/<bundle>-report-<UUID>-2024-01-05-2001.json
//
//   std::string path = CrzDumpInterface::dumpReportWithReportType(2001, block_time);
//
// With the self-defined path flag false the report lands in the kit's own
// folder under a fresh id, and "" is returned. The block time is not
// written.
//
// Threading: the stall detector's thread and the monitor's caller; nothing
// is shared but the date format.

#ifndef VIGILO_CRZCRASHBLOCKMONITOR_CRASHBLOCKPLUGIN_MAIN_CRZ_DUMP_INTERFACE_H_
#define VIGILO_CRZCRASHBLOCKMONITOR_CRASHBLOCKPLUGIN_MAIN_CRZ_DUMP_INTERFACE_H_

#include <cstdint>
#include <string>

class CrzDumpInterface final {
 public:
  CrzDumpInterface() = delete;

  static std::string dumpReportWithReportType(uint64_t dump_type, uint64_t block_time);
  static std::string dumpReportWithReportType(uint64_t dump_type,
                                              uint64_t block_time,
                                              const std::string& reason);
  static std::string dumpReportWithReportType(uint64_t dump_type,
                                              uint64_t block_time,
                                              const std::string& reason,
                                              bool self_defined_path);
  static std::string genFilePathWithReportType(uint64_t dump_type);
  static std::string genFilePathWithReportType(uint64_t dump_type, const std::string& report_id);
  // Writes |data| to the dump path of |report_id| and returns the path.
  static std::string saveDump(const std::string& data,
                              uint64_t dump_type,
                              const std::string& report_id);
  // A fresh upper-case UUID text.
  static std::string newReportID();
};

#endif  // VIGILO_CRZCRASHBLOCKMONITOR_CRASHBLOCKPLUGIN_MAIN_CRZ_DUMP_INTERFACE_H_
