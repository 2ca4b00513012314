/*
 * Sorts the monitor's files into crash reports and stall dumps, and carries both from disk to
 * upload. Crash reports are reached through the shared crash kit, dumps through per-type folders
 * named with the kit's bundle name, so the kit has to be set up before either is listed.
 * CrzDumpReportDataProvider ranks the dump types and packs the matching ids into tasks; the ids
 * then go back to CrzCrashBlockFileHandler to be read. Both kinds of file pass through
 * CrzCrashBlockJsonUtil on the way to an upload batch. A file that is of no use is set aside,
 * while one that merely cannot be read now stays for a later pass.
 */
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"

#include <time.h>
#include <unistd.h>

#include <mutex>
#include <sstream>

#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "Vigilo/Vigilo/Util/vigilo_path_util.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/strings/string_number_conversions.h"
#include "base/values.h"
#include "crash_kit/crash_kit.h"

namespace {

// 16 << 20 is 16,777,216 bytes. Each dump read below passes this bound, and the unit test builds
// its oversized dump from the same figure.
constexpr size_t kMaxDumpSize = 16 << 20;
constexpr uint64_t kOOMDumpType = 2010;

crash_kit::CrashKit* Kit() {
  return crash_kit::CrashKit::Shared();
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Keeps empty parts, so "/x/2001/a.json" gives "", "x", "2001" and "a.json". The result has at
// least one part, even for empty text; callers that index from the end check the count first.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos)
      return parts;
    start = at + 1;
  }
}

// Leaves out nulls in arrays and objects, at every depth.
std::unique_ptr<base::Value> WithoutNulls(const base::Value& value) {
  // Builds a new tree and leaves the input alone. [1, null, 2] becomes [1, 2], so later items move
  // up, and {"a": {"b": null}} becomes {"a": {}}, as emptied containers are kept. Keys are set
  // without path expansion because a key holding a dot would otherwise turn into nested objects.
  const base::DictionaryValue* dict = nullptr;
  const base::ListValue* list = nullptr;
  if (value.GetAsDictionary(&dict)) {
    auto out = std::make_unique<base::DictionaryValue>();
    for (const auto& entry : *dict) {
      if (entry.second->type() != base::Value::Type::NONE)
        out->SetWithoutPathExpansion(entry.first, WithoutNulls(*entry.second));
    }
    return out;
  }
  if (value.GetAsList(&list)) {
    auto out = std::make_unique<base::ListValue>();
    for (const auto& item : *list) {
      if (item->type() != base::Value::Type::NONE)
        out->Append(WithoutNulls(*item));
    }
    return out;
  }
  // A null at the very top ends here too and is copied, so the text "null" decodes to a null
  // value, not to a failed decode.
  return value.CreateDeepCopy();
}

}  // namespace

std::string CrzDumpReportTaskData::description() const {
  std::ostringstream text;
  text << "Task info: dumpType[" << m_dumpType << "] fileCount[" << m_uploadFilesArray.size() << "]";
  return text.str();
}

std::string CrzCrashBlockJsonUtil::jsonEncode(const base::Value* object) {
  std::string json;
  // A null object gives empty text, which getCrashReportInfoWithID relies on to notice a report
  // that did not load.
  if (object)
    base::JSONWriter::WriteWithOptions(*object, base::JSONWriter::OPTIONS_PRETTY_PRINT, &json);
  return json;
}

std::unique_ptr<base::Value> CrzCrashBlockJsonUtil::jsonDecode(const std::string& bytes,
                                                               std::string* error) {
  int code = 0;
  std::string message;
  std::unique_ptr<base::Value> value =
      base::JSONReader::ReadAndReturnError(bytes, base::JSON_PARSE_RFC, &code, &message);
  // The parser's message may be empty, so a fixed text stands in for it; a caller that does not
  // want the reason may pass a null error.
  if (!value) {
    if (error)
      *error = message.empty() ? "not JSON" : message;
    return nullptr;
  }
  return WithoutNulls(*value);
}

