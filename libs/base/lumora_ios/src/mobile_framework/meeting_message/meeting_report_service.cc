#include "meeting_message/meeting_report_service.h"

#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/utsname.h>

#include <climits>
#include <mutex>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "common/service/service_context.h"
#include "login/login_util.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/task/cgi_endpoint_settings.h"
#include "protocol/task/http_task.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_oss_log_manager.h"

namespace meeting {

namespace {

// Only the leading number of "config.txt" counts.
constexpr size_t kConfigReadLimit = 64;

std::mutex& HostMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::string& HostSetting() {
  static std::string* host = new std::string();
  return *host;
}

// The operating system version as "major.minor.patch".
std::string OsVersionText() {
  struct utsname names;
  long major = 0;
  long minor = 0;
  long patch = 0;
  if (uname(&names) == 0)
    sscanf(names.release, "%ld.%ld.%ld", &major, &minor, &patch);
  char text[64];
  snprintf(text, sizeof(text), "%ld.%ld.%ld", major, minor, patch);
  return text;
}

// The first "Error-Code" reply header as an integer; 0 when there is none
// or it is not a number.
int ReplyErrorCode(const ProtocolTask::HeaderList& headers) {
  for (const auto& header : headers) {
    if (strcasecmp(header.first.c_str(), "Error-Code") != 0)
      continue;
    // Some roads keep the blank after the colon.
    const std::string text(base::TrimWhitespaceASCII(header.second, base::TRIM_ALL));
    int value = 0;
    return base::StringToInt(text, &value) ? value : 0;
  }
  return 0;
}

}  // namespace

constexpr int MeetingReportService::kPlatform;
constexpr int MeetingReportService::kDefaultReportPeriodSeconds;
constexpr char MeetingReportService::kStatisticDirectory[];
constexpr char MeetingReportService::kConfigFileName[];
constexpr char MeetingReportService::kUploadTaskName[];
constexpr char MeetingReportService::kReportPathAndQuery[];

MeetingReportService::MeetingReportService(service::ServiceContext* context)
    : MeetingReportService(context, nullptr) {}

MeetingReportService::MeetingReportService(service::ServiceContext* context,
                                           HbqOssLogManager* manager)
    : ServiceBase(context), manager_(manager) {}

MeetingReportService::~MeetingReportService() {
  report_timer_.Stop();
}

// static
void MeetingReportService::SetReportServiceHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(HostMutex());
  HostSetting() = host;
}

// static
std::string MeetingReportService::GetReportServiceHost() {
  {
    std::lock_guard<std::mutex> lock(HostMutex());
    if (!HostSetting().empty())
      return HostSetting();
  }
  // The deployment's endpoint settings, read at start-up.
  return network::GetInstalledReportServiceHost();
}

HbqOssLogManager* MeetingReportService::manager() const {
  return manager_ ? manager_ : HbqOssLogManager::sharedInstance();
}

