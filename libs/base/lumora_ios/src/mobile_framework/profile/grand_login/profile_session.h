// ProfileSession: fetches the session keys of one vid and one service from
// the grand ticket: the ticket (tgt under sk1) buys an ST and sk2
// ("get_st" under a grand id, naming the vid as the vice vid, 0 for the
// grand account; "get_grand_st" without a grand id), and for the
// grand account itself the ST buys an hkey ("get_grand_hkey"). Requests
// that arrive while a fetch runs wait and are answered together.
//
//   scoped_refptr<ProfileSession> session = new ProfileSession(
//       lumora::LoginKeys(), CPlx_Jvk::UserInfo(), grand_keys, dispatcher);
//   session->RequestLoginKeys(vid, "lumora", /*force=*/false,
//       base::Bind(&GrandSessionCore::OnLoginKeysFetched, core, vid, "lumora"));
//
// A forced request less than 46 seconds after the last successful fetch
// is answered with the keys in hand.
//
// Its requests hold it only weakly: released with a fetch in flight, it
// goes at once and answers the waiting callers with the last result.
//
// Threading: client thread 7 only; the last release deletes it there.

#ifndef PROFILE_GRAND_LOGIN_PROFILE_SESSION_H_
#define PROFILE_GRAND_LOGIN_PROFILE_SESSION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/sequenced_task_runner.h"
#include "base/time/time.h"
#include "common/lumora_thread.h"
#include "login/proto/login_keys.pb.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/login_error.h"

namespace base {
class TickClock;
}

namespace CPlx_Jvk {
class CliInfo;
class GetSt2Req;
class GetSt2Rsp;
class GetHKeyReq;
class GetHKeyRsp;
}  // namespace CPlx_Jvk

class ProfileSession
    : public base::RefCountedThreadSafe<ProfileSession, LumoraThread::DeleteOnIOThread> {
 public:
  using KeysCallback = base::Callback<
      void(const LoginError&, const lumora::LoginKeys&, const CPlx_Jvk::UserInfo&)>;

  enum State {
    STATE_IDLE = 1,
    STATE_FETCH_ST = 2,
    STATE_FETCH_HKEY = 3,
    STATE_FAILED = 5,
    STATE_READY = 6,
  };

  // A forced request sooner than this after a success gets the keys in hand.
  static constexpr int64_t kFreshLoginSeconds = 46;

  // |clock| measures the time since the last success; null: the system's.
  ProfileSession(const lumora::LoginKeys& keys,
                 const CPlx_Jvk::UserInfo& user_info,
                 const lumora::GrandLoginKeys& grand_keys,
                 scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                 base::TickClock* clock = nullptr);

  void RequestLoginKeys(uint64_t vid,
                        const std::string& service,
                        bool force,
                        const KeysCallback& callback);

  int32_t state() const { return state_; }
  bool running() const { return running_; }
  size_t waiting_count() const { return waiting_.size(); }
  const LoginError& last_result() const { return last_result_; }

 protected:
  virtual ~ProfileSession();

 private:
  friend class base::RefCountedThreadSafe<ProfileSession, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<ProfileSession>;

  void RunStep();
  void Finish(bool success);
  void FetchSt();
  void FetchHkey();
  void OnSt(const LoginError& result, CPlx_Jvk::GetSt2Req* request, CPlx_Jvk::GetSt2Rsp* reply);
  void OnHkey(const LoginError& result,
              CPlx_Jvk::GetHKeyReq* request,
              CPlx_Jvk::GetHKeyRsp* reply);
  CPlx_Jvk::CliInfo MakeCliInfo() const;
  // The task's keys: ours without sk2 and hkey, under |vid|.
  lumora::LoginKeys TaskKeys(uint64_t vid) const;
  base::TimeTicks Now() const;

  int32_t state_;
  LoginError last_result_;
  lumora::GrandLoginKeys grand_keys_;
  lumora::LoginKeys keys_;
  CPlx_Jvk::UserInfo user_info_;
  bool running_ = false;
  std::string service_;
  std::vector<KeysCallback> waiting_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  base::TimeTicks last_success_;
  bool has_logged_in_ = false;
  base::TickClock* clock_;
  base::WeakPtrFactory<ProfileSession> weak_factory_{this};
};

#endif  // PROFILE_GRAND_LOGIN_PROFILE_SESSION_H_
