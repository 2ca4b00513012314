// The grand session core's requests of a logged-in grand account:
// corporation search, application and creation, the room image upload,
// the user-status and OAuth2 address checks, the contracts and the SOC
// confirmation. Each sends one grand CGI and answers on client thread 0.
//
// Phone numbers and mail addresses reach the log masked or as lengths.

#include "profile/grand_login/grand_session_core.h"

#include <set>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "conversation/protocol/conv_proto.pb.h"
#include "login/login_util.h"
#include "openapi/model/check_oauth_request.h"
#include "openapi/model/qdx_openapi.pb.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_codes.h"
#include "profile/profile_util.h"

namespace {

using grand_login::kTypeServerError;
using grand_login::kCodeNoNetwork;
using grand_login::Failed;

constexpr int32_t kSearchCaptchaStage = 1600;
constexpr int32_t kSearchStage = 1700;
constexpr int32_t kUploadStage = 1800;
constexpr int32_t kCreateStage = 2000;
constexpr int32_t kInitInviteStage = 2100;
constexpr int32_t kSocStage = 2400;

constexpr int32_t kCodeApplicationPending = -20004;
constexpr int32_t kCodeOAuthRefused = -3100005;

// A room image larger than this is not read into memory.
constexpr size_t kMaxImageBytes = 20 * 1024 * 1024;
constexpr char kFoundCorpsReason[] = "GrandSessionCore 校验验证码 ";
constexpr char kCreateReason[] = "GrandSessionCore CreateRealCorp";
constexpr char kInitInviteReason[] = "GrandSessionCore InitInviteCorp";
// Nation code of the home country: its users agree to no extra contract.
constexpr char kHomeNationCode[] = "86";

void SetSearchAddress(const CPlx_Jvk::PhoneItem& phone,
                      const std::string& mail,
                      CPlx_Jvk::SearchCorpListReq* request) {
  if (!phone.phone_number().empty()) {
    request->set_internation_code(phone.international_code());
    request->set_phone(phone.phone_number());
  } else if (!mail.empty()) {
    request->set_email(mail);
  }
}

// The address without its query and fragment, which may carry codes.
std::string UrlForLog(const std::string& url) {
  if (url.empty())
    return "(null)";
  return url.substr(0, url.find_first_of("?#"));
}

// Whether the server itself refused (rather than the transport or the task
// layer, whose codes are their own).
bool IsServerRefusal(const LoginError& result) {
  return result.error_code != 0 && result.error_code != ProtobufTask::kTransportFailedCode &&
         result.error_code != ProtobufTask::kNoReplyCode &&
         result.error_code != ProtobufTask::kUnreadableReplyCode;
}

}  // namespace

// ---- corporation search, application and creation ------------------------------

void GrandSessionCore::ReSendApplication(const CPlx_Jvk::ReSendApplicationReq& request,
                                         const CodeCallback& callback) {
  LOG(INFO) << "GrandSessionCore ReSendApplication 开始! corpid: " << request.corp_id()
            << " gid: " << keys_.gid();
  std::unique_ptr<CPlx_Jvk::ReSendApplicationReq> sent(new CPlx_Jvk::ReSendApplicationReq(request));
  sent->set_gid(keys_.gid());
  SendCgi<CPlx_Jvk::ReSendApplicationRsp>(grand_cgi::kResendApplication, std::move(sent),
                                          CgiKeys::kSession, &GrandSessionCore::OnReSendApplication,
                                          callback);
}

void GrandSessionCore::OnReSendApplication(const CodeCallback& callback,
                                           const LoginError& result,
                                           CPlx_Jvk::ReSendApplicationReq* /*request*/,
                                           CPlx_Jvk::ReSendApplicationRsp* /*reply*/) {
  LOG(INFO) << "GrandSessionCore ResendApplication 结束! LoginError: "
            << FormatProtocolError(result) << " gid: " << keys_.gid();
  if (Failed(result)) {
    PostAnswer(callback, result.error_code == kCodeApplicationPending ? 13 : 1, result.error_msg);
    return;
  }
  // The answer waits for the refreshed list, whatever the refresh brings.
  RefreshCorpList(callback.is_null() ? base::Closure() : base::Bind(callback, 0, std::string()));
}

