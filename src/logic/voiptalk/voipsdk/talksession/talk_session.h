// talk::TalkSession: the signalling session as its tasks see it. A task asks
// whether the session must authenticate first, has it authenticate, and has
// it refresh the session key or the certificate when a reply asks for that:
//
//   if (session->NeedAuth()) {
//     session->Auth(base::Bind(&Task::OnAuth, task));   // code, session record
//     return;
//   }
//   session->RefershKey(base::Bind(&Task::OnRefreshed, weak_task));
//
// Every answer arrives on client thread 7; code 0 is success. A session runs
// each callback once and then drops it (a task's callback holds the task). The session
// record is the one object shared by the protocol back end, the session and
// every signalling task.
//
// Threading: client thread 7 only; the last release deletes it there.

#ifndef LOGIC_VOIPTALK_VOIPSDK_TALKSESSION_TALK_SESSION_H_
#define LOGIC_VOIPTALK_VOIPSDK_TALKSESSION_TALK_SESSION_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "common/lumora_thread.h"
#include "meeting_voipsdk_model.pb.h"

namespace talk {

class TalkSession
    : public base::RefCountedThreadSafe<TalkSession, LumoraThread::DeleteOnIOThread> {
 public:
  using AuthCallback =
      base::Callback<void(int64_t, const std::shared_ptr<meeting::voipsdk::pb::TalkSessionInfo>&)>;
  using RefreshCallback = base::Callback<void(int64_t, const std::string&)>;

  virtual bool NeedAuth() = 0;
  virtual void Auth(const AuthCallback& callback) = 0;
  // The names are the signalling's own.
  virtual void RefershKey(const RefreshCallback& callback) = 0;
  virtual void RefershCert(const RefreshCallback& callback) = 0;

 protected:
  friend class base::RefCountedThreadSafe<TalkSession, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<TalkSession>;
  virtual ~TalkSession() = default;
};

}  // namespace talk

#endif  // LOGIC_VOIPTALK_VOIPSDK_TALKSESSION_TALK_SESSION_H_
