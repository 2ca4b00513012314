/*
 * Builds the file path for a dump and either lets the crash kit write a live report there or
 * stores data the caller already has. The shorter overloads funnel into the one with four
 * parameters, which fills a user report and hands it to the shared crash kit. Both ways of writing
 * take their path from the same naming method, so files of one dump type share a folder and a name
 * pattern.
 */
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_dump_interface.h"

#include <algorithm>
#include <cctype>

#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "base/guid.h"
#include "base/strings/string_number_conversions.h"
#include "crash_kit/crash_kit.h"

std::string CrzDumpInterface::dumpReportWithReportType(uint64_t dump_type, uint64_t block_time) {
  return dumpReportWithReportType(dump_type, block_time, std::string(), true);
}

std::string CrzDumpInterface::dumpReportWithReportType(uint64_t dump_type,
                                                       uint64_t block_time,
                                                       const std::string& reason) {
  return dumpReportWithReportType(dump_type, block_time, reason, true);
}

std::string CrzDumpInterface::dumpReportWithReportType(uint64_t dump_type,
                                                       uint64_t /*block_time*/,
                                                       const std::string& reason,
                                                       bool self_defined_path) {
  crash_kit::UserReport report;
  report.name = base::Uint64ToString(dump_type);
  report.reason = reason;
  // Every thread is logged and the program goes on running: this is a snapshot of a live process,
  // not the end of it.
  report.log_all_threads = true;
  report.terminate_program = false;
  if (!self_defined_path) {
    crash_kit::CrashKit::Shared()->WriteUserReport(report);
    return std::string();
  }
  // The path is generated once and kept, because each call draws a new report id: a second call
  // would return a path that names no written file.
  const std::string path = genFilePathWithReportType(dump_type);
  report.dump_file_path = path;
  report.dump_type = dump_type;
  crash_kit::CrashKit::Shared()->WriteUserReport(report);
  return path;
}

std::string CrzDumpInterface::genFilePathWithReportType(uint64_t dump_type) {
  return genFilePathWithReportType(dump_type, newReportID());
}

std::string CrzDumpInterface::genFilePathWithReportType(uint64_t dump_type,
                                                        const std::string& report_id) {
  const std::string date = CrzDumpReportDataProvider::todayText();
  const std::string type = base::Uint64ToString(dump_type);
  const std::string dir = CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(dump_type);
  std::string path = crash_kit::CrashKit::PathOfReportIn(
      dir, crash_kit::CrashKit::Shared()->bundle_name(), report_id);
  // The date and type go between the id and the extension, so "B-report-ID.json" becomes
  // "B-report-ID-2024-01-05-2001.json". The extension is copied before erase() cuts the path at
  // the dot.
  const size_t dot = path.rfind('.');
  const std::string extension = path.substr(dot + 1);
  path.erase(dot);
  return path + "-" + date + "-" + type + "." + extension;
}

std::string CrzDumpInterface::saveDump(const std::string& data,
                                       uint64_t dump_type,
                                       const std::string& report_id) {
  const std::string path = genFilePathWithReportType(dump_type, report_id);
  VigiloWriteFileAtomically(path, data);
  return path;
}

std::string CrzDumpInterface::newReportID() {
  std::string id = base::GenerateGUID();
  // The parameter is unsigned char because toupper() is undefined for negative values other than
  // EOF.
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char c) { return static_cast<char>(toupper(c)); });
  return id;
}
