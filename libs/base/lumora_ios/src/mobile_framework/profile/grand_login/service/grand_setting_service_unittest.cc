#include "profile/grand_login/service/grand_setting_service.h"

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/run_loop.h"
#include "base/values.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "common/test/log_capture_test_util.h"
#include "common/utility/message_base64.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/service/grand_service_test_util.h"
#include "profile/profile_fixture_test_util.h"

namespace grandservice {

// Stages changes the way a feature module of the family does: the key's
// stored text goes to the backups, the new item into the file and into the
// list of the next upload.
class GrandSettingServiceTestPeer {
 public:
  explicit GrandSettingServiceTestPeer(GrandSettingService* service) : service_(service) {}

  void Stage(const CPlx_Jvk::GlobalItem& item) {
    const TypedStorageKey<std::string> key(std::to_string(item.cmd()));
    service_->upload_.StageBackup(key.name(), service_->storage_.GetValue(key));
    service_->storage_.SetValue(key, SerializeMessageToBase64(item));
    service_->upload_.StageItem(item);
  }
  void Observe(const std::string& key, const GrandSettingService::ItemCallback& callback) {
    service_->observers_->Add(key, callback);
  }
  size_t backups() const {
    return service_->upload_.backup_count();
  }
  bool in_flight() const { return service_->upload_.in_flight(); }

 private:
  GrandSettingService* const service_;
};

}  // namespace grandservice

namespace grand_setting_service_unittest {
namespace {

using grand_test::GrandServiceServerTest;
using grandservice::GrandSettingService;
using grandservice::GrandSettingServiceTestPeer;

constexpr char kProto[] = "protocol/protobuf_src/common.proto";

CPlx_Jvk::GlobalItem StopPush(bool value) {
  CPlx_Jvk::GlobalItem item;
  item.set_cmd(1002);
  item.MutableExtension(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH)->set_value(value);
  return item;
}

CPlx_Jvk::GlobalItem Bare(uint32_t cmd) {
  CPlx_Jvk::GlobalItem item;
  item.set_cmd(cmd);
  return item;
}

void Put(const base::FilePath& file, const std::string& text) {
  ASSERT_EQ(static_cast<int>(text.size()), base::WriteFile(file, text.data(), text.size()));
}

struct Done {
  int calls = 0;
  bool success = false;
};

GrandSettingService::DoneCallback Record(Done* done) {
  return base::Bind(
      [](Done* done, bool success) {
        ++done->calls;
        done->success = success;
      },
      done);
}

class UploadFailures final : public content::NotificationObserver {
 public:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails&) override {
    types.push_back(type);
    sources.push_back(source);
  }
  std::vector<int> types;
  std::vector<content::NotificationSource> sources;
};

class GrandSettingServiceTest : public GrandServiceServerTest {
 protected:
  GrandSettingService* Service() { return NewManager()->GetGrandSettingService(); }
  base::FilePath File() const { return profiles_.GetPath().Append("grand_setting.json"); }

  // The file as written, once every pending write reached it.
  std::unique_ptr<base::DictionaryValue> Written() {
    base::RunLoop().RunUntilIdle();
    std::string text;
    if (!base::ReadFileToString(File(), &text))
      return nullptr;
    std::unique_ptr<base::Value> value = base::JSONReader::Read(text);
    if (!value || !value->is_dict())
      return nullptr;
    return std::unique_ptr<base::DictionaryValue>(
        static_cast<base::DictionaryValue*>(value.release()));
  }

  static std::set<std::string> Keys(const base::DictionaryValue& file) {
    std::set<std::string> keys;
    for (base::DictionaryValue::Iterator it(file); !it.IsAtEnd(); it.Advance())
      keys.insert(it.key());
    return keys;
  }

  static std::string Text(const base::DictionaryValue& file, const std::string& key) {
    std::string text;
    file.GetString(key, &text);
    return text;
  }

  // The requests of |cmd| as the stand-in decoded them.
  template <typename Req>
  std::vector<Req> Requests(int cmd) {
    std::vector<Req> requests;
    for (const auto& seen : SeenOf("key", cmd)) {
      Req request;
      EXPECT_TRUE(request.ParseFromString(seen.plain));
      requests.push_back(request);
    }
    return requests;
  }

