#include "profile/grand_login/service/grand_common_service.h"

#include <memory>
#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "contact/proto/contact.pb.h"
#include "profile/grand_login/service/grand_common_task.h"
#include "profile/grand_login/service/grand_service_context.h"
#include "protocol/protobuf_src/osslog_report.pb.h"
#include "protocol/task/login_error.h"

namespace {

constexpr char kGetGidInfo[] = "GetGidInfo";
constexpr int32_t kGetGidInfoCmd = 3010;
constexpr char kReportNetStruct[] = "report_net_struct";
constexpr int32_t kReportNetStructCmd = 402;
constexpr char kClearGidData[] = "ClearGidData";
constexpr int32_t kClearGidDataCmd = 608;

bool Succeeded(const LoginError& error) {
  return error.pec == 0 && error.error_code == 0;
}

// The reply's one-line text; a reply the task never got logs as empty.
template <typename Message>
std::string OneLine(const Message* reply) {
  return reply ? reply->ShortDebugString() : std::string();
}

// For these CGIs the path is the task's name.
template <typename Rsp, typename Req>
scoped_refptr<GrandCommonTask<Req, Rsp>> NewTask(const char* name,
                                                 int32_t cmd,
                                                 std::unique_ptr<Req> request) {
  return new GrandCommonTask<Req, Rsp>(name, name, cmd, std::move(request),
                                       std::unique_ptr<Rsp>(new Rsp()));
}

}  // namespace

GrandCommonService::GrandCommonService(grandservice::GrandServiceContext* context)
    : GrandServiceBase(context) {}

GrandCommonService::~GrandCommonService() = default;

void GrandCommonService::GetGidInfo(const GidInfoCallback& callback) {
  DCHECK(CalledOnValidThread());
  LOG(WARNING) << "GetGidInfo start: " << ", gid:" << GetContext()->GetGid();
  auto task = NewTask<CPlx_Jvk::GetGidInfoRsp>(
      kGetGidInfo, kGetGidInfoCmd, std::make_unique<CPlx_Jvk::GetGidInfoReq>());
  task->set_completion(
      base::Bind(&GrandCommonService::OnGidInfo, base::AsWeakPtr(this), callback));
  DoTask(task);
}

void GrandCommonService::OnGidInfo(const GidInfoCallback& callback,
                                   const LoginError& error,
                                   CPlx_Jvk::GetGidInfoRsp* reply) {
  LOG(WARNING) << "GetGidInfo Finish:" << ", lc:" << error.pec << ", sc:" << error.error_code
               << ", resp:" << OneLine(reply);
  if (!callback.is_null())
    callback.Run(Succeeded(error), reply);
}

void GrandCommonService::RefreshHcvInfo(bool restore_expired_flag, const DoneCallback& callback) {
  DCHECK(CalledOnValidThread());
  LOG(WARNING) << "RefreshHcvInfo start: " << ", gid:" << GetContext()->GetGid();
  auto task = NewTask<CPlx_Jvk::GetGidInfoRsp>(
      kGetGidInfo, kGetGidInfoCmd, std::make_unique<CPlx_Jvk::GetGidInfoReq>());
  task->set_completion(base::Bind(&GrandCommonService::OnRefreshHcvInfo, base::AsWeakPtr(this),
                                  restore_expired_flag, callback));
  DoTask(task);
}

void GrandCommonService::OnRefreshHcvInfo(bool restore_expired_flag,
                                          const DoneCallback& callback,
                                          const LoginError& error,
                                          CPlx_Jvk::GetGidInfoRsp* reply) {
  LOG(WARNING) << "RefreshHcvInfo Finish:" << ", lc:" << error.pec << ", sc:" << error.error_code;
  const bool success = Succeeded(error) && reply;
  if (success) {
    LOG(WARNING) << "RefreshHcvInfo hcv_uin: " << reply->hcv_uin()
                 << ", hcv_info size: " << reply->hcv_info().nickname().size();
    GetContext()->UpdateBindHcvInfo(reply->hcv_uin() != 0, reply->hcv_info());
    if (restore_expired_flag)
      GetContext()->RestoreHcvExpiredFlag();
  }
  if (!callback.is_null())
    callback.Run(success);
}

void GrandCommonService::ReportNetworkStruct(const CPlx_Jvk::ReportNetworkEnvReq& report) {
  DCHECK(CalledOnValidThread());
  LOG(WARNING) << "ReportNetworkStruct START";
  auto task = NewTask<CPlx_Jvk::ReportNetworkEnvRsp>(
      kReportNetStruct, kReportNetStructCmd,
      std::make_unique<CPlx_Jvk::ReportNetworkEnvReq>(report));
  task->set_completion(
      base::Bind(&GrandCommonService::OnReportNetworkStruct, base::AsWeakPtr(this)));
  DoTask(task);
}

void GrandCommonService::OnReportNetworkStruct(const LoginError& error,
                                               CPlx_Jvk::ReportNetworkEnvRsp* reply) {
  LOG(WARNING) << "ReportNetworkStruct Finish:" << ", lc:" << error.pec
               << ", sc:" << error.error_code << ", resp:" << OneLine(reply);
}

void GrandCommonService::ClearGidData(uint64_t vid, const ClearCallback& callback) {
  DCHECK(CalledOnValidThread());
  LOG(WARNING) << "ClearGidData START, vid:" << vid << ", gid:" << GetContext()->GetGid();
  std::unique_ptr<CPlx_Jvk::ClearGidDataReq> request(new CPlx_Jvk::ClearGidDataReq());
  request->set_vid(vid);
  auto task =
      NewTask<CPlx_Jvk::ClearGidDataRsp>(kClearGidData, kClearGidDataCmd, std::move(request));
  task->set_completion(
      base::Bind(&GrandCommonService::OnClearGidData, base::AsWeakPtr(this), callback));
  DoTask(task);
}

void GrandCommonService::OnClearGidData(const ClearCallback& callback,
                                        const LoginError& error,
                                        CPlx_Jvk::ClearGidDataRsp* reply) {
  LOG(WARNING) << "ClearGidData Finish:" << ", lc:" << error.pec << ", sc:" << error.error_code
               << ", error_message:" << error.error_msg << ", resp:" << OneLine(reply);
  if (!callback.is_null())
    callback.Run(Succeeded(error), error.error_msg);
}
