// The grand session core's QR-code logins: the login QR code of this
// client and the QR code of a meeting device. Both fetch a code, learn the
// scan result by asking or from a GAP push, and take the ticket of a
// confirmed scan as a new login (state 2, gid 0, one corporation).
//
// A push names the code it belongs to (qrcode_key); only a push for the
// code this core fetched last is taken, so no other peer can hand the
// session a ticket. Tickets, keys and the device's secret number reach the
// log as lengths only.

#include "profile/grand_login/grand_session_core.h"

#include <utility>
#include <vector>

#include "base/logging.h"
#include "login/auth/qrcode_login.pb.h"
#include "login/login_util.h"
#include "profile/grand_login/grand_login_codes.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/app_version_text.h"

namespace {

using grand_login::kTypeServerError;
using grand_login::Failed;

constexpr int32_t kQrFetchStage = 2200;
constexpr int32_t kQrCheckStage = 2300;
constexpr char kQrAppId[] = "6";
// A code that expired or is unknown to the server.
constexpr int32_t kCodeQrcodeGone = -12007;
constexpr int32_t kTypeQrcodeGone = 19;

}  // namespace

CPlx_Jvk::CliInfo GrandSessionCore::MakeQrCliInfo() const {
  CPlx_Jvk::CliInfo info;
  info.set_app_id(kQrAppId);
  info.set_dev_id(keys_.deviceid());
  info.set_dev_type(CPlx_Jvk::CliInfo::DEVTYPE_MAC);
  info.set_cli_ip(LoginUtil::GetClientIp());
  info.set_cli_ver(network::GetAppVersionText());
  info.set_dev_name(LoginUtil::GetDeviceName());
  return info;
}

bool GrandSessionCore::IsPushForOwnQrcode(const jvkauth::CheckQrcodeRsp& record,
                                          const char* prefix) const {
  if (!qr_scan_data_->qrkey().empty() && record.qrcode_key() == qr_scan_data_->qrkey())
    return true;
  LOG(ERROR) << prefix
             << " ignores a push for another code, key size: " << record.qrcode_key().size()
             << " own key size: " << qr_scan_data_->qrkey().size()
             << " status: " << record.status();
  return false;
}

void GrandSessionCore::ApplyQrLogin(const jvkauth::CheckQrcodeRsp& record,
                                    const std::string& reason,
                                    bool meeting_device) {
  keys_.set_tgt(record.tgt());
  keys_.set_sk1(record.sk1());
  keys_.set_login_type(lumora::LOGIN_VISITOR);
  if (!meeting_device) {
    hcv_info_ = record.hcv_info();
    keys_.set_is_bind_hcv(record.is_bind_hcv());
  }
  login_state_ = LOGIN_TICKET;
  keys_.set_gid(0);
  CPlx_Jvk::CorpBriefInfo corp = record.corpbriefinfo();
  if (corp.vid() == 0)
    corp.set_vid(record.vid());
  if (meeting_device && corp.corpid() == 0)
    corp.set_corpid(record.corpid());
  NotifyDelegateGetCorpList(reason, std::vector<CPlx_Jvk::CorpBriefInfo>(1, corp));
  if (meeting_device) {
    LOG(INFO) << "[ZUBL] " << reason.substr(reason.find(' ') + 1)
              << " QRCODE_LOGIN_SUCC! vid: " << record.vid() << " tgt size: " << record.tgt().size()
              << " sk1 size: " << record.sk1().size();
  } else {
    LOG(INFO) << "CheckQrCodeLogin SUCC! tgt size: " << record.tgt().size()
              << " sk1 size: " << record.sk1().size() << " is_bind_hcv: " << record.is_bind_hcv()
              << " nickname size: " << hcv_info_.nickname().size()
              << " avatar size: " << hcv_info_.avatar().size()
              << " corp name size: " << corp.corp_name().size();
  }
}

// ---- the login QR code ---------------------------------------------------------