void GrandSessionCore::SearchCorpGetCaptcha(const CPlx_Jvk::PhoneItem& phone,
                                            const std::string& mail,
                                            const CorpListCallback& callback) {
  LOG(INFO) << "GrandSessionCore SearchCorpGetCaptcha start! phone: "
            << MaskForLog(phone.phone_number());
  SendSearchCorpList(1, phone, mail, nullptr, callback);
}

void GrandSessionCore::SearchCorpList(const CPlx_Jvk::PhoneItem& phone,
                                      const std::string& mail,
                                      const std::string& checkcode,
                                      const CorpListCallback& callback) {
  LOG(INFO) << "GrandSessionCore SearchCorpList 开始! gid: " << keys_.gid()
            << " phone size: " << phone.phone_number().size() << " mail size: " << mail.size()
            << " checkcode size: " << checkcode.size();
  SendSearchCorpList(0, phone, mail, &checkcode, callback);
}

void GrandSessionCore::SendSearchCorpList(uint32_t icmd,
                                          const CPlx_Jvk::PhoneItem& phone,
                                          const std::string& mail,
                                          const std::string* checkcode,
                                          const CorpListCallback& callback) {
  std::unique_ptr<CPlx_Jvk::SearchCorpListReq> request(new CPlx_Jvk::SearchCorpListReq());
  request->set_gid(keys_.gid());
  if (checkcode)
    request->set_checkcode(*checkcode);
  request->set_icmd(icmd);
  SetSearchAddress(phone, mail, request.get());
  SendCgi<CPlx_Jvk::SearchCorpListRsp>(
      icmd == 1 ? grand_cgi::kSearchCorpListGetCaptcha : grand_cgi::kSearchCorpList,
      std::move(request), CgiKeys::kSession, &GrandSessionCore::OnSearchCorpList, callback);
}

void GrandSessionCore::OnSearchCorpList(const CorpListCallback& callback,
                                        const LoginError& result,
                                        CPlx_Jvk::SearchCorpListReq* request,
                                        CPlx_Jvk::SearchCorpListRsp* reply) {
  const std::vector<CPlx_Jvk::CorpBriefInfo> none;
  const int32_t res = static_cast<int32_t>(reply->res());
  if (request->icmd() == 1) {
    LOG(INFO) << "GrandSessionCore SearchCorpGetCaptcha end! LoginError: "
              << FormatProtocolError(result) << " gid: " << keys_.gid();
    AuthError error = LoginUtil::ToAuthError(result, kSearchCaptchaStage);
    if (result.pec == 0 && res == 0) {
      LOG(INFO) << "GrandSessionCore 直接查找到企业 成功!";
      AnswerFoundCorps(callback, error, *reply);
      return;
    }
    if (result.pec == 0) {
      if (res == 2)
        error.type = 38;
      else if (res == 3)
        error.type = 43;
      else if (res == 4)
        error.type = 40;
    }
    PostAnswer(callback, error, none);
    return;
  }
  LOG(INFO) << "GrandSessionCore 查找企业 结束! LoginError: " << FormatProtocolError(result)
            << " gid: " << keys_.gid();
  AuthError error = LoginUtil::ToAuthError(result, kSearchStage);
  if (result.pec != 0) {
    if (result.error_code == kCodeNoNetwork)
      error.type = 7;
    PostAnswer(callback, error, none);
    return;
  }
  if (res != 0) {
    LOG(ERROR) << "GrandSessionCore 查找企业失败! res: " << res << " gid: " << keys_.gid();
    error.type = 7;
    error.code = res;
    PostAnswer(callback, error, none);
    return;
  }
  LOG(INFO) << "GrandSessionCore 查找企业 成功!";
  AnswerFoundCorps(callback, error, *reply);
}

void GrandSessionCore::AnswerFoundCorps(const CorpListCallback& callback,
                                        const AuthError& error,
                                        const CPlx_Jvk::SearchCorpListRsp& reply) {
  std::set<uint64_t> known;
  for (const CPlx_Jvk::CorpBriefInfo& corp : corp_list_)
    known.insert(corp.corpid());
  const std::vector<CPlx_Jvk::CorpBriefInfo> found(reply.corp_list().begin(),
                                                   reply.corp_list().end());
  NotifyDelegateGetCorpList(kFoundCorpsReason, found);
  std::vector<CPlx_Jvk::CorpBriefInfo> fresh;
  for (const CPlx_Jvk::CorpBriefInfo& corp : found) {
    if (known.count(corp.corpid()) == 0)
      fresh.push_back(corp);
  }
  PostAnswer(callback, error, fresh);
}

