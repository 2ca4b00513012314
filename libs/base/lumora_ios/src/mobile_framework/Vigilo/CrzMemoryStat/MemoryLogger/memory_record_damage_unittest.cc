// A record of an earlier launch left damaged (a kill in the middle of a
// write, a full disk, another version) and read back as the next start
// reads it: the replay of its waiting entries, then its report. Each store
// checks its header against its file; one that disagrees is rebuilt empty
// with its line, and the replay and the report go on with the others.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Vigilo/CrzMemoryStat/MemoryLogger/ObjectEvent/allocation_event_db.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/ObjectEvent/object_event_handler.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/StackFrames/stack_frames_db.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/image_table.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/logger_internal.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_report.h"
#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "Vigilo/Vigilo/Util/vigilo_test_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/test/own_file_damage.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace memstat {
namespace {

// The application's one image, where every frame of the record lies.
constexpr uint64_t kImageStart = 0x1000;
constexpr uint64_t kImageEnd = 0x2000;
// The allocations waiting in the queue when the launch ended, all from one
// call site the launch had stored before.
const std::vector<uint64_t> kWaitingFrames = {0x1010, 0x1020, 0x1030};
constexpr uint32_t kWaitingSize = 5000;  // "Malloc 4.88 KiB"
constexpr int kWaitingCount = 20;
constexpr uint64_t kWaitingAddress = 0x900000;

// The queue file's layout: positions at 16 and 24, the ring from 32.
constexpr size_t kQueueBytes = 4195360;

const char* const kRecordFiles[] = {
    "file_index.dat", "allocation_events.dat", "stack_frames.db", "stack_frames.db.index",
    "object_types.dat", "image_infos.dat",
};

// A stored tree's file: its node size and growth step.
struct TreeFile {
  const char* name;
  size_t node_size;
  uint32_t growth_step;
};
const TreeFile kEventTable = {"allocation_events.dat", 32, 102400};
const TreeFile kStackIndex = {"stack_frames.db.index", 16, 262144};
const TreeFile kTypeNames = {"object_types.dat", 76, 1024};

// What the report of the record holds.
struct KeptStores {
  bool events = true;  // the allocation table's contents
  bool types = true;   // the type names
  bool images = true;  // the image table
};

std::unique_ptr<base::DictionaryValue> ReportOfText(const std::string& text) {
  std::unique_ptr<base::Value> value = base::JSONReader::Read(text);
  if (!value || !value->is_dict())
    return nullptr;
  return base::DictionaryValue::From(std::move(value));
}

// "" when |text| is the report of the record with what |kept| says kept,
// and every waiting allocation replayed with its stack; else what differs.
std::string CheckReport(const std::string& text, const KeptStores& kept) {
  std::unique_ptr<base::DictionaryValue> report = ReportOfText(text);
  base::ListValue* items = nullptr;
  if (!report || !report->GetList("items", &items))
    return "no report: \"" + text.substr(0, 200) + "\"";
  std::set<std::string> names;
  base::DictionaryValue* waiting = nullptr;
  for (size_t i = 0; i < items->GetSize(); ++i) {
    base::DictionaryValue* item = nullptr;
    std::string name;
    if (items->GetDictionary(i, &item) && item->GetString("name", &name))
      names.insert(name);
    if (name == "Malloc 4.88 KiB")
      waiting = item;
  }
  std::set<std::string> expected = {"Malloc 4.88 KiB"};
  if (kept.events) {
    expected.insert("Malloc 100 Bytes");
    expected.insert(kept.types ? "QWidget" : "Malloc 300 Bytes");
  }
  if (names != expected) {
    std::string listed;
    for (const std::string& name : names)
      listed += " \"" + name + "\"";
    return "the report's items:" + listed;
  }
  int count = 0;
  base::ListValue* stacks = nullptr;
  base::DictionaryValue* stack = nullptr;
  base::ListValue* frames = nullptr;
  if (!waiting->GetInteger("count", &count) || count != kWaitingCount)
    return "the waiting allocations counted " + std::to_string(count);
  if (!waiting->GetList("stacks", &stacks) || !stacks->GetDictionary(0, &stack) ||
      !stack->GetList("frames", &frames) || frames->GetSize() != kWaitingFrames.size())
    return "the waiting allocations' stack is not listed whole";
  for (size_t i = 0; i < kWaitingFrames.size(); ++i) {
    base::DictionaryValue* frame = nullptr;
    std::string uuid;
    int offset = -1;
    if (!frames->GetDictionary(i, &frame) || !frame->GetString("uuid", &uuid) ||
        !frame->GetInteger("offset", &offset))
      return "frame " + std::to_string(i) + " is not listed";
    const std::string want_uuid = kept.images ? "app0" : "";
    const int want_offset = kept.images ? static_cast<int>(kWaitingFrames[i] - kImageStart) : 0;
    if (uuid != want_uuid || offset != want_offset)
      return "frame " + std::to_string(i) + " reads \"" + uuid + "\"@" + std::to_string(offset);
  }
  return "";
}

class DamagedRecordTest : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    WriteLastLaunch();
  }

  // The damages below change the record through these.
  std::string dir() const { return dir_.GetPath().value(); }
  std::string file(const std::string& name) const { return dir() + "/" + name; }
  off_t SizeOf(const std::string& name) const {
    struct stat info;
    return stat(file(name).c_str(), &info) == 0 ? info.st_size : -1;
  }
  template <typename T>
  T Read(const std::string& name, off_t offset) const {
    T value{};
    const int fd = open(file(name).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << name;
    EXPECT_EQ(static_cast<ssize_t>(sizeof(T)), pread(fd, &value, sizeof(T), offset)) << name;
    close(fd);
    return value;
  }
  template <typename T>
  void Write(const std::string& name, off_t offset, T value) const {
    const int fd = open(file(name).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(static_cast<ssize_t>(sizeof(T)), pwrite(fd, &value, sizeof(T), offset)) << name;
    close(fd);
  }
  void Resize(const std::string& name, uint64_t size) const {
    ASSERT_EQ(0, truncate(file(name).c_str(), static_cast<off_t>(size))) << name;
  }

  // The last launch's record as its logger left it when the launch was
  // killed (in place of what the directory held): a stack table holding
  // three stacks, one of them the waiting allocations' (an earlier
  // allocation of that call site was freed); eleven allocations of which
  // three were freed again (a free list), seven of 100 bytes and a
  // "QWidget" of 300; the image table; and the queue with the waiting
  // allocations.
  void WriteLastLaunch() {
    for (const char* name : kRecordFiles)
      unlink(file(name).c_str());
    stack_frames_db* frames = open_or_create_stack_frames_db(dir().c_str());
    allocation_event_db* table = open_or_create_allocation_event_db(dir().c_str());
    object_type_store* types = __init_object_type_file(dir().c_str());
    ASSERT_TRUE(frames && table && types);
    register_vm_tag_names(types);
    const uint32_t widget = object_type_for_name(types, "QWidget", false);
    const uint64_t plain[] = {0x1100, 0x1200};
    const uint64_t typed[] = {0x1300};
    const uint32_t plain_stack = insert_stack_frames(frames, plain, 2);
    const uint32_t typed_stack = insert_stack_frames(frames, typed, 1);
    ASSERT_NE(0u, insert_stack_frames(frames, kWaitingFrames.data(), static_cast<uint32_t>(kWaitingFrames.size())));
    for (uint64_t i = 0; i < 10; ++i)
      ASSERT_TRUE(add_allocation_event(table, 0x100000 + 64 * i, 0x02, 0, 100, plain_stack, 1));
    ASSERT_TRUE(add_allocation_event(table, 0x200000, 0x02, widget, 300, typed_stack, 1));
    for (uint64_t i = 2; i < 5; ++i)
      del_allocation_event(table, 0x100000 + 64 * i);
    close_stack_frames_db(frames);
    close_allocation_event_db(table);
    close_object_type_store(types);

    image_table* images = open_image_table_file(dir().c_str());
    ASSERT_NE(nullptr, images);
    ASSERT_TRUE(AddImageForTesting(images, kImageStart, kImageEnd, "app0", "/opt/app/app", true));
    std::string stored(RoundUpToPage(sizeof(image_table)), '\0');
    memcpy(&stored[0], images, sizeof(image_table));
    close_image_table_file(images);
    WriteWhole("image_infos.dat", stored);

    std::string queue(RoundUpToPage(kQueueBytes), '\0');
    uint64_t write = 0;
    for (int i = 0; i < kWaitingCount; ++i) {
      const uint64_t address = kWaitingAddress + 64 * static_cast<uint64_t>(i);
      const uint32_t thread = 77;
      const uint32_t word = 0x02;
      char* entry = &queue[32 + write];
      memcpy(entry, &address, 8);
      memcpy(entry + 8, &kWaitingSize, 4);
      memcpy(entry + 12, &thread, 4);
      memcpy(entry + 16, &word, 4);
      entry[20] = 1;  // an allocation
      entry[21] = static_cast<char>(kWaitingFrames.size());
      memcpy(entry + 24, kWaitingFrames.data(), 8 * kWaitingFrames.size());
      write += 24 + 8 * kWaitingFrames.size();
    }
    memcpy(&queue[24], &write, 8);
    WriteWhole("file_index.dat", queue);
  }

  void WriteWhole(const std::string& name, const std::string& bytes) const {
    const int fd = open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size())) << name;
    close(fd);
  }

  // In a child, as a damaged store may stop the process: the replay and
  // the report, which holds what |kept| says, and one "damaged file" line
  // for |damaged| ("" for none).
  testing::AssertionResult ReportsWith(const std::string& damaged, const KeptStores& kept) const {
    const std::string path = dir();
    return base::test::RunInChild([&]() -> std::string {
      auto log = VigiloLogRecorder::Install();
      flush_last_data(path.c_str());
      const std::string text = build_memory_report(path, "x86_64", "Linux", 1000, 2000, "app0", "meeting", {});
      const int lines = log->Count(kVigiloLogInfo, "damaged file");
      const int named = damaged.empty() ? 0 : log->Count(kVigiloLogInfo, "damaged file, " + damaged + ",");
      if (lines != (damaged.empty() ? 0 : 1) || named != lines)
        return std::to_string(lines) + " \"damaged file\" lines, " + std::to_string(named) + " of " +
               (damaged.empty() ? "none" : damaged);
      return CheckReport(text, kept);
    });
  }

 private:
  base::ScopedTempDir dir_;
};