void GrandSessionCore::GetLoginQrCode(uint64_t gap_token, const QrCodeCallback& callback) {
  std::unique_ptr<jvkauth::GetQrcodeReq> request(new jvkauth::GetQrcodeReq());
  request->set_app_id(kQrAppId);
  request->set_cli_ip(LoginUtil::GetClientIp());
  request->set_dev_id(keys_.deviceid());
  // The server draws the login code for a tablet.
  request->set_dev_type(CPlx_Jvk::CliInfo::DEVTYPE_IPAD);
  request->set_cli_ver(network::GetAppVersionText());
  request->set_easykey(qr_scan_data_->easykey());
  request->set_vid(qr_scan_data_->vid());
  request->set_gap_token(gap_token);
  LOG(INFO) << "GetLoginQrCode Start!";
  SendCgi<jvkauth::GetQrcodeRsp, CommonNoSessionTask>(
      grand_cgi::kGetLoginQrcode, std::move(request), CgiKeys::kDevice,
      &GrandSessionCore::OnGetQrCode, false, callback);
}

void GrandSessionCore::OnGetQrCode(bool meeting_device,
                                   const QrCodeCallback& callback,
                                   const LoginError& result,
                                   jvkauth::GetQrcodeReq* /*request*/,
                                   jvkauth::GetQrcodeRsp* reply) {
  const AuthError error = LoginUtil::ToAuthError(result, kQrFetchStage);
  const char* name = meeting_device ? "[ZUBL] GetDeviceQRCode" : "GetLoginQrCode";
  if (Failed(result)) {
    LOG(ERROR) << name << (meeting_device ? " Failed! pec: " : " Failed PEC: ") << result.pec
               << " error_code: " << result.error_code;
    PostAnswer(callback, error, std::string());
    return;
  }
  if (meeting_device) {
    LOG(INFO) << name << " Success! qrcode size: " << reply->qrcode().size()
              << " key size: " << reply->key().size();
  } else {
    LOG(INFO) << name << " Success, qrcode size: " << reply->qrcode().size()
              << " key size: " << reply->key().size();
  }
  qr_scan_data_->set_qrkey(reply->key());
  PostAnswer(callback, error, reply->qrcode());
}

void GrandSessionCore::CheckQrCodeLogin(const QrCheckCallback& callback) {
  std::unique_ptr<jvkauth::CheckQrcodeReq> request(new jvkauth::CheckQrcodeReq());
  request->set_qrcode_key(qr_scan_data_->qrkey());
  *request->mutable_cli_info() = MakeQrCliInfo();
  LOG(INFO) << "CheckQrCodeLogin Start!";
  SendCgi<jvkauth::CheckQrcodeRsp, CommonNoSessionTask>(
      grand_cgi::kCheckQrcodeLogin, std::move(request), CgiKeys::kDevice,
      &GrandSessionCore::OnCheckQrCode, false, callback);
}

void GrandSessionCore::OnCheckQrCode(bool meeting_device,
                                     const QrCheckCallback& callback,
                                     const LoginError& result,
                                     jvkauth::CheckQrcodeReq* /*request*/,
                                     jvkauth::CheckQrcodeRsp* reply) {
  AuthError error = LoginUtil::ToAuthError(result, kQrCheckStage);
  const char* name = meeting_device ? "[ZUBL] CheckDeviceQRCodeStatus" : "CheckQrCodeLogin";
  if (Failed(result)) {
    if (result.error_code == kCodeQrcodeGone)
      error.type = kTypeQrcodeGone;
    LOG(ERROR) << name << (meeting_device ? " Failed! pec: " : " Failed PEC: ") << result.pec
               << " error_code: " << result.error_code;
    PostAnswer(callback, error, CPlx_Jvk::CheckQrcodeData());
    return;
  }
  if (meeting_device) {
    LOG(INFO) << name << " Success! status: " << reply->status() << " vid: " << reply->vid();
  } else {
    LOG(INFO) << name << " Complete! status: " << reply->status() << " vid: " << reply->vid();
  }
  qr_scan_data_.reset(new CPlx_Jvk::CheckQrcodeData(ToCheckQrcodeData(*reply)));
  if (reply->status() == CPlx_Jvk::QRCODE_LOGIN_SUCC) {
    ApplyQrLogin(*reply,
                 meeting_device ? "[ZUBL] CheckDeviceQRCodeStatus"
                                : "GrandSessionCore CheckQrCodeLogin Succ",
                 meeting_device);
  }
  PostAnswer(callback, error, *qr_scan_data_);
}