// static
int MeetingReportService::ReadConfiguredPeriod(const base::FilePath& directory) {
  const base::FilePath path = directory.Append(kConfigFileName);
  if (directory.empty() || !base::PathExists(path))
    return 0;
  std::string text;
  int fd = -1;
  base::OwnFileStatus status = base::OpenOwnFile(path, -1, base::kOwnFileDefault, &fd);
  if (status == base::OwnFileStatus::kOk) {
    // Only its first bytes hold the number.
    base::ReadOwnFileDescriptor(fd, kConfigReadLimit, &text);
    close(fd);
  } else {
    LOG(WARNING) << "report period file " << path.value() << " " << base::OwnFileStatusText(status);
    return 0;
  }
  const long value = strtol(text.c_str(), nullptr, 10);
  if (value < 0) {
    LOG(WARNING) << "report period " << value << " in " << path.value() << " ignored";
    return 0;
  }
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

base::FilePath MeetingReportService::PrepareStatisticDirectory() {
  const base::FilePath profile = GetContext()->GetProfilePath();
  if (profile.empty())
    return base::FilePath();
  const base::FilePath directory = profile.Append(kStatisticDirectory);
  if (!base::DirectoryExists(directory))
    base::CreateDirectory(directory);
  if (!base::DirectoryExists(directory)) {
    LOG(ERROR) << "cannot create the statistics directory " << directory.value();
    return base::FilePath();
  }
  return directory;
}

void MeetingReportService::OnLoginSuccess(bool /*restored*/) {
  service::ServiceContext* context = GetContext();
  if (!context)
    return;
  const CPlx_Jvk::UserInfo& user = context->GetUserInfo();
  HbqLogReportInfo info;
  info.platform = kPlatform;
  info.vid = user.uin();
  info.app_version = LoginUtil::GetAppVersion();  // "short.build", as the CGI heads
  info.os = OsVersionText();
  info.gid = user.gid();
  info.corpid = user.corpid();
  manager()->setConfig(info);

  const base::FilePath directory = PrepareStatisticDirectory();
  HbqOssLogManager::OssLogOptions options;
  options.directory = directory.value();
  options.report_callback = base::Bind(&MeetingReportService::ForwardBatch, weak_factory_.GetWeakPtr());
  manager()->initOssLog(options);
  manager()->reportLog();

  const int configured = ReadConfiguredPeriod(directory);
  const int period = configured != 0 ? configured : kDefaultReportPeriodSeconds;
  report_timer_.Start(FROM_HERE_WITH_EXPLICIT_FUNCTION("OnLoginSuccess"),
                      base::TimeDelta::FromSeconds(period),
                      base::Bind(&HbqOssLogManager::reportLog, base::Unretained(manager())));
}

// static
int MeetingReportService::ForwardBatch(base::WeakPtr<MeetingReportService> service,
                                       const std::string& batch,
                                       const HbqLogReportCompletion& completion) {
  if (!service)
    return 0;
  return service->reportLogBuffer(batch, completion);
}

int MeetingReportService::reportLogBuffer(const std::string& batch,
                                          const HbqLogReportCompletion& completion) {
  // The format text stays in the line, as the report's readers expect.
  LOG(WARNING) << "UploadBuffer, size: %llu" << batch.size();
  if (batch.empty()) {
    completion.Run(true);
    return 0;
  }
  const std::string host = GetReportServiceHost();
  if (host.empty()) {
    LOG(WARNING) << "[HbqLogReport] uploadbuffer fail. err: no report service host";
    completion.Run(false);
    return 0;
  }
  scoped_refptr<HttpTask> task = new HttpTask(kUploadTaskName);
  task->url = "https://" + host + kReportPathAndQuery;
  task->is_get = 0;
  task->body = batch;
  task->request_headers.emplace_back("Content-Length", std::to_string(batch.size()));
  task->request_headers.emplace_back("Content-Type", "application/octet-stream");
  task->request_headers.emplace_back("Expect", "");
  task->result_callback = base::Bind(&MeetingReportService::OnUploaded, completion);
  DoTask(task.get(), false);
  return 0;
}

// static
void MeetingReportService::OnUploaded(const HbqLogReportCompletion& completion,
                                      network::ProtocolErrorCode code,
                                      const ProtocolTask::HeaderList& headers,
                                      const std::string& body) {
  const int error_code = code == network::PROTOCOL_ERROR_OK ? ReplyErrorCode(headers) : code;
  if (code != network::PROTOCOL_ERROR_OK || error_code != 0) {
    LOG(WARNING) << "[HbqLogReport] uploadbuffer fail. err: " << code
                 << " error_code: " << error_code << " rsp: \n"
                 << body;
  }
  completion.Run(code == network::PROTOCOL_ERROR_OK && error_code == 0);
}

std::string MeetingReportService::reportExtraInfo() {
  return std::string();
}

std::string MeetingReportService::reportExtraTag() {
  return std::string();
}

}  // namespace meeting
