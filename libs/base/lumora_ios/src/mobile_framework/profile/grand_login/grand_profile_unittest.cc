#include "profile/grand_login/grand_profile.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/time/time_override.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_types.h"
#include "common/test/log_capture_test_util.h"
#include "common/utility/message_base64.h"
#include "gtest/gtest.h"
#include "login/login_util.h"
#include "network/typed_key_value_storage.h"
#include "openapi/model/qdx_openapi.pb.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_test_util.h"
#include "profile/grand_login/service/grand_service_manager.h"
#include "profile/profile_fixture_test_util.h"
#include "setting/proto/allconfig.pb.h"

namespace grand_profile_unittest {
namespace {

// The profile manager's side: keeps the list it is given.
class FakeDelegate final : public GrandProfile::Delegate {
 public:
  void OnGidChanged() override { ++gid_changes; }
  void SetCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& list) override {
    corps = list;
    ++set_calls;
  }
  void OnCreateCorp(uint64_t) override {}
  std::vector<CPlx_Jvk::CorpBriefInfo> GetCorpList() override { return corps; }

  std::vector<CPlx_Jvk::CorpBriefInfo> corps;
  int gid_changes = 0;
  int set_calls = 0;
};

class NotificationRecorder final : public content::NotificationObserver {
 public:
  explicit NotificationRecorder(content::NotificationServiceImpl* bus) : bus_(bus) {
    bus_->AddObserver(this, NOTIFICATION_ALL, content::NotificationService::AllSources());
  }
  ~NotificationRecorder() override {
    bus_->RemoveObserver(this, NOTIFICATION_ALL, content::NotificationService::AllSources());
  }
  void Observe(int type,
               const content::NotificationSource&,
               const content::NotificationDetails&) override {
    types.push_back(type);
  }
  std::vector<int> types;

 private:
  content::NotificationServiceImpl* bus_;
};

CPlx_Jvk::CorpBriefInfo Corp(uint64_t corp_id, uint64_t vid, const std::string& name = "") {
  CPlx_Jvk::CorpBriefInfo corp;
  corp.set_corpid(corp_id);
  corp.set_vid(vid);
  corp.set_corp_name(name);
  return corp;
}

lumora::GrandLoginKeys Keys(uint64_t gid,
                            const std::string& tgt,
                            const std::string& sk1,
                            const std::string& sk2,
                            const std::string& st) {
  lumora::GrandLoginKeys keys;
  keys.set_gid(gid);
  keys.set_tgt(tgt);
  keys.set_sk1(sk1);
  keys.set_sk2(sk2);
  keys.set_st(st);
  return keys;
}

// The clock of the test: Time::Now() is |g_now| while an override lives.
base::Time g_now;
base::Time FakeNow() {
  return g_now;
}

// Threads 0 and 7 are the test's thread; "corp_data.json" is written into a
// temporary owner-only folder.
class GrandProfileStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, loop_.task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
  }
  void TearDown() override {
    profile_.reset();
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  }

  void Open(GrandProfile::Delegate* delegate = nullptr) {
    profile_.reset();
    base::RunLoop().RunUntilIdle();
    profile_.reset(new GrandProfile(dir_.GetPath(), delegate));
    base::RunLoop().RunUntilIdle();
  }
  void OpenFixture(const std::string& fixture) {
    ASSERT_TRUE(profile_test::CopyFixture(fixture, "corp_data.json", dir_.GetPath()));
    Open(&delegate_);
  }
  base::FilePath file() const { return dir_.GetPath().Append("corp_data.json"); }
  // A value of the file as it is on disk now.
  std::string OnDisk(const std::string& key) {
    base::RunLoop().RunUntilIdle();
    TypedKeyValueStorage reader(file());
    return reader.GetValue(TypedStorageKey<std::string>(key));
  }
  lumora::GrandLoginKeys KeysOnDisk() {
    return DeserializeMessageFromBase64<lumora::GrandLoginKeys>(OnDisk("keys"));
  }

  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  NotificationRecorder recorder_{&bus_};
  base::ScopedTempDir dir_;
  FakeDelegate delegate_;
  std::unique_ptr<GrandProfile> profile_;
};

TEST_F(GrandProfileStoreTest, AFreshInstallationHasNoAccountAndWritesNothing) {
  Open();
  EXPECT_EQ(0u, profile_->GetGid());
  EXPECT_EQ(2u, profile_->keys().version());
  EXPECT_EQ(0, profile_->GetLoginStatus());
  EXPECT_FALSE(profile_->IsNeedAutoLogin());
  EXPECT_TRUE(profile_->GetCorpList().empty()) << "no delegate";
  EXPECT_EQ(dir_.GetPath(), profile_->GetProfilePath());
  ASSERT_NE(nullptr, profile_->service_manager());
  EXPECT_NE(nullptr, profile_->service_manager()->GetGrandSettingService());
  EXPECT_FALSE(base::PathExists(file()));
}