// --- the stored trees -------------------------------------------------------------------

// The header of a stored tree as the launch left it.
struct TreeHeader {
  uint32_t root;
  uint32_t free_head;
  uint32_t capacity;
  uint32_t in_use;
  uint32_t free_count;
};

// A damaged header field of each stored tree: the file is rebuilt empty
// with its line, and the report goes out with the rest of the record. A
// capacity below the file's used to make the next growth zero memory with
// a length near 2^64 (the replay grows the event table); the others were
// used as they stood, to hand out a node twice or outside the array, or
// to shrink the file at the next growth.
TEST_F(DamagedRecordTest, AStoredTreeWhoseHeaderDisagreesWithItsFileIsRebuiltAndTheReportWritten) {
  struct Damage {
    const char* name;
    // Changes the file of |tree| whose header is |header|.
    void (*apply)(const DamagedRecordTest& test, const TreeFile& tree, const TreeHeader& header);
  };
  const Damage damages[] = {
      {"a capacity of no whole number of growth steps, below the file's",
       [](const DamagedRecordTest& test, const TreeFile& tree, const TreeHeader& header) {
         test.Write<uint32_t>(tree.name, 8, header.in_use + header.free_count + 6);
       }},
      {"one growth step of capacity in a file of three",
       [](const DamagedRecordTest& test, const TreeFile& tree, const TreeHeader&) {
         test.Resize(tree.name, RoundUpToPage(16 + 3 * static_cast<size_t>(tree.growth_step) * tree.node_size));
       }},
      {"nodes in use that with the free ones fill the capacity",
       [](const DamagedRecordTest& test, const TreeFile& tree, const TreeHeader& header) {
         uint32_t free_count = header.free_count;
         if (free_count == 0) {
           // A tree that never freed a node gets one, an unused slot.
           test.Write<uint32_t>(tree.name, 4, header.in_use + 1);
           free_count = 1;
         }
         test.Write<uint32_t>(tree.name, 12, header.capacity - free_count);
       }},
      {"a free node numbered past the nodes in use and free",
       [](const DamagedRecordTest& test, const TreeFile& tree, const TreeHeader& header) {
         const uint32_t far_slot = header.in_use + header.free_count + 5;
         test.Write<uint32_t>(tree.name, 16 + static_cast<off_t>(far_slot) * static_cast<off_t>(tree.node_size),
                              header.free_head);
         test.Write<uint32_t>(tree.name, 4, far_slot);
       }},
  };
  struct Store {
    TreeFile tree;
    uint32_t free_count;  // as the launch left it
    KeptStores kept;      // when its file is rebuilt
  };
  const Store stores[] = {
      {kEventTable, 3, {/*events=*/false, true, true}},
      {kStackIndex, 0, {}},
      {kTypeNames, 0, {true, /*types=*/false, true}},
  };
  for (const Store& store : stores) {
    for (const Damage& damage : damages) {
      SCOPED_TRACE(std::string(store.tree.name) + ": " + damage.name);
      WriteLastLaunch();
      const std::string name = store.tree.name;
      const TreeHeader header = {Read<uint32_t>(name, 0), Read<uint32_t>(name, 4), Read<uint32_t>(name, 8),
                                 Read<uint32_t>(name, 12), store.free_count};
      ASSERT_EQ(store.tree.growth_step, header.capacity);
      ASSERT_EQ(store.free_count != 0, header.free_head != 0);
      damage.apply(*this, store.tree, header);
      EXPECT_TRUE(ReportsWith(name, store.kept));
    }
  }
}

