// meeting::MeetingReportService: the account's statistics reporter. After
// each login it gives the process's statistics log (HbqOssLogManager) the
// account's identity and the profile's "statistic" directory, asks it to
// report what is pending, and asks again on a repeating timer (3600 s, or
// the whole seconds in "statistic/config.txt"). Each batch the log hands
// back goes out as one HTTPS POST:
//
//   POST https://<report host>/cgi-bin/oss_report?inputc=utf-8&outputc=utf-8&func=OssReport&outputf=json
//   Content-Length: <batch size>
//   Content-Type: application/octet-stream
//   (no Expect header)
//
//   MeetingReportService::SetReportServiceHost("report.example.test");  // else the endpoint settings
//   std::unique_ptr<service::ServiceBase> report(new meeting::MeetingReportService(context));
//   report->OnLoginSuccess(false);
//
// A batch counts as delivered when the transfer succeeded and the reply
// carries no non-zero "Error-Code" header; the log keeps a batch that was
// not delivered. Once the service is gone its report callback sends
// nothing and never completes (the log's own time-out takes over).
//
// Threading: client thread 0, like every service; the transfer runs on
// client thread 7 and its result comes back on thread 0.

#ifndef MEETING_MESSAGE_MEETING_REPORT_SERVICE_H_
#define MEETING_MESSAGE_MEETING_REPORT_SERVICE_H_

#include <string>

#include "base/files/file_path.h"
#include "base/memory/weak_ptr.h"
#include "base/timer/timer.h"
#include "common/service/service_base.h"
#include "protocol/task/protocol_task.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_oss_log_reporter.h"

class HbqOssLogManager;

namespace meeting {

class MeetingReportService final : public service::ServiceBase, public IHbqOssLogReporter {
 public:
  static constexpr int kPlatform = 6;
  static constexpr int kDefaultReportPeriodSeconds = 3600;
  static constexpr char kStatisticDirectory[] = "statistic";
  static constexpr char kConfigFileName[] = "config.txt";
  static constexpr char kUploadTaskName[] = "UploadStatisticWin";
  static constexpr char kReportPathAndQuery[] =
      "/cgi-bin/oss_report?inputc=utf-8&outputc=utf-8&func=OssReport&outputf=json";

  explicit MeetingReportService(service::ServiceContext* context);
  // Tests give a log manager of their own; null is the process's.
  MeetingReportService(service::ServiceContext* context, HbqOssLogManager* manager);
  ~MeetingReportService() override;

  MeetingReportService(const MeetingReportService&) = delete;
  MeetingReportService& operator=(const MeetingReportService&) = delete;

  // The report service's host ("name" or "name:port"): the one set here,
  // else the "report_service_host" of the endpoint settings read at
  // start-up; an upload without either fails.
  static void SetReportServiceHost(const std::string& host);
  static std::string GetReportServiceHost();

  // The period that "config.txt" in |directory| asks for: its leading
  // decimal number of seconds; 0 when the file is missing, holds no
  // number or a negative one.
  static int ReadConfiguredPeriod(const base::FilePath& directory);

  // service::ServiceBase:
  void OnLoginSuccess(bool restored) override;
  void OnSessionInvalid() override {}

  // IHbqOssLogReporter:
  int reportLogBuffer(const std::string& batch, const HbqLogReportCompletion& completion) override;
  std::string reportExtraInfo() override;
  std::string reportExtraTag() override;

  base::TimeDelta report_period_for_testing() const { return report_timer_.GetCurrentDelay(); }
  bool timer_running_for_testing() const { return report_timer_.IsRunning(); }

 private:
  static int ForwardBatch(base::WeakPtr<MeetingReportService> service,
                          const std::string& batch,
                          const HbqLogReportCompletion& completion);
  static void OnUploaded(const HbqLogReportCompletion& completion,
                         network::ProtocolErrorCode code,
                         const ProtocolTask::HeaderList& headers,
                         const std::string& body);
  HbqOssLogManager* manager() const;
  // The profile's "statistic" directory, created when missing; empty when
  // it cannot be made.
  base::FilePath PrepareStatisticDirectory();

  HbqOssLogManager* const manager_;  // not owned; null: the process's
  base::RepeatingTimer report_timer_;
  base::WeakPtrFactory<MeetingReportService> weak_factory_{this};
};

}  // namespace meeting

#endif  // MEETING_MESSAGE_MEETING_REPORT_SERVICE_H_
