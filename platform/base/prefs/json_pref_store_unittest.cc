#include "base/prefs/json_pref_store.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_number_test_util.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/test/own_file_damage.h"
#include "base/test/run_until_idle.h"
#include "base/threading/thread.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "base/values.h"

namespace base {
namespace {

constexpr uint32_t kFlags = WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS;

// Records the lines logged while it lives, as "SEVERITY message".
std::vector<std::string>* g_pref_store_log_lines = nullptr;

bool RecordPrefStoreLogLine(logging::LogSeverity severity, const char*, int,
                            logging::LogLine& line) {
  if (g_pref_store_log_lines) {
    g_pref_store_log_lines->push_back(std::string(logging::LogSeverityName(severity)) + " " +
                                      line.message());
  }
  return false;
}

class PrefStoreLogRecorder final {
 public:
  explicit PrefStoreLogRecorder(std::vector<std::string>* lines)
      : previous_(logging::GetLogMessageHandler()) {
    g_pref_store_log_lines = lines;
    logging::SetLogMessageHandler(&RecordPrefStoreLogLine);
  }
  ~PrefStoreLogRecorder() {
    logging::SetLogMessageHandler(previous_);
    g_pref_store_log_lines = nullptr;
  }
  PrefStoreLogRecorder(const PrefStoreLogRecorder&) = delete;
  PrefStoreLogRecorder& operator=(const PrefStoreLogRecorder&) = delete;

 private:
  const logging::LogMessageHandlerFunction previous_;
};

size_t CountLines(const std::vector<std::string>& lines, const std::string& severity,
                  const std::string& part) {
  size_t count = 0;
  for (const std::string& line : lines) {
    if (line.compare(0, severity.size() + 1, severity + " ") == 0 &&
        line.find(part) != std::string::npos) {
      ++count;
    }
  }
  return count;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& severity,
             const std::string& part) {
  return CountLines(lines, severity, part) > 0;
}

class RecordingObserver : public PrefStore::Observer {
 public:
  void OnPrefValueChanged(const std::string& key) override { changed.push_back(key); }
  void OnInitializationCompleted(bool succeeded) override {
    ++initialized;
    last_succeeded = succeeded;
  }

  std::vector<std::string> changed;
  int initialized = 0;
  bool last_succeeded = false;
};

class JsonPrefStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    file_ = temp_dir_.GetPath().Append("setting.json");
    bad_file_ = temp_dir_.GetPath().Append("setting.bad");
  }

  void WriteText(const FilePath& path, const std::string& text) {
    ASSERT_EQ(static_cast<int>(text.size()),
              WriteFile(path, text.data(), static_cast<int>(text.size())));
  }

  std::string ReadText(const FilePath& path) {
    std::string text;
    EXPECT_TRUE(ReadFileToString(path, &text)) << path;
    return text;
  }

  // A fresh store over |file_| that has read its file, as after a restart.
  scoped_refptr<JsonPrefStore> Open(PersistentPrefStore::PrefReadError expected,
                                    size_t bound = JsonPrefStore::kMaxFileSize) {
    auto store = MakeRefCounted<JsonPrefStore>(file_);
    store->SetMaxFileSizeForTesting(bound);
    EXPECT_EQ(expected, store->ReadPrefs());
    EXPECT_EQ(expected, store->GetReadError());
    EXPECT_TRUE(store->IsInitializationComplete());
    return store;
  }

  std::string GetString(const JsonPrefStore& store, const std::string& key) {
    const Value* value = nullptr;
    std::string text;
    if (!store.GetValue(key, &value) || !value->GetAsString(&text))
      return "<none>";
    return text;
  }

  ScopedTempDir temp_dir_;
  FilePath file_;
  FilePath bad_file_;
};

TEST_F(JsonPrefStoreTest, MissingFileStartsEmptyAndIsCreatedOnWrite) {
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NO_FILE);
  EXPECT_FALSE(store->ReadOnly());
  EXPECT_FALSE(store->GetValue("anything", nullptr));
  EXPECT_TRUE(store->GetValues()->empty());

  store->SetValue("vid", std::make_unique<Value>("42"), kFlags);
  EXPECT_EQ("42", GetString(*store, "vid"));  // Before any write.
  EXPECT_FALSE(PathExists(file_));            // Writes are batched...
  store->CommitPendingWrite();
  EXPECT_EQ("{\"vid\":\"42\"}", ReadText(file_));  // ...and committed on demand.

  store = nullptr;
  store = Open(PersistentPrefStore::PREF_READ_ERROR_NONE);
  EXPECT_EQ("42", GetString(*store, "vid"));
}

TEST_F(JsonPrefStoreTest, UnparsableFileIsMovedAsideAndStoreStartsEmpty) {
  const std::string damaged = "{\"vid\": \"42\", \"half";
  WriteText(file_, damaged);
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_JSON_PARSE);
  EXPECT_FALSE(store->ReadOnly());
  EXPECT_TRUE(store->GetValues()->empty());
  EXPECT_FALSE(PathExists(file_));
  EXPECT_EQ(damaged, ReadText(bad_file_));

  store->SetValue("vid", std::make_unique<Value>("7"), kFlags);
  store = nullptr;  // Commits on destruction.
  EXPECT_EQ("{\"vid\":\"7\"}", ReadText(file_));
  EXPECT_EQ(damaged, ReadText(bad_file_));

  store = Open(PersistentPrefStore::PREF_READ_ERROR_NONE);
  EXPECT_EQ("7", GetString(*store, "vid"));
}

// Each damaged file is set aside under a name of its own, the earlier
// copies kept as they were, up to eight.
TEST_F(JsonPrefStoreTest, RepeatedDamageKeepsEveryEarlierCopy) {
  const std::vector<std::string> names = {"setting.bad",   "setting-2.bad", "setting-3.bad",
                                          "setting-4.bad", "setting-5.bad", "setting-6.bad",
                                          "setting-7.bad", "setting-8.bad"};
  for (size_t damage = 0; damage < names.size(); ++damage) {
    SCOPED_TRACE(names[damage]);
    const std::string text = "damage " + std::to_string(damage);
    WriteText(file_, text);
    auto store = Open(damage == 0 ? PersistentPrefStore::PREF_READ_ERROR_JSON_PARSE
                                  : PersistentPrefStore::PREF_READ_ERROR_JSON_REPEAT);
    EXPECT_FALSE(store->ReadOnly());
    EXPECT_FALSE(PathExists(file_));
    store->SetValue("vid", std::make_unique<Value>("7"), kFlags);
    store = nullptr;
    EXPECT_EQ("{\"vid\":\"7\"}", ReadText(file_));
    for (size_t earlier = 0; earlier <= damage; ++earlier)
      EXPECT_EQ("damage " + std::to_string(earlier),
                ReadText(temp_dir_.GetPath().Append(names[earlier])));
  }

  // Past them the newest damage takes the last copy's place: the first
  // seven stay, and the store still saves (read-only, every change would
  // be lost at each start).
  for (const char* text : {"one damage too many", "and one more"}) {
    SCOPED_TRACE(text);
    std::vector<std::string> lines;
    WriteText(file_, text);
    {
      PrefStoreLogRecorder recorder(&lines);
      auto store = Open(PersistentPrefStore::PREF_READ_ERROR_JSON_REPEAT);
      EXPECT_FALSE(store->ReadOnly());
      store->SetValue("vid", std::make_unique<Value>("8"), kFlags);
    }
    EXPECT_TRUE(HasLine(lines, "WARNING", "in place of the copy there")) << testing::PrintToString(lines);
    EXPECT_EQ("{\"vid\":\"8\"}", ReadText(file_));
    EXPECT_EQ(text, ReadText(temp_dir_.GetPath().Append(names.back())));
    EXPECT_FALSE(PathExists(temp_dir_.GetPath().Append("setting-9.bad")));
    for (size_t earlier = 0; earlier + 1 < names.size(); ++earlier)
      EXPECT_EQ("damage " + std::to_string(earlier),
                ReadText(temp_dir_.GetPath().Append(names[earlier])));
  }
}