  // "key" requests held by the stand-in before it read them.
  size_t HeldKeyRequests() {
    size_t held = 0;
    for (const auto& request : server_.Requests())
      held += request.cgi == "key" && request.head.empty() ? 1 : 0;
    return held;
  }

  bool Fetch(GrandSettingService* service) {
    Done done;
    service->UpdateFromServer(Record(&done));
    EXPECT_TRUE(PumpUntil([&] { return done.calls > 0; }));
    return done.success;
  }
};

TEST_F(GrandSettingServiceTest, AFetchStoresEveryItemUnderItsCommand) {
  ScopedLogCapture log;
  ASSERT_FALSE(base::PathExists(File()));
  GrandSettingService* service = Service();
  EXPECT_EQ(File(), service->storage->file_path()) << "reached through the setting context";
  ASSERT_TRUE(Fetch(service));

  std::vector<CPlx_Jvk::GetGidGlobalReq> asked = Requests<CPlx_Jvk::GetGidGlobalReq>(260);
  ASSERT_EQ(1u, asked.size());
  EXPECT_TRUE(asked[0].b_get_all());
  EXPECT_EQ(0, asked[0].cmds_size());
  EXPECT_TRUE(
      log.Contains(logging::LOG_WARNING, "UpdateFromServer GetGidGlobal pec:0 errorCode:0"));

  std::unique_ptr<base::DictionaryValue> file = Written();
  ASSERT_TRUE(file);
  EXPECT_TRUE(profile_test::JsonToolAccepts(File()));
  EXPECT_EQ(0600, profile_test::FileMode(File()));
  EXPECT_EQ((std::set<std::string>{"1002", "1012"}), Keys(*file));
  EXPECT_EQ("cmd: 1002\n[CPlx_Jvk.CMD_BOOL_STOP_APP_PUSH] {\n  value: true\n}\n",
            profile_test::ProtocDecode(Text(*file, "1002"), "CPlx_Jvk.GlobalItem", kProto));
  EXPECT_EQ("cmd: 1012\n[CPlx_Jvk.CMD_GLOBAL_AUTO_PUSH] {\n  push_type: STOP_PUSH\n  time: 0\n}\n",
            profile_test::ProtocDecode(Text(*file, "1012"), "CPlx_Jvk.GlobalItem", kProto));
  EXPECT_EQ(Text(*file, "1002"), service->storage->GetValue(TypedStorageKey<std::string>("1002")));
}

// The stand-in drops 1012 and turns 1002 off; a second fetch rewrites 1002
// and leaves the key of 1012, which the reply no longer has, as it was
// here.
TEST_F(GrandSettingServiceTest, AKeyALaterReplyLacksKeepsItsValue) {
  GrandSettingService* service = Service();
  ASSERT_TRUE(Fetch(service));

  GrandSettingServiceTestPeer peer(service);
  peer.Stage(StopPush(true));
  peer.Stage(Bare(1012));
  peer.Stage(StopPush(false));
  Done uploaded;
  service->UploadToServer(Record(&uploaded));
  ASSERT_TRUE(PumpUntil([&] { return uploaded.calls > 0; }));
  ASSERT_TRUE(uploaded.success);
  EXPECT_FALSE(peer.in_flight());
  EXPECT_EQ(0u, peer.backups()) << "all sent: nothing left to restore";

  std::vector<CPlx_Jvk::SetGidGlobalReq> sent = Requests<CPlx_Jvk::SetGidGlobalReq>(259);
  ASSERT_EQ(1u, sent.size());
  ASSERT_EQ(2, sent[0].items_size()) << "one item per command, newest first";
  EXPECT_EQ(StopPush(false).SerializeAsString(), sent[0].items(0).SerializeAsString());
  EXPECT_EQ(1012u, sent[0].items(1).cmd());
  EXPECT_FALSE(sent[0].has_vid());

  ASSERT_TRUE(Fetch(service));
  std::unique_ptr<base::DictionaryValue> file = Written();
  ASSERT_TRUE(file);
  EXPECT_EQ((std::set<std::string>{"1002", "1012"}), Keys(*file));
  EXPECT_EQ(SerializeMessageToBase64(StopPush(false)), Text(*file, "1002"));
  EXPECT_EQ(SerializeMessageToBase64(Bare(1012)), Text(*file, "1012")) << "as staged here";
}

struct FetchFailure {
  const char* name;
  const char* rules;
};

const FetchFailure kFetchFailures[] = {
    {"result wrapper", R"([{"errcode": 1, "errmsg": "no settings"}])"},
    {"reply head", R"([{"rsp_code": -3, "error_msg": "head says no"}])"},
    {"unreadable", R"([{"garbage": true}])"},
};

TEST_F(GrandSettingServiceTest, AFailedFetchStoresNothing) {
  Put(File(), R"({"1002": "kept", "other": 5})");
  for (const FetchFailure& c : kFetchFailures) {
    SCOPED_TRACE(c.name);
    GrandSettingService* service = Service();
    ASSERT_TRUE(server_.AddFaults("gid_get_global", c.rules)) << server_.last_error();
    EXPECT_FALSE(Fetch(service));
    manager_.reset();
    std::unique_ptr<base::DictionaryValue> file = Written();
    ASSERT_TRUE(file);
    EXPECT_EQ((std::set<std::string>{"1002", "other"}), Keys(*file));
    EXPECT_EQ("kept", Text(*file, "1002"));
  }
  EXPECT_EQ(3u, SeenOf("key", 260).size());
}

TEST_F(GrandSettingServiceTest, ObserversSeeAndMayChangeEveryItemBeforeItIsStored) {
  GrandSettingService* service = Service();
  GrandSettingServiceTestPeer peer(service);
  std::vector<uint32_t> seen;
  peer.Observe("test", base::Bind(
                      [](std::vector<uint32_t>* seen, CPlx_Jvk::GlobalItem& item) {
                        seen->push_back(item.cmd());
                        if (item.cmd() == 1002)
                          item.MutableExtension(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH)->set_value(false);
                      },
                      &seen));
  ASSERT_TRUE(Fetch(service));
  EXPECT_EQ((std::vector<uint32_t>{1002, 1012}), seen) << "in reply order";
  EXPECT_EQ(SerializeMessageToBase64(StopPush(false)), Text(*Written(), "1002"));

  service->ResetObserver();
  ASSERT_TRUE(Fetch(service));
  EXPECT_EQ(2u, seen.size()) << "dropped with the old set";
  EXPECT_EQ(SerializeMessageToBase64(StopPush(true)), Text(*Written(), "1002"));
}

// A second upload while one is out sends nothing of its own; with nothing
// staged meanwhile it hears the result of the request in flight.
TEST_F(GrandSettingServiceTest, AnUploadWhileOneIsInFlightHearsThatRequest) {
  GrandSettingService* service = Service();
  GrandSettingServiceTestPeer peer(service);
  peer.Stage(StopPush(false));
  ASSERT_TRUE(server_.AddFaults("key", R"([{"hold": true}])"));
  Done first;
  Done second;
  service->UploadToServer(Record(&first));
  EXPECT_TRUE(peer.in_flight());
  service->UploadToServer(Record(&second));
  ASSERT_TRUE(PumpUntil([&] { return HeldKeyRequests() == 1u; }));
  ASSERT_TRUE(server_.Release());
  ASSERT_TRUE(PumpUntil([&] { return first.calls > 0 && second.calls > 0; }));
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(first.success);
  EXPECT_EQ(1, second.calls);
  EXPECT_TRUE(second.success);
  EXPECT_EQ(1u, SeenOf("key", 259).size());
}

// A follow-up the server refuses undoes only its own change: the value the
// first request got accepted stays in the file, and the waiting caller
// hears the refusal.
TEST_F(GrandSettingServiceTest, ARefusedFollowUpKeepsWhatTheFirstRequestGotAccepted) {
  GrandSettingService* service = Service();
  ASSERT_TRUE(Fetch(service));
  ASSERT_EQ(SerializeMessageToBase64(StopPush(true)), Text(*Written(), "1002"));
  const std::string fetched_1012 = Text(*Written(), "1012");
  ASSERT_FALSE(fetched_1012.empty());

  GrandSettingServiceTestPeer peer(service);
  peer.Stage(StopPush(false));
  ASSERT_TRUE(server_.AddFaults("gid_set_global", R"([{"hold_ms": 0}, {"rsp_code": -1}])"));
  Done first;
  Done waiting;
  service->UploadToServer(Record(&first));
  peer.Stage(Bare(1012));
  service->UploadToServer(Record(&waiting));
  ASSERT_TRUE(PumpUntil([&] { return waiting.calls > 0; }));
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(first.success);
  EXPECT_FALSE(waiting.success);
  EXPECT_EQ(2u, SeenOf("key", 259).size());
  EXPECT_EQ(0u, peer.backups());

  std::unique_ptr<base::DictionaryValue> file = Written();
  ASSERT_TRUE(file);
  EXPECT_EQ(SerializeMessageToBase64(StopPush(false)), Text(*file, "1002"))
      << "the server accepted this value; a later refusal must not undo it";
  EXPECT_EQ(fetched_1012, Text(*file, "1012")) << "the refused change is undone";
}

// Changes staged while a request is out go in a follow-up request of their
// own once the first one succeeded.
TEST_F(GrandSettingServiceTest, ChangesStagedInFlightFollowOnSuccess) {
  GrandSettingService* service = Service();
  GrandSettingServiceTestPeer peer(service);
  peer.Stage(StopPush(false));
  Done done;
  service->UploadToServer(Record(&done));
  peer.Stage(StopPush(true));
  ASSERT_TRUE(PumpUntil([&] { return SeenOf("key", 259).size() == 2u && !peer.in_flight(); }));
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, done.calls);
  EXPECT_TRUE(done.success);

