// GrandSessionDelegate: what the grand session core tells the account's
// grand profile: new keys, login results, corporation lists and the other
// outcomes of the grand login flows. The grand profile implements it;
// tests record it.
//
// Threading: every call arrives on client thread 0, posted through a weak
// pointer, so calls to a destroyed delegate are dropped.

#ifndef PROFILE_GRAND_LOGIN_GRAND_SESSION_DELEGATE_H_
#define PROFILE_GRAND_LOGIN_GRAND_SESSION_DELEGATE_H_

#include <string>
#include <vector>

namespace lumora {
class GrandLoginKeys;
}  // namespace lumora

namespace CPlx_Jvk {
class CheckQrcodeData;
class ContractInfo;
class CorpBriefInfo;
class HcvInfo;
class PhoneItem;
class VirtualRecommCorpVidInfo;
}  // namespace CPlx_Jvk

class GrandSessionDelegate {
 public:
  virtual void OnGetLoginKeysCompleted(const lumora::GrandLoginKeys& keys) = 0;
  virtual void OnLoginKeysUpdated(const lumora::GrandLoginKeys& keys) = 0;
  virtual void OnLoginCompleted(const lumora::GrandLoginKeys& keys,
                                const CPlx_Jvk::HcvInfo& hcv_info) = 0;
  virtual void OnTgtLoginCompleted(const CPlx_Jvk::HcvInfo& hcv_info,
                                   const lumora::GrandLoginKeys& keys) = 0;
  virtual void OnGetCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) = 0;
  virtual void OnAddCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) = 0;
  virtual void OnGetMobileCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) = 0;
  virtual void OnKickout() = 0;
  virtual void OnBindHcvCompleted(bool is_bind_hcv, const CPlx_Jvk::HcvInfo& hcv_info) = 0;
  virtual void OnGotCanCreateCorpFlag(bool can_create_corp) = 0;
  virtual void OnGetRoomRecommendCorp(const CPlx_Jvk::VirtualRecommCorpVidInfo& info) = 0;
  virtual void OnSaveQRScanData(const CPlx_Jvk::CheckQrcodeData& data) = 0;
  virtual void OnUpdateHcvState(bool expired, bool token_need_refresh) = 0;
  virtual void OnNeedGetMobileCorpList(const CPlx_Jvk::PhoneItem& phone) = 0;
  virtual void OnGetToBeConfirmedCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) = 0;
  virtual void OnGetCountryCodeList(const std::vector<std::string>& codes) = 0;
  virtual void OnGetAgreedContracts(const std::vector<CPlx_Jvk::ContractInfo>& contracts) = 0;

  virtual ~GrandSessionDelegate() = default;
};

#endif  // PROFILE_GRAND_LOGIN_GRAND_SESSION_DELEGATE_H_
