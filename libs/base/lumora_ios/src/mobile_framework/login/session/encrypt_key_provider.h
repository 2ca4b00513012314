// EncryptKeyProvider: where a protobuf CGI task of the grand login gets the
// keys that encipher its request. The grand session core implements it;
// tests script it.
//
//   provider->GetEncryptKeys(/*renew=*/false,
//       base::Bind(&ProtobufTask::OnRequestKeys, task));   // thread 7
//
// A non-zero pec in the answer is the failure of the key fetch; otherwise
// the keys carry vid, device_id, vid_token, sk2 and hkey.
//
// Threading: called and answered on client thread 7; the last release
// deletes the provider there.

#ifndef LOGIN_SESSION_ENCRYPT_KEY_PROVIDER_H_
#define LOGIN_SESSION_ENCRYPT_KEY_PROVIDER_H_

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/sequenced_task_runner.h"
#include "common/lumora_thread.h"
#include "protocol/task/login_error.h"

namespace lumora {
class LoginKeys;
}  // namespace lumora

class EncryptKeyProvider
    : public base::RefCountedThreadSafe<EncryptKeyProvider, LumoraThread::DeleteOnIOThread> {
 public:
  using KeysCallback = base::Callback<void(const LoginError&, const lumora::LoginKeys&)>;

  // |renew|: the server found the keys expired; fetch new ones first.
  virtual void GetEncryptKeys(bool renew, const KeysCallback& callback) = 0;

 protected:
  friend class base::RefCountedThreadSafe<EncryptKeyProvider, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<EncryptKeyProvider>;
  virtual ~EncryptKeyProvider() = default;
};

#endif  // LOGIN_SESSION_ENCRYPT_KEY_PROVIDER_H_