std::string CrzCrashBlockFileHandler::crashReportDirectory() {
  return diretoryOfUserDump() + "/Reports";
}

bool CrzCrashBlockFileHandler::hasCrashReport() {
  return !loadPendingCrashReportID().empty();
}

std::string CrzCrashBlockFileHandler::loadPendingCrashReportID() {
  // Takes the first fitting id in the order the kit lists them. User reports that landed in the
  // kit's folder are skipped by the shape of their id.
  for (const std::string& id : Kit()->ReportIDs()) {
    if (p_isCrashReportID(id))
      return id;
  }
  return std::string();
}

std::unique_ptr<CrzPendingCrashReportInfo> CrzCrashBlockFileHandler::getPendingCrashReportInfo() {
  // Tries one id per call. Null can therefore mean that the first report was just set aside or is
  // unreadable for now, while others still wait behind it.
  const std::string id = loadPendingCrashReportID();
  if (id.empty())
    return nullptr;
  return getCrashReportInfoWithID(id);
}

std::unique_ptr<CrzPendingCrashReportInfo> CrzCrashBlockFileHandler::getCrashReportInfoWithID(
    const std::string& id) {
  if (!p_isCrashReportID(id))
    return nullptr;
  bool unreadable_now = false;
  std::unique_ptr<base::DictionaryValue> report = Kit()->LoadReport(id, &unreadable_now);
  // This test has to come before the encoding: a report unreadable for the moment would otherwise
  // encode to empty text and be set aside below as if it were broken.
  if (unreadable_now)
    return nullptr;  // it may read next time
  const std::string data = CrzCrashBlockJsonUtil::jsonEncode(report.get());
  if (data.empty()) {
    VIGILO_LOG(kVigiloLogWarning) << "load pending crash report, json data is nil, set aside";
    Kit()->SetReportAside(id);
    return nullptr;
  }
  VIGILO_LOG(kVigiloLogInfo) << "load pending crash report data " << id;
  auto info = std::make_unique<CrzPendingCrashReportInfo>();
  info->reportID = id;
  info->crashData = data;
  return info;
}

std::unique_ptr<std::vector<std::string>> CrzCrashBlockFileHandler::getAllCrashReportID() {
  const std::vector<std::string> ids = Kit()->ReportIDs();
  if (ids.empty())
    return nullptr;
  // From here on the result is not null but may be empty, when the kit holds nothing but user
  // reports. getAllCrashReportPath checks for both.
  auto crash_ids = std::make_unique<std::vector<std::string>>();
  for (const std::string& id : ids) {
    if (p_isCrashReportID(id))
      crash_ids->push_back(id);
  }
  return crash_ids;
}

std::unique_ptr<std::vector<std::string>> CrzCrashBlockFileHandler::getAllCrashReportPath() {
  std::unique_ptr<std::vector<std::string>> ids = getAllCrashReportID();
  if (!ids || ids->empty())
    return nullptr;
  auto paths = std::make_unique<std::vector<std::string>>();
  for (const std::string& id : *ids)
    paths->push_back(Kit()->PathOfReport(id));
  return paths;
}

void CrzCrashBlockFileHandler::deleteCrashDataWithReportID(const std::string& report_id) {
  VIGILO_LOG(kVigiloLogInfo) << "delete crash report data with reportID : " << report_id;
  Kit()->DeleteReport(report_id);
}

bool CrzCrashBlockFileHandler::p_isCrashReportID(const std::string& report_id) {
  // A 16-digit id is 1 part and a bare UUID is 5, so both count as crash reports. A UUID with a
  // date (3 parts) and a type (1) makes 9 and does not.
  return Split(report_id, '-').size() < 6;
}

std::string CrzCrashBlockFileHandler::diretoryOfUserDump() {
  // Follows the cache root (kept by VigiloPathUtil for the process).
  const std::string dir = VigiloPathUtil::crashBlockPluginCachePath();
  if (!dir.empty())
    VigiloPathUtil::ensurePrivateDirectory(dir);
  return dir;
}

