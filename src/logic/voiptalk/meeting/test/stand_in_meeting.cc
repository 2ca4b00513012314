#include "logic/voiptalk/meeting/test/stand_in_meeting.h"

#include <memory>
#include <string>
#include <utility>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/path_service.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"
#include "logic/voiptalk/voipsdk/talk_service.h"
#include "logic/voiptalk/voipsdk/talk_session_store.h"
#include "login/login_util.h"
#include "model/account_profiles.h"

namespace meeting_test {

constexpr char StandInMeeting::kSessionKey[];

testing::AssertionResult StandInMeeting::SetUp(const Options& options, const Pump& pump,
                                               base::TestMockTimeTaskRunner* runner) {
  options_ = options;
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
  if (!profile_.CreateUniqueTempDir() || !app_data_.CreateUniqueTempDir())
    return testing::AssertionFailure() << "no temporary folder for the profile";
  if (!base::PathService::Override(base::DIR_APP_DATA, app_data_.GetPath()))
    return testing::AssertionFailure() << "the application's folder was not overridden";
  LoginUtil::ResetDeviceIdForTesting();
  if (options.log_in) {
    profiles_.LogIn(options.account_vid);
    zuv::SetAccountProfilesForTesting(&profiles_);
  }
  context_.set_profile_path(profile_.GetPath());
  context_.mutable_user_info()->set_uin(options.account_vid);

  lumora::voip_protocol::VoipKeyMaterial keys;
  std::string error;
  if (!lumora::voip_protocol::LoadVoipKeyMaterial(base::FilePath(LUMORA_VOIP_TEST_KEYS), &keys, &error))
    return testing::AssertionFailure() << "the test VoIP keys: " << error;
  lumora::voip_protocol::InstallVoipKeyMaterial(
      std::make_shared<const lumora::voip_protocol::VoipKeyMaterial>(std::move(keys)));
  if (!peer_.Start(false)) {
    return testing::AssertionFailure()
           << "the signalling stand-in did not start: " << peer_.error() << peer_.skip_reason();
  }
  if (!peer_.SetSessionKey(kSessionKey))
    return testing::AssertionFailure() << "the stand-in took no session key: " << peer_.error();
  // The record a finished login leaves for the talk service.
  talk::TalkService::TalkSessionInfo record;
  record.set_openid(std::to_string(options.account_vid));
  record.set_uuin(5);
  record.set_session_key(kSessionKey);
  record.set_device_id("device-1");
  record.set_route_id(44);
  talk::TalkSessionStore store(profile_.GetPath());
  if (!store.Save(record.SerializeAsString()))
    return testing::AssertionFailure() << "the talk session record was not stored";
  runner->RunUntilIdle();
  if (!options.registry_services)
    return testing::AssertionSuccess();

  businiss::BusinissServiceImpl* registry = businiss::BusinissServiceImpl::GetInstance();
  registry->set_talk_settings(talk_settings());
  *context_.mutable_services() = registry->Reset(&context_);
  if (!pump([this] { return peer_.Clients() == 1; }))
    return testing::AssertionFailure() << "the talk service never linked to the stand-in";
  return testing::AssertionSuccess();
}

void StandInMeeting::TearDown(base::TestMockTimeTaskRunner* runner) {
  if (options_.registry_services) {
    context_.mutable_services()->clear();
    businiss::BusinissServiceImpl::GetInstance()->Reset(nullptr);
  }
  runner->RunUntilIdle();
  // Later tasks (a request's retry) hold what is deleted on threads 0 and
  // 7: dropped while both are still this thread.
  runner->ClearPendingTasks();
  if (options_.log_in)
    zuv::SetAccountProfilesForTesting(nullptr);
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  lumora::voip_protocol::InstallVoipKeyMaterial(nullptr);
}

TalkProtocolSettings StandInMeeting::talk_settings() const {
  TalkProtocolSettings settings;
  settings.long_link.host = "127.0.0.1";
  settings.long_link.port = peer_.link_port();
  settings.short_link_host = "127.0.0.1";
  settings.app_id = "0123456789abcdefghi";
  return settings;
}

}  // namespace meeting_test
