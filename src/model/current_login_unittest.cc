/*
 * Checks the login queries and the logout against a fake registry installed in place of the
 * application's profiles. The tests set the grand status, the account's own status and the
 * presence of either profile separately, then read the ids or count the logouts that reached each
 * fake.
 */
#include "model/current_login.h"

#include "gtest/gtest.h"
#include "main/test/fake_login.h"
#include "main/test/virtual_threads.h"

namespace {

using shell_test::FakeProfileRegistry;

// Equals (30 << 48) + 1001, so its top 16 bits are not the 28 that the last test looks for.
constexpr uint64_t kVid = 8444249301320681;

class CurrentLoginTest : public shell_test::VirtualThreadsTest {
 protected:
  CurrentLoginTest() { zuv::SetAccountProfilesForTesting(&registry_); }
  // Uninstalled while registry_ still exists: members are destroyed after this body, and the
  // global pointer would otherwise dangle.
  ~CurrentLoginTest() override { zuv::SetAccountProfilesForTesting(nullptr); }

  FakeProfileRegistry registry_;
};

TEST_F(CurrentLoginTest, AnAccountCountsOnlyWithCompleteGrandKeys) {
  struct Case {
    const char* name;
    int grand_status;
    bool has_profile;
    uint64_t vid;
    uint64_t gid;
    uint64_t corp_id;
    bool has_manager;
  };
  // The last row tells the two sources apart: the gid comes from the grand profile alone, while
  // the vid and corporation id also need a current profile.
  const Case cases[] = {
      {"logged in", 1, true, kVid, 77, 1001, true},
      {"keys incomplete", 2, true, 0, 0, 0, false},
      {"no account", 0, true, 0, 0, 0, false},
      {"grand login without a current profile", 1, false, 0, 77, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry_.grand().set_login_status(c.grand_status);
    registry_.grand().set_gid(77);
    registry_.ChangeCurrentProfileToVid(c.has_profile ? kVid : 0);
    if (c.has_profile)
      registry_.current()->set_corp_id(1001);
    EXPECT_EQ(c.vid, login::GetCurrentLoginVid());
    EXPECT_EQ(c.gid, login::GetCurrentLoginGid());
    EXPECT_EQ(c.corp_id, login::GetCurrentLoginCorpId());
    EXPECT_EQ(c.has_manager, login::LoginProfileManager() != nullptr);
  }
}

TEST_F(CurrentLoginTest, NoRegistryMeansNobody) {
  // The registry is still installed but has no grand profile; the current profile set next does
  // not count without it.
  registry_.set_has_grand_profile(false);
  registry_.ChangeCurrentProfileToVid(kVid);
  EXPECT_EQ(0u, login::GetCurrentLoginVid());
  EXPECT_EQ(0u, login::GetCurrentLoginGid());
  EXPECT_EQ(nullptr, login::LoginProfileManager());
  login::LogoutCurrentVid();  // nothing to log out, no crash
  EXPECT_TRUE(registry_.current()->login_service().logouts().empty());
  EXPECT_EQ(0, registry_.grand().logout_count());

  // Without a registry at all, a logged-in account stays logged in.
  registry_.set_has_grand_profile(true);
  registry_.LogIn(kVid);
  zuv::SetAccountProfilesForTesting(nullptr);
  EXPECT_EQ(0u, login::GetCurrentLoginVid());
  EXPECT_EQ(nullptr, login::LoginProfileManager());
  login::LogoutCurrentVid();
  // Put back to read the fakes: the logout in between reached neither of them.
  zuv::SetAccountProfilesForTesting(&registry_);
  EXPECT_TRUE(registry_.current()->login_service().logouts().empty());
  EXPECT_EQ(0, registry_.grand().logout_count());
  EXPECT_EQ(kVid, login::GetCurrentLoginVid());
}

TEST_F(CurrentLoginTest, LogoutLogsTheAccountOutThenTheGrandProfile) {
  registry_.LogIn(kVid);
  shell_test::FakeProfile* profile = registry_.current();
  login::LogoutCurrentVid();
  EXPECT_EQ(std::vector<bool>({false}), profile->login_service().logouts());
  EXPECT_EQ(1, registry_.grand().logout_count());
  RunUntilIdle();
  EXPECT_EQ(0u, login::GetCurrentLoginVid());
}

TEST_F(CurrentLoginTest, LogoutWithoutCurrentProfileStillLogsTheGrandProfileOut) {
  registry_.grand().set_login_status(1);
  login::LogoutCurrentVid();
  EXPECT_EQ(1, registry_.grand().logout_count());
}

TEST_F(CurrentLoginTest, LogoutSkipsWhatIsNotLoggedIn) {
  // The account's own status decides for its login service, the grand
  // profile's for the grand logout.
  registry_.ChangeCurrentProfileToVid(kVid);
  // Status 2 is not a login, and the account's own status has not been set to 1 either, so both
  // logouts are skipped.
  registry_.grand().set_login_status(2);
  login::LogoutCurrentVid();
  EXPECT_TRUE(registry_.current()->login_service().logouts().empty());
  EXPECT_EQ(0, registry_.grand().logout_count());

  // Now only the account counts as logged in: its service gets one logout although the grand
  // status is still 2.
  registry_.current()->set_login_status(1);
  login::LogoutCurrentVid();
  EXPECT_EQ(1u, registry_.current()->login_service().logouts().size());
  EXPECT_EQ(0, registry_.grand().logout_count());
}

TEST(IsChirraUserIdTest, TopSixteenBitsAre28) {
  constexpr uint64_t kKind28 = uint64_t{28} << 48;
  EXPECT_TRUE(zuv::IsChirraUserId(kKind28));
  EXPECT_TRUE(zuv::IsChirraUserId(kKind28 + 1));
  // The largest value with 28 on top: all 48 low bits are set.
  EXPECT_TRUE(zuv::IsChirraUserId(kKind28 + 0xFFFFFFFFFFFFu));
  EXPECT_FALSE(zuv::IsChirraUserId(uint64_t{27} << 48));
  EXPECT_FALSE(zuv::IsChirraUserId(uint64_t{29} << 48));
  EXPECT_FALSE(zuv::IsChirraUserId(0));
  EXPECT_FALSE(zuv::IsChirraUserId(kVid));
}

}  // namespace
