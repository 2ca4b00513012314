/*
 * Starts and stops the crash, stall and memory-statistics monitors and carries their reports to
 * disk and to the log-upload service. Crash reports are picked up at start-up by handlerCrash;
 * stall and memory reports arrive through onReportIssue while the program runs. Crash and stall
 * reports are written to a file, zipped and posted from the report queue, and the framework's copy
 * goes only after the service has acknowledged them, while memory reports stay on disk. The
 * switches are flags from the environment or a user-defaults file, whose new values are held in
 * memory while that file cannot be read.
 */
#include "main/mac_vigilo_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_block_monitor_mgr.h"
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_monitor_plugin.h"
#include "Vigilo/Vigilo/Util/vigilo.h"
#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "Vigilo/Vigilo/Util/vigilo_path_util.h"
#include "base/base_paths.h"
#include "base/base_paths_posix.h"
#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/guid.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/single_thread_task_runner.h"
#include "base/strings/string_number_conversions.h"
#include "base/threading/thread.h"
#include "base/time/time.h"
#include "base/values.h"
#include "common/logging/log_files.h"
#include "login/login_util.h"
#include "main/crash_monitor.h"
#include "main/crash_upload_tries.h"
#include "main/log_upload_settings.h"
#include "main/report_zip.h"
#include "main/zuv_application.h"
#include "model/current_login.h"
#include "network/builtin_root_certificates.h"
#include "network/curl_library.h"

namespace {

constexpr char kUserDefaultsFile[] = "user_defaults.json";
constexpr long kConnectSeconds = 30;
constexpr long kTransferSeconds = 120;
// In bytes; CollectAnswer ends the transfer when a chunk of the service's answer would go past it.
constexpr size_t kMaxAnswer = 64 * 1024;

// The upload form's fields that identify the machine or the account.
bool IsPrivateFormField(const std::string& name) {
  // These must match the field names in genLumoraLogUploadTask exactly. A new field there that
  // identifies the machine or the account appears in the log in full unless its name is added
  // here.
  static const char* const kPrivate[] = {"device", "deviceid", "vid", "corpid", "gid"};
  return std::any_of(std::begin(kPrivate), std::end(kPrivate),
                     [&name](const char* field) { return name == field; });
}

std::string UpperGUID() {
  std::string id = base::GenerateGUID();
  // The character goes through unsigned char because toupper is undefined for negative values
  // other than EOF.
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char c) { return static_cast<char>(toupper(c)); });
  return id;
}

// <configuration folder>/lumora-meeting/user_defaults.json
base::FilePath UserDefaultsPath() {
  base::FilePath folder;
  if (!base::PathService::Get(base::DIR_USER_LIBRARY, &folder))
    return base::FilePath();
  return folder.Append("lumora-meeting").Append(kUserDefaultsFile);
}

// Settings stored while the file could not be read now (or could not be
// set aside): seen by every read of this process and written with the
// file's other values once it reads again.
std::mutex& PendingDefaultsLock() {
  // Allocated once and not deleted, so a thread that still looks up a flag while the process exits
  // does not meet a destroyed mutex. The pending settings and the pacer below are kept the same
  // way.
  static auto* lock = new std::mutex();
  return *lock;
}

base::DictionaryValue& PendingDefaults() {
  static auto* pending = new base::DictionaryValue();
  return *pending;
}

// Whether the file stayed unread at its last read, and when it may be read
// again: a share that is down is not asked at every flag's look. Both
// under PendingDefaultsLock.
bool g_defaults_unread = false;

base::OwnFileRetryPacer& DefaultsRereadPacer() {
  static auto* pacer = new base::OwnFileRetryPacer();
  return *pacer;
}

// Writes |values| whole (0600, through a temporary file).
bool WriteUserDefaults(const base::DictionaryValue& values) {
  // Both callers hold PendingDefaultsLock, so two threads do not write the file at once. Taking
  // that lock in here would deadlock, since std::mutex is not recursive. An unknown configuration
  // folder gives an empty path and the result false.
  std::string text;
  base::JSONWriter::Write(values, &text);
  const base::FilePath path = UserDefaultsPath();
  return !path.empty() && VigiloPathUtil::ensurePrivateDirectory(path.DirName().value()) &&
         VigiloWriteFileAtomically(path.value(), text);
}

