// grandservice::GrandServiceContext: what a grand service needs of the
// account's grand profile. The grand profile implements it; tests script
// it.
//
//   protocol_.reset(new GrandProtocol(context, 1));
//   storage_path = context->GetProfilePath().Append("grand_setting.json");
//   context->UpdateBindHcvInfo(rsp.hcv_uin() != 0, rsp.hcv_info());
//
// Threading: called on the grand service's thread (client thread 0).

#ifndef PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_CONTEXT_H_
#define PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_CONTEXT_H_

#include <cstdint>

#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"

class GrandSession;

namespace CPlx_Jvk {
class HcvInfo;
}  // namespace CPlx_Jvk

namespace grandservice {

class GrandServiceContext {
 public:
  // The account's grand session, whose current core keys the services'
  // tasks; null before there is one.
  virtual scoped_refptr<GrandSession> GetGrandSession() = 0;
  // The grand account's gid; 0 while logged out.
  virtual uint64_t GetGid() = 0;
  // The Profiles folder, where the grand account's files live.
  virtual const base::FilePath& GetProfilePath() = 0;
  // Records whether the grand account is bound to a consumer-messenger
  // account, and with which data.
  virtual void UpdateBindHcvInfo(bool is_bind, const CPlx_Jvk::HcvInfo& hcv_info) = 0;
  // The binding is no longer marked expired.
  virtual void RestoreHcvExpiredFlag() = 0;

 protected:
  virtual ~GrandServiceContext() = default;
};

}  // namespace grandservice

#endif  // PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_CONTEXT_H_