TEST_F(GrandProfileStoreTest, StoredKeysOfAnotherVersionAreClearedButForTheGid) {
  ScopedLogCapture log;
  const std::string before = [&] {
    EXPECT_TRUE(profile_test::CopyFixture("grand_v1", "corp_data.json", dir_.GetPath()));
    std::string text;
    EXPECT_TRUE(base::ReadFileToString(file(), &text));
    return text;
  }();
  Open(&delegate_);
  const lumora::GrandLoginKeys& keys = profile_->keys();
  EXPECT_EQ(42u, keys.gid());
  EXPECT_EQ(2u, keys.version());
  for (const std::string& field : {keys.tgt(), keys.sk1(), keys.sk2(), keys.st(), keys.deviceid()})
    EXPECT_EQ("", field);
  EXPECT_EQ(0u, keys.login_time());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           "GrandProfile 登录态版本不一致，清空! 保留gid: 42 old version: 1 "
                           "curr version: 2"));
  EXPECT_EQ(2, profile_->GetLoginStatus());
  // Known account, no ticket, consumer-messenger identity, switch armed.
  EXPECT_TRUE(profile_->IsNeedAutoLogin());
  EXPECT_EQ("Nick", profile_->GetHcvInfo().nickname());
  base::RunLoop().RunUntilIdle();
  std::string after;
  ASSERT_TRUE(base::ReadFileToString(file(), &after));
  EXPECT_EQ(before, after) << "the old keys stay until the next save";
}

TEST_F(GrandProfileStoreTest, KeysThatAreNotBase64ReadAsMissing) {
  ScopedLogCapture log;
  OpenFixture("grand_bad_keys");
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "failed to base64 decode"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "保留gid: 0 old version: 1 curr version: 2"));
  EXPECT_EQ(0u, profile_->GetGid());
  EXPECT_EQ("union-1", profile_->GetHcvInfo().unionid()) << "the other keys are read on";
  EXPECT_EQ(0, profile_->GetLoginStatus());
}

TEST_F(GrandProfileStoreTest, TheCurrentFileIsReadAndWrittenBackForTheTools) {
  OpenFixture("grand_v2");
  EXPECT_EQ(5u, profile_->GetGid());
  EXPECT_EQ(1, profile_->GetLoginStatus());
  EXPECT_TRUE(profile_->IsHcvRefreshTokenExpired());
  EXPECT_EQ(9u, profile_->GetQrScanData().vid());
  std::vector<CPlx_Jvk::ContractInfo> contracts = profile_->GetAgreedContracts();
  ASSERT_EQ(2u, contracts.size());
  EXPECT_EQ("Service", contracts[0].contract_name());
  EXPECT_EQ(4u, contracts[1].version());

  profile_->SetNeedRelogin(true);
  profile_->SetReloginTips("log in again");
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(profile_test::JsonToolAccepts(file()));
  EXPECT_EQ(0600, profile_test::FileMode(file())) << "key material";
  EXPECT_EQ(0700, profile_test::FileMode(dir_.GetPath()));
  EXPECT_EQ(
      "version: 2\ngid: 5\ntgt: \"tgt-5\"\nsk1: \"sk1-5\"\nsk2: \"sk2-5\"\nst: \"st-5\"\n"
      "hcv_expired: true\nb_need_relogin: true\nrelogin_tips: \"log in again\"\n"
      "deviceid: \"device-5\"\n",
      profile_test::ProtocDecode(OnDisk("keys"), "lumora.GrandLoginKeys",
                                 "login/proto/login_keys.proto"));
  EXPECT_EQ("kept as it is", OnDisk("kFromANewerClient"));
  EXPECT_EQ("EAliBnFyLWtleQ==", OnDisk("qr_scan_data")) << "untouched";

  // Read back by a new profile.
  Open(&delegate_);
  EXPECT_TRUE(profile_->IsNeedRelogin());
  EXPECT_EQ("log in again", profile_->GetReloginTips());
}

TEST_F(GrandProfileStoreTest, LoginStatus) {
  struct Case {
    const char* name;
    lumora::GrandLoginKeys keys;
    uint64_t qr_vid;
    int status;
  } cases[] = {
      {"complete grand keys", Keys(5, "t", "", "k2", "s"), 0, 1},
      {"no st", Keys(5, "t", "", "k2", ""), 0, 2},
      {"no sk2", Keys(5, "t", "", "", "s"), 0, 2},
      {"no ticket", Keys(5, "", "", "k2", "s"), 0, 2},
      {"QR login without a vid", Keys(0, "t", "k1", "", ""), 0, 0},
      {"QR login with a vid", Keys(0, "t", "k1", "", ""), 9, 1},
      {"QR login without sk1", Keys(0, "t", "", "", ""), 9, 0},
      {"QR login without a ticket", Keys(0, "", "k1", "", ""), 9, 0},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPlx_Jvk::CheckQrcodeData qr;
    qr.set_vid(c.qr_vid);
    profile_->OnSaveQRScanData(qr);
    profile_->OnLoginKeysUpdated(c.keys);
    EXPECT_EQ(c.status, profile_->GetLoginStatus());
  }
}