// The user defaults, with what this process stored meanwhile; |*file_stays|
// (when not null) says the file is there but cannot be read now, or is of
// no use and cannot be set aside: it must not be replaced by what is read
// here. A file that stayed is read again at a use no sooner than
// base::OwnFileRetryPacer allows; until then it stays.
std::unique_ptr<base::DictionaryValue> ReadUserDefaults(bool* file_stays = nullptr) {
  // Works in three steps: ask under the lock whether a read is due, read the file without the lock
  // so that a slow disk does not hold up other threads, then take the lock again to record the
  // outcome and lay the pending settings over the file's values.
  std::string text;
  const base::FilePath path = UserDefaultsPath();
  auto values = std::make_unique<base::DictionaryValue>();
  bool stays = false;
  bool read_now = !path.empty();
  if (read_now) {
    std::lock_guard<std::mutex> hold(PendingDefaultsLock());
    if (g_defaults_unread && !DefaultsRereadPacer().MayTryNow(base::TimeTicks::Now())) {
      // Still kept: this process's settings alone until the next try.
      read_now = false;
      stays = true;
    }
  }
  if (read_now) {
    const base::OwnFileStatus status = base::ReadOwnFile(path, 1 << 20, &text);
    switch (base::OwnFileActionFor(status)) {
      case base::OwnFileAction::kUse:
        // Text that is not a JSON object makes From return null. |values| then stays the empty
        // dictionary, so callers can use the result without a null check.
        if (std::unique_ptr<base::DictionaryValue> read =
                base::DictionaryValue::From(base::JSONReader::Read(text)))
          values = std::move(read);
        break;
      case base::OwnFileAction::kStartAfresh:
        break;
      case base::OwnFileAction::kKeepForLater:
        LOG(ERROR) << "user defaults " << path.value() << " " << base::OwnFileStatusText(status)
                   << ", kept";
        stays = true;
        break;
      case base::OwnFileAction::kSetAside:
        LOG(ERROR) << "user defaults " << path.value() << " " << base::OwnFileStatusText(status);
        // Renamed aside, to be stored anew by the next setting, which a
        // directory there would fail; where it cannot go, it is never
        // written over.
        stays = !base::ReplaceOwnFileAside(path, base::FilePath(path.value() + ".bad"));
        break;
    }
  }
  if (file_stays)
    *file_stays = stays;
  std::lock_guard<std::mutex> hold(PendingDefaultsLock());
  // Only a real attempt updates the flag and the pacer; a look that was put off leaves both as
  // they were.
  if (read_now) {
    g_defaults_unread = stays;
    if (stays)
      DefaultsRereadPacer().Tried(base::TimeTicks::Now());
  }
  if (PendingDefaults().empty())
    return values;
  // Pending settings win over the file: with true on disk and false stored meanwhile, a read gives
  // false. They are copied, not moved, so PendingDefaults stays whole until the write has
  // succeeded; after a failed write a later read tries again.
  for (const auto& entry : PendingDefaults())
    values->SetWithoutPathExpansion(entry.first, entry.second->CreateDeepCopy());
  // The file reads again: what was stored meanwhile joins it.
  if (!stays && WriteUserDefaults(*values))
    PendingDefaults().Clear();
  return values;
}

// The title is used only in a log line, so a type not listed here, such as 2004, is simply shown
// as its number.
std::string StallTitle(int dump_type) {
  switch (dump_type) {
    case 2001: return "Foreground Main Thread Block";
    case 2002: return "Background Main Thread Block";
    case 2003: return "CPU Too High";
    case 2007: return "Launching Main Thread Block";
    case 2008: return "CPU Interval High";
    case 2009: return "Block And Thread Too Much";
    case 2010: return "Main Thread Block Before Be Killed";
    default: return base::IntToString(dump_type);
  }
}

// Gives "/a" for "/a/b.txt" and "." for "b.txt". For "/b.txt" the result is empty, which still
// works in startRequest, where a slash and the zip's name are appended.
std::string DirName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// libcurl's write callback, called for each chunk of the answer. A return value other than the
// number of bytes makes libcurl abort the transfer, so returning 0 turns an answer above 64 KiB
// into an error: with 65,000 bytes held, a further chunk of 1,000 passes 65,536 and is refused.
size_t CollectAnswer(char* data, size_t size, size_t count, void* out) {
  std::string* answer = static_cast<std::string*>(out);
  const size_t bytes = size * count;
  if (answer->size() + bytes > kMaxAnswer)
    return 0;
  answer->append(data, bytes);
  return bytes;
}

}  // namespace

namespace macvigilo {

// The disable flag is checked here and not in MacVigiloManager::startVigilo, so a caller that
// starts the manager directly skips it.
void startVigilo() {
  if (MacVigiloManager::isDisabled()) {
    LOG(WARNING) << "[Vigilo] disabled by " << MacVigiloManager::kDisableKey << ", ignore start";
    return;
  }
  MacVigiloManager::sharedInstance()->startVigilo();
}

void stopVigilo() {
  MacVigiloManager::sharedInstance()->stopVigilo();
}

// Sends one request and blocks until it ends, up to kTransferSeconds, so it belongs on the report
// queue. |status| is filled in even when the transfer failed, and curl gives 0 there when no HTTP
// answer came; handlerCrash uses this to tell an answer from a lost connection.
LogUploadResult PostLogUpload(const LogUploadRequest& request) {
  LogUploadResult result;
  CURL* curl = network::curl::EasyInit();
  if (!curl) {
    result.error = "curl_easy_init failed";
    return result;
  }
  std::string roots;
  for (const std::string& pem : network::GetTrustedRootCertificates())
    roots += pem + "\n";
  curl_blob blob;
  blob.data = &roots[0];
  blob.len = roots.size();
  blob.flags = CURL_BLOB_COPY;
  curl_slist* headers = nullptr;
  for (const auto& header : request.headers)
    headers = network::curl::SlistAppend(headers, (header.first + ": " + header.second).c_str());
  // No "Expect: 100-continue" round trip.
  headers = network::curl::SlistAppend(headers, "Expect:");
  std::string answer;
  network::curl::EasySetopt(curl, CURLOPT_URL, request.url.c_str());
  network::curl::EasySetopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  network::curl::EasySetopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps only this pointer, so |request| has to stay alive and unchanged until
  // EasyPerform returns. The explicit size that follows is needed because the zipped report can
  // contain zero bytes, at which a string length would stop.
  network::curl::EasySetopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  network::curl::EasySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                            static_cast<curl_off_t>(request.body.size()));
  network::curl::EasySetopt(curl, CURLOPT_HTTPHEADER, headers);
  network::curl::EasySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  network::curl::EasySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Only the process's trusted roots, not the system's store.
  network::curl::EasySetopt(curl, CURLOPT_CAINFO, nullptr);
  network::curl::EasySetopt(curl, CURLOPT_CAPATH, nullptr);
  network::curl::EasySetopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  // A redirect is not followed: its 3xx status comes back as it is and ends as an error below, so
  // the report is not passed on to another host.
  network::curl::EasySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  network::curl::EasySetopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  network::curl::EasySetopt(curl, CURLOPT_TIMEOUT, kTransferSeconds);
  network::curl::EasySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  network::curl::EasySetopt(curl, CURLOPT_WRITEFUNCTION, &CollectAnswer);
  network::curl::EasySetopt(curl, CURLOPT_WRITEDATA, &answer);
  const CURLcode code = network::curl::EasyPerform(curl);
  network::curl::EasyGetinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  // The list can be freed only now, because libcurl does not copy it and reads it during the
  // transfer.
  network::curl::SlistFreeAll(headers);
  network::curl::EasyCleanup(curl);
  if (code != CURLE_OK) {
    result.error = network::curl::EasyStrerror(code);
    return result;
  }
  int ret = -1;
  std::unique_ptr<base::DictionaryValue> reply = base::DictionaryValue::From(base::JSONReader::Read(answer));
  // An acknowledgement needs three things: status 200, a JSON object with an integer "ret", and
  // the value 0 in it. With status 200, an HTML page fails the second test and {"ret": 5} the
  // third.
  if (result.status != 200) {
    result.error = "HTTP status " + base::IntToString(static_cast<int>(result.status));
  } else if (!reply || !reply->GetInteger("ret", &ret)) {
    result.error = "answer is not the service's JSON";
  } else if (ret != 0) {
    result.error = "service refused with ret " + base::IntToString(ret);
  } else {
    result.acknowledged = true;
  }
  return result;
}

}  // namespace macvigilo

