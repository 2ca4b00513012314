// The grand services' tests: the stand-in CGI server on loopback, a grand
// session logged in there with the main client's code pair, and a scripted
// grand profile as the services' context over a temporary Profiles folder.
// The stand-in's answers are those of tools/cgi_server/handlers/
// grand_service_cgis.py.
//
//   class GrandCommonServiceTest : public grand_test::GrandServiceServerTest {};
//   TEST_F(GrandCommonServiceTest, X) {
//     lumora::GrandServiceManager* manager = NewManager();
//     ...; ASSERT_TRUE(PumpUntil([&] { return done; }));
//     std::vector<CgiServerPeer::Seen> seen = SeenOf("GetGidInfo");
//   }

#ifndef PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_TEST_UTIL_H_
#define PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "common/notification/notification_service_impl.h"
#include "profile/grand_login/grand_login.pb.h"
#include "profile/grand_login/grand_login_test_util.h"
#include "profile/grand_login/grand_session.h"
#include "profile/grand_login/service/grand_service_context.h"
#include "profile/grand_login/service/grand_service_manager.h"

namespace grand_test {

// The binding the stand-in hands out while the grand account is bound,
// and the vid whose ClearGidData unbinds it.
constexpr uint32_t kHcvUin = 990001;
constexpr uint64_t kUnbindVid = 6060;

// The grand profile as the services see it: records what they report.
class ScriptedGrandServiceContext final : public grandservice::GrandServiceContext {
 public:
  struct Binding {
    bool is_bind = false;
    CPlx_Jvk::HcvInfo hcv_info;
  };

  scoped_refptr<GrandSession> GetGrandSession() override { return session; }
  uint64_t GetGid() override { return kGid; }
  const base::FilePath& GetProfilePath() override { return profile_path; }
  void UpdateBindHcvInfo(bool is_bind, const CPlx_Jvk::HcvInfo& hcv_info) override {
    bindings.push_back(Binding{is_bind, hcv_info});
  }
  void RestoreHcvExpiredFlag() override { ++expired_flag_restores; }

  scoped_refptr<GrandSession> session;
  base::FilePath profile_path;
  std::vector<Binding> bindings;
  int expired_flag_restores = 0;
};

class GrandServiceServerTest : public GrandServerTest {
 protected:
  void SetUp() override {
    GrandServerTest::SetUp();
    if (!started_)
      return;
    bus_.reset(new content::NotificationServiceImpl());
    ASSERT_TRUE(profiles_.CreateUniqueTempDir());
    context_.profile_path = profiles_.GetPath();
    LogIn();
  }

  void TearDown() override {
    manager_.reset();
    context_.session = nullptr;
    GrandServerTest::TearDown();
    bus_.reset();
  }

  // A grand session logged in at the stand-in: its core holds the grand
  // keys the services' tasks go out under.
  void LogIn() {
    context_.session = new GrandSession();
    context_.session->Init(lumora::GrandLoginKeys(), CPlx_Jvk::HcvInfo(),
                           CPlx_Jvk::CheckQrcodeData(), CPlx_Jvk::CorpInfoList(),
                           base::WeakPtr<GrandSessionDelegate>());
    context_.session->SetHttpDispatcher(dispatcher());
    int calls = 0;
    int type = -1;
    context_.session->LoginBySoloAuthInfo(
        kVcode, "code-from-main-client",
        base::Bind(
            [](int* calls, int* type, const AuthError& error, uint64_t) {
              ++*calls;
              *type = error.type;
            },
            &calls, &type));
    ASSERT_TRUE(PumpUntil([&] { return calls > 0; }));
    ASSERT_EQ(0, type) << "the grand login at the stand-in failed";
    base::RunLoop().RunUntilIdle();
  }

  lumora::GrandServiceManager* NewManager() {
    manager_ = lumora::GrandServiceManager::Create(&context_);
    manager_->Init();
    return manager_.get();
  }

  // What reached the stand-in on |cgi| (a path, or "key" with |cmd|), read.
  std::vector<protocol::test::CgiServerPeer::Seen> SeenOf(const std::string& cgi, int cmd = 0) {
    std::vector<protocol::test::CgiServerPeer::Seen> seen;
    for (auto& request : server_.Requests()) {
      if (request.cgi != cgi)
        continue;
      auto head_cmd = request.head.find("cmd");
      if (head_cmd == request.head.end())
        continue;
      if (cmd != 0 && std::stoi(head_cmd->second) != cmd)
        continue;
      seen.push_back(request);
    }
    return seen;
  }

  std::unique_ptr<content::NotificationServiceImpl> bus_;
  base::ScopedTempDir profiles_;
  ScriptedGrandServiceContext context_;
  std::unique_ptr<lumora::GrandServiceManager> manager_;
};

}  // namespace grand_test

#endif  // PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_TEST_UTIL_H_
