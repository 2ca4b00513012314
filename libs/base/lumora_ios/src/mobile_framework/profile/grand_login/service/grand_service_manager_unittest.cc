#include "profile/grand_login/service/grand_service_manager.h"

#include <memory>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "profile/grand_login/service/grand_common_service.h"
#include "profile/grand_login/service/grand_service_test_util.h"
#include "profile/grand_login/service/grand_setting_service.h"

namespace grand_service_manager_unittest {
namespace {

class GrandServiceManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    ASSERT_TRUE(profiles_.CreateUniqueTempDir());
    context_.profile_path = profiles_.GetPath();
  }
  void TearDown() override {
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  base::MessageLoopForIO loop_;
  base::ScopedTempDir profiles_;
  grand_test::ScriptedGrandServiceContext context_;
};

TEST_F(GrandServiceManagerTest, InitMakesBothServicesAndReplacesThemWhenRunAgain) {
  std::unique_ptr<lumora::GrandServiceManager> manager =
      lumora::GrandServiceManager::Create(&context_);
  EXPECT_EQ(nullptr, manager->GetGrandCommonService());
  EXPECT_EQ(nullptr, manager->GetGrandSettingService());
  EXPECT_TRUE(manager->services().empty());

  manager->Init();
  GrandCommonService* common = manager->GetGrandCommonService();
  grandservice::GrandSettingService* setting = manager->GetGrandSettingService();
  ASSERT_NE(nullptr, common);
  ASSERT_NE(nullptr, setting);
  EXPECT_EQ(&context_, common->GetContext());
  EXPECT_EQ(&context_, setting->GetContext());
  EXPECT_EQ((std::vector<grandservice::GrandServiceBase*>{common, setting}), manager->services());
  EXPECT_EQ(profiles_.GetPath().Append("grand_setting.json"), setting->storage->file_path());

  base::WeakPtr<grandservice::GrandServiceBase> old_common = common->AsWeakPtr();
  base::WeakPtr<grandservice::GrandServiceBase> old_setting = setting->AsWeakPtr();
  manager->Init();
  EXPECT_FALSE(old_common) << "the previous services are gone";
  EXPECT_FALSE(old_setting);
  EXPECT_EQ((std::vector<grandservice::GrandServiceBase*>{manager->GetGrandCommonService(),
                                                          manager->GetGrandSettingService()}),
            manager->services())
      << "the registry lists only the living services";

  base::WeakPtr<grandservice::GrandServiceBase> last =
      manager->GetGrandSettingService()->AsWeakPtr();
  manager.reset();
  EXPECT_FALSE(last);
}

}  // namespace
}  // namespace grand_service_manager_unittest