// A file over the bound, however sound its JSON, is set aside whole as a
// damaged one is, and the next such file goes beside it rather than over
// it. (Until now a valid file of 16 MiB + 1 byte or 20 MiB went to
// "setting.bad" and the next damage replaced it.)
TEST_F(JsonPrefStoreTest, AFileOverTheBoundIsSetAsideWholeAndKept) {
  constexpr size_t kBound = JsonPrefStore::kMaxFileSize;
  ASSERT_EQ(size_t{16} << 20, kBound);
  for (size_t size : {kBound + 1, size_t{20} << 20}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(DeleteFile(temp_dir_.GetPath(), true));
    ASSERT_TRUE(CreateDirectory(temp_dir_.GetPath()));
    const std::string head = "{\"vid\":\"42\",\"big\":\"";
    const std::string first = head + std::string(size - head.size() - 2, 'x') + "\"}";
    const std::string second = head + std::string(size - head.size() - 2, 'y') + "\"}";
    WriteText(file_, first);
    auto store = Open(PersistentPrefStore::PREF_READ_ERROR_FILE_OTHER);
    EXPECT_FALSE(store->ReadOnly());
    store->SetValue("vid", std::make_unique<Value>("7"), kFlags);
    store = nullptr;
    EXPECT_EQ("{\"vid\":\"7\"}", ReadText(file_));
    EXPECT_TRUE(ReadText(bad_file_) == first);

    WriteText(file_, second);
    store = Open(PersistentPrefStore::PREF_READ_ERROR_FILE_OTHER);
    store = nullptr;
    EXPECT_TRUE(ReadText(bad_file_) == first);
    EXPECT_TRUE(ReadText(temp_dir_.GetPath().Append("setting-2.bad")) == second);
  }
}

// The store never writes a file its reader would set aside: a set that
// would take the file past the bound is refused, named in a WARNING, and
// the store keeps the value its file holds. A file of exactly the bound
// takes changes that keep its size or shrink it. (Until now a file of
// exactly 16 MiB was 16,777,223 bytes after one change, set aside at the
// next start.)
TEST_F(JsonPrefStoreTest, TheFileNeverGrowsPastTheBound) {
  constexpr size_t kBound = JsonPrefStore::kMaxFileSize;
  const std::string head = "{\"big\":\"";
  const std::string tail = "\",\"vid\":\"1\"}";
  const std::string full = head + std::string(kBound - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(kBound, full.size());
  WriteText(file_, full);
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NONE);
  std::vector<std::string> lines;
  {
    PrefStoreLogRecorder recorder(&lines);
    store->SetValue("more", std::make_unique<Value>("x"), kFlags);
    store->SetValue("vid", std::make_unique<Value>("12"), kFlags);
    store->SetValue("net.proxy.host", std::make_unique<Value>(""), kFlags);
    store->CommitPendingWrite();
  }
  EXPECT_FALSE(store->GetValue("more", nullptr));
  EXPECT_EQ("1", GetString(*store, "vid"));
  EXPECT_FALSE(store->GetValue("net", nullptr));
  for (const char* key : {"\"more\"", "\"vid\"", "\"net.proxy.host\""})
    EXPECT_TRUE(HasLine(lines, "WARNING", key)) << key;
  EXPECT_TRUE(ReadText(file_) == full);

  // A change of the same size is saved; one that shrinks the file makes room.
  store->SetValue("vid", std::make_unique<Value>("2"), kFlags);
  store->CommitPendingWrite();
  const std::string same = full.substr(0, full.size() - 3) + "2\"}";
  EXPECT_TRUE(ReadText(file_) == same);
  store->SetValue("big", std::make_unique<Value>("short"), kFlags);
  store->SetValue("more", std::make_unique<Value>("x"), kFlags);
  store = nullptr;
  EXPECT_EQ("{\"big\":\"short\",\"more\":\"x\",\"vid\":\"2\"}", ReadText(file_));
}

// The store tells most sets apart from the bound without measuring the
// whole file: what it reckons a set may add is never less than what it
// adds, for keys and values that escape, nest or replace a value. At each
// row's edge the set fits when the file had just room for it, and is
// refused with one byte less; either way the file holds what the store
// holds.
TEST_F(JsonPrefStoreTest, TheReckoningOfASetNeverUndercountsItsGrowth) {
  constexpr size_t kBound = 4096;
  struct Row {
    const char* key;
    const char* prior;  // the key's value before the set, or null
    const char* value;
  };
  const Row kRows[] = {
      {"plain", nullptr, "v"},
      {"a.b.c", nullptr, "nested parents made on the way"},
      {"\x01<\x7f\"\\", nullptr, "\x02\x1f\xff</script>"},
      {"vid", "1", "a longer value in place of a short one"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.key);
    for (size_t over_by : {size_t{0}, size_t{1}}) {
      SCOPED_TRACE(over_by);
      // The file before the set, sized so that after it the file is the
      // bound plus |over_by|.
      DictionaryValue before;
      before.SetString("filler", "");
      if (row.prior)
        before.SetString(row.key, row.prior);
      std::unique_ptr<DictionaryValue> after = before.CreateDeepCopy();
      after->SetString(row.key, row.value);
      std::string json;
      ASSERT_TRUE(JSONWriter::Write(*after, &json));
      before.SetString("filler", std::string(kBound + over_by - json.size(), 'f'));
      ASSERT_TRUE(JSONWriter::Write(before, &json));
      WriteText(file_, json);

      auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NONE, kBound);
      store->SetValue(row.key, std::make_unique<Value>(row.value), kFlags);
      const std::unique_ptr<DictionaryValue> held = store->GetValues();
      store = nullptr;
      std::string written;
      ASSERT_TRUE(JSONWriter::Write(*held, &written));
      EXPECT_TRUE(ReadText(file_) == written);
      EXPECT_LE(written.size(), kBound);
      std::string value;
      EXPECT_EQ(over_by == 0, held->GetString(row.key, &value) && value == row.value);
    }
  }
}