TEST_F(GrandProfileStoreTest, AutoLoginIsAOneShotSwitchBlockedByLogoutAndKickout) {
  OpenFixture("grand_v1");
  ASSERT_TRUE(profile_->IsNeedAutoLogin());
  // The switch used up (stored 0) until it is armed again.
  TypedKeyValueStorage(file()).SetIntValue(TypedStorageKey<int>("kNeedAutoLogin"), 0);
  base::RunLoop().RunUntilIdle();
  Open(&delegate_);
  EXPECT_FALSE(profile_->IsNeedAutoLogin());
  profile_->ResetNeedAutoLogin();
  EXPECT_TRUE(profile_->IsNeedAutoLogin());
  EXPECT_EQ("1", OnDisk("kNeedAutoLogin"));

  profile_->OnKickout();
  EXPECT_TRUE(profile_->is_kicked_out());
  EXPECT_FALSE(profile_->IsNeedAutoLogin()) << "a kicked-out profile does not log in by itself";

  Open(&delegate_);
  ASSERT_TRUE(profile_->IsNeedAutoLogin());
  profile_->Logout();
  EXPECT_FALSE(profile_->IsNeedAutoLogin()) << "logout clears the consumer-messenger identity";
}

TEST_F(GrandProfileStoreTest, RefreshTokenExpiresADayAfterTheLastGrandLogin) {
  g_now = base::Time::FromTimeT(1800000000);
  base::subtle::ScopedTimeClockOverrides clock(&FakeNow, nullptr);
  struct Case {
    const char* name;
    uint64_t login_time;
    bool expired;
  } cases[] = {
      {"exactly a day ago", 1800000000 - 86400, false},
      {"a day and a second ago", 1800000000 - 86401, true},
      {"just now", 1800000000, false},
      {"never", 0, true},
      {"in the future", 1800000000 + 10, true},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lumora::GrandLoginKeys keys = Keys(5, "t", "", "k2", "s");
    keys.set_login_time(c.login_time);
    keys.set_hcv_expired(!c.expired);
    profile_->OnLoginKeysUpdated(keys);
    profile_->CheckHcvRefreshTokenExpired();
    EXPECT_EQ(c.expired, profile_->IsHcvRefreshTokenExpired());
    EXPECT_EQ(c.expired, KeysOnDisk().hcv_expired()) << "saved";
  }
}

TEST_F(GrandProfileStoreTest, LogoutKeepsGidAndDeviceAndStartsNewServices) {
  OpenFixture("grand_v2");
  const lumora::GrandServiceManager* first = profile_->service_manager();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    profile_->Logout();
    EXPECT_NE(first, profile_->service_manager());
    first = profile_->service_manager();
    EXPECT_EQ(2, profile_->GetLoginStatus());
    const lumora::GrandLoginKeys stored = KeysOnDisk();
    EXPECT_EQ(5u, stored.gid());
    EXPECT_EQ("device-5", stored.deviceid());
    EXPECT_EQ(2u, stored.version());
    EXPECT_EQ("", stored.tgt());
    EXPECT_EQ("", stored.st());
    EXPECT_FALSE(stored.has_hcv_expired());
    EXPECT_EQ("", OnDisk("hcv_info"));
    EXPECT_EQ(0u, profile_->GetGrandSession()->GetGrandLoginKeys()->gid())
        << "the session starts over";
  }
  // Not touched by a logout.
  EXPECT_EQ("EAliBnFyLWtleQ==", OnDisk("qr_scan_data"));
  EXPECT_EQ("CAIQBUgB", OnDisk("kEmbeddedKey"));
  EXPECT_EQ(2u, profile_->GetAgreedContracts().size());
}

