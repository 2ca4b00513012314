// Fakes of the profiles and of the login road for the shell's tests. They
// follow the login services' operations: the grand session and the account
// login run on client thread 7 and post their results back to the calling
// thread after a set delay; a successful login changes the login status
// the shell reads; a logout is recorded and takes effect on thread 7.
//
//   FakeProfileRegistry registry;
//   registry.LogIn(kVidA);                         // account A logged in
//   registry.grand_core().SetResult(AuthError(), kVidB, base::TimeDelta::FromSeconds(1));
//   zuv::SetAccountProfilesForTesting(&registry);
//
// Threading: the test's thread, with threads 0 and 7 redirected to it.

#ifndef MAIN_TEST_FAKE_LOGIN_H_
#define MAIN_TEST_FAKE_LOGIN_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/time/time.h"
#include "model/account_profiles.h"

namespace shell_test {

class FakeProfile;
class FakeProfileRegistry;

// The account login of one profile.
class FakeLoginService final : public zuv::AccountLoginService {
 public:
  explicit FakeLoginService(FakeProfile* profile) : profile_(profile) {}

  void LoginForSoloApp(uint64_t vid, const LoginCallback& callback) override;
  void Logout(bool notify) override;

  // The result of the next logins and how long they take on thread 7.
  void SetResult(int32_t error_type, base::TimeDelta latency) {
    error_type_ = error_type;
    latency_ = latency;
  }

  const std::vector<uint64_t>& logins() const { return logins_; }
  const std::vector<bool>& logouts() const { return logouts_; }

 private:
  FakeProfile* const profile_;
  int32_t error_type_ = 0;
  base::TimeDelta latency_ = base::TimeDelta::FromMilliseconds(100);
  std::vector<uint64_t> logins_;
  std::vector<bool> logouts_;
};

class FakeProfile final : public zuv::AccountProfile {
 public:
  explicit FakeProfile(uint64_t vid) : vid_(vid), login_service_(this) {}

  uint64_t GetVid() const override { return vid_; }
  int GetLoginStatus() const override { return login_status_; }
  uint64_t GetCorpId() const override { return corp_id_; }
  zuv::AccountLoginService* GetLoginService() override {
    return has_login_service_ ? &login_service_ : nullptr;
  }

  void set_login_status(int status) { login_status_ = status; }
  void set_corp_id(uint64_t corp_id) { corp_id_ = corp_id; }
  void set_has_login_service(bool has) { has_login_service_ = has; }
  FakeLoginService& login_service() { return login_service_; }

 private:
  const uint64_t vid_;
  int login_status_ = 0;
  uint64_t corp_id_ = 0;
  bool has_login_service_ = true;
  FakeLoginService login_service_;
};

// The grand session's code-pair login, on thread 7.
class FakeGrandSessionCore final {
 public:
  struct Call {
    std::string vcode;
    std::string code;
  };

  // The answer of the next logins: an error type (0 success), the vid, and
  // how long the exchange takes.
  void SetResult(int32_t error_type, uint64_t vid, base::TimeDelta latency) {
    error_type_ = error_type;
    vid_ = vid;
    latency_ = latency;
  }

  void LoginBySoloAuthInfo(const std::string& vcode,
                           const std::string& code,
                           const zuv::GrandLogin::LoginCallback& callback,
                           FakeProfileRegistry* registry);

  const std::vector<Call>& calls() const { return calls_; }

 private:
  int32_t error_type_ = 0;
  uint64_t vid_ = 0;
  base::TimeDelta latency_ = base::TimeDelta::FromMilliseconds(100);
  std::vector<Call> calls_;
};

class FakeGrandProfile final : public zuv::GrandLogin {
 public:
  explicit FakeGrandProfile(FakeProfileRegistry* registry) : registry_(registry) {}

  int GetLoginStatus() const override { return login_status_; }
  uint64_t GetGid() const override { return gid_; }
  std::vector<CPlx_Jvk::CorpBriefInfo> GetCorpList() const override { return corp_list_; }
  void LoginBySoloAuthInfo(const std::string& vcode,
                           const std::string& code,
                           const LoginCallback& callback) override;
  void Logout() override;

  void set_login_status(int status) { login_status_ = status; }
  void set_gid(uint64_t gid) { gid_ = gid; }
  void AddCorp(uint64_t vid, uint64_t corp_id);
  int logout_count() const { return logout_count_; }
  FakeGrandSessionCore& core() { return core_; }

 private:
  FakeProfileRegistry* const registry_;
  int login_status_ = 0;
  uint64_t gid_ = 0;
  std::vector<CPlx_Jvk::CorpBriefInfo> corp_list_;
  int logout_count_ = 0;
  FakeGrandSessionCore core_;
};

class FakeProfileRegistry final : public zuv::AccountProfiles {
 public:
  FakeProfileRegistry();
  ~FakeProfileRegistry() override;

  zuv::AccountProfile* GetCurrentProfile() override { return current_; }
  zuv::GrandLogin* GetGrandProfile() override { return has_grand_ ? &grand_ : nullptr; }
  void ChangeCurrentProfileToVid(uint64_t vid) override;

  // Makes |vid| the current, logged-in account with complete grand keys.
  void LogIn(uint64_t vid);
  // The profile of |vid|, made on first use.
  FakeProfile* ProfileOf(uint64_t vid);
  // Whether ChangeCurrentProfileToVid can load profiles.
  void set_can_load_profiles(bool can) { can_load_profiles_ = can; }
  void set_has_grand_profile(bool has) { has_grand_ = has; }

  FakeGrandProfile& grand() { return grand_; }
  FakeProfile* current() const { return current_; }
  const std::vector<uint64_t>& profile_changes() const { return profile_changes_; }

 private:
  FakeGrandProfile grand_;
  bool has_grand_ = true;
  bool can_load_profiles_ = true;
  std::map<uint64_t, std::unique_ptr<FakeProfile>> profiles_;
  FakeProfile* current_ = nullptr;
  std::vector<uint64_t> profile_changes_;
};

}  // namespace shell_test

#endif  // MAIN_TEST_FAKE_LOGIN_H_