constexpr char MacVigiloManager::kDisableKey[];
constexpr char MacVigiloManager::kCrashChannel[];
constexpr char MacVigiloManager::kBlockChannel[];
constexpr char MacVigiloManager::kMemoryStatKey[];
constexpr char MacVigiloManager::kCrashBoundary[];
constexpr char MacVigiloManager::kBlockBoundary[];

std::shared_ptr<MacVigiloManager> MacVigiloManager::sharedInstance() {
  // shared_from_this and weak_from_this need an owner of this kind, so the manager is made with
  // make_shared. The outer pointer is never deleted, so this instance and its report thread are
  // not torn down during static destruction.
  static std::shared_ptr<MacVigiloManager>* const manager =
      new std::shared_ptr<MacVigiloManager>(std::make_shared<MacVigiloManager>());
  return *manager;
}

void MacVigiloManager::updateIsDisable(bool disabled) {
  bool file_stays = false;
  std::unique_ptr<base::DictionaryValue> values = ReadUserDefaults(&file_stays);
  values->SetBoolean(kDisableKey, disabled);
  // Taken only after ReadUserDefaults has returned: that function locks the same mutex itself, and
  // one thread must not lock a std::mutex twice.
  std::lock_guard<std::mutex> hold(PendingDefaultsLock());
  if (file_stays) {
    // Kept for this process, and written once the file reads again.
    LOG(ERROR) << "[Vigilo] " << kDisableKey << " kept in memory: the user defaults cannot be read now";
    PendingDefaults().SetWithoutPathExpansion(kDisableKey, std::make_unique<base::Value>(disabled));
    return;
  }
  if (WriteUserDefaults(*values))
    PendingDefaults().Clear();
  else
    LOG(ERROR) << "[Vigilo] cannot store " << kDisableKey;
}

namespace {

// A flag from the environment (set and not "0" or "false") or the user
// defaults.
bool FlagIsOn(const char* key) {
  // The environment can only switch a flag on. An empty text, "0" or "false" does not switch it
  // off but falls through to the user defaults, where a stored true still counts. The comparison
  // is case-sensitive, so "FALSE" means on.
  if (const char* value = getenv(key)) {
    const std::string text = value;
    if (!text.empty() && text != "0" && text != "false")
      return true;
  }
  // GetBoolean leaves |on| untouched when the key is missing or holds no boolean, so a flag nobody
  // stored is off.
  bool on = false;
  ReadUserDefaults()->GetBoolean(key, &on);
  return on;
}

}  // namespace

bool MacVigiloManager::isDisabled() {
  return FlagIsOn(kDisableKey);
}

bool MacVigiloManager::isBlockMonitorOn() {
  return FlagIsOn(kBlockMonitorKey);
}

bool MacVigiloManager::isMemoryStatOn() {
  return FlagIsOn(kMemoryStatKey);
}

std::string MacVigiloManager::p_logDirPath() {
  // The result is empty when the log file's path has no folder or the folder does not exist. The
  // folder functions below pass the empty text on instead of building a path from it, and
  // startVigilo then gives up.
  const std::string dir = GetCurrentLogFilePath().DirName().value();
  if (dir.empty() || dir == "." || !base::DirectoryExists(base::FilePath(dir)))
    return std::string();
  LOG(WARNING) << "dirPath: " << dir;
  return dir;
}

std::string MacVigiloManager::crashReportDirPath() {
  const std::string dir = p_logDirPath();
  return dir.empty() ? std::string() : dir + "/Crash";
}