// A value changed in place past the bound is named in a WARNING and kept
// in memory unsaved: the file keeps its last contents, and no retry comes
// of it, until the value shrinks again.
TEST_F(JsonPrefStoreTest, AValueChangedInPlacePastTheBoundIsNotSaved) {
  constexpr size_t kBound = 64;
  MessageLoop loop;
  ScopedMockTimeMessageLoopTaskRunner mock;
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NO_FILE, kBound);
  store->SetValue("list", std::make_unique<ListValue>(), kFlags);
  store->CommitPendingWrite();
  ASSERT_EQ("{\"list\":[]}", ReadText(file_));

  Value* value = nullptr;
  ListValue* list = nullptr;
  ASSERT_TRUE(store->GetMutableValue("list", &value));
  ASSERT_TRUE(value->GetAsList(&list));
  std::vector<std::string> lines;
  {
    PrefStoreLogRecorder recorder(&lines);
    list->AppendString(std::string(kBound, 'x'));
    store->ReportValueChanged("list", kFlags);
    store->CommitPendingWrite();
    mock->FastForwardUntilNoTasksRemain();
  }
  EXPECT_TRUE(HasLine(lines, "WARNING", "\"list\"")) << testing::PrintToString(lines);
  EXPECT_EQ(1u, CountLines(lines, "WARNING", "no data to write")) << testing::PrintToString(lines);
  EXPECT_EQ("{\"list\":[]}", ReadText(file_));
  EXPECT_EQ(1u, list->GetSize());

  list->Clear();
  list->AppendString("y");
  store->ReportValueChanged("list", kFlags);
  store->CommitPendingWrite();
  EXPECT_EQ("{\"list\":[\"y\"]}", ReadText(file_));
}

// A value grown in place near the bound is measured when it is reported:
// a set it leaves no room for is refused, and the grown value is saved.
// (Measured only by what the sets add, the stale measure let the set in,
// and the write past the bound then left every change unsaved.)
TEST_F(JsonPrefStoreTest, AValueGrownInPlaceNearTheBoundLeavesNoRoomForASet) {
  constexpr size_t kBound = 256;
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NO_FILE, kBound);
  store->SetValue("list", std::make_unique<ListValue>(), kFlags);
  store->CommitPendingWrite();
  Value* value = nullptr;
  ListValue* list = nullptr;
  ASSERT_TRUE(store->GetMutableValue("list", &value));
  ASSERT_TRUE(value->GetAsList(&list));
  list->AppendString(std::string(kBound - 40, 'g'));
  store->ReportValueChanged("list", kFlags);
  std::vector<std::string> lines;
  {
    PrefStoreLogRecorder recorder(&lines);
    store->SetValue("more", std::make_unique<Value>(std::string(30, 'm')), kFlags);
  }
  EXPECT_FALSE(store->GetValue("more", nullptr));
  EXPECT_TRUE(HasLine(lines, "WARNING", "\"more\"")) << testing::PrintToString(lines);
  store->SetValue("v", std::make_unique<Value>(1), kFlags);
  store = nullptr;
  const std::string written = ReadText(file_);
  EXPECT_NE(std::string::npos, written.find(std::string(kBound - 40, 'g'))) << written;
  EXPECT_NE(std::string::npos, written.find("\"v\":1")) << written;
  EXPECT_LE(written.size(), kBound);
}

// The measure follows removals exactly, the objects they leave empty too:
// after each removal a set that takes the file to the bound fits, and one
// byte more does not.
TEST_F(JsonPrefStoreTest, TheMeasureFollowsRemovalsExactly) {
  constexpr size_t kBound = 4096;
  const struct {
    const char* removed;
    const char* file;  // before the removal, beside "filler"
  } kRows[] = {
      {"a", "\"a\":\"x\""},
      {"n.b.c", "\"n\":{\"b\":{\"c\":[1,2]}}"},
      {"n.b.c", "\"n\":{\"b\":{\"c\":true,\"d\":1},\"e\":2}"},
      {"\x01\"k", "\"\\u0001\\\"k\":\"\\u0002\""},
      {"absent", "\"a\":1"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.removed);
    // What the removal frees, measured by the writer's own JSON.
    DictionaryValue probe;
    {
      std::unique_ptr<Value> read =
          JSONReader::Read(std::string("{") + row.file + ",\"filler\":\"\"}");
      ASSERT_TRUE(read && read->is_dict());
      probe.Set("all", std::move(read));
    }
    DictionaryValue* before = nullptr;
    ASSERT_TRUE(probe.GetDictionary("all", &before));
    std::string json;
    ASSERT_TRUE(JSONWriter::Write(*before, &json));
    const size_t size_before = json.size();
    before->RemovePath(row.removed, nullptr);
    ASSERT_TRUE(JSONWriter::Write(*before, &json));
    const size_t shrink = size_before - json.size();
    // A set after it that needs what was freed and more, so the file
    // before the removal fits.
    const std::string set(shrink + 16, 'v');
    const size_t set_adds = std::string(",\"z\":\"\"").size() + set.size();
    for (size_t over_by : {size_t{0}, size_t{1}}) {
      SCOPED_TRACE(over_by);
      const std::string filler(kBound + over_by - set_adds - json.size(), 'f');
      WriteText(file_, std::string("{") + row.file + ",\"filler\":\"" + filler + "\"}");
      auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NONE, kBound);
      store->RemoveValue(row.removed, kFlags);
      store->SetValue("z", std::make_unique<Value>(set), kFlags);
      EXPECT_EQ(over_by == 0, store->GetValue("z", nullptr));
      const std::unique_ptr<DictionaryValue> held = store->GetValues();
      store = nullptr;
      std::string written;
      ASSERT_TRUE(JSONWriter::Write(*held, &written));
      EXPECT_TRUE(ReadText(file_) == written);
      EXPECT_LE(written.size(), kBound);
    }
  }
}

// A settings file that cannot be read now (no descriptor left even for
// the opener's first open, or for its second; the opener's stand-in for
// it) is kept as it is and never written over while it cannot be read; a
// change of that run is saved on top of its values once it reads (here at
// the store's end), and the next start reads both. (Read as "not a
// regular file", the first open's failure had it set aside and every value
// lost; read-only for the whole run, the store lost the change.)
TEST_F(JsonPrefStoreTest, AFileThatCannotBeReadNowIsKeptForTheNextStart) {
  const std::string stored = "{\"kept\":\"yes\",\"vid\":\"42\"}";
  for (int left : {0, 1, -1}) {
    SCOPED_TRACE(left < 0 ? "opens failing for a test" : std::to_string(left) + " descriptors left");
    WriteText(file_, stored);
    EXPECT_TRUE(test::RunInChild([&]() -> std::string {
      // The same calls once before the limit: the undefined-behaviour
      // checker needs descriptors to look at a type the first time.
      auto warm = MakeRefCounted<JsonPrefStore>(temp_dir_.GetPath().Append("other.json"));
      warm->ReadPrefs();
      warm->SetValue("vid", std::make_unique<Value>("7"), kFlags);
      warm = nullptr;
      PersistentPrefStore::PrefReadError read;
      bool read_only = false;
      bool empty = false;
      auto store = MakeRefCounted<JsonPrefStore>(file_);
      {
        std::unique_ptr<test::ScopedDescriptorsLeft> limit;
        std::unique_ptr<test::ScopedOwnFilesUnreadable> failing;
        if (left < 0) {
          failing = std::make_unique<test::ScopedOwnFilesUnreadable>();
        } else {
          limit = std::make_unique<test::ScopedDescriptorsLeft>(left);
          if (!limit->ok())
            return "cannot lower the descriptor limit";
        }
        read = store->ReadPrefs();
        read_only = store->ReadOnly();
        empty = store->GetValues()->empty();
        if (read == PersistentPrefStore::PREF_READ_ERROR_FILE_OTHER && read_only && empty) {
          store->SetValue("vid", std::make_unique<Value>("7"), kFlags);
          store->CommitPendingWrite();
        }
      }
      if (read != PersistentPrefStore::PREF_READ_ERROR_FILE_OTHER || !read_only || !empty)
        return "read as " + std::to_string(read);
      if (ReadText(file_) != stored || PathExists(bad_file_))
        return "the file was set aside or written over while it could not be read";
      store = nullptr;
      store = MakeRefCounted<JsonPrefStore>(file_);
      if (store->ReadPrefs() != PersistentPrefStore::PREF_READ_ERROR_NONE ||
          GetString(*store, "kept") != "yes" || GetString(*store, "vid") != "7")
        return "the next start does not read the file's values and the change";
      return "";
    }));
  }
}