TEST_F(GrandProfileStoreTest, ReportsThatOnlyStore) {
  OpenFixture("grand_v2");
  profile_->OnKickout();
  lumora::GrandLoginKeys stored = KeysOnDisk();
  EXPECT_EQ(5u, stored.gid());
  EXPECT_EQ("device-5", stored.deviceid());
  EXPECT_EQ(2u, stored.version());
  for (const std::string& field : {stored.tgt(), stored.sk1(), stored.sk2(), stored.st()})
    EXPECT_EQ("", field);
  EXPECT_EQ(0u, stored.login_time());

  CPlx_Jvk::HcvInfo hcv;
  hcv.set_avatar("https://a");
  profile_->OnBindHcvCompleted(false, hcv);
  EXPECT_FALSE(KeysOnDisk().is_bind_hcv());
  EXPECT_EQ("https://a",
            DeserializeMessageFromBase64<CPlx_Jvk::HcvInfo>(OnDisk("hcv_info")).avatar());
  profile_->UpdateBindHcvInfo(true, CPlx_Jvk::HcvInfo());
  EXPECT_TRUE(KeysOnDisk().is_bind_hcv());

  profile_->OnGotCanCreateCorpFlag(true);
  EXPECT_TRUE(KeysOnDisk().can_create_corp());
  profile_->OnUpdateHcvState(true, true);
  EXPECT_TRUE(KeysOnDisk().hcv_expired());
  EXPECT_TRUE(KeysOnDisk().hcv_token_need_refresh());
  profile_->RestoreHcvExpiredFlag();
  EXPECT_FALSE(KeysOnDisk().hcv_expired());

  lumora::GrandLoginKeys entry;
  entry.set_create_personal_corp_entry(true);
  profile_->OnGetLoginKeysCompleted(entry);
  EXPECT_TRUE(profile_->CanCreatePersonalCorp());
  EXPECT_FALSE(KeysOnDisk().create_personal_corp_entry()) << "not saved";

  CPlx_Jvk::ContractInfo contract;
  contract.set_contract_name("Terms");
  profile_->OnGetAgreedContracts({contract});
  ASSERT_EQ(1u, profile_->GetAgreedContracts().size());
  EXPECT_EQ("Terms", profile_->GetAgreedContracts()[0].contract_name());

  profile_->OnGetCountryCodeList({"+86", "+852"});
  EXPECT_EQ((std::vector<std::string>{"+86", "+852"}), profile_->GetCountryCodeList());
  profile_->OnGetMobileCorpList({Corp(1, 10)});
  EXPECT_EQ(1u, profile_->GetMobileCorpList().size());

  profile_->OnGetToBeConfirmedCorpList({Corp(1, 10, "a"), Corp(2, 20), Corp(1, 11, "b")});
  profile_->RemoveToBeConfirmedCorp(1);
  ASSERT_EQ(2u, profile_->GetToBeConfirmedCorpList().size());
  EXPECT_EQ(2u, profile_->GetToBeConfirmedCorpList()[0].corpid());
  EXPECT_EQ("b", profile_->GetToBeConfirmedCorpList()[1].corp_name()) << "only the first went";
  profile_->RemoveToBeConfirmedCorp(77);
  EXPECT_EQ(2u, profile_->GetToBeConfirmedCorpList().size());
}