std::string MacVigiloManager::blockReportDirPath() {
  const std::string dir = p_logDirPath();
  return dir.empty() ? std::string() : dir + "/Block";
}

std::string MacVigiloManager::memoryStatReportDirPath() {
  const std::string dir = p_logDirPath();
  return dir.empty() ? std::string() : dir + "/MemoryStat";
}

void MacVigiloManager::dbg_printVigiloPath() {
  base::FilePath caches;
  if (!base::PathService::Get(base::DIR_CACHE, &caches)) {
    LOG(WARNING) << "invalid cache paths";
    return;
  }
  LOG(WARNING) << "dbg_printVigiloPath: " << caches.Append("Vigilo").value();
}

void MacVigiloManager::dbg_doZipTest() {
  base::FilePath temp;
  base::PathService::Get(base::DIR_TEMP, &temp);
  const std::string source = temp.Append("vigilo_zip_test.txt").value();
  // The length is given by hand and has to match the literal: eight characters and the newline.
  base::WriteFile(base::FilePath(source), "zip test\n", 9);
  std::string error;
  const bool ok = macvigilo::ZipSingleFile(source, temp.Append("vigilo_zip_test.zip").value(), &error);
  LOG(WARNING) << "zip suc: " << (ok ? 1 : 0);
}

MacVigiloManager::MacVigiloManager() = default;

MacVigiloManager::~MacVigiloManager() {
  if (report_thread_)
    report_thread_->Stop();
}

scoped_refptr<base::SingleThreadTaskRunner> MacVigiloManager::reportQueue() {
  // Made at the first use; a queue set for testing beforehand means that no thread is started. The
  // thread has to run before it is asked for its task runner, since it has none until then.
  if (!reportQueue_) {
    report_thread_ = std::make_unique<base::Thread>("qafvigilo.report");
    report_thread_->Start();
    reportQueue_ = report_thread_->task_runner();
  }
  return reportQueue_;
}

void MacVigiloManager::SetReportQueueForTesting(scoped_refptr<base::SingleThreadTaskRunner> queue) {
  reportQueue_ = std::move(queue);
}

void MacVigiloManager::SetPluginRunnersForTesting(
    scoped_refptr<base::SingleThreadTaskRunner> main_runner,
    scoped_refptr<base::SingleThreadTaskRunner> queue) {
  plugin_main_for_testing_ = std::move(main_runner);
  plugin_queue_for_testing_ = std::move(queue);
}

std::string MacVigiloManager::LogDir() const {
  // CrashDir, BlockDir and MemoryStatDir build on this, so one override moves all three in a test.
  // The static functions above ask p_logDirPath directly and do not see it.
  if (!log_dir_for_testing_.empty())
    return log_dir_for_testing_;
  return p_logDirPath();
}

std::string MacVigiloManager::CrashDir() const {
  const std::string dir = LogDir();
  return dir.empty() ? std::string() : dir + "/Crash";
}

std::string MacVigiloManager::BlockDir() const {
  const std::string dir = LogDir();
  return dir.empty() ? std::string() : dir + "/Block";
}

std::string MacVigiloManager::MemoryStatDir() const {
  const std::string dir = LogDir();
  return dir.empty() ? std::string() : dir + "/MemoryStat";
}

void MacVigiloManager::LoadUploadHost() {
  // The file is tried once per manager. If that fails, the host stays empty for the rest of the
  // process and genLumoraLogUploadTask declines each request. A host that is already set is left
  // alone.
  if (upload_host_loaded_ || !upload_host_.empty())
    return;
  upload_host_loaded_ = true;
  macvigilo::LogUploadSettings settings;
  std::string error;
  if (macvigilo::LoadLogUploadSettings(base::FilePath(macvigilo::kLogUploadSettingsFile), &settings,
                                       &error)) {
    upload_host_ = settings.log_upload_host;
  }
}

void MacVigiloManager::installVigilo() {
  // Runs once, since startVigilo calls it only while monitorPlugin_ is empty. The block-monitor
  // and memory-statistics flags are read only here, so changing one after this has no effect on a
  // later stop and start in the same process.
  LOG(WARNING) << "[Vigilo] install";
  VigiloAdapter::sharedInstance()->setDelegate(shared_from_this());
  auto builder = std::make_shared<VigiloBuilder>();
  builder->setPluginListener(shared_from_this());
  std::shared_ptr<CrzCrashBlockMonitorConfig> config = CrzCrashBlockMonitorConfig::defaultConfiguration();
  config->enableCrash = true;
  config->enableBlockMonitor = isBlockMonitorOn();
  config->reportStrategy = 2;
  config->appVersion = ZuvApplication::GetMyVersionMac();
  config->appShortVersion = ZuvApplication::GetShortVersionMac();
  std::shared_ptr<CrzBlockMonitorConfiguration> block_config = CrzBlockMonitorConfiguration::defaultConfig();
  block_config->bFilterSameStack = true;
  block_config->triggerToBeFilteredCount = 10;
  config->blockMonitorConfiguration = block_config;
  auto plugin = std::make_shared<CrzCrashBlockMonitorPlugin>();
  plugin->setPluginConfig(config);
  if (plugin_main_for_testing_ || plugin_queue_for_testing_)
    plugin->SetTaskRunnersForTesting(plugin_main_for_testing_, plugin_queue_for_testing_);
  builder->addPlugin(plugin);
  Vigilo::sharedInstance()->addVigiloBuilder(builder);
  monitorPlugin_ = plugin;
  if (isMemoryStatOn()) {
    // Made after the last-run analysis above, which its init reads.
    auto memory_plugin = std::make_shared<CrzMemoryStatPlugin>();
    if (plugin_main_for_testing_ || plugin_queue_for_testing_)
      memory_plugin->SetTaskRunnersForTesting(plugin_main_for_testing_, plugin_queue_for_testing_);
    memory_plugin->setupPluginListener(shared_from_this());
    memory_plugin->setDelegate(shared_from_this());
    memory_plugin->init();
    builder->addPlugin(memory_plugin);
    memoryStatPlugin_ = memory_plugin;
    LOG(WARNING) << "[Vigilo] memory statistics on";
  }
}