  std::vector<CPlx_Jvk::SetGidGlobalReq> sent = Requests<CPlx_Jvk::SetGidGlobalReq>(259);
  ASSERT_EQ(2u, sent.size());
  ASSERT_EQ(1, sent[0].items_size());
  ASSERT_EQ(1, sent[1].items_size());
  EXPECT_FALSE(sent[0].items(0).GetExtension(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());
  EXPECT_TRUE(sent[1].items(0).GetExtension(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());
  EXPECT_EQ(0u, peer.backups());
}

// A refused upload puts back what the key held before its first staged
// change, tells the bus and answers false.
TEST_F(GrandSettingServiceTest, AFailedUploadRestoresTheOldestBackup) {
  GrandSettingService* service = Service();
  ASSERT_TRUE(Fetch(service));
  const std::string before = Text(*Written(), "1002");
  ASSERT_EQ(SerializeMessageToBase64(StopPush(true)), before);

  UploadFailures failures;
  NotificationRegistrationList registrations;
  registrations.Add(&failures, GrandSettingService::kUploadFailedNotification,
                    content::NotificationService::AllSources());
  GrandSettingServiceTestPeer peer(service);
  peer.Stage(StopPush(false));
  peer.Stage(Bare(1012));
  peer.Stage(StopPush(true));
  EXPECT_EQ(3u, peer.backups());
  ASSERT_TRUE(server_.AddFaults("gid_set_global", R"([{"errcode": -202002, "errmsg": "no"}])"));
  Done done;
  service->UploadToServer(Record(&done));
  ASSERT_TRUE(PumpUntil([&] { return done.calls > 0; }));
  EXPECT_FALSE(done.success);
  EXPECT_FALSE(peer.in_flight());
  EXPECT_EQ(0u, peer.backups());
  ASSERT_EQ(1u, failures.types.size());
  EXPECT_EQ(111, failures.types[0]);
  EXPECT_EQ(content::Source<GrandSettingService>(service), failures.sources[0]);

  std::unique_ptr<base::DictionaryValue> file = Written();
  ASSERT_TRUE(file);
  EXPECT_EQ(before, Text(*file, "1002"));
  EXPECT_EQ("cmd: 1012\n[CPlx_Jvk.CMD_GLOBAL_AUTO_PUSH] {\n  push_type: STOP_PUSH\n  time: 0\n}\n",
            profile_test::ProtocDecode(Text(*file, "1012"), "CPlx_Jvk.GlobalItem", kProto));

  // The stand-in refused and kept its items; a fetch agrees with the file.
  ASSERT_TRUE(Fetch(service));
  EXPECT_EQ(before, Text(*Written(), "1002"));
}

// What the server accepted stays: a refusal after a clean success puts back
// the values of that success, not those from before it.
TEST_F(GrandSettingServiceTest, AFailureAfterASuccessKeepsWhatTheServerAccepted) {
  GrandSettingService* service = Service();
  GrandSettingServiceTestPeer peer(service);
  peer.Stage(StopPush(false));
  Done accepted;
  service->UploadToServer(Record(&accepted));
  ASSERT_TRUE(PumpUntil([&] { return accepted.calls > 0; }));
  ASSERT_TRUE(accepted.success);

  peer.Stage(StopPush(true));
  ASSERT_TRUE(server_.AddFaults("gid_set_global", R"([{"rsp_code": -1}])"));
  Done refused;
  service->UploadToServer(Record(&refused));
  ASSERT_TRUE(PumpUntil([&] { return refused.calls > 0; }));
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(SerializeMessageToBase64(StopPush(false)), Text(*Written(), "1002"));
  ASSERT_TRUE(Fetch(service));
  EXPECT_EQ(SerializeMessageToBase64(StopPush(false)), Text(*Written(), "1002"))
      << "the stand-in holds the accepted value too";
}

// Staged changes that no request carried yet reach the file when the
// service goes.
TEST_F(GrandSettingServiceTest, DestroyingTheServiceWritesThePendingChanges) {
  GrandSettingServiceTestPeer(Service()).Stage(StopPush(false));
  EXPECT_FALSE(base::PathExists(File()));
  manager_.reset();
  std::unique_ptr<base::DictionaryValue> file = Written();
  ASSERT_TRUE(file);
  EXPECT_EQ(SerializeMessageToBase64(StopPush(false)), Text(*file, "1002"));
}

// A file that is no JSON object is moved aside and the service starts
// empty; one that holds other values keeps them next to the fetched items.
TEST_F(GrandSettingServiceTest, BadAndForeignFiles) {
  Put(File(), "{ not json");
  GrandSettingService* service = Service();
  EXPECT_EQ("", service->storage->GetValue(TypedStorageKey<std::string>("1002")));
  ASSERT_TRUE(Fetch(service));
  std::unique_ptr<base::DictionaryValue> file = Written();
  ASSERT_TRUE(file);
  EXPECT_EQ((std::set<std::string>{"1002", "1012"}), Keys(*file));
  std::string aside;
  EXPECT_TRUE(base::ReadFileToString(File().ReplaceExtension("bad"), &aside));
  EXPECT_EQ("{ not json", aside);

  manager_.reset();
  Put(File(), R"({"1002": 7, "1012": "not base64 at all", "x": {"y": 1}})");
  service = Service();
  ASSERT_TRUE(Fetch(service));
  file = Written();
  ASSERT_TRUE(file);
  EXPECT_TRUE(profile_test::JsonToolAccepts(File()));
  EXPECT_EQ((std::set<std::string>{"1002", "1012", "x"}), Keys(*file));
  EXPECT_EQ(SerializeMessageToBase64(StopPush(true)), Text(*file, "1002"));
}

TEST_F(GrandSettingServiceTest, AReplyAfterTheServiceIsGoneIsDropped) {
  GrandSettingService* service = Service();
  ASSERT_TRUE(server_.AddFaults("key", R"([{"hold": true, "count": 2}])"));
  Done done;
  service->UpdateFromServer(Record(&done));
  service->RefreshFromServer();
  ASSERT_TRUE(PumpUntil([&] { return HeldKeyRequests() == 2u; }));
  manager_.reset();
  ASSERT_TRUE(server_.Release());
  ASSERT_TRUE(PumpUntil([&] { return SeenOf("key", 260).size() == 2u; }));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(0, done.calls);
  EXPECT_FALSE(base::PathExists(File())) << "nothing was stored";
}

}  // namespace
}  // namespace grand_setting_service_unittest
