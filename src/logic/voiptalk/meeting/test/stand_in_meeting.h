// The meeting side of a test against the stand-in signalling server
// (tools/signalling_server), set up as the program sets it up: client
// threads 0 and 7 on the test's thread, the profile's and the
// application's folders, the account logged in, the test VoIP keys, the
// talk session record the stand-in expects, and the registry's services
// linked to the stand-in. The room, meeting-service and UI tests share it.
//
//   class MyTest : public testing::Test {
//     void SetUp() override {
//       ASSERT_TRUE(meeting_.SetUp(StandInMeeting::Options(), pump, mock_.task_runner()));
//     }
//     void TearDown() override { meeting_.TearDown(mock_.task_runner()); }
//     base::MessageLoopForIO loop_;
//     base::ScopedMockTimeMessageLoopTaskRunner mock_;
//     content::NotificationServiceImpl bus_;
//     meeting_test::StandInMeeting meeting_;
//   };
//
// Threading: the test's thread only.

#ifndef LOGIC_VOIPTALK_MEETING_TEST_STAND_IN_MEETING_H_
#define LOGIC_VOIPTALK_MEETING_TEST_STAND_IN_MEETING_H_

#include <stdint.h>

#include <functional>

#include "base/files/scoped_temp_dir.h"
#include "common/service/service_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voipsdk/protocol/talk_common_protocol.h"
#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"
#include "main/test/fake_login.h"

namespace base {
class TestMockTimeTaskRunner;
}  // namespace base

namespace meeting_test {

class StandInMeeting final {
 public:
  // The signalling session's key, shared with the stand-in.
  static constexpr char kSessionKey[] = "0123456789abcdef";

  struct Options {
    // The profile's user and the signalling session's account.
    uint64_t account_vid = 1688850001ULL;
    // Logs the account in through fake profiles (zuv::AccountProfiles).
    bool log_in = true;
    // Makes the registry's services over the stand-in and waits until the
    // talk service's long link is up; without it the test makes its own.
    bool registry_services = true;
  };
  // Runs the test's loop until |done| holds; false when it never did.
  using Pump = std::function<bool(const std::function<bool()>& done)>;

  StandInMeeting() = default;
  StandInMeeting(const StandInMeeting&) = delete;
  StandInMeeting& operator=(const StandInMeeting&) = delete;

  // Sets the meeting side up and starts the stand-in; |runner| is the
  // test's mock-time runner. A failure says which step failed.
  testing::AssertionResult SetUp(const Options& options, const Pump& pump,
                                 base::TestMockTimeTaskRunner* runner);
  // Undoes SetUp in reverse: the services go first, then the login, the
  // threads' redirection and the keys. Services the test made itself are
  // gone from the context before.
  void TearDown(base::TestMockTimeTaskRunner* runner);

  // Settings of a talk service that reaches the stand-in.
  TalkProtocolSettings talk_settings() const;

  FakeServiceContext& context() { return context_; }
  test::SignallingPeer& peer() { return peer_; }
  shell_test::FakeProfileRegistry& profiles() { return profiles_; }
  const base::FilePath& profile_path() const { return profile_.GetPath(); }

 private:
  Options options_;
  // The members' order is the order the tests kept them in: the stand-in
  // stops before the profile's folders go.
  base::ScopedTempDir profile_;
  base::ScopedTempDir app_data_;
  FakeServiceContext context_;
  shell_test::FakeProfileRegistry profiles_;
  test::SignallingPeer peer_;
};

}  // namespace meeting_test

#endif  // LOGIC_VOIPTALK_MEETING_TEST_STAND_IN_MEETING_H_