// Can be called again after stopVigilo: the plugins are installed the first time and only started
// after that. The host is loaded before handlerCrash is posted, because the uploads read
// upload_host_ on the report queue without a lock.
void MacVigiloManager::startVigilo() {
  const std::string crash_dir = CrashDir();
  if (crash_dir.empty()) {
    LOG(WARNING) << "no log base dir, ignore start";
    return;
  }
  LOG(WARNING) << "[Vigilo][Crash] crash path is :" << crash_dir;
  // No application sandbox on this system: the monitor runs unless the
  // user defaults or the environment disable it (checked by the caller).
  if (monitorPlugin_) {
    LOG(WARNING) << "[Vigilo] start";
  } else {
    LOG(WARNING) << "[Vigilo] start and install";
    installVigilo();
  }
  LoadUploadHost();
  monitorPlugin_->start();
  if (memoryStatPlugin_)
    memoryStatPlugin_->start();
  // The task holds only a weak pointer, so queued work does not keep the manager alive, and a task
  // that runs after the manager is gone does nothing.
  std::weak_ptr<MacVigiloManager> weak = weak_from_this();
  reportQueue()->PostTask(FROM_HERE, base::Bind([](std::weak_ptr<MacVigiloManager> weak) {
                            if (std::shared_ptr<MacVigiloManager> manager = weak.lock())
                              manager->handlerCrash();
                          }, weak));
}

// Stops the plugins only; uploads already posted to the report queue still run.
void MacVigiloManager::stopVigilo() {
  LOG(WARNING) << "[Vigilo] stop";
  if (monitorPlugin_)
    monitorPlugin_->stop();
  if (memoryStatPlugin_)
    memoryStatPlugin_->stop();
}

// Schedules at most one crash report per call. If the first pending report was refused too often,
// the second has no data and the third can be read, the third is copied to the crash folder and
// uploaded; any further ones wait for a later start.
void MacVigiloManager::handlerCrash() {
  if (!CrzCrashBlockFileHandler::hasCrashReport())
    return;
  std::string paths;
  if (std::unique_ptr<std::vector<std::string>> all = CrzCrashBlockFileHandler::getAllCrashReportPath()) {
    for (const std::string& path : *all)
      paths += (paths.empty() ? "" : ", ") + path;
  }
  LOG(WARNING) << "[Vigilo][Crash] has a crah path:" << paths;
  std::vector<std::string> pending_ids;
  if (std::unique_ptr<std::vector<std::string>> all = CrzCrashBlockFileHandler::getAllCrashReportID())
    pending_ids = *all;
  // Oldest first. A report that cannot be read now is passed over this
  // time and one of no use is deleted: either way the next goes in its
  // turn, so no report holds back the others.
  std::unique_ptr<CrzPendingCrashReportInfo> info;
  for (const std::string& id : UploadableCrashReportIDs(pending_ids)) {
    info = CrzCrashBlockFileHandler::getCrashReportInfoWithID(id);
    if (info && !info->crashData.empty())
      break;
    // Drops a report without data. If it were the last in the list, |info| would otherwise still
    // be set after the loop and pass the null check below.
    info.reset();
  }
  if (!info)
    return;
  const std::string dir = CrashDir();
  p_ensureDirectoryPath(dir);
  // Named by the report: a report whose upload failed is rewritten in
  // place at the next start instead of piling up copies.
  const std::string path = dir + "/" + info->reportID + "_crash.txt";
  LOG(WARNING) << "[Vigilo][Crash] begin report and new path:" << path;
  if (!VigiloWriteFileAtomically(path, info->crashData)) {
    // The report stays with the framework for the next start.
    LOG(ERROR) << "[Vigilo][Crash] cannot write " << path;
    return;
  }
  LOG(WARNING) << "[Vigilo][Crash] create file ok";
  // The callback runs seconds after this function has returned and |info| is gone, so the id and
  // the list of pending ids are bound by value.
  const std::string report_id = info->reportID;
  reportCrash(path, kReportDelaySeconds,
              base::Bind([](std::string report_id, std::vector<std::string> pending_ids,
                            const macvigilo::LogUploadResult& result) {
                CrashUploadTries tries(UploadTriesPath());
                // The framework's copy is deleted only after an acknowledgement. An answer with
                // status 500, or with status 200 and a "ret" of 5, is recorded as a refusal and
                // the report is kept.
                if (result.acknowledged) {
                  CrzCrashBlockFileHandler::deleteCrashDataWithReportID(report_id);
                  tries.Forget(report_id, pending_ids);
                  return;
                }
                // Only an answer counts against the report: without a
                // connection every report would fail alike.
                if (result.status != 0)
                  tries.RecordRefusal(report_id, pending_ids);
                LOG(WARNING) << "[Vigilo][Crash] upload failed, report " << report_id
                             << " kept for the next start";
              }, report_id, pending_ids));
}