std::string CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(uint64_t dump_type) {
  // The folder is ensured each time its path is asked for, so even listing or deleting dumps of a
  // type goes through this step.
  const std::string dir = diretoryOfUserDump() + "/" + base::Uint64ToString(dump_type);
  VigiloPathUtil::ensurePrivateDirectory(dir);
  return dir;
}

std::string CrzCrashBlockFileHandler::p_getFileSuffixWithType(uint64_t dump_type,
                                                             const std::string& date) {
  // Without a date the leading dash stays in the suffix, so "-2001" does not match an id ending in
  // "-12001". With one, the suffix is "2024-01-05-2001", which ties the match to that day.
  if (date.empty())
    return "-" + base::Uint64ToString(dump_type);
  return date + "-" + base::Uint64ToString(dump_type);
}

std::vector<std::string> CrzCrashBlockFileHandler::getLagReportIDWithType(uint64_t dump_type,
                                                                          const std::string& date) {
  const std::string suffix = p_getFileSuffixWithType(dump_type, date);
  std::vector<std::string> ids;
  for (const std::string& id : crash_kit::CrashKit::ReportIDsIn(
           diretoryOfUserDumpWithType(dump_type), Kit()->bundle_name())) {
    if (EndsWith(id, suffix))
      ids.push_back(id);
  }
  return ids;
}

std::string CrzCrashBlockFileHandler::getLagDataWithReportIDArray(
    const std::vector<std::string>& report_ids,
    uint64_t dump_type) {
  const std::string dir = diretoryOfUserDumpWithType(dump_type);
  base::ListValue dumps;
  for (const std::string& id : report_ids) {
    const std::string path = crash_kit::CrashKit::PathOfReportIn(dir, Kit()->bundle_name(), id);
    std::string bytes;
    const base::OwnFileStatus status = base::ReadOwnFile(base::FilePath(path), kMaxDumpSize, &bytes);
    if (status != base::OwnFileStatus::kOk) {
      VIGILO_LOG(kVigiloLogError) << "get file " << path << " fail: it "
                                  << base::OwnFileStatusText(status);
      // Not every failed read condemns the dump: the status decides whether it is renamed away or
      // left for the next pass. Either way the loop goes on, so one bad dump does not hold back
      // the rest.
      if (base::OwnFileActionFor(status) == base::OwnFileAction::kSetAside)
        p_setLagDataAside(id, dump_type);
      continue;
    }
    std::string error;
    std::unique_ptr<base::Value> dump = CrzCrashBlockJsonUtil::jsonDecode(bytes, &error);
    if (!dump) {
      VIGILO_LOG(kVigiloLogError) << "get file JSON data from " << path << ": " << error
                                  << ", set aside";
      p_setLagDataAside(id, dump_type);
      continue;
    }
    dumps.Append(std::move(dump));
  }
  // When every dump was left out this is still a JSON array, with no items, and not empty text.
  return CrzCrashBlockJsonUtil::jsonEncode(&dumps);
}

std::unique_ptr<std::string> CrzCrashBlockFileHandler::getLagDataWithReportID(
    const std::string& report_id,
    uint64_t dump_type) {
  const std::string path = crash_kit::CrashKit::PathOfReportIn(
      diretoryOfUserDumpWithType(dump_type), Kit()->bundle_name(), report_id);
  // Hands out the bytes as they are on disk. Unlike the batch above it does not decode them, so
  // nulls stay in and broken JSON is returned as it stands.
  auto bytes = std::make_unique<std::string>();
  const base::OwnFileStatus status = base::ReadOwnFile(base::FilePath(path), kMaxDumpSize, bytes.get());
  if (status != base::OwnFileStatus::kOk) {
    VIGILO_LOG(kVigiloLogError) << "get file " << path << " fail: it "
                                << base::OwnFileStatusText(status);
    if (base::OwnFileActionFor(status) == base::OwnFileAction::kSetAside)
      p_setLagDataAside(report_id, dump_type);
    return nullptr;
  }
  return bytes;
}