// One call of the reader (the open, the reopen, a read, the look) meets an
// error that passes, once, as a network folder's while it reconnects: the
// file is kept as it is, the changes of that run (a set, a removal) are
// saved on top of its values, and the next start reads them all. (Taken
// for lasting, the file was set aside as ".bad" and every setting reset;
// read-only for the run, its changes were lost.)
TEST_F(JsonPrefStoreTest, AnErrorThatPassesKeepsTheFileAndTheRunsChanges) {
  const std::string stored = "{\"gone\":\"x\",\"kept\":\"yes\",\"vid\":\"42\"}";
  for (const int error : test::kPassingOwnFileErrors) {
    for (const OwnFileCall call : test::kOwnFileCalls) {
      SCOPED_TRACE(std::string(test::OwnFileCallName(call)) + " fails with " + strerror(error));
      ASSERT_TRUE(DeleteFile(temp_dir_.GetPath(), true));
      ASSERT_TRUE(CreateDirectory(temp_dir_.GetPath()));
      WriteText(file_, stored);
      FailOwnFileCallOnceForTesting(call, file_.BaseName().value(), error);
      auto store = MakeRefCounted<JsonPrefStore>(file_);
      EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_FILE_OTHER, store->ReadPrefs());
      ASSERT_TRUE(OwnFileCallFailureMetForTesting());
      EXPECT_TRUE(store->GetValues()->empty());
      EXPECT_EQ(stored, ReadText(file_));
      EXPECT_FALSE(PathExists(bad_file_));
      store->SetValue("vid", std::make_unique<Value>("7"), kFlags);
      store->RemoveValue("gone", kFlags);
      store = nullptr;
      store = Open(PersistentPrefStore::PREF_READ_ERROR_NONE);
      EXPECT_EQ("yes", GetString(*store, "kept"));
      EXPECT_EQ("7", GetString(*store, "vid"));
      EXPECT_FALSE(store->GetValue("gone", nullptr));
      EXPECT_FALSE(PathExists(bad_file_));
    }
  }
}

// A start that met a passing refusal reads the file again before it
// writes a change: from a task, 5 s after its last try and not a
// millisecond sooner. The run's changes go on top of the file's values,
// nested ones too (a set inside an object the file holds keeps the
// object's other members; a removal takes one from it); observers hear of
// the values they had not seen; then the store writes as ever.
TEST_F(JsonPrefStoreTest, AChangeAfterAPassingRefusalReadsTheFileAgainAndMergesIt) {
  MessageLoop loop;
  ScopedMockTimeMessageLoopTaskRunner mock;
  WriteText(file_, "{\"a\":{\"b\":1,\"c\":2},\"kept\":\"yes\",\"x\":1}");
  FailOwnFileCallOnceForTesting(OwnFileCall::kOpen, file_.BaseName().value(), ENOTCONN);
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_FILE_OTHER);
  EXPECT_TRUE(store->ReadOnly());
  RecordingObserver observer;
  store->AddObserver(&observer);
  store->SetValue("a.d", std::make_unique<Value>(3), kFlags);
  store->RemoveValue("a.b", kFlags);
  store->RemoveValue("x", kFlags);
  store->SetValue("vid", std::make_unique<Value>("7"), kFlags);
  mock->FastForwardBy(OwnFileRetryPacer::kInterval - TimeDelta::FromMilliseconds(1));
  EXPECT_FALSE(store->GetValue("kept", nullptr)) << "read again sooner than the pacer allows";
  mock->FastForwardBy(TimeDelta::FromMilliseconds(1));
  EXPECT_EQ("yes", GetString(*store, "kept"));
  EXPECT_FALSE(store->ReadOnly());
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_NONE, store->GetReadError());
  std::string merged;
  ASSERT_TRUE(JSONWriter::Write(*store->GetValues(), &merged));
  EXPECT_EQ("{\"a\":{\"c\":2,\"d\":3},\"kept\":\"yes\",\"vid\":\"7\"}", merged);
  EXPECT_NE(observer.changed.end(),
            std::find(observer.changed.begin(), observer.changed.end(), "kept"));
  mock->FastForwardUntilNoTasksRemain();
  EXPECT_EQ(merged, ReadText(file_));
  store->RemoveObserver(&observer);
}

// What the start could not read may be gone or damaged by the time it
// reads again (here at the store's end, with a read-again still waiting on
// its timer): gone, the run's changes make the file; damaged, it is set
// aside as ".bad" as at a start, and the run's changes are saved.
TEST_F(JsonPrefStoreTest, AFileGoneOrDamagedAtTheReadAgainTakesTheRunsChanges) {
  MessageLoop loop;
  ScopedMockTimeMessageLoopTaskRunner mock;
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "gone");
    ASSERT_TRUE(DeleteFile(temp_dir_.GetPath(), true));
    ASSERT_TRUE(CreateDirectory(temp_dir_.GetPath()));
    WriteText(file_, "{\"kept\":\"yes\"}");
    FailOwnFileCallOnceForTesting(OwnFileCall::kRead, file_.BaseName().value(), ECONNRESET);
    auto store = Open(PersistentPrefStore::PREF_READ_ERROR_FILE_OTHER);
    store->SetValue("vid", std::make_unique<Value>("7"), kFlags);
    EXPECT_NE(0u, mock->GetPendingTaskCount());
    if (damaged)
      WriteText(file_, "{\"half");
    else
      ASSERT_TRUE(DeleteFile(file_, false));
    store = nullptr;
    EXPECT_EQ("{\"vid\":\"7\"}", ReadText(file_));
    EXPECT_EQ(damaged, PathExists(bad_file_));
    mock->FastForwardUntilNoTasksRemain();
  }
}