// Keeps the order of |pending_ids| and leaves out reports with kMaxRefusals refusals or more.
// Nothing is deleted here: a report left out stays with the framework and is only passed over.
std::vector<std::string> MacVigiloManager::UploadableCrashReportIDs(
    const std::vector<std::string>& pending_ids) const {
  const CrashUploadTries tries(UploadTriesPath());
  std::vector<std::string> ids;
  for (const std::string& id : pending_ids) {
    const int refusals = tries.Refusals(id);
    if (refusals < CrashUploadTries::kMaxRefusals) {
      ids.push_back(id);
      continue;
    }
    LOG(WARNING) << "[Vigilo][Crash] report " << id << " refused " << refusals
                 << " times, the next one goes first";
  }
  return ids;
}

std::string MacVigiloManager::UploadTriesPath() {
  return VigiloPathUtil::crashBlockPluginCachePath() + "/crash_upload_tries.json";
}

void MacVigiloManager::handleBlock() {
  if (monitorPlugin_)
    monitorPlugin_->reportAllLagFile();
}

void MacVigiloManager::onReportIssue(const VigiloIssue& issue) {
  LOG(WARNING) << "[Vigilo][issue] has issue: " << issue.description();
  // Stall reports are told from the same plugin's other reports by their type. Crash reports do
  // not take this way; handlerCrash fetches them from the framework's files.
  if (issue.issueTag == CrzCrashBlockMonitorPlugin::Tag() &&
      issue.reportType == CrzCrashBlockMonitorPlugin::kLagReportType) {
    handlerBlock(issue);
  } else if (issue.issueTag == CrzMemoryStatPlugin::Tag()) {
    handlerMemoryStat(issue);
  }
}