void GrandSessionCore::OnGapPushCheckStatus(const jvkauth::CheckQrcodeRsp& record,
                                            const LoginCallback& callback) {
  if (record.status() == CPlx_Jvk::QRCODE_LOGIN_SUCC) {
    if (!IsPushForOwnQrcode(record, "OnGapPushCheckStatus")) {
      AuthError refused(kTypeServerError, 0);
      refused.message = "qrcode_key mismatch";
      PostAnswer(callback, refused);
      return;
    }
    LOG(INFO) << "OnGapPushCheckStatus vid: " << record.vid();
    qr_scan_data_.reset(new CPlx_Jvk::CheckQrcodeData(ToCheckQrcodeData(record)));
    ApplyQrLogin(record, "GrandSessionCore OnGapPushCheckStatus Succ", false);
  }
  PostAnswer(callback, AuthError());
}

// ---- the meeting device's QR code ------------------------------------------------

void GrandSessionCore::GetDeviceQRCode(uint64_t gap_token,
                                       const std::string& sn,
                                       const std::string& secret_no,
                                       const QrCodeCallback& callback) {
  LOG(INFO) << "[ZUBL] GetDeviceQRCode Start! gap_token: " << gap_token << " sn: " << MaskForLog(sn)
            << " dev_type: " << CPlx_Jvk::CliInfo::DEVTYPE_MAC;
  std::unique_ptr<jvkauth::GetQrcodeReq> request(new jvkauth::GetQrcodeReq());
  request->set_cli_ip(LoginUtil::GetClientIp());
  request->set_app_id(kQrAppId);
  request->set_dev_id(keys_.deviceid());
  request->set_dev_type(CPlx_Jvk::CliInfo::DEVTYPE_MAC);
  request->set_cli_ver(network::GetAppVersionText());
  request->set_gap_token(gap_token);
  request->set_businessid(jvkauth::GQBT_MEETING_DEVICE);
  request->set_sn(sn);
  request->set_secretno(secret_no);
  SendCgi<jvkauth::GetQrcodeRsp, CommonNoSessionTask>(
      grand_cgi::kGetDeviceQrcode, std::move(request), CgiKeys::kDevice,
      &GrandSessionCore::OnGetQrCode, true, callback);
}

void GrandSessionCore::CheckDeviceQRCodeStatus(const QrCheckCallback& callback) {
  LOG(INFO) << "[ZUBL] CheckDeviceQRCodeStatus Start! dev_type: " << CPlx_Jvk::CliInfo::DEVTYPE_MAC;
  std::unique_ptr<jvkauth::CheckQrcodeReq> request(new jvkauth::CheckQrcodeReq());
  request->set_qrcode_key(qr_scan_data_->qrkey());
  *request->mutable_cli_info() = MakeQrCliInfo();
  SendCgi<jvkauth::CheckQrcodeRsp, CommonNoSessionTask>(
      grand_cgi::kCheckDeviceQrcode, std::move(request), CgiKeys::kDevice,
      &GrandSessionCore::OnCheckQrCode, true, callback);
}

void GrandSessionCore::OnGapPushDeviceQRCodeStatus(const jvkauth::CheckQrcodeRsp& record,
                                                   const LoginCallback& callback) {
  LOG(INFO) << "[ZUBL] OnGapPushDeviceQRCodeStatus status: " << record.status()
            << " dev_type: " << CPlx_Jvk::CliInfo::DEVTYPE_MAC;
  if (record.status() == CPlx_Jvk::QRCODE_LOGIN_SUCC) {
    if (!IsPushForOwnQrcode(record, "[ZUBL] OnGapPushDeviceQRCodeStatus")) {
      AuthError refused(kTypeServerError, 0);
      refused.message = "qrcode_key mismatch";
      PostAnswer(callback, refused);
      return;
    }
    qr_scan_data_.reset(new CPlx_Jvk::CheckQrcodeData(ToCheckQrcodeData(record)));
    ApplyQrLogin(record, "[ZUBL] OnGapPushDeviceQRCodeStatus", true);
  }
  PostAnswer(callback, AuthError());
}