void GrandSessionCore::UploadImage(const std::string& path, const TextCallback& callback) {
  LOG(INFO) << "GrandSessionCore Upload Room Image Start!";
  base::FilePath absolute;
  std::string bytes;
  if (path.empty() || !ProfileUtil::MakeAbsoluteProfilePath(base::FilePath(path), &absolute) ||
      !base::ReadFileToStringWithMaxSize(absolute, &bytes, kMaxImageBytes)) {
    // Nothing to upload: the server would only store an empty image.
    LOG(ERROR) << "GrandSessionCore UploadImage failed! the image cannot be read, path size: "
               << path.size();
    AuthError error(kTypeServerError, 0);
    error.message = "image not readable";
    error.stage = kUploadStage;
    PostAnswer(callback, error, std::string());
    return;
  }
  std::unique_ptr<conv_proto::AddImageReq> request(new conv_proto::AddImageReq());
  request->set_image_data(bytes);
  request->set_imagesize(0);
  request->set_is_icon(false);
  request->set_never_expire(true);
  request->set_check_spam_type(2);
  SendCgi<conv_proto::AddImageRsp>(grand_cgi::kUploadImage, std::move(request), CgiKeys::kSession,
                                   &GrandSessionCore::OnUploadImage, callback);
}

void GrandSessionCore::OnUploadImage(const TextCallback& callback,
                                     const LoginError& result,
                                     conv_proto::AddImageReq* /*request*/,
                                     conv_proto::AddImageRsp* reply) {
  LOG(INFO) << "GrandSessionCore UploadImage Finish! LoginError: " << FormatProtocolError(result)
            << " gid: " << keys_.gid();
  AuthError error = LoginUtil::ToAuthError(result, kUploadStage);
  if (result.pec != 0) {
    error.type = kTypeServerError;
    PostAnswer(callback, error, std::string());
    return;
  }
  PostAnswer(callback, error, reply->image_url());
}

void GrandSessionCore::CreateRealCorp(const CPlx_Jvk::CreateRealCorpReq& request,
                                      const CreateCorpCallback& callback) {
  LOG(INFO) << "GrandSessionCore CreateRealCorp Start! personal_work_type: "
            << request.personal_work_type()
            << " personal_work_info size: " << request.personal_work_info().size();
  std::unique_ptr<CPlx_Jvk::CreateRealCorpReq> sent(new CPlx_Jvk::CreateRealCorpReq(request));
  sent->set_gid(keys_.gid());
  SendCgi<CPlx_Jvk::CreateRealCorpRsp>(grand_cgi::kCreateRealCorp, std::move(sent),
                                       CgiKeys::kSession, &GrandSessionCore::OnCreateRealCorp,
                                       callback);
}

void GrandSessionCore::OnCreateRealCorp(const CreateCorpCallback& callback,
                                        const LoginError& result,
                                        CPlx_Jvk::CreateRealCorpReq* /*request*/,
                                        CPlx_Jvk::CreateRealCorpRsp* reply) {
  LOG(INFO) << "GrandSessionCore CreateRealCorp Finish! LoginError: " << FormatProtocolError(result)
            << " gid: " << keys_.gid();
  AuthError error = LoginUtil::ToAuthError(result, kCreateStage);
  if (Failed(result)) {
    if (result.error_code == -13000001)
      error.type = 53;
    else if (result.error_code == -1800006 || result.error_code == -1000013)
      error.type = 110;
  } else if (reply->recomm_info_list_size() == 0) {
    NotifyDelegateLoginCompleted(kCreateReason);
    NotifyDelegateAddCorpList(kCreateReason,
                              std::vector<CPlx_Jvk::CorpBriefInfo>(1, reply->brief_info()));
  }
  PostAnswer(callback, error, reply->brief_info(),
             std::vector<CPlx_Jvk::RecommCorpVidInfo>(reply->recomm_info_list().begin(),
                                                      reply->recomm_info_list().end()));
}