// A share that stays down for the whole run: a burst of changes and
// commits reads the file at most once per 5 s and only while changes
// wait, never writes over it, and the store's end tries once more; the
// next start reads the file as it was.
TEST_F(JsonPrefStoreTest, AFileThatStaysUnreadableIsReadAtAPaceAndNeverWrittenOver) {
  const std::string stored = "{\"kept\":\"yes\"}";
  WriteText(file_, stored);
  EXPECT_TRUE(test::RunInChild([&]() -> std::string {
    MessageLoop loop;
    ScopedMockTimeMessageLoopTaskRunner mock;
    std::vector<std::string> lines;
    {
      test::ScopedOwnFilesUnreadable unreadable(file_.BaseName().value());
      PrefStoreLogRecorder recorder(&lines);
      auto store = MakeRefCounted<JsonPrefStore>(file_);
      store->ReadPrefs();
      for (int change = 0; change < 100; ++change) {
        store->SetValue("count", std::make_unique<Value>(change), kFlags);
        store->CommitPendingWrite();
      }
      mock->FastForwardBy(OwnFileRetryPacer::kInterval * 3);
      for (int change = 0; change < 100; ++change) {
        store->SetValue("count", std::make_unique<Value>(-change), kFlags);
        store->CommitPendingWrite();
      }
      mock->FastForwardBy(TimeDelta::FromHours(1));
      if (!store->ReadOnly())
        return "the store writes over a file it did not read";
      bool replied = true;
      store->CommitPendingWriteAndReply(
          Bind([](bool* out, bool written) { *out = written; }, &replied));
      if (replied)
        return "a commit says it wrote";
      store = nullptr;
    }
    // At the start, once 5 s on, once after the second burst, at the
    // commit that wants a reply (an hour on), at the end.
    const size_t reads = CountLines(lines, "ERROR", "cannot read preferences file");
    if (reads != 5)
      return "the file was read " + std::to_string(reads) + " times: " + testing::PrintToString(lines);
    if (ReadText(file_) != stored || PathExists(bad_file_))
      return "the file was written over or set aside";
    return "";
  }));
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NONE);
  EXPECT_EQ("yes", GetString(*store, "kept"));
}

// A settings file that can never be read as it stands (another user's, as
// a run under sudo leaves it, or one whose mode denies its owner) is set
// aside as damage is, and the store starts empty and saves its changes, at
// this start and the next. (It used to be kept and the store read-only, so
// every change was lost at every start.) Where it cannot even be moved
// (the folder is another user's too), it stays, the store never writes,
// and says so.
TEST_F(JsonPrefStoreTest, AFileThatCanNeverBeReadIsSetAsideAndTheStoreSaves) {
  if (!test::CanActAsSecondUser())
    GTEST_SKIP() << test::kSecondUserSkipReason;
  const std::string stored = "{\"vid\":\"42\"}";
  for (bool others : {true, false}) {
    SCOPED_TRACE(others ? "another user's file" : "a mode that denies its owner");
    ASSERT_TRUE(DeleteFile(temp_dir_.GetPath(), true));
    ASSERT_TRUE(CreateDirectory(temp_dir_.GetPath()));
    WriteText(file_, stored);
    ASSERT_TRUE(test::GiveToSecondUser(temp_dir_.GetPath().value()));
    if (others) {
      ASSERT_TRUE(test::MakeFileOfAnotherUser(file_.value()));
    } else {
      ASSERT_EQ(0, chmod(file_.value().c_str(), 0000));
    }
    EXPECT_TRUE(test::RunAsSecondUser([&]() -> std::string {
      auto store = MakeRefCounted<JsonPrefStore>(file_);
      if (store->ReadPrefs() != PersistentPrefStore::PREF_READ_ERROR_ACCESS_DENIED)
        return "read as " + std::to_string(store->GetReadError());
      if (store->ReadOnly() || !store->GetValues()->empty())
        return "the store is read-only or not empty";
      store->SetValue("vid", std::make_unique<Value>("7"), kFlags);
      store = nullptr;
      for (int start = 1; start <= 2; ++start) {
        store = MakeRefCounted<JsonPrefStore>(file_);
        if (store->ReadPrefs() != PersistentPrefStore::PREF_READ_ERROR_NONE ||
            GetString(*store, "vid") != "7")
          return "start " + std::to_string(start) + " does not read the change";
        store = nullptr;
      }
      return "";
    }));
    EXPECT_EQ(stored, ReadText(bad_file_));
  }

  // Another user's file in another user's folder: it stays, never written.
  ASSERT_TRUE(DeleteFile(temp_dir_.GetPath(), true));
  ASSERT_TRUE(CreateDirectory(temp_dir_.GetPath()));
  WriteText(file_, stored);
  ASSERT_EQ(0, chmod(file_.value().c_str(), 0600));
  ASSERT_EQ(0, chmod(temp_dir_.GetPath().value().c_str(), 0755));
  EXPECT_TRUE(test::RunAsSecondUser([&]() -> std::string {
    std::vector<std::string> lines;
    auto store = MakeRefCounted<JsonPrefStore>(file_);
    {
      PrefStoreLogRecorder recorder(&lines);
      store->ReadPrefs();
      if (!store->ReadOnly())
        return "the store writes";
      store->SetValue("vid", std::make_unique<Value>("7"), kFlags);
      store = nullptr;
    }
    if (!HasLine(lines, "ERROR", "will not write"))
      return "no line says the store will not write";
    return "";
  }));
  EXPECT_EQ(stored, ReadText(file_));
  EXPECT_FALSE(PathExists(bad_file_));
}

// A sandbox that filters the no-replace rename out (a seccomp filter in a
// child): a damaged file is still set aside, and the store saves. (Without
// the fallback the store went read-only and lost every later change.)
TEST_F(JsonPrefStoreTest, ADamagedFileIsSetAsideWhereTheNoReplaceRenameIsRefused) {
  WriteText(file_, "{\"half");
  WriteText(bad_file_, "earlier");
  EXPECT_TRUE(test::RunInChild([&]() -> std::string {
    if (!test::RefuseSystemCall(__NR_renameat2, EPERM))
      return "no seccomp filter here";
    auto store = MakeRefCounted<JsonPrefStore>(file_);
    if (store->ReadPrefs() != PersistentPrefStore::PREF_READ_ERROR_JSON_REPEAT || store->ReadOnly())
      return "the damaged file was not set aside";
    store->SetValue("vid", std::make_unique<Value>("7"), kFlags);
    store = nullptr;
    if (ReadText(file_) != "{\"vid\":\"7\"}")
      return "the change was not saved";
    return "";
  }));
  EXPECT_EQ("earlier", ReadText(bad_file_));
  EXPECT_EQ("{\"half", ReadText(temp_dir_.GetPath().Append("setting-2.bad")));
}