TEST_F(GrandProfileStoreTest, TicketLoginTakesTheGidAndKeepsAnEmbeddedCopy) {
  struct Case {
    const char* name;
    uint64_t stored_gid;
    uint64_t new_gid;
    int gid_changes;
  } cases[] = {
      {"another account", 5, 6, 1},
      {"the same account", 5, 5, 0},
      {"no account before", 0, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::DeleteFile(file(), false);
    delegate_.gid_changes = 0;
    Open(&delegate_);
    profile_->OnLoginKeysUpdated(Keys(c.stored_gid, "t", "", "k2", "s"));
    const std::string keys_before = OnDisk("keys");
    recorder_.types.clear();

    lumora::GrandLoginKeys ticket = Keys(c.new_gid, "new-tgt", "new-sk1", "", "");
    ticket.set_is_bind_hcv(false);
    CPlx_Jvk::HcvInfo hcv;
    hcv.set_unionid("u-2");
    profile_->OnTgtLoginCompleted(hcv, ticket);
    EXPECT_EQ(c.gid_changes, delegate_.gid_changes);
    EXPECT_EQ(c.new_gid, profile_->GetGid());
    EXPECT_FALSE(profile_->IsBindHcv());
    EXPECT_EQ("t", profile_->keys().tgt()) << "only the gid and the binding are taken";
    EXPECT_EQ("u-2", profile_->GetHcvInfo().unionid());
    EXPECT_EQ("", OnDisk("hcv_info")) << "kept in memory only";
    EXPECT_EQ(keys_before, OnDisk("keys"));
    const auto embedded =
        DeserializeMessageFromBase64<lumora::GrandLoginKeys>(OnDisk("kEmbeddedKey"));
    EXPECT_EQ(c.new_gid, embedded.gid());
    EXPECT_EQ(2u, embedded.version());
    EXPECT_EQ((std::vector<int>{NOTIFICATION_GRAND_TICKET_LOGIN_COMPLETED}), recorder_.types);
  }
}

TEST_F(GrandProfileStoreTest, CorporationListsGoThroughTheDelegateWithoutDuplicates) {
  Open(&delegate_);
  profile_->OnGetCorpList({Corp(1, 10, "one"), Corp(2, 20, "two")});
  EXPECT_EQ(2u, profile_->GetCorpList().size());

  // One already listed (updated), one new, the new one twice in the report.
  profile_->OnAddCorpList({Corp(2, 20, "two renamed"), Corp(3, 30), Corp(3, 30, "three")});
  ASSERT_EQ(3u, delegate_.corps.size());
  EXPECT_EQ("one", delegate_.corps[0].corp_name());
  EXPECT_EQ("two renamed", delegate_.corps[1].corp_name());
  EXPECT_EQ("three", delegate_.corps[2].corp_name());
  // Another account of the same corporation is another entry.
  profile_->OnAddCorpList({Corp(1, 11)});
  EXPECT_EQ(4u, delegate_.corps.size());

  CPlx_Jvk::CorpBriefInfo waiting = Corp(7, 70);
  waiting.set_status(CPlx_Jvk::MBRSTAT_WAIT_FOR_CONFIRM);
  waiting.set_new_helpself_corp(true);
  CPlx_Jvk::CorpBriefInfo invited = Corp(8, 80);
  invited.set_status(CPlx_Jvk::MBRSTAT_VIRTUAL_INVITE);
  invited.set_new_virtual_invite(true);
  CPlx_Jvk::CorpBriefInfo member = Corp(9, 90);
  member.set_status(static_cast<CPlx_Jvk::MembershipStatus>(2));
  member.set_new_helpself_corp(true);
  member.set_new_virtual_invite(true);
  profile_->OnGetCorpList({waiting, invited, member});
  EXPECT_EQ(2u, profile_->CountNewCorpNotices());

  Open();
  const int calls = delegate_.set_calls;
  profile_->OnGetCorpList({Corp(1, 10)});
  profile_->OnAddCorpList({Corp(1, 10)});
  EXPECT_EQ(calls, delegate_.set_calls);
  EXPECT_TRUE(profile_->GetCorpList().empty());
  EXPECT_EQ(0u, profile_->CountNewCorpNotices());
}

TEST_F(GrandProfileStoreTest, QuickLoginDataIsStoredAndCleared) {
  Open();
  CPlx_Jvk::CheckQrcodeData qr;
  qr.set_vid(12);
  qr.set_qrkey("k");
  profile_->OnSaveQRScanData(qr);
  EXPECT_EQ(12u,
            DeserializeMessageFromBase64<CPlx_Jvk::CheckQrcodeData>(OnDisk("qr_scan_data")).vid());
  profile_->ClearQuickData();
  EXPECT_EQ(0u, profile_->GetQrScanData().vid());
  EXPECT_EQ("", OnDisk("qr_scan_data"));
}

// Counts its own destruction.
struct Guard {
  explicit Guard(int* destroyed) : destroyed(destroyed) {}
  ~Guard() { ++*destroyed; }
  int* destroyed;
};

TEST_F(GrandProfileStoreTest, AnOperationThatThread7RefusesIsDroppedWithItsCallback) {
  Open();
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  int runs = 0;
  int destroyed = 0;
  profile_->RefreshCorpList(
      base::Bind([](int* runs, Guard*) { ++*runs; }, &runs, base::Owned(new Guard(&destroyed))));
  EXPECT_EQ(1, destroyed) << "destroyed at once, never run";
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(0, runs);
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
}

TEST_F(GrandProfileStoreTest, UpdatingACorporationEntry) {
  // Entries the session's core holds, to see whether it is told.
  auto seed_core = [this](const std::string& name) {
    profile_->GetGrandSession()->core()->NotifyDelegateAddCorpList(
        "test", {Corp(1, 6, name), Corp(2, 5, "two")});
    base::RunLoop().RunUntilIdle();
  };
  Open(nullptr);
  seed_core("core");
  profile_->UpdateCorpBriefInfo(Corp(1, 5, "renamed"));
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ("core", profile_->GetGrandSession()->core()->corp_list()[0].corp_name())
      << "without a delegate the session is not told either";

  Open(&delegate_);
  seed_core("core");
  delegate_.corps = {Corp(1, 5, "old"), Corp(1, 6, "another account"), Corp(1, 5, "old twin")};
  delegate_.set_calls = 0;
  profile_->UpdateCorpBriefInfo(Corp(1, 5, "renamed"));
  EXPECT_EQ(1, delegate_.set_calls);
  ASSERT_EQ(3u, delegate_.corps.size());
  EXPECT_EQ("renamed", delegate_.corps[0].corp_name()) << "same corpid and vid";
  EXPECT_EQ("another account", delegate_.corps[1].corp_name());
  EXPECT_EQ("renamed", delegate_.corps[2].corp_name());
  base::RunLoop().RunUntilIdle();
  // The list lives in the session's core: the session is held while it is read.
  scoped_refptr<GrandSession> session = profile_->GetGrandSession();
  const auto& core_list = session->core()->corp_list();
  ASSERT_EQ(2u, core_list.size());
  EXPECT_EQ("renamed", core_list[0].corp_name()) << "the session matches the corpid alone";
  EXPECT_EQ("two", core_list[1].corp_name());
}

// ---- against the stand-in, with a real grand login -------------------------

struct SoloAnswer {
  int calls = 0;
  AuthError error;
  uint64_t vid = 0;
};

void RecordSolo(SoloAnswer* answer, const AuthError& error, uint64_t vid) {
  ++answer->calls;
  answer->error = error;
  answer->vid = vid;
}

class GrandProfileLoginTest : public grand_test::GrandServerTest {
 protected:
  void SetUp() override {
    GrandServerTest::SetUp();
    if (!started_)
      return;
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    bus_.reset(new content::NotificationServiceImpl());
    recorder_.reset(new NotificationRecorder(bus_.get()));
    profile_.reset(new GrandProfile(dir_.GetPath(), &delegate_));
    base::RunLoop().RunUntilIdle();
    profile_->GetGrandSession()->SetHttpDispatcher(dispatcher());
  }
  void TearDown() override {
    if (started_) {
      profile_.reset();
      base::RunLoop().RunUntilIdle();
      recorder_.reset();
    }
    GrandServerTest::TearDown();
    bus_.reset();
  }

  base::ScopedTempDir dir_;
  std::unique_ptr<content::NotificationServiceImpl> bus_;
  std::unique_ptr<NotificationRecorder> recorder_;
  FakeDelegate delegate_;
  std::unique_ptr<GrandProfile> profile_;
};

TEST_F(GrandProfileLoginTest, TheMainClientsCodePairLogsTheGrandAccountIn) {
  const int64_t before = base::Time::Now().ToTimeT();
  const lumora::GrandServiceManager* services_before = profile_->service_manager();
  SoloAnswer solo;
  profile_->LoginBySoloAuthInfo(grand_test::kVcode, "code-from-main-client",
                                base::Bind(&RecordSolo, &solo));
  ASSERT_TRUE(PumpUntil([&] { return solo.calls > 0; }));
  ASSERT_EQ(0, solo.error.type);
  EXPECT_EQ(grand_test::kVid, solo.vid);
  ASSERT_TRUE(PumpUntil([&] {
    std::vector<int> cmds = Commands();
    return std::find(cmds.begin(), cmds.end(), 260) != cmds.end();
  })) << "the grand setting service asks for the gid's global settings";
  base::RunLoop().RunUntilIdle();

  EXPECT_EQ(1, profile_->GetLoginStatus());
  EXPECT_EQ(grand_test::kGid, profile_->GetGid());
  EXPECT_NE(services_before, profile_->service_manager()) << "new services for the account";
  EXPECT_EQ(2u, delegate_.corps.size());
  EXPECT_EQ(1, std::count(recorder_->types.begin(), recorder_->types.end(),
                          NOTIFICATION_GRAND_LOGIN_COMPLETED));

  // What the file holds for the next start.
  base::RunLoop().RunUntilIdle();
  const base::FilePath file = dir_.GetPath().Append("corp_data.json");
  EXPECT_TRUE(profile_test::JsonToolAccepts(file));
  EXPECT_EQ(0600, profile_test::FileMode(file));
  TypedKeyValueStorage reader(file);
  const auto stored = DeserializeMessageFromBase64<lumora::GrandLoginKeys>(
      reader.GetValue(TypedStorageKey<std::string>("keys")));
  EXPECT_EQ(grand_test::kGid, stored.gid());
  EXPECT_EQ(2u, stored.version());
  EXPECT_FALSE(stored.st().empty());
  EXPECT_GE(static_cast<int64_t>(stored.login_time()), before);
  EXPECT_LE(static_cast<int64_t>(stored.login_time()), base::Time::Now().ToTimeT());
  GrandProfile reopened(dir_.GetPath(), nullptr);
  EXPECT_EQ(1, reopened.GetLoginStatus());

  // Operations reach the session in call order; an application the
  // schema does not know is refused without a request.
  server_.Reset();
  int answers = 0;
  std::vector<int> types;
  auto auth_info = [](int* answers, std::vector<int>* types, const AuthError& error,
                      const CPlx_Jvk::SlaveAppGetAuthInfoRsp&) {
    ++*answers;
    types->push_back(error.type);
  };
  profile_->GetSoloAppAuthInfo(8, base::Bind(auth_info, &answers, &types));
  profile_->GetSoloAppAuthInfo(CPlx_Jvk::SLAVE_APPID_MEETING,
                               base::Bind(auth_info, &answers, &types));
  CPlx_Jvk::GetAllConfigReq config;
  config.set_cmd(1005);
  profile_->GetGidAllConfig(config, base::Bind([](int* answers, const AuthError&,
                                                  const CPlx_Jvk::GetAllConfigRsp&) { ++*answers; },
                                               &answers));
  ASSERT_TRUE(PumpUntil([&] { return answers == 3; }));
  EXPECT_EQ((std::vector<int>{3015, 236}), Commands());
  ASSERT_EQ(2u, types.size());
  EXPECT_NE(0, types[0]);
  EXPECT_EQ(0, types[1]);

  profile_->Logout();
  EXPECT_EQ(2, profile_->GetLoginStatus());
}

TEST_F(GrandProfileLoginTest, AccountRequestsReachTheSessionAndStoreAgreedContracts) {
  SoloAnswer solo;
  profile_->LoginBySoloAuthInfo(grand_test::kVcode, "code-from-main-client",
                                base::Bind(&RecordSolo, &solo));
  ASSERT_TRUE(PumpUntil([&] { return solo.calls > 0; }));
  ASSERT_EQ(0, solo.error.type);
  base::RunLoop().RunUntilIdle();
  server_.Reset();

  std::vector<std::string> answers;
  profile_->CheckOAuth2URL(
      42, "https://a.test/x",
      base::Bind([](std::vector<std::string>* answers, int32_t code,
                    const CPlx_Jvk::CheckOAuthRsp&) {
        answers->push_back("oauth:" + std::to_string(code));
      }, &answers));
  profile_->FetchAgreedContract(
      "852", base::Bind([](std::vector<std::string>* answers, const AuthError&,
                           const std::vector<CPlx_Jvk::ContractInfo>& contracts) {
        answers->push_back("contracts:" + std::to_string(contracts.size()));
      }, &answers));
  profile_->CheckUserPassStatus(
      1, base::Bind([](std::vector<std::string>* answers, const AuthError&, bool status) {
        answers->push_back(std::string("status:") + (status ? "1" : "0"));
      }, &answers));
  ASSERT_TRUE(PumpUntil([&] { return answers.size() == 3; }));
  base::RunLoop().RunUntilIdle();
  // The requests run side by side: their answers come in any order.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ((std::vector<std::string>{"contracts:2", "oauth:0", "status:1"}), answers);
  const std::vector<int> cmds = Commands();
  for (int cmd : {196, 609, 3008})
    EXPECT_EQ(1, std::count(cmds.begin(), cmds.end(), cmd)) << cmd;
  CPlx_Jvk::CheckOAuthReq sent;
  for (const auto& seen : server_.Requests()) {
    if (seen.head.count("cmd") && seen.head.at("cmd") == "196") {
      ASSERT_TRUE(sent.ParseFromString(seen.plain));
    }
  }
  EXPECT_FALSE(sent.has_last_url()) << "the short form passes no last address";
  EXPECT_EQ(2u, profile_->GetAgreedContracts().size()) << "kept in corp_data.json";
}

TEST_F(GrandProfileLoginTest, ACompletedLoginIsStoredOnlyWithCompleteKeys) {
  ScopedLogCapture log;
  base::RunLoop().RunUntilIdle();
  recorder_->types.clear();  // the session's start without a ticket (17)
  const lumora::GrandServiceManager* services = profile_->service_manager();
  profile_->OnLoginCompleted(Keys(0, "t", "k1", "", ""), CPlx_Jvk::HcvInfo());
  EXPECT_EQ(services, profile_->service_manager()) << "no gid: the services stay";
  EXPECT_TRUE(recorder_->types.empty());
  EXPECT_EQ(0u, profile_->keys().login_time());

  profile_->OnUpdateHcvState(true, true);
  CPlx_Jvk::HcvInfo hcv;
  hcv.set_nickname("N");
  lumora::GrandLoginKeys keys = Keys(7, "t", "", "", "s");
  keys.set_hcv_expired(false);
  keys.set_hcv_token_need_refresh(false);
  profile_->OnLoginCompleted(keys, hcv);
  EXPECT_NE(services, profile_->service_manager());
  EXPECT_EQ((std::vector<int>{NOTIFICATION_GRAND_LOGIN_COMPLETED}), recorder_->types);
  EXPECT_EQ(2, profile_->GetLoginStatus()) << "no sk2";
  EXPECT_TRUE(profile_->keys().hcv_expired()) << "the profile's consumer-messenger state stays";
  EXPECT_TRUE(profile_->keys().hcv_token_need_refresh());
  EXPECT_NEAR(base::Time::Now().ToTimeT(), static_cast<int64_t>(profile_->keys().login_time()), 60);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           "GrandProfile登录完成，还原Chirra过期flag，记录大账户登录时间: "));
  base::RunLoop().RunUntilIdle();
  TypedKeyValueStorage reader(dir_.GetPath().Append("corp_data.json"));
  EXPECT_EQ("N", DeserializeMessageFromBase64<CPlx_Jvk::HcvInfo>(
                     reader.GetValue(TypedStorageKey<std::string>("hcv_info")))
                     .nickname());

  // A QR-code login without a grand account is stored too.
  recorder_->types.clear();
  CPlx_Jvk::CheckQrcodeData qr;
  qr.set_vid(9);
  profile_->OnSaveQRScanData(qr);
  profile_->OnLoginCompleted(Keys(0, "t", "k1", "", ""), CPlx_Jvk::HcvInfo());
  EXPECT_EQ((std::vector<int>{NOTIFICATION_GRAND_LOGIN_COMPLETED}), recorder_->types);
  EXPECT_EQ(1, profile_->GetLoginStatus());
}