void GrandSessionCore::InitInviteCorp(const CPlx_Jvk::InitInviteCorpReq& request,
                                      const CorpCallback& callback) {
  LOG(INFO) << "GrandSessionCore InitInviteCorp Start!";
  std::unique_ptr<CPlx_Jvk::InitInviteCorpReq> sent(new CPlx_Jvk::InitInviteCorpReq());
  sent->set_gid(static_cast<int64_t>(keys_.gid()));
  sent->set_corpid(request.corpid());
  sent->set_name(request.name());
  sent->set_is_join_recommend_corp(request.is_join_recommend_corp());
  SendCgi<CPlx_Jvk::InitInviteCorpRsp>(grand_cgi::kInitInviteCorp, std::move(sent),
                                       CgiKeys::kSession, &GrandSessionCore::OnInitInviteCorp,
                                       callback);
}

void GrandSessionCore::OnInitInviteCorp(const CorpCallback& callback,
                                        const LoginError& result,
                                        CPlx_Jvk::InitInviteCorpReq* /*request*/,
                                        CPlx_Jvk::InitInviteCorpRsp* reply) {
  LOG(INFO) << "GrandSessionCore InitInviteCorp Finish! LoginError: " << FormatProtocolError(result)
            << " gid: " << keys_.gid();
  const AuthError error = LoginUtil::ToAuthError(result, kInitInviteStage);
  if (!Failed(result)) {
    NotifyDelegateLoginCompleted(kInitInviteReason);
    const CPlx_Jvk::CorpBriefInfo& brief = reply->brief_info();
    std::vector<CPlx_Jvk::CorpBriefInfo> corps(1, brief);
    for (size_t i = 0; i < corp_list_.size(); ++i) {
      if (corp_list_[i].corpid() == brief.corpid()) {
        corps = corp_list_;
        corps[i] = brief;
        break;
      }
    }
    NotifyDelegateGetCorpList(kInitInviteReason, corps);
  }
  PostAnswer(callback, error, reply->brief_info());
}

void GrandSessionCore::CheckRecommendCorpStaffInfo(
    const CPlx_Jvk::CheckRecommendCorpStaffInfoReq& request,
    const RecommendStaffCallback& callback) {
  LOG(INFO) << "GrandSessionCore CheckRecommendCorpStaffInfo Start!";
  SendCgi<CPlx_Jvk::CheckRecommendCorpStaffInfoRsp>(
      grand_cgi::kCheckRecommendCorpStaffInfo,
      std::unique_ptr<CPlx_Jvk::CheckRecommendCorpStaffInfoReq>(
          new CPlx_Jvk::CheckRecommendCorpStaffInfoReq(request)),
      CgiKeys::kSession, &GrandSessionCore::OnCheckRecommendCorpStaffInfo, callback);
}

void GrandSessionCore::OnCheckRecommendCorpStaffInfo(
    const RecommendStaffCallback& callback,
    const LoginError& result,
    CPlx_Jvk::CheckRecommendCorpStaffInfoReq* /*request*/,
    CPlx_Jvk::CheckRecommendCorpStaffInfoRsp* reply) {
  LOG(INFO) << "GrandSessionCore CheckRecommendCorpStaffInfo Finish! LoginError: "
            << FormatProtocolError(result);
  PostAnswer(callback, LoginUtil::ToAuthError(result, 0), *reply);
}

// ---- user status and OAuth2 address checks --------------------------------------

void GrandSessionCore::CheckUserPassStatus(uint64_t vid, const PassStatusCallback& callback) {
  LOG(INFO) << "GrandSessionCore CheckUserPassStatus Start! vid: " << vid;
  std::unique_ptr<CPlx_Jvk::CheckUserPassReq> request(new CPlx_Jvk::CheckUserPassReq());
  request->set_vid(vid);
  SendCgi<CPlx_Jvk::CheckUserPassRsp>(grand_cgi::kCheckUserStatus, std::move(request),
                                      CgiKeys::kSession, &GrandSessionCore::OnCheckUserPass,
                                      std::string("CheckUserPassStatus"), callback);
}

void GrandSessionCore::ReportQuitCheckUserPass(uint64_t vid, const PassStatusCallback& callback) {
  LOG(INFO) << "GrandSessionCore ReportQuitCheckUserPass Start! vid: " << vid;
  std::unique_ptr<CPlx_Jvk::CheckUserPassReq> request(new CPlx_Jvk::CheckUserPassReq());
  request->set_vid(vid);
  request->set_cmd(2);
  SendCgi<CPlx_Jvk::CheckUserPassRsp>(grand_cgi::kQuitCheckUserStatus, std::move(request),
                                      CgiKeys::kSession, &GrandSessionCore::OnCheckUserPass,
                                      std::string("ReportQuitCheckUserPass"), callback);
}