void CrzCrashBlockFileHandler::deleteLagDataWithReportID(const std::string& report_id,
                                                         uint64_t dump_type) {
  crash_kit::CrashKit::DeleteReportIn(diretoryOfUserDumpWithType(dump_type), Kit()->bundle_name(),
                                      report_id);
}

void CrzCrashBlockFileHandler::p_setLagDataAside(const std::string& report_id, uint64_t dump_type) {
  crash_kit::CrashKit::SetReportAsideIn(diretoryOfUserDumpWithType(dump_type), Kit()->bundle_name(),
                                        report_id);
}

std::string CrzCrashBlockFileHandler::getLaunchBlockRecordFilePath() {
  return diretoryOfUserDump() + "/LaunchBlockRecord.dat";
}

std::string CrzCrashBlockFileHandler::getStackFeatFilePath() {
  return diretoryOfUserDump() + "/stackfeat.dat";
}

void CrzCrashBlockFileHandler::handleOOMDumpFile(const std::string& dump_path) {
  if (dump_path.empty())
    return;
  // At least three parts are needed so that the last two can be the type folder and the file name.
  // "a/b" has two and is refused; "/x/2001/a.json" has four and gives "2001" and "a.json".
  const std::vector<std::string> parts = Split(dump_path, '/');
  if (parts.size() < 3) {
    VIGILO_LOG(kVigiloLogWarning) << dump_path << " path is illegal";
    return;
  }
  const std::string file_name = parts[parts.size() - 1];
  const std::string type_text = parts[parts.size() - 2];
  uint64_t old_type = 0;
  // Only a name, never a path, comes from the saved text.
  if (!base::StringToUint64(type_text, &old_type) || file_name.empty() || file_name == "." ||
      file_name == "..") {
    VIGILO_LOG(kVigiloLogWarning) << dump_path << " path is illegal";
    return;
  }
  // The path is rebuilt under this run's dump folder. Whatever came before the type in the saved
  // text is dropped, so a cache root that has moved since the last run does not matter.
  const std::string source = diretoryOfUserDumpWithType(old_type) + "/" + file_name;
  if (!base::PathExists(base::FilePath(source))) {
    VIGILO_LOG(kVigiloLogWarning) << source << " is not exist";
    return;
  }
  VIGILO_LOG(kVigiloLogInfo) << "last oom dump file path: " << source;
  std::string bytes;
  const base::OwnFileStatus status = base::ReadOwnFile(base::FilePath(source), kMaxDumpSize, &bytes);
  if (status != base::OwnFileStatus::kOk) {
    VIGILO_LOG(kVigiloLogWarning) << source << " " << base::OwnFileStatusText(status);
    return;
  }
  std::string error;
  std::unique_ptr<base::Value> report = CrzCrashBlockJsonUtil::jsonDecode(bytes, &error);
  if (!report) {
    VIGILO_LOG(kVigiloLogWarning) << "Error decoding JSON data from " << source << ": " << error;
    return;
  }
  base::DictionaryValue* dict = nullptr;
  base::DictionaryValue* user_reported = nullptr;
  // A dump without this object is not refused: it is encoded and moved as it is, and then only its
  // folder and name carry the new type.
  if (report->GetAsDictionary(&dict) &&
      dict->GetDictionary("crash.error.user_reported", &user_reported)) {
    user_reported->SetInteger("dump_type", static_cast<int>(kOOMDumpType));
  }
  const std::string encoded = CrzCrashBlockJsonUtil::jsonEncode(report.get());
  std::string new_name = file_name;
  // The name has to end in the new type, or getLagReportIDWithType(2010, ...) would not list the
  // dump. Each search resumes 4 characters on, just past the inserted "2010"; with a type text of
  // "20" it would otherwise find the "20" inside "2010" again and never end.
  for (size_t at = new_name.find(type_text); at != std::string::npos;
       at = new_name.find(type_text, at + 4)) {
    new_name.replace(at, type_text.size(), "2010");
  }
  const std::string target = diretoryOfUserDumpWithType(kOOMDumpType) + "/" + new_name;
  // The source is removed only after the target has been written, so a failed write leaves the
  // dump where the killed run put it.
  if (VigiloWriteFileAtomically(target, encoded)) {
    unlink(source.c_str());
    VIGILO_LOG(kVigiloLogInfo) << "Get a oom dump file";
  } else {
    VIGILO_LOG(kVigiloLogError) << "save json data to " << target << " fail";
  }
}

