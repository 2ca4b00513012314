// GrandCommonService: three small CGIs of the grand account: its
// consumer-messenger binding ("GetGidInfo", 3010), a network-environment
// report ("report_net_struct", 402) and the deletion of one vid's data
// under the grand account ("ClearGidData", 608). Each goes out under the
// grand keys; success means pec 0 and error code 0. Nothing is retried.
//
//   GrandCommonService* common = manager->GetGrandCommonService();
//   common->RefreshHcvInfo(true, base::Bind(&Shell::OnBinding, weak));
//   common->ClearGidData(vid, base::Bind(&Shell::OnCleared, weak));
//
// Completions run on the service's thread while the service exists; a
// reply that arrives after it is gone is dropped with its callback.
//
// Threading: client thread 0.

#ifndef PROFILE_GRAND_LOGIN_SERVICE_GRAND_COMMON_SERVICE_H_
#define PROFILE_GRAND_LOGIN_SERVICE_GRAND_COMMON_SERVICE_H_

#include <cstdint>
#include <string>

#include "base/callback.h"
#include "profile/grand_login/service/grand_service_base.h"

struct LoginError;

namespace CPlx_Jvk {
class ClearGidDataRsp;
class GetGidInfoRsp;
class ReportNetworkEnvReq;
class ReportNetworkEnvRsp;
}  // namespace CPlx_Jvk

class GrandCommonService : public grandservice::GrandServiceBase {
 public:
  // |reply| is valid during the call only.
  using GidInfoCallback = base::Callback<void(bool success, const CPlx_Jvk::GetGidInfoRsp* reply)>;
  using DoneCallback = base::Callback<void(bool success)>;
  using ClearCallback = base::Callback<void(bool success, const std::string& error_message)>;

  explicit GrandCommonService(grandservice::GrandServiceContext* context);
  ~GrandCommonService() override;

  // The binding as the server has it; |callback| may be null.
  void GetGidInfo(const GidInfoCallback& callback);
  // Fetches the binding and, on success, hands it to the grand profile;
  // with |restore_expired_flag| the binding is no longer marked expired.
  void RefreshHcvInfo(bool restore_expired_flag, const DoneCallback& callback);
  // Sends |report| as it is; the answer is only logged.
  void ReportNetworkStruct(const CPlx_Jvk::ReportNetworkEnvReq& report);
  // |callback| hears the server's error message on failure.
  void ClearGidData(uint64_t vid, const ClearCallback& callback);

 private:
  void OnGidInfo(const GidInfoCallback& callback,
                 const LoginError& error,
                 CPlx_Jvk::GetGidInfoRsp* reply);
  void OnRefreshHcvInfo(bool restore_expired_flag,
                        const DoneCallback& callback,
                        const LoginError& error,
                        CPlx_Jvk::GetGidInfoRsp* reply);
  void OnReportNetworkStruct(const LoginError& error, CPlx_Jvk::ReportNetworkEnvRsp* reply);
  void OnClearGidData(const ClearCallback& callback,
                      const LoginError& error,
                      CPlx_Jvk::ClearGidDataRsp* reply);
};

#endif  // PROFILE_GRAND_LOGIN_SERVICE_GRAND_COMMON_SERVICE_H_