// A FIFO, a link to /dev/zero or a file far larger than preferences in the
// file's place is a damaged file: the read returns at once, it is moved
// aside, and the store starts empty and saves its changes. (A directory
// there is kept, as an unreadable file is: above.) The FIFO's open used to
// hold the start for good, and /dev/zero to be read without end.
TEST_F(JsonPrefStoreTest, AFileThatIsNoRegularFileIsMovedAside) {
  for (test::OwnFileDamage damage : test::OwnFileDamagesHere()) {
    if (damage == test::OwnFileDamage::kDirectory)
      continue;
    SCOPED_TRACE(test::OwnFileDamageName(damage));
    EXPECT_TRUE(test::RunInChild([&]() -> std::string {
      if (!test::PlaceOwnFileDamage(file_.value(), damage, 16 << 20))
        return "cannot place the file";
      auto store = MakeRefCounted<JsonPrefStore>(file_);
      if (store->ReadPrefs() != PersistentPrefStore::PREF_READ_ERROR_FILE_OTHER)
        return "the damaged file read as " + std::to_string(store->GetReadError());
      if (store->ReadOnly() || !store->GetValues()->empty())
        return "the store is read-only or not empty";
      struct stat info;
      if (lstat(file_.value().c_str(), &info) == 0 || lstat(bad_file_.value().c_str(), &info) != 0)
        return "the damaged file was not moved aside";
      store->SetValue("vid", std::make_unique<Value>("7"), kFlags);
      store = nullptr;  // commits
      store = MakeRefCounted<JsonPrefStore>(file_);
      if (store->ReadPrefs() != PersistentPrefStore::PREF_READ_ERROR_NONE ||
          GetString(*store, "vid") != "7")
        return "the change was not saved";
      return "";
    }));
    ASSERT_TRUE(DeleteFile(file_, false));
    ASSERT_TRUE(DeleteFile(bad_file_, false));
  }
}

TEST_F(JsonPrefStoreTest, StoreWithoutFileKeepsValuesInMemory) {
  auto owned = MakeRefCounted<JsonPrefStore>(FilePath());
  JsonPrefStore& store = *owned;
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_FILE_NOT_SPECIFIED, store.ReadPrefs());
  EXPECT_TRUE(store.ReadOnly());
  store.SetValue("k", std::make_unique<Value>(1), kFlags);
  store.CommitPendingWrite();
  EXPECT_TRUE(store.GetValue("k", nullptr));
}

TEST_F(JsonPrefStoreTest, ValuesOfEveryKindSurviveARestart) {
  WriteText(file_, "\xEF\xBB\xBF{\"kept\": {\"deep\": [1, 2.5, \"x\"]}}");
  {
    auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NONE);
    store->SetValue("s", std::make_unique<Value>("text"), kFlags);
    store->SetValue("i", std::make_unique<Value>(-3), kFlags);
    store->SetValue("b", std::make_unique<Value>(false), kFlags);
    store->SetValue("d", std::make_unique<Value>(0.25), kFlags);
    // Dotted names address nested objects.
    store->SetValue("net.proxy.host", std::make_unique<Value>("h"), kFlags);
  }
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NONE);
  EXPECT_EQ(
      "{\"b\":false,\"d\":0.25,\"i\":-3,\"kept\":{\"deep\":[1,2.5,\"x\"]},"
      "\"net\":{\"proxy\":{\"host\":\"h\"}},\"s\":\"text\"}",
      ReadText(file_));
  EXPECT_EQ("h", GetString(*store, "net.proxy.host"));
  const Value* deep = nullptr;
  ASSERT_TRUE(store->GetValue("kept.deep", &deep));
  EXPECT_TRUE(deep->is_list());
}

TEST_F(JsonPrefStoreTest, ChangesNotifyObserversOnlyWhenSomethingChanged) {
  auto store = MakeRefCounted<JsonPrefStore>(file_);
  RecordingObserver observer;
  EXPECT_FALSE(store->HasObservers());
  store->AddObserver(&observer);
  EXPECT_TRUE(store->HasObservers());
  EXPECT_FALSE(store->IsInitializationComplete());
  store->ReadPrefs();
  EXPECT_EQ(1, observer.initialized);
  EXPECT_TRUE(observer.last_succeeded);

  store->SetValue("a", std::make_unique<Value>(1), kFlags);
  store->CommitPendingWrite();
  ASSERT_TRUE(PathExists(file_));
  ASSERT_TRUE(DeleteFile(file_, false));

  // An equal value is no change: no notice and nothing to write.
  store->SetValue("a", std::make_unique<Value>(1), kFlags);
  store->CommitPendingWrite();
  EXPECT_FALSE(PathExists(file_));
  // Another type is a change.
  store->SetValue("a", std::make_unique<Value>(1.0), kFlags);
  store->RemoveValue("a", kFlags);
  store->RemoveValue("a", kFlags);  // Already gone: no notice.
  EXPECT_EQ((std::vector<std::string>{"a", "a", "a"}), observer.changed);
  bool done = false;
  store->CommitPendingWrite(Bind([](bool* flag) { *flag = true; }, &done));
  EXPECT_TRUE(done);
  EXPECT_EQ("{}", ReadText(file_));

  // Silent sets are written but not announced.
  store->SetValueSilently("quiet", std::make_unique<Value>(2), kFlags);
  EXPECT_EQ(3u, observer.changed.size());
  store->CommitPendingWrite();
  EXPECT_EQ("{\"quiet\":2}", ReadText(file_));

  store->RemoveObserver(&observer);
  EXPECT_FALSE(store->HasObservers());
  store->SetValue("b", std::make_unique<Value>(1), kFlags);
  EXPECT_EQ(3u, observer.changed.size());
}

// An observer may change the observer list from inside a notice: one that
// is removed is not told any more, one that is added hears the next notice.
TEST_F(JsonPrefStoreTest, ObserversMayComeAndGoDuringANotice) {
  class ListChangingObserver final : public RecordingObserver {
   public:
    void OnPrefValueChanged(const std::string& key) override {
      RecordingObserver::OnPrefValueChanged(key);
      store->RemoveObserver(to_remove);
      store->AddObserver(to_add);
    }
    JsonPrefStore* store = nullptr;
    PrefStore::Observer* to_remove = nullptr;
    PrefStore::Observer* to_add = nullptr;
  };
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NO_FILE);
  ListChangingObserver changer;
  RecordingObserver removed;
  RecordingObserver added;
  changer.store = store.get();
  changer.to_remove = &removed;
  changer.to_add = &added;
  store->AddObserver(&changer);
  store->AddObserver(&removed);
  store->AddObserver(&changer);  // Once only.

  store->SetValue("a", std::make_unique<Value>(1), kFlags);
  EXPECT_EQ(std::vector<std::string>{"a"}, changer.changed);
  EXPECT_TRUE(removed.changed.empty());
  EXPECT_TRUE(added.changed.empty());

  store->SetValue("b", std::make_unique<Value>(1), kFlags);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), changer.changed);
  EXPECT_TRUE(removed.changed.empty());
  EXPECT_EQ(std::vector<std::string>{"b"}, added.changed);

  store->RemoveObserver(&changer);
  store->RemoveObserver(&added);
  EXPECT_FALSE(store->HasObservers());

  // The last observer leaving inside its notice leaves none behind.
  class LeavingObserver final : public RecordingObserver {
   public:
    void OnPrefValueChanged(const std::string& key) override {
      RecordingObserver::OnPrefValueChanged(key);
      store->RemoveObserver(this);
      store_has_observers = store->HasObservers();
    }
    JsonPrefStore* store = nullptr;
    bool store_has_observers = true;
  };
  LeavingObserver leaving;
  leaving.store = store.get();
  store->AddObserver(&leaving);
  store->SetValue("c", std::make_unique<Value>(1), kFlags);
  EXPECT_EQ(std::vector<std::string>{"c"}, leaving.changed);
  EXPECT_FALSE(leaving.store_has_observers);
}