void RecordLoginResult(SoloAnswer* answer, const AuthError& error) {
  RecordSolo(answer, error, 0);
}

// After a phone login whose ticket lapsed, the automatic login at the next
// start uses the switch up and brings the account back; it is sent only
// while the profile needs it.
TEST_F(GrandProfileLoginTest, AutomaticLoginAfterARestart) {
  base::ScopedTempDir app_data;
  ASSERT_TRUE(app_data.CreateUniqueTempDir());
  ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data.GetPath()));
  LoginUtil::ResetDeviceIdForTesting();
  struct Restore {
    ~Restore() {
      LoginUtil::ResetDeviceIdForTesting();
      base::PathService::RemoveOverride(base::DIR_APP_DATA);
    }
  } restore;
  // A profile whose device id lives in that folder.
  profile_.reset();
  base::RunLoop().RunUntilIdle();
  profile_.reset(new GrandProfile(dir_.GetPath(), &delegate_));
  base::RunLoop().RunUntilIdle();
  profile_->GetGrandSession()->SetHttpDispatcher(dispatcher());

  CPlx_Jvk::PhoneItem phone;
  phone.set_international_code("86");
  phone.set_phone_number("13812345678");
  SoloAnswer login;
  profile_->LoginByCheckCaptcha(phone, "2468", 0, base::Bind(&RecordLoginResult, &login));
  ASSERT_TRUE(PumpUntil([&] { return login.calls > 0; }));
  ASSERT_EQ(0, login.error.type);
  ASSERT_TRUE(PumpUntil([&] { return profile_->GetLoginStatus() == 1; }));
  EXPECT_EQ(lumora::LOGIN_VISITOR, profile_->GetLoginType());
  EXPECT_FALSE(profile_->IsNeedAutoLogin()) << "logged in";
  profile_.reset();
  base::RunLoop().RunUntilIdle();

  // The ticket lapsed while the program was away.
  const base::FilePath file = dir_.GetPath().Append("corp_data.json");
  {
    TypedKeyValueStorage storage(file);
    const TypedStorageKey<std::string> keys_key("keys");
    auto keys = DeserializeMessageFromBase64<lumora::GrandLoginKeys>(storage.GetValue(keys_key));
    ASSERT_EQ(grand_test::kGid, keys.gid());
    LoginUtil::ClearGrandLoginKeys(&keys);
    storage.SetValue(keys_key, SerializeMessageToBase64(keys));
    storage.CommitPendingWrite();
    base::RunLoop().RunUntilIdle();
  }
  profile_.reset(new GrandProfile(dir_.GetPath(), &delegate_));
  base::RunLoop().RunUntilIdle();
  profile_->GetGrandSession()->SetHttpDispatcher(dispatcher());
  ASSERT_EQ(2, profile_->GetLoginStatus());
  ASSERT_TRUE(profile_->IsNeedAutoLogin());
  ASSERT_TRUE(server_.Reset());
  SoloAnswer automatic;
  profile_->AutoLogin(base::Bind(&RecordSolo, &automatic));
  EXPECT_EQ(0, TypedKeyValueStorage(file).GetIntValue(TypedStorageKey<int>("kNeedAutoLogin", 1)))
      << "used up first";
  ASSERT_TRUE(PumpUntil([&] { return automatic.calls > 0; }));
  EXPECT_EQ(0, automatic.error.type);
  EXPECT_EQ(grand_test::kVid, automatic.vid);
  ASSERT_TRUE(PumpUntil([&] { return profile_->GetLoginStatus() == 1; }));
  EXPECT_EQ(lumora::LOGIN_HCV, profile_->GetLoginType());
  EXPECT_EQ("auto", profile_->GetHcvInfo().nickname());
  std::vector<int> cmds = Commands();
  // The grand setting service's fetch (260) runs beside the login, and the
  // one of the profile before may land late: only the login's order counts.
  cmds.erase(std::remove(cmds.begin(), cmds.end(), 260), cmds.end());
  ASSERT_LE(4u, cmds.size());
  cmds.resize(4);
  EXPECT_EQ((std::vector<int>{3012, 3004, 87, 86}), cmds);

  // Not needed: answered at once, nothing sent, the switch untouched.
  const struct {
    const char* name;
    std::function<void()> arrange;
    int switch_after;
  } refusals[] = {
      {"logged in, switch used up", [] {}, 0},
      {"armed again, but logged out", [&] {
         profile_->ResetNeedAutoLogin();
         profile_->Logout();
       }, 1},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    r.arrange();
    base::RunLoop().RunUntilIdle();
    ASSERT_TRUE(server_.Reset());
    SoloAnswer refused;
    profile_->AutoLogin(base::Bind(&RecordSolo, &refused));
    ASSERT_TRUE(PumpUntil([&] { return refused.calls > 0; }));
    EXPECT_EQ(26, refused.error.type);
    EXPECT_EQ(0u, refused.vid);
    base::RunLoop().RunUntilIdle();
    cmds = Commands();
    EXPECT_EQ(cmds.end(), std::find(cmds.begin(), cmds.end(), 3012));
    EXPECT_EQ(r.switch_after,
              TypedKeyValueStorage(file).GetIntValue(TypedStorageKey<int>("kNeedAutoLogin", 1)));
  }
}

}  // namespace
}  // namespace grand_profile_unittest
