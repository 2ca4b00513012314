#include "network/typed_key_value_storage.h"

#include <string>

#include "base/base64.h"
#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/thread.h"
#include "common/lumora_thread_impl.h"
#include "common/utility/message_base64.h"
#include "gtest/gtest.h"
#include "network/proto/net_flow_stat.pb.h"

namespace {

const TypedStorageKey<std::string> kName("name", "nobody");
const TypedStorageKey<std::string> kNested("net.server.host", "");
const TypedStorageKey<int> kCount("count", 7);
const TypedStorageKey<bool> kEnabled("enabled", true);

class TypedKeyValueStorageTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    path_ = dir_.GetPath().Append("store.json");
  }

  std::string FileText() {
    std::string text;
    base::ReadFileToString(path_, &text);
    return text;
  }

  void WriteFileText(const std::string& text) {
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(path_, text.data(), static_cast<int>(text.size())));
  }

  base::ScopedTempDir dir_;
  base::FilePath path_;
};

TEST_F(TypedKeyValueStorageTest, DefaultsUntilSetAndNothingCreated) {
  TypedKeyValueStorage storage(path_);
  EXPECT_EQ("nobody", storage.GetValue(kName));
  EXPECT_EQ(7, storage.GetIntValue(kCount));
  EXPECT_TRUE(storage.GetBoolValue(kEnabled));
  // An on-the-fly key has the empty default.
  EXPECT_EQ("", storage.GetValue(TypedStorageKey<std::string>("other")));
  storage.CommitPendingWrite();
  // Reading defaults wrote nothing: no file appeared.
  EXPECT_FALSE(base::PathExists(path_));
}

TEST_F(TypedKeyValueStorageTest, ValuesAreSeenAtOnceAndSurviveARestart) {
  {
    TypedKeyValueStorage storage(path_);
    storage.SetValue(kName, "alice");
    storage.SetValue(kNested, "10.0.0.1");
    storage.SetIntValue(kCount, -42);
    // Before any write reached the disk.
    EXPECT_EQ("alice", storage.GetValue(kName));
    EXPECT_EQ(-42, storage.GetIntValue(kCount));
    EXPECT_FALSE(base::PathExists(path_));
    bool done = false;
    storage.CommitPendingWrite(base::Bind([](bool* flag) { *flag = true; }, &done));
    EXPECT_TRUE(done);
  }
  EXPECT_EQ(R"({"count":-42,"name":"alice","net":{"server":{"host":"10.0.0.1"}}})",
            FileText());

  TypedKeyValueStorage reopened(path_);
  EXPECT_EQ("alice", reopened.GetValue(kName));
  EXPECT_EQ("10.0.0.1", reopened.GetValue(kNested));
  EXPECT_EQ(-42, reopened.GetIntValue(kCount));
}

TEST_F(TypedKeyValueStorageTest, PendingChangesAreWrittenWhenTheStorageGoes) {
  { TypedKeyValueStorage(path_).SetValue(kName, "bob"); }
  EXPECT_EQ("bob", TypedKeyValueStorage(path_).GetValue(kName));
}

TEST_F(TypedKeyValueStorageTest, RemoveValueBringsTheDefaultBack) {
  {
    TypedKeyValueStorage storage(path_);
    storage.SetIntValue(kCount, 3);
    storage.RemoveValue(kCount);
    // Removing an absent key changes nothing.
    storage.RemoveValue(kName);
    EXPECT_EQ(7, storage.GetIntValue(kCount));
    storage.SetValue(kName, "carol");
  }
  TypedKeyValueStorage reopened(path_);
  EXPECT_EQ(7, reopened.GetIntValue(kCount));
  EXPECT_EQ("carol", reopened.GetValue(kName));
}