// The record as the launch left it is reported whole, without a line; so
// is one stopped in the middle of a growth of a tree (the file already
// grown, the capacity not yet), which a kill under memory pressure
// leaves.
TEST_F(DamagedRecordTest, ASoundRecordIsReportedWhole) {
  EXPECT_TRUE(ReportsWith("", KeptStores()));
  WriteLastLaunch();
  for (const TreeFile& tree : {kEventTable, kStackIndex, kTypeNames})
    Resize(tree.name, RoundUpToPage(16 + 2 * static_cast<size_t>(tree.growth_step) * tree.node_size));
  EXPECT_TRUE(ReportsWith("", KeptStores()));
}

// A table stopped in the middle of a growth grows on: its nodes fill the
// room the file already has, the file is never made smaller, and the
// grown table passes the checks at its next opening. The growth used to
// shrink the mapping's size and zero from the old end with a negative
// length.
TEST_F(DamagedRecordTest, ATableStoppedInTheMiddleOfAGrowthKeepsItsEventsAndGrowsOn) {
  const size_t grown_size = RoundUpToPage(16 + 2 * static_cast<size_t>(kEventTable.growth_step) * 32);
  Resize(kEventTable.name, grown_size);
  const std::string path = dir();
  EXPECT_TRUE(base::test::RunInChild(
      [&]() -> std::string {
        auto log = VigiloLogRecorder::Install();
        allocation_event_db* db = open_or_create_allocation_event_db(path.c_str());
        if (!db)
          return "no table";
        const uint32_t kept = allocation_event_count(db);
        bool added = true;
        for (uint64_t i = 0; i < kEventTable.growth_step && added; ++i)
          added = add_allocation_event(db, 0x10000000 + 16 * i, 0x02, 0, 64, 1, 1);
        close_allocation_event_db(db);
        if (log->Contains(kVigiloLogInfo, "damaged file"))
          return "taken for a damaged file";
        if (kept != 8)
          return std::to_string(kept) + " events kept";
        return added ? "" : "an insertion failed";
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(static_cast<off_t>(grown_size), SizeOf(kEventTable.name));
  EXPECT_EQ(2 * kEventTable.growth_step, Read<uint32_t>(kEventTable.name, 8));
  auto log = VigiloLogRecorder::Install();
  allocation_event_db* db = open_or_create_allocation_event_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(8 + kEventTable.growth_step, allocation_event_count(db));
  uint32_t seen = 0;
  enumerate_allocation_event(db, [&seen](const allocation_event&) { ++seen; });
  close_allocation_event_db(db);
  EXPECT_EQ(8 + kEventTable.growth_step, seen);
  EXPECT_FALSE(log->Contains(kVigiloLogInfo, "damaged file"));
  VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
}

// --- the stack table and the image table ---------------------------------------------

// A stack table whose header disagrees with its file is rebuilt empty with
// its line, and its index with it: the index named nodes now gone, and a
// waiting allocation of a stack stored before was given a number that
// leads nowhere, so the report listed none of its frames.
TEST_F(DamagedRecordTest, AStackTableWhoseHeaderDisagreesIsRebuiltWithItsIndex) {
  struct Damage {
    const char* name;
    off_t offset;  // a 64-bit header field; -1: the file's size
    uint64_t value;
  };
  const Damage damages[] = {
      {"nodes per band", 16, kNodesPerBand - 1},
      {"probe factor", 24, 1},
      {"bands", 32, 2},
      {"header length", 56, 2 * 65536},
      {"address windows", 88, 15},
      {"a band cut short", -1, 4096},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    WriteLastLaunch();
    if (damage.offset < 0)
      Resize("stack_frames.db", static_cast<uint64_t>(SizeOf("stack_frames.db")) - damage.value);
    else
      Write<uint64_t>("stack_frames.db", damage.offset, damage.value);
    EXPECT_TRUE(ReportsWith("stack_frames.db", KeptStores()));
  }
}

// An image table of another size or with a count beyond the table is
// emptied with its line; the report goes out, its frames unresolved.
TEST_F(DamagedRecordTest, AnImageTableWhoseHeaderDisagreesIsEmptiedWithItsLine) {
  struct Damage {
    const char* name;
    bool count;  // else the size
  };
  for (const Damage& damage : {Damage{"a count beyond the table", true}, Damage{"another size", false}}) {
    SCOPED_TRACE(damage.name);
    WriteLastLaunch();
    if (damage.count)
      Write<uint32_t>("image_infos.dat", 8, kMaxImages + 1);
    else
      Resize("image_infos.dat", 4096);
    EXPECT_TRUE(ReportsWith("image_infos.dat", {true, true, /*images=*/false}));
  }
}

}  // namespace
}  // namespace memstat