void MacVigiloManager::handlerMemoryStat(const VigiloIssue& issue) {
  // The id becomes a file name: launch-time digits only.
  const bool digits = !issue.issueID.empty() && issue.issueID.size() <= 20 &&
                      std::all_of(issue.issueID.begin(), issue.issueID.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  // The digits test above guards the path built below: an id such as "../x" would lead out of the
  // folder. Twenty digits are enough for the largest unsigned 64-bit number, 18446744073709551615.
  const std::string dir = MemoryStatDir();
  if (!digits || dir.empty() || issue.dataType != 1 || !issue.issueData) {
    LOG(WARNING) << "[Vigilo][MemoryStat] report not kept: " << issue.description();
    Vigilo::sharedInstance()->reportIssueComplete(issue, false);
    return;
  }
  p_ensureDirectoryPath(dir);
  const std::string path = dir + "/" + issue.issueID + "_MemoryStat.json";
  const bool written = VigiloWriteFileAtomically(path, *issue.issueData);
  if (written)
    LOG(WARNING) << "[Vigilo][MemoryStat] report written: " << path;
  else
    LOG(ERROR) << "[Vigilo][MemoryStat] cannot write " << path;
  // No upload follows for memory statistics, so the report counts as complete as soon as the file
  // is written; a failed write is passed on as false.
  Vigilo::sharedInstance()->reportIssueComplete(issue, written);
}

void MacVigiloManager::onMemoryStatPluginHasError(CrzMemoryStatPlugin*, uint32_t error_code) {
  LOG(WARNING) << "[Vigilo][MemoryStat] memory logger error " << error_code;
}

void MacVigiloManager::handlerBlock(const VigiloIssue& issue) {
  // Stays 0 when there is no customInfo or no "dumptype" in it, and the title then ends in "[0]".
  double dump_type = 0;
  if (issue.customInfo)
    issue.customInfo->GetDouble("dumptype", &dump_type);
  const std::string title = "[Vigilo issue] Lag:  [" + StallTitle(static_cast<int>(dump_type)) + "]";
  if (issue.dataType != 1) {
    // Nothing of ours to upload; confirmed, so its ids leave the upload list.
    Vigilo::sharedInstance()->reportIssueComplete(issue, true);
    return;
  }
  LOG(WARNING) << title;
  if (!issue.issueData || issue.issueData->empty())
    return;
  const std::string dir = BlockDir();
  p_ensureDirectoryPath(dir);
  // A new GUID gives each stall a file of its own, unlike the crash files, which are named by
  // report id and overwritten at the next try.
  const std::string path = dir + "/" + UpperGUID() + "_Block.txt";
  if (!VigiloWriteFileAtomically(path, *issue.issueData)) {
    LOG(ERROR) << "[Vigilo][Block] cannot write " << path;
    Vigilo::sharedInstance()->reportIssueComplete(issue, false);
    return;
  }
  LOG(WARNING) << "[Vigilo][Block] report block";
  // The dumps go once the service has them.
  reportBlock(path, kReportDelaySeconds,
              base::Bind([](VigiloIssue issue, const macvigilo::LogUploadResult& result) {
                // The issue is bound by value because the upload ends long after this call has
                // returned; only then does the framework learn the outcome.
                Vigilo::sharedInstance()->reportIssueComplete(issue, result.acknowledged);
              }, issue));
}

void MacVigiloManager::reportCrash(const std::string& path, int seconds, UploadDone done) {
  ScheduleUpload(path, seconds, kCrashBoundary, kCrashChannel, std::move(done));
}

void MacVigiloManager::reportBlock(const std::string& path, int seconds, UploadDone done) {
  ScheduleUpload(path, seconds, kBlockBoundary, kBlockChannel, std::move(done));
}

// Puts the upload on the report queue, where tasks run one after another. This is what lets
// report_boundary_ be a plain member: each task sets it just before startRequest builds a body
// with it. Two uploads running at the same time could mix their boundaries and produce a form the
// service cannot split.
void MacVigiloManager::ScheduleUpload(const std::string& path,
                                      int seconds,
                                      const std::string& boundary,
                                      const std::string& channel,
                                      UploadDone done) {
  std::weak_ptr<MacVigiloManager> weak = weak_from_this();
  reportQueue()->PostDelayedTask(
      FROM_HERE,
      base::Bind([](std::weak_ptr<MacVigiloManager> weak, std::string path, std::string boundary,
                    std::string channel, UploadDone done) {
        std::shared_ptr<MacVigiloManager> manager = weak.lock();
        if (!manager)
          return;
        manager->report_boundary_ = boundary;
        const macvigilo::LogUploadResult result = manager->startRequest(path, channel);
        // Runs on the report queue straight after the request, and also when zipping or building
        // the request failed, so |done| has to look at the result. It is not run when the manager
        // is already gone.
        if (!done.is_null())
          done.Run(result);
      }, weak, path, boundary, channel, done),
      base::TimeDelta::FromSeconds(seconds));
}

bool MacVigiloManager::p_ensureDirectoryPath(const std::string& path) {
  return VigiloPathUtil::ensurePrivateDirectory(path);
}

std::string MacVigiloManager::p_report_boundary() const {
  // The crash boundary serves until an upload has set its own. The form parts and the Content-Type
  // header both take the boundary from here, which keeps them the same within one request.
  return report_boundary_.empty() ? kCrashBoundary : report_boundary_;
}

void MacVigiloManager::addFormString(std::string* body,
                                     const std::string& name,
                                     const std::string& value) const {
  addFormString(body, name, value, false);
}

// Appends one multipart part: the delimiter line, the disposition header, an empty line and the
// value, with CRLF after each. The value goes in as it stands, without escaping, so it must not
// contain the boundary. With |is_end| the closing delimiter follows, after which no further part
// may be added.
void MacVigiloManager::addFormString(std::string* body,
                                     const std::string& name,
                                     const std::string& value,
                                     bool is_end) const {
  const std::string boundary = p_report_boundary();
  body->append("--" + boundary + "\r\n");
  body->append("Content-Disposition:form-data;name=\"" + name + "\"\r\n");
  body->append("\r\n");
  body->append(value);
  body->append("\r\n");
  if (is_end)
    body->append("--" + boundary + "--");
}

bool MacVigiloManager::addFormFile(std::string* body,
                                   const std::string& file_path,
                                   const std::string& name,
                                   const std::string& file_name,
                                   bool is_end) const {
  // The file is read before anything is appended, so |body| is unchanged when this returns false.
  // The whole content is held in memory here and then copied into |body|.
  std::string content;
  const base::OwnFileStatus status = base::ReadOwnFile(base::FilePath(file_path), 1u << 30, &content);
  if (status != base::OwnFileStatus::kOk) {
    LOG(ERROR) << "upload file " << file_path << " " << base::OwnFileStatusText(status);
    return false;
  }
  const std::string boundary = p_report_boundary();
  const std::string type = EndsWith(file_name, ".zip") ? "application/zip" : "application/octet-stream";
  body->append("--" + boundary + "\r\n");
  body->append("Content-Disposition:form-data;name=\"" + name + "\";filename=\"" + file_name + "\"\r\n");
  body->append("Content-Type:" + type + "\r\n\r\n");
  body->append(content);
  body->append("\r\n");
  // The closing delimiter ends the whole form, which is why genLumoraLogUploadTask adds the file
  // last and passes true.
  if (is_end)
    body->append("--" + boundary + "--\r\n");
  return true;
}

// Returns null when the file is not there, when no host is set or when the file cannot be read;
// startRequest reports all three as "request error". LoadUploadHost has to run before this, or the
// host is still empty.
std::unique_ptr<macvigilo::LogUploadRequest> MacVigiloManager::genLumoraLogUploadTask(
    const std::string& channel,
    const std::string& vid,
    const std::string& /*name*/,
    const std::string& log_path,
    const std::string& file_name,
    const std::string& rid,
    const std::map<std::string, std::string>& context) {
  if (log_path.empty() || !base::PathExists(base::FilePath(log_path)))
    return nullptr;
  if (upload_host_.empty()) {
    LOG(WARNING) << "[Vigilo][report] no log upload host (" << macvigilo::kLogUploadSettingsFile << ")";
    return nullptr;
  }
  // A key missing from |context| gives an empty text, so its field is still sent, only without a
  // value.
  auto value_of = [&context](const char* key) {
    const auto found = context.find(key);
    return found == context.end() ? std::string() : found->second;
  };
  auto request = std::make_unique<macvigilo::LogUploadRequest>();
  request->url = "https://" + upload_host_ +
                 "/cgi-bin/log_upload?outputf=json&inputc=utf-8&outputc=utf-8&func=LogUploadNSid&rid=" +
                 rid;
  request->headers = {{"Cache-Control", "no-cache"}, {"Accept", "*/*"}};
  std::string& body = request->body;
  body.reserve(4000);
  // The buffer starts zeroed and gethostname is told one byte less than its size, so the name
  // stays terminated even when a long one is cut off.
  char host[256] = {};
  gethostname(host, sizeof(host) - 1);
  const std::pair<const char*, std::string> fields[] = {
      {"name", "UploadFile"},
      {"filename", file_name},
      {"appid", "19"},
      {"authtype", "1"},
      {"appversion", LoginUtil::GetAppVersion()},
      {"platform", "6"},
      {"channelid", channel},
      {"os", LoginUtil::GetOSVersion()},
      {"device", host},
      {"deviceid", LoginUtil::GetDeviceID(std::string())},
      {"clitime", LoginUtil::GetCurrentTimeString()},
      {"vid", vid},
      {"corpid", value_of("KEY_CONTEXTDIC_CORPID")},
      {"rid", rid},
      {"gid", value_of("KEY_CONTEXTDIC_GID")},
  };
  // The log's copy of the form names neither the machine nor the account.
  std::string logged;
  // Both texts come from one loop, so the logged form shows the same fields in the same order as
  // the sent one, with the private values replaced. The file's content goes only into |body|.
  for (const auto& field : fields) {
    addFormString(&body, field.first, field.second);
    addFormString(&logged, field.first, IsPrivateFormField(field.first) ? "***" : field.second);
  }
  LOG(WARNING) << "[Vigilo][report] request: " << request->url;
  LOG(WARNING) << "[Vigilo][report] postData: " << logged;
  if (!addFormFile(&body, log_path, "UploadFile", file_name, true))
    return nullptr;
  request->headers.emplace_back("Content-Type", "multipart/form-data;boundary=" + p_report_boundary());
  // Can be computed only now that the file part has been added; anything appended to the body
  // after this would make the length false.
  request->headers.emplace_back("Content-Length", base::Uint64ToString(body.size()));
  return request;
}

// Joins an upper-case GUID, the current time and a counter that starts at 1. The counter is
// atomic, so two threads do not get the same number. The result names the zip file, goes to the
// service as "rid" and appears in the log, which ties the three together.
std::string MacVigiloManager::newRid() {
  static std::atomic<uint64_t> counter{0};
  const uint64_t number = ++counter;
  return UpperGUID() + "-" + LoginUtil::GetCurrentTimeString() + "-" + base::Uint64ToString(number);
}

// Zips the report into its own folder, builds the form around the zip, posts it and deletes the
// zip again; the report file itself is left in place. Blocks for as long as the transfer takes.
macvigilo::LogUploadResult MacVigiloManager::startRequest(const std::string& file_path,
                                                          const std::string& channel) {
  macvigilo::LogUploadResult not_sent;
  // These ids belong to the login at the time of the upload. A crash report left by an earlier run
  // is therefore sent under the account that is logged in now, not the one that was active at the
  // crash.
  const uint64_t vid = login::GetCurrentLoginVid();
  const uint64_t corp_id = login::GetCurrentLoginCorpId();
  const uint64_t gid = login::GetCurrentLoginGid();
  LOG(WARNING) << "[Vigilo][report], login: 1, vid: " << vid << ", fp: " << file_path << ", cid: " << channel;
  const std::string rid = newRid();
  const std::string zip_name = rid + "_crash.zip";
  const std::string zip_path = DirName(file_path) + "/" + zip_name;
  std::string error;
  const bool zipped = macvigilo::ZipSingleFile(file_path, zip_path, &error);
  if (!zipped || !base::PathExists(base::FilePath(zip_path))) {
    LOG(WARNING) << "[Vigilo][report] zip error, zipSuc: " << (zipped ? 1 : 0) << ", ziPath: " << zip_path
                 << " (" << error << ")";
    not_sent.error = "zip error";
    return not_sent;
  }
  std::unique_ptr<macvigilo::LogUploadRequest> request = genLumoraLogUploadTask(
      channel, base::Uint64ToString(vid), std::string(), zip_path, zip_name, rid,
      {{"KEY_CONTEXTDIC_CORPID", base::Uint64ToString(corp_id)},
       {"KEY_CONTEXTDIC_GID", base::Uint64ToString(gid)}});
  if (!request) {
    LOG(WARNING) << "[Vigilo][report] request error";
    // Without a request there is nothing to send, and the next try makes a zip with a new name, so
    // this one would only stay behind in the report folder.
    base::DeleteFile(base::FilePath(zip_path), false);
    not_sent.error = "request error";
    return not_sent;
  }
  LOG(WARNING) << "[Vigilo][report] AppReportCrash vid: " << vid << ", rid:" << rid << ", cid:" << channel
               << ", file:" << BaseName(file_path);
  const macvigilo::LogUploadResult result = macvigilo::PostLogUpload(*request);
  if (result.acknowledged)
    LOG(WARNING) << "[Vigilo][report] AppReportCrash success " << rid;
  else
    LOG(WARNING) << "[Vigilo][report] error: " << result.error;
  // The request body already holds the zip's bytes, and a later try zips the report again, so the
  // zip goes whether the upload succeeded or not.
  base::DeleteFile(base::FilePath(zip_path), false);
  return result;
}

bool MacVigiloManager::vigiloShouldLog(int32_t /*level*/) {
  return true;
}

// Messages the framework hands over are dropped here; the log lines of this class are written
// directly through LOG.
void MacVigiloManager::vigiloLog(int32_t /*level*/,
                                 const std::string& /*module*/,
                                 const std::string& /*file*/,
                                 int /*line*/,
                                 const std::string& /*function*/,
                                 const std::string& /*message*/) {}