TEST_F(JsonPrefStoreTest, RemovingANestedValuePrunesEmptyParents) {
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NO_FILE);
  store->SetValue("a.b.c", std::make_unique<Value>(1), kFlags);
  store->SetValue("a.x", std::make_unique<Value>(2), kFlags);
  store->RemoveValue("a.b.c", kFlags);
  store->CommitPendingWrite();
  EXPECT_EQ("{\"a\":{\"x\":2}}", ReadText(file_));
}

TEST_F(JsonPrefStoreTest, MutableValuesAreWrittenAfterReport) {
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NO_FILE);
  auto list = std::make_unique<ListValue>();
  list->AppendInteger(1);
  store->SetValue("list", std::move(list), kFlags);
  store->CommitPendingWrite();

  Value* value = nullptr;
  ASSERT_TRUE(store->GetMutableValue("list", &value));
  ListValue* mutable_list = nullptr;
  ASSERT_TRUE(value->GetAsList(&mutable_list));
  mutable_list->AppendInteger(2);
  store->ReportValueChanged("list", kFlags);
  store->CommitPendingWrite();
  EXPECT_EQ("{\"list\":[1,2]}", ReadText(file_));
}

// The store's writes happen on its file thread; the completion of a commit
// comes back to the committing thread after the write, and the last
// reference going commits what is pending.
TEST_F(JsonPrefStoreTest, WritesOnTheFileThreadAndRepliesAfterTheWrite) {
  MessageLoop loop;
  Thread file_thread("JsonPrefStoreTestFileThread");
  ASSERT_TRUE(file_thread.Start());
  auto store = MakeRefCounted<JsonPrefStore>(file_, file_thread.task_runner());
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_NO_FILE, store->ReadPrefs());
  store->SetValue("a", std::make_unique<Value>("1"),
                  WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);

  RunLoop run_loop;
  bool file_written_at_reply = false;
  store->CommitPendingWrite(Bind(
      [](const FilePath& path, bool* written, const Closure& quit) {
        *written = PathExists(path);
        quit.Run();
      },
      file_, &file_written_at_reply, run_loop.QuitClosure()));
  run_loop.Run();
  EXPECT_TRUE(file_written_at_reply);

  store->SetValue("b", std::make_unique<Value>("2"),
                  WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  store = nullptr;
  ASSERT_TRUE(test::RunThreadUntilIdle(&file_thread));
  auto reopened = Open(PersistentPrefStore::PREF_READ_ERROR_NONE);
  EXPECT_EQ("1", GetString(*reopened, "a"));
  EXPECT_EQ("2", GetString(*reopened, "b"));
}


// One value the writer cannot write (a caller's NaN or infinity, set or
// changed in place) never stops the saving of the others: it is dropped
// at the save with a WARNING naming its key, and later changes are saved.
TEST_F(JsonPrefStoreTest, AValueThatCannotBeWrittenIsDroppedAndLaterChangesAreSaved) {
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NO_FILE);
  store->SetValue("a", std::make_unique<Value>(1), kFlags);
  store->CommitPendingWrite();
  std::vector<std::string> lines;
  {
    PrefStoreLogRecorder recorder(&lines);
    store->SetValue("net.nan", std::make_unique<Value>(std::nan("")), kFlags);
    auto list = std::make_unique<ListValue>();
    list->AppendInteger(1);
    store->SetValue("list", std::move(list), kFlags);
    Value* value = nullptr;
    ListValue* in_place = nullptr;
    ASSERT_TRUE(store->GetMutableValue("list", &value));
    ASSERT_TRUE(value->GetAsList(&in_place));
    in_place->AppendDouble(-HUGE_VAL);
    store->ReportValueChanged("list", kFlags);
    store->CommitPendingWrite();
  }
  EXPECT_EQ("{\"a\":1,\"list\":[1]}", ReadText(file_));
  EXPECT_FALSE(store->GetValue("net.nan", nullptr));
  EXPECT_TRUE(HasLine(lines, "WARNING", "net.nan")) << testing::PrintToString(lines);
  EXPECT_TRUE(HasLine(lines, "WARNING", "list")) << testing::PrintToString(lines);

  store->SetValue("a", std::make_unique<Value>(2), kFlags);
  store = nullptr;
  EXPECT_EQ("{\"a\":2,\"list\":[1]}", ReadText(file_));
}

// Every number form at a double's edges through the store's whole cycle:
// read the file, change another value, save, read again. A number the
// reader refuses sets the file aside as damaged, byte for byte; one it
// reads is written back as the same double; either way the change is
// saved.
TEST_F(JsonPrefStoreTest, NumbersAtTheEdgesOfADoubleNeverStopTheSaving) {
  for (const test::EdgeNumber& number : test::EdgeNumbers()) {
    SCOPED_TRACE(number.text.substr(0, 80));
    DeleteFile(bad_file_, false);
    const std::string text = "{\"window\": {\"width\": 800}, \"big\": " + number.text + "}";
    WriteText(file_, text);
    auto store = Open(number.read ? PersistentPrefStore::PREF_READ_ERROR_NONE
                                  : PersistentPrefStore::PREF_READ_ERROR_JSON_PARSE);
    EXPECT_FALSE(store->ReadOnly());
    if (!number.read) {
      EXPECT_EQ(text, ReadText(bad_file_));
    }
    store->SetValue("window.width", std::make_unique<Value>(1024), kFlags);
    store->CommitPendingWrite();
    store = nullptr;

    store = Open(PersistentPrefStore::PREF_READ_ERROR_NONE);
    int width = 0;
    const Value* value = nullptr;
    ASSERT_TRUE(store->GetValue("window.width", &value));
    EXPECT_TRUE(value->GetAsInteger(&width));
    EXPECT_EQ(1024, width);
    value = nullptr;
    EXPECT_EQ(number.read, store->GetValue("big", &value));
    if (number.read && value) {
      EXPECT_EQ(number.value, value->GetDouble());
      EXPECT_EQ(std::signbit(number.value), std::signbit(value->GetDouble()));
    }
  }
}

// A change made in a posted task is written once the commit interval has
// passed, not before: batching is kept.
TEST_F(JsonPrefStoreTest, AChangeIsWrittenAfterTheCommitInterval) {
  MessageLoop loop;
  ScopedMockTimeMessageLoopTaskRunner mock;
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NO_FILE);
  ThreadTaskRunnerHandle::Get()->PostTask(
      FROM_HERE, Bind(
                     [](const scoped_refptr<JsonPrefStore>& target) {
                       target->SetValue("a", std::make_unique<Value>(1), kFlags);
                     },
                     store));
  mock->FastForwardBy(TimeDelta::FromSeconds(9));
  EXPECT_TRUE(store->GetValue("a", nullptr));
  EXPECT_FALSE(PathExists(file_));
  mock->FastForwardBy(TimeDelta::FromSeconds(1));
  EXPECT_EQ("{\"a\":1}", ReadText(file_));
}