void GrandSessionCore::OnCheckUserPass(const std::string& name,
                                       const PassStatusCallback& callback,
                                       const LoginError& result,
                                       CPlx_Jvk::CheckUserPassReq* /*request*/,
                                       CPlx_Jvk::CheckUserPassRsp* reply) {
  LOG(INFO) << "GrandSessionCore " << name
            << " Finish! LoginError: " << FormatProtocolError(result);
  PostAnswer(callback, LoginUtil::ToAuthError(result, 0), reply->custom_check_status() != 0);
}

void GrandSessionCore::CheckOAuth2URL(uint64_t vid,
                                      const std::string& url,
                                      const std::string& last_url,
                                      const OAuthCallback& callback) {
  LOG(INFO) << "GrandSessionCore CheckOAuth2URL Start! vid: " << vid;
  std::unique_ptr<CPlx_Jvk::CheckOAuthReq> request(new CPlx_Jvk::CheckOAuthReq());
  lumora::BuildCheckOAuthReq(url, LoginUtil::GetDeviceID(std::string()), vid, last_url,
                             request.get());
  SendCgi<CPlx_Jvk::CheckOAuthRsp>(grand_cgi::kCheckOAuth2Url, std::move(request),
                                   CgiKeys::kSession, &GrandSessionCore::OnCheckOAuth2URL,
                                   callback);
}

void GrandSessionCore::OnCheckOAuth2URL(const OAuthCallback& callback,
                                        const LoginError& result,
                                        CPlx_Jvk::CheckOAuthReq* /*request*/,
                                        CPlx_Jvk::CheckOAuthRsp* reply) {
  LOG(INFO) << "GrandSessionCore CheckOAuth2URL Finish! LoginError: "
            << FormatProtocolError(result);
  LOG(INFO) << "GrandSessionCore CheckOAuth2URL finished with: " << UrlForLog(reply->redirecturl());
  // A server refusal comes with a pec of its own too: the code tells it
  // from a request that never got an answer.
  int32_t code = 0;
  if (result.error_code == kCodeOAuthRefused)
    code = 1100;
  else if (IsServerRefusal(result))
    code = 800;
  else if (result.pec != 0)
    code = 1;
  PostAnswer(callback, code, *reply);
}

// ---- contracts and account confirmations ----------------------------------------

void GrandSessionCore::FetchAgreedContract(const std::string& nation_code,
                                           const ContractsCallback& callback) {
  LOG(INFO) << "GrandSessionCore FetchAgreedContract nationCode: " << nation_code;
  if (nation_code.empty() || nation_code == kHomeNationCode) {
    PostAnswer(callback, AuthError(), std::vector<CPlx_Jvk::ContractInfo>());
    return;
  }
  std::unique_ptr<CPlx_Jvk::OprateNationalContractReq> request(
      new CPlx_Jvk::OprateNationalContractReq());
  request->set_opr_type(CPlx_Jvk::OprateNationalContractReq::Get_Contract);
  request->set_nation_code(nation_code);
  SendCgi<CPlx_Jvk::OprateNationalContractRsp>(grand_cgi::kFetchAgreedContract, std::move(request),
                                               CgiKeys::kGid, &GrandSessionCore::OnContracts,
                                               std::string("FetchAgreedContract"), true, callback);
}

void GrandSessionCore::GetNationalContract(const CPlx_Jvk::OprateNationalContractReq& request,
                                           const ContractsCallback& callback) {
  LOG(INFO) << "GrandSessionCore GetNationalContract nationCode: " << request.nation_code();
  SendCgi<CPlx_Jvk::OprateNationalContractRsp>(
      grand_cgi::kGetNationalContract,
      std::unique_ptr<CPlx_Jvk::OprateNationalContractReq>(
          new CPlx_Jvk::OprateNationalContractReq(request)),
      CgiKeys::kGid, &GrandSessionCore::OnContracts, std::string("GetNationalContract"), false,
      callback);
}

void GrandSessionCore::OnContracts(const std::string& name,
                                   bool tell_delegate,
                                   const ContractsCallback& callback,
                                   const LoginError& result,
                                   CPlx_Jvk::OprateNationalContractReq* /*request*/,
                                   CPlx_Jvk::OprateNationalContractRsp* reply) {
  LOG(INFO) << "GrandSessionCore " << name
            << " Finish! LoginError: " << FormatProtocolError(result);
  const std::vector<CPlx_Jvk::ContractInfo> contracts(reply->contract_info().begin(),
                                                      reply->contract_info().end());
  PostAnswer(callback, LoginUtil::ToAuthError(result, 0), contracts);
  if (tell_delegate && !Failed(result))
    NotifyDelegateAgreedContracts(contracts);
}