const std::vector<std::pair<uint64_t, int>>& CrzDumpReportDataProvider::dumpTypePriorities() {
  // Built once on first use and not freed, so no destructor runs on it at exit. The order within
  // one priority matters as well: getTodayOneReportDataWithLimitType tries equal types as they
  // stand here.
  static const std::vector<std::pair<uint64_t, int>>* const priorities =
      new std::vector<std::pair<uint64_t, int>>{{2010, 2}, {2001, 2}, {2009, 2}, {2007, 2},
                                                {2008, 1}, {2002, 0}, {2003, 0}};
  return *priorities;
}

std::shared_ptr<CrzDumpReportTaskData> CrzDumpReportDataProvider::getDumpReportDataWithDumpType(
    uint64_t dump_type,
    const std::string& date) {
  auto task = std::make_shared<CrzDumpReportTaskData>();
  task->m_dumpType = dump_type;
  task->m_uploadFilesArray = CrzCrashBlockFileHandler::getLagReportIDWithType(dump_type, date);
  return task;
}

std::shared_ptr<CrzDumpReportTaskData> CrzDumpReportDataProvider::getDumpReportDataWithDumpType(
    uint64_t dump_type) {
  return getDumpReportDataWithDumpType(dump_type, std::string());
}

std::vector<std::shared_ptr<CrzDumpReportTaskData>> CrzDumpReportDataProvider::getReportDataWithType(
    uint64_t dump_type,
    const std::string& date) {
  std::shared_ptr<CrzDumpReportTaskData> task = getDumpReportDataWithDumpType(dump_type, date);
  // A type without files yields no task at all, so callers of this form need not check for empty
  // tasks.
  if (task->m_uploadFilesArray.empty())
    return {};
  return {task};
}

std::vector<std::shared_ptr<CrzDumpReportTaskData>>
CrzDumpReportDataProvider::getAllTypeReportDataWithDate(const std::string& date) {
  std::vector<std::shared_ptr<CrzDumpReportTaskData>> tasks;
  for (const auto& entry : dumpTypePriorities()) {
    std::shared_ptr<CrzDumpReportTaskData> task = getDumpReportDataWithDumpType(entry.first, date);
    if (!task->m_uploadFilesArray.empty())
      tasks.push_back(task);
  }
  return tasks;
}

std::shared_ptr<CrzDumpReportTaskData> CrzDumpReportDataProvider::getTodayOneReportDataWithLimitType(
    const std::string& limit_types) {
  const std::string today = todayText();
  // Holds the task looked at last. If no type has files today, the caller gets that empty task, of
  // type 2003 when nothing is left out; it stays null only if every type was skipped. Callers
  // therefore have to check both the pointer and the file list.
  std::shared_ptr<CrzDumpReportTaskData> last;
  for (int priority = 2; priority >= 0; --priority) {
    for (const auto& entry : dumpTypePriorities()) {
      if (entry.second != priority)
        continue;
      // Types are looked for as text within the list, so "2008,2002" leaves out both and the
      // separator does not matter.
      if (!limit_types.empty() &&
          limit_types.find(base::Uint64ToString(entry.first)) != std::string::npos) {
        continue;
      }
      last = getDumpReportDataWithDumpType(entry.first, today);
      if (!last->m_uploadFilesArray.empty())
        return last;
    }
  }
  return last;
}

std::string CrzDumpReportDataProvider::todayText() {
  const time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  // The date takes 10 characters and the terminator one more, so 16 is enough. Local time is used,
  // and the text must keep the form of the date in dump names, since it is matched against them.
  char text[16];
  strftime(text, sizeof(text), "%Y-%m-%d", &local);
  return text;
}