TEST_F(TypedKeyValueStorageTest, CorruptFileStartsEmptyAndIsReplacedOnWrite) {
  WriteFileText("{\"name\": \"alice\", ");  // cut off mid-object
  {
    TypedKeyValueStorage storage(path_);
    EXPECT_EQ("nobody", storage.GetValue(kName));
    storage.SetValue(kName, "dave");
  }
  // The broken file was kept aside, the new one is sound.
  EXPECT_TRUE(base::PathExists(dir_.GetPath().Append("store.bad")));
  EXPECT_EQ("dave", TypedKeyValueStorage(path_).GetValue(kName));
}

TEST_F(TypedKeyValueStorageTest, ValuesOfAnotherTypeReadAsDefaultsOrText) {
  WriteFileText(R"({"name": 12, "count": "12", "enabled": 0, "other": true})");
  TypedKeyValueStorage storage(path_);
  // A text key reads numbers and booleans as their JSON text.
  EXPECT_EQ("12", storage.GetValue(kName));
  EXPECT_EQ("true", storage.GetValue(TypedStorageKey<std::string>("other")));
  EXPECT_EQ(7, storage.GetIntValue(kCount));
  EXPECT_TRUE(storage.GetBoolValue(kEnabled));

  WriteFileText(R"({"enabled": false})");
  EXPECT_FALSE(TypedKeyValueStorage(path_).GetBoolValue(kEnabled));
}

TEST_F(TypedKeyValueStorageTest, ProtobufValuesTravelAsBase64) {
  pb::NetFlowStat stat;
  pb::NetFlowStorage* day = stat.add_storage();
  day->set_time(1700000000);
  pb::NetFlowItem* item = day->add_item();
  item->set_statkey("total_flow");
  item->set_databytes(1ull << 40);
  const TypedStorageKey<std::string> key("kSettingHttpDns", "");
  {
    TypedKeyValueStorage storage(path_);
    storage.SetValue(key, SerializeMessageToBase64(stat));
  }
  TypedKeyValueStorage reopened(path_);
  const std::string text = reopened.GetValue(key);
  std::string bytes;
  ASSERT_TRUE(base::Base64Decode(text, &bytes));
  EXPECT_EQ(stat.SerializeAsString(), bytes);
  pb::NetFlowStat read_back = DeserializeMessageFromBase64<pb::NetFlowStat>(text);
  EXPECT_EQ(stat.SerializeAsString(), read_back.SerializeAsString());
}

TEST_F(TypedKeyValueStorageTest, FileIsWrittenOnThreadSeven) {
  base::MessageLoop loop;  // the owner's thread
  base::Thread io("IOThread");
  ASSERT_TRUE(io.Start());
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, io.task_runner());
  {
    TypedKeyValueStorage storage(path_);
    storage.SetValue(kName, "grace");
    // Thread 7 is busy: a write there has to wait, one here would not.
    base::WaitableEvent release(base::WaitableEvent::ResetPolicy::MANUAL,
                                base::WaitableEvent::InitialState::NOT_SIGNALED);
    io.task_runner()->PostTask(
        FROM_HERE, base::Bind(&base::WaitableEvent::Wait, base::Unretained(&release)));
    base::RunLoop run_loop;
    storage.CommitPendingWrite(run_loop.QuitClosure());
    EXPECT_FALSE(base::PathExists(path_));
    release.Signal();
    run_loop.Run();  // the reply comes once the write is done
    EXPECT_EQ(R"({"name":"grace"})", FileText());
  }
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  io.Stop();
}

class CountingObserver final : public base::PrefStore::Observer {
 public:
  void OnPrefValueChanged(const std::string& key) override { changed += key + ";"; }
  void OnInitializationCompleted(bool) override {}
  std::string changed;
};

TEST_F(TypedKeyValueStorageTest, ObserversHearChanges) {
  TypedKeyValueStorage storage(path_);
  CountingObserver observer;
  EXPECT_FALSE(storage.HasObservers());
  storage.AddObserver(&observer);
  EXPECT_TRUE(storage.HasObservers());
  storage.SetValue(kName, "erin");
  storage.SetIntValue(kCount, 1);
  storage.RemoveObserver(&observer);
  storage.SetValue(kName, "frank");
  EXPECT_EQ("name;count;", observer.changed);
}

}  // namespace
