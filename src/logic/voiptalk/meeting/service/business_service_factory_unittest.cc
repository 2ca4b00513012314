// The application's service factory: a profile's registry made with it
// holds the real talk and meeting services in front of its own, and the
// process-wide business registry always hands out the last profile's.

#include "logic/voiptalk/meeting/service/business_service_factory.h"

#include <list>
#include <memory>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_manager.h"
#include "common/service/service_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_live_con_engine.h"
#include "logic/voiptalk/voipsdk/talk_service.h"
#include "login/login_service.h"
#include "meeting_message/meeting_report_service.h"

namespace businiss {
namespace {

// Provides two profiles, uins 1000 and 2000, each with its own directory, to show how the
// process-wide services pass from one to the other. The IO and UI thread ids both run on the
// test's own message loop, so posted work runs only when the test runs that loop.
class BusinessServiceFactoryTest : public testing::Test {
 protected:
  void SetUp() override {
    // Needs |loop_| to exist already, since the current thread's task runner comes from it.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
    ASSERT_TRUE(first_dir_.CreateUniqueTempDir());
    ASSERT_TRUE(second_dir_.CreateUniqueTempDir());
    first_.set_profile_path(first_dir_.GetPath());
    first_.mutable_user_info()->set_uin(1000);
    second_.set_profile_path(second_dir_.GetPath());
    second_.mutable_user_info()->set_uin(2000);
    TalkProtocolSettings settings;
    settings.long_link.host = "127.0.0.1";
    settings.long_link.port = 9;  // closed: nothing leaves the host
    settings.short_link_host = "127.0.0.1";
    settings.app_id = "0123456789abcdefghi";
    InstallBusinessServiceFactory(settings);
  }
  void TearDown() override {
    // The maker is process-wide and would otherwise carry over into later tests. Pending tasks are
    // run before the redirections end, because they may still post to the UI or IO thread.
    lumora::SetServiceFactoryMaker(nullptr);
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  // Declared first and so destroyed last: the other members can rely on a message loop for their
  // whole life.
  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  base::ScopedTempDir first_dir_;
  base::ScopedTempDir second_dir_;
  FakeServiceContext first_;
  FakeServiceContext second_;
};

// Follows the shared pair through its life: absent, made for the first profile, replaced by the
// second, and gone with the second's manager.
TEST_F(BusinessServiceFactoryTest, RegistriesMakeTheRealTalkAndMeetingServicesOfTheLastProfile) {
  EXPECT_EQ(nullptr, meeting::MeetingService::GetInstance());
  std::unique_ptr<lumora::ServiceManager> first(lumora::CreateServiceManager(&first_));
  first->Init();
  // Copied into a vector because the checks below go by position, which a list cannot index.
  const std::vector<service::ServiceBase*> at(first->GetBusinissServices().begin(),
                                              first->GetBusinissServices().end());
  ASSERT_EQ(9u, at.size());
  // Positions 0 and 1 are the order in which BusinissServiceImpl::Reset returns its pair. The
  // remaining seven of the nine entries follow them.
  auto* talk = dynamic_cast<talk::TalkService*>(at[0]);
  auto* meeting = dynamic_cast<meeting::MeetingService*>(at[1]);
  ASSERT_TRUE(talk);
  ASSERT_TRUE(meeting);
  // Pins the places of two further services, so that a change in the order of the list shows up
  // here.
  EXPECT_EQ(at[3], static_cast<service::ServiceBase*>(first->GetLoginService()));
  EXPECT_NE(nullptr, dynamic_cast<::meeting::MeetingReportService*>(at[7]));
  EXPECT_EQ(meeting, meeting::MeetingService::GetInstance());
  EXPECT_EQ(talk, GetTalkService());
  // The meeting service finds the talk service through the profile's list.
  *first_.mutable_services() = first->GetBusinissServices();
  // Works only because the profile's list was filled just above. Init alone does not put the
  // services into this fake context.
  EXPECT_EQ(talk, meeting->GetTalkService());
  EXPECT_EQ(1000u, meeting->GetSelfVid());
  // Its room is there and reports to it.
  meeting->SwitchVoipInterface(meeting::VoipType::kLumora);
  ASSERT_TRUE(meeting->GetVoipInterface());

  // A second profile's registry replaces both services.
  std::unique_ptr<lumora::ServiceManager> second(lumora::CreateServiceManager(&second_));
  // This Init resets the shared registry, which deletes the first profile's pair. From here on
  // |talk|, |meeting| and the first two entries of |at| dangle and must not be used.
  second->Init();
  meeting::MeetingService* replaced = meeting::MeetingService::GetInstance();
  ASSERT_TRUE(replaced);
  const std::vector<service::ServiceBase*> again(second->GetBusinissServices().begin(),
                                                 second->GetBusinissServices().end());
  ASSERT_EQ(9u, again.size());
  EXPECT_EQ(static_cast<service::ServiceBase*>(replaced), again[1]);
  EXPECT_EQ(2000u, replaced->GetSelfVid());
  // The first profile's list still holds pointers to the two deleted services, so it is emptied
  // before anything can look through it.
  first_.mutable_services()->clear();

  // The registry that made them last takes them down with it.
  second.reset();
  // Both are gone although |first| is still alive, because the two managers share one pair and do
  // not own one each.
  EXPECT_EQ(nullptr, meeting::MeetingService::GetInstance());
  EXPECT_EQ(nullptr, GetTalkService());
  first.reset();
}

TEST_F(BusinessServiceFactoryTest, AnUnreadableSettingsFileStillInstallsTheFactory) {
  // Takes away the factory SetUp installed, so the nine services below can only come from
  // InstallBusinessServices itself.
  lumora::SetServiceFactoryMaker(nullptr);
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath path = dir.GetPath().Append("voip_settings.json");
  // The 24 bytes are the whole literal, which breaks off before the value. The file exists and can
  // be opened but is not valid JSON.
  ASSERT_TRUE(base::WriteFile(path, "{\"voip_long_link_host\": ", 24));
  InstallBusinessServices(path);
  std::unique_ptr<lumora::ServiceManager> manager(lumora::CreateServiceManager(&first_));
  manager->Init();
  // The same count as with good settings: missing endpoints do not reduce the set of services.
  EXPECT_EQ(9u, manager->GetBusinissServices().size());
  EXPECT_TRUE(meeting::MeetingService::GetInstance());
  manager.reset();
  EXPECT_FALSE(meeting::MeetingService::GetInstance());
}

TEST_F(BusinessServiceFactoryTest, FamilyEngineRoomsRunOnTheLoopbackEngine) {
  // Starts without a maker, so the engine made below proves that this install set one.
  MultiMediaComponent::SetLiveConEngineMaker(nullptr);
  // No such file exists. Both reads fail and are logged, and the loopback maker is set all the
  // same.
  InstallBusinessServices(base::FilePath("no_such_voip_settings.json"));
  std::shared_ptr<MultiMediaComponent::ILiveConEngine> engine =
      MultiMediaComponent::MakeLiveConEngine(2, 2);
  EXPECT_TRUE(std::dynamic_pointer_cast<loopback::LoopbackLiveConEngine>(engine));
  engine.reset();
  // The engine maker is process-wide as well, and TearDown resets only the service factory maker.
  MultiMediaComponent::SetLiveConEngineMaker(nullptr);
  lumora::SetServiceFactoryMaker(nullptr);
}

}  // namespace
}  // namespace businiss