// A save that fails (here: the folder is gone) is reported to the one who
// asked for it and tried again later, a bounded number of times; the
// values stay pending, so a commit or the store's end writes them once the
// file can be written again.
TEST_F(JsonPrefStoreTest, AFailedSaveIsReportedAndRetried) {
  MessageLoop loop;
  ScopedMockTimeMessageLoopTaskRunner mock;
  const FilePath folder = temp_dir_.GetPath().Append("gone");
  file_ = folder.Append("setting.json");
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NO_FILE);
  std::vector<std::string> lines;
  std::vector<bool> replies;
  const auto record = Bind([](std::vector<bool>* out, bool written) { out->push_back(written); },
                           &replies);
  {
    PrefStoreLogRecorder recorder(&lines);
    store->SetValue("a", std::make_unique<Value>(1), kFlags);
    store->CommitPendingWriteAndReply(record);
    EXPECT_EQ(std::vector<bool>{false}, replies);
    EXPECT_TRUE(HasLine(lines, "ERROR", folder.value())) << testing::PrintToString(lines);

    // The folder comes back: the next retry writes the file.
    ASSERT_TRUE(CreateDirectory(folder));
    mock->FastForwardBy(TimeDelta::FromMinutes(1));
    EXPECT_EQ("{\"a\":1}", ReadText(file_));
    store->CommitPendingWriteAndReply(record);
    EXPECT_EQ((std::vector<bool>{false, true}), replies);

    // Gone for good: the retries stop on their own.
    ASSERT_TRUE(DeleteFile(folder, true));
    lines.clear();
    store->SetValue("a", std::make_unique<Value>(2), kFlags);
    store->CommitPendingWrite();
    const TimeTicks start = mock->NowTicks();
    mock->FastForwardUntilNoTasksRemain();
    EXPECT_LT(mock->NowTicks() - start, TimeDelta::FromMinutes(10));
    const size_t failures = CountLines(lines, "ERROR", folder.value());
    EXPECT_GE(failures, 3u) << testing::PrintToString(lines);
    EXPECT_LE(failures, 10u) << testing::PrintToString(lines);
    EXPECT_TRUE(store->GetValue("a", nullptr));
    store->CommitPendingWriteAndReply(record);
    EXPECT_EQ((std::vector<bool>{false, true, false}), replies);

    // A later change starts a new round, and the store's end writes what
    // is still pending.
    ASSERT_TRUE(CreateDirectory(folder));
    store->SetValue("b", std::make_unique<Value>(3), kFlags);
  }
  store = nullptr;
  EXPECT_EQ("{\"a\":2,\"b\":3}", ReadText(file_));
}

// A save that keeps failing is tried again 2, 4, 8, 16 and 32 s after
// each failure, no sooner and no later, and then no more; a change after
// that starts a new round, as long as the first.
TEST_F(JsonPrefStoreTest, AFailedSaveIsRetriedAfter2_4_8_16And32Seconds) {
  MessageLoop loop;
  ScopedMockTimeMessageLoopTaskRunner mock;
  file_ = temp_dir_.GetPath().Append("gone").Append("setting.json");
  auto store = Open(PersistentPrefStore::PREF_READ_ERROR_NO_FILE);
  std::vector<std::string> lines;
  PrefStoreLogRecorder recorder(&lines);
  const auto attempts = [&lines, this]() {
    return CountLines(lines, "ERROR", "cannot save preferences to " + file_.value());
  };
  const auto expect_round = [&]() {
    size_t expected = attempts();
    ASSERT_EQ(1u, expected % 6) << testing::PrintToString(lines);
    for (int delay : {2, 4, 8, 16, 32}) {
      SCOPED_TRACE(delay);
      mock->FastForwardBy(TimeDelta::FromSeconds(delay) - TimeDelta::FromMilliseconds(1));
      EXPECT_EQ(expected, attempts());
      mock->FastForwardBy(TimeDelta::FromMilliseconds(1));
      EXPECT_EQ(++expected, attempts()) << testing::PrintToString(lines);
    }
    mock->FastForwardBy(TimeDelta::FromHours(1));
    EXPECT_EQ(expected, attempts());
    EXPECT_EQ(0u, mock->GetPendingTaskCount());
  };

  store->SetValue("a", std::make_unique<Value>(1), kFlags);
  store->CommitPendingWrite();
  expect_round();

  store->SetValue("b", std::make_unique<Value>(2), kFlags);
  store->CommitPendingWrite();
  expect_round();
  EXPECT_EQ(12u, attempts());
}

// A write that wants its outcome from a thread without a message loop is
// done on that thread and heard at once: the reply through the file thread
// would need a loop here to come back to.
TEST_F(JsonPrefStoreTest, AThreadWithoutAMessageLoopHearsItsWritesAtOnce) {
  ASSERT_FALSE(ThreadTaskRunnerHandle::IsSet());
  const FilePath folder = temp_dir_.GetPath().Append("folder");
  ASSERT_TRUE(CreateDirectory(folder));
  file_ = folder.Append("setting.json");
  EXPECT_TRUE(test::RunInChild([&]() -> std::string {
    Thread file_thread("JsonPrefStoreNoLoopFileThread");
    if (!file_thread.Start())
      return "no file thread";
    auto store = MakeRefCounted<JsonPrefStore>(file_, file_thread.task_runner());
    store->ReadPrefs();
    std::vector<bool> replies;
    const auto record =
        Bind([](std::vector<bool>* out, bool written) { out->push_back(written); }, &replies);
    store->SetValue("a", std::make_unique<Value>(1), kFlags);
    store->CommitPendingWriteAndReply(record);
    if (replies != std::vector<bool>{true} || ReadText(file_) != "{\"a\":1}")
      return "the first write was not done and heard at once";
    if (!DeleteFile(folder, true))
      return "cannot remove the folder";
    store->SetValue("a", std::make_unique<Value>(2), kFlags);
    store->CommitPendingWriteAndReply(record);
    if (replies != (std::vector<bool>{true, false}))
      return "the failed write was not heard at once";
    bool done = false;
    store->CommitPendingWrite(Bind([](bool* flag) { *flag = true; }, &done));
    if (!done)
      return "the commit's completion did not run at once";
    return "";
  }));
}

// The same through a file thread: the report comes back to the committing
// thread after the write.
TEST_F(JsonPrefStoreTest, AFailedSaveOnTheFileThreadIsReported) {
  MessageLoop loop;
  Thread file_thread("JsonPrefStoreFailFileThread");
  ASSERT_TRUE(file_thread.Start());
  const FilePath folder = temp_dir_.GetPath().Append("gone");
  file_ = folder.Append("setting.json");
  auto store = MakeRefCounted<JsonPrefStore>(file_, file_thread.task_runner());
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_NO_FILE, store->ReadPrefs());
  store->SetValue("a", std::make_unique<Value>(1), kFlags);
  auto commit = [&store]() {
    RunLoop run_loop;
    bool written = true;
    store->CommitPendingWriteAndReply(Bind(
        [](bool* out, const Closure& quit, bool result) {
          *out = result;
          quit.Run();
        },
        &written, run_loop.QuitClosure()));
    run_loop.Run();
    return written;
  };
  EXPECT_FALSE(commit());
  ASSERT_TRUE(CreateDirectory(folder));
  EXPECT_TRUE(commit());
  EXPECT_EQ("{\"a\":1}", ReadText(file_));
  store = nullptr;
  ASSERT_TRUE(test::RunThreadUntilIdle(&file_thread));
}

}  // namespace
}  // namespace base
