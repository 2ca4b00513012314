// GrandSession: what the grand protocol needs of an account's grand
// session: its current core, the provider of the grand login keys. The
// session itself implements this; tests script it.
//
//   task->set_key_provider(session->GetCore());   // on thread 7
//
// Threading: used on client thread 7; the last release deletes it there.

#ifndef PROFILE_GRAND_LOGIN_GRAND_SESSION_H_
#define PROFILE_GRAND_LOGIN_GRAND_SESSION_H_

#include "base/memory/ref_counted.h"
#include "base/sequenced_task_runner.h"
#include "common/lumora_thread.h"
#include "login/session/encrypt_key_provider.h"

class GrandSession
    : public base::RefCountedThreadSafe<GrandSession, LumoraThread::DeleteOnIOThread> {
 public:
  // The current core; replaced at kickout and logout, never null once the
  // session is initialised.
  virtual EncryptKeyProvider* GetCore() = 0;

 protected:
  friend class base::RefCountedThreadSafe<GrandSession, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<GrandSession>;
  virtual ~GrandSession() = default;
};

#endif  // PROFILE_GRAND_LOGIN_GRAND_SESSION_H_