void GrandSessionCore::AgreeNationalContract(const CPlx_Jvk::OprateNationalContractReq& request,
                                             const LoginCallback& callback) {
  LOG(INFO) << "GrandSessionCore AgreeNationalContract nationCode: " << request.nation_code();
  const std::vector<CPlx_Jvk::ContractInfo> agreed(request.contract_info().begin(),
                                                   request.contract_info().end());
  SendCgi<CPlx_Jvk::OprateNationalContractRsp>(
      grand_cgi::kAgreeNationalContract,
      std::unique_ptr<CPlx_Jvk::OprateNationalContractReq>(
          new CPlx_Jvk::OprateNationalContractReq(request)),
      CgiKeys::kGid, &GrandSessionCore::OnAgreeNationalContract, agreed, callback);
}

void GrandSessionCore::OnAgreeNationalContract(const std::vector<CPlx_Jvk::ContractInfo>& agreed,
                                               const LoginCallback& callback,
                                               const LoginError& result,
                                               CPlx_Jvk::OprateNationalContractReq* /*request*/,
                                               CPlx_Jvk::OprateNationalContractRsp* /*reply*/) {
  LOG(INFO) << "GrandSessionCore AgreeNationalContract Finish! LoginError: "
            << FormatProtocolError(result);
  PostAnswer(callback, LoginUtil::ToAuthError(result, 0));
  // What the user agreed to is what the request listed.
  if (!Failed(result))
    NotifyDelegateAgreedContracts(agreed);
}

void GrandSessionCore::NotifyDelegateAgreedContracts(
    const std::vector<CPlx_Jvk::ContractInfo>& contracts) {
  delegate_runner_->PostTask(
      FROM_HERE, base::Bind(&GrandSessionDelegate::OnGetAgreedContracts, delegate_, contracts));
}

void GrandSessionCore::ConfirmSoc(const LoginCallback& callback) {
  LOG(INFO) << "GrandSessionCore ConfirmSoc";
  // The notice was shown: it is not asked for again, whatever the answer.
  keys_.set_b_need_pop_soc(false);
  SendCgi<CPlx_Jvk::OperSocRsp>(grand_cgi::kConfirmSoc,
                                std::unique_ptr<CPlx_Jvk::OperSocReq>(new CPlx_Jvk::OperSocReq()),
                                CgiKeys::kSession, &GrandSessionCore::OnConfirmSoc, callback);
}

void GrandSessionCore::OnConfirmSoc(const LoginCallback& callback,
                                    const LoginError& result,
                                    CPlx_Jvk::OperSocReq* /*request*/,
                                    CPlx_Jvk::OperSocRsp* /*reply*/) {
  LOG(INFO) << "GrandSessionCore ConfirmSoc Finish! LoginError: " << FormatProtocolError(result);
  PostAnswer(callback, LoginUtil::ToAuthError(result, kSocStage));
}

void GrandSessionCore::CorvaneChangeCorpToOAHcv(const LoginCallback& callback) {
  LOG(INFO) << "GrandSessionCore CorvaneChangeCorpToOAHcv";
  SendCgi<CPlx_Jvk::CorvaneChangeToOaHcvRsp>(
      grand_cgi::kCorvaneChangeToOaHcv,
      std::unique_ptr<CPlx_Jvk::CorvaneChangeToOaHcvReq>(new CPlx_Jvk::CorvaneChangeToOaHcvReq()),
      CgiKeys::kSession, &GrandSessionCore::OnCorvaneChangeCorpToOAHcv, callback);
}

void GrandSessionCore::OnCorvaneChangeCorpToOAHcv(const LoginCallback& callback,
                                                  const LoginError& result,
                                                  CPlx_Jvk::CorvaneChangeToOaHcvReq* /*request*/,
                                                  CPlx_Jvk::CorvaneChangeToOaHcvRsp* /*reply*/) {
  LOG(INFO) << "GrandSessionCore CorvaneChangeCorpToOAHcv Finish! LoginError: "
            << FormatProtocolError(result);
  PostAnswer(callback, LoginUtil::ToAuthError(result, 0));
}
