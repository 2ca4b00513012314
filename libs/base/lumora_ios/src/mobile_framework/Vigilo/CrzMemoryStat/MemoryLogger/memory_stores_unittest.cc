// The memory logger's stores on real files of a temporary record
// directory: the stored trees' invariants after random operations, damaged
// files rebuilt, the stack frame store, the image table and the report
// built from stores the test fills.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Vigilo/CrzMemoryStat/MemoryLogger/ObjectEvent/allocation_event_db.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/ObjectEvent/object_event_handler.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/StackFrames/stack_frames_db.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/sb_tree.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/splay_tree.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/image_table.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_report.h"
#include "Vigilo/Vigilo/Util/vigilo_test_util.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/test/own_file_damage.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace memstat {
namespace {

class MemoryStoreTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }
  std::string dir() const { return dir_.GetPath().value(); }
  std::string file(const char* name) const { return dir() + "/" + name; }
  off_t SizeOf(const char* name) const {
    struct stat info;
    return stat(file(name).c_str(), &info) == 0 ? info.st_size : -1;
  }

  base::ScopedTempDir dir_;
};

// --- files of an earlier run ---------------------------------------------------------

// A record file of an earlier run that is a FIFO, a link to a device or an
// empty directory is replaced by an empty table that works, and the device
// is left alone. (An oversized file is a damaged table: above and in the
// replay's tests.) A link used to be followed and the device mapped.
TEST_F(MemoryStoreTest, ARecordFileThatIsNoRegularFileBecomesAnEmptyTable) {
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    if (damage == base::test::OwnFileDamage::kOversized)
      continue;
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::test::PlaceOwnFileDamage(file("allocation_events.dat"), damage, 0))
        return "cannot place the file";
      allocation_event_db* db = open_or_create_allocation_event_db(dir().c_str());
      if (!db)
        return "no table";
      const bool added = add_allocation_event(db, 0x1000, 1, 2, 64, 3, 4);
      const uint32_t count = allocation_event_count(db);
      close_allocation_event_db(db);
      if (!added || count != 1)
        return "the table does not work";
      struct stat info;
      if (lstat(file("allocation_events.dat").c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return "no regular file took its place";
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(file("allocation_events.dat")), false));
  }
  EXPECT_TRUE(base::test::OwnFileDeviceNodeIsUntouched());
}

// A record file that is a link to a regular file (a record folder whose
// files are links) is followed, as it always was: the table holds its
// events, the link stays, and what it points at gains the new ones. A link
// used to be taken for damage and replaced by an empty table.
TEST_F(MemoryStoreTest, ARecordFileLinkedToARegularFileIsFollowed) {
  allocation_event_db* db = open_or_create_allocation_event_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  ASSERT_TRUE(add_allocation_event(db, 0x1000, 1, 2, 64, 3, 4));
  close_allocation_event_db(db);
  const std::string moved = dir() + "/elsewhere.dat";
  ASSERT_EQ(0, rename(file("allocation_events.dat").c_str(), moved.c_str()));
  ASSERT_EQ(0, symlink(moved.c_str(), file("allocation_events.dat").c_str()));

  db = open_or_create_allocation_event_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(1u, allocation_event_count(db));
  ASSERT_TRUE(add_allocation_event(db, 0x2000, 1, 2, 64, 3, 4));
  close_allocation_event_db(db);
  struct stat info;
  ASSERT_EQ(0, lstat(file("allocation_events.dat").c_str(), &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(0, unlink(file("allocation_events.dat").c_str()));
  ASSERT_EQ(0, rename(moved.c_str(), file("allocation_events.dat").c_str()));
  db = open_or_create_allocation_event_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(2u, allocation_event_count(db));
  close_allocation_event_db(db);
}

// --- trees -------------------------------------------------------------------------

// In-order keys of a splay tree, checking the search order on the way.
std::vector<uint64_t> SplayKeysInOrder(SplayTree* tree, bool* ordered) {
  std::vector<uint64_t> keys;
  tree->Enumerate([&keys](const uint8_t* record) {
    uint64_t key;
    memcpy(&key, record, 8);
    keys.push_back(key);
  });
  *ordered = std::is_sorted(keys.begin(), keys.end()) &&
             std::adjacent_find(keys.begin(), keys.end()) == keys.end();
  return keys;
}

TEST_F(MemoryStoreTest, SplayTreeKeepsItsInvariantsUnderRandomOperations) {
  SplayTree tree(32, 8, 8, 64);  // a small growth step: many growths
  ASSERT_TRUE(tree.OpenInMemory());
  std::mt19937_64 random(77);
  std::map<uint64_t, uint32_t> model;
  for (int step = 0; step < 20000; ++step) {
    const uint64_t key = random() % 3000;
    const int action = static_cast<int>(random() % 3);
    if (action < 2) {
      uint8_t record[24] = {};
      const uint32_t value = static_cast<uint32_t>(random());
      memcpy(record, &key, 8);
      memcpy(record + 12, &value, 4);
      ASSERT_TRUE(tree.Insert(record));
      model[key] = value;
    } else {
      tree.Remove(key);
      model.erase(key);
    }
    if (step % 1000 == 0) {
      ASSERT_TRUE(tree.Validate());
      ASSERT_EQ(model.size(), tree.in_use());
      ASSERT_LT(tree.in_use(), tree.capacity());
    }
  }
  bool ordered = false;
  const std::vector<uint64_t> keys = SplayKeysInOrder(&tree, &ordered);
  EXPECT_TRUE(ordered);
  ASSERT_EQ(model.size(), keys.size());
  for (const auto& entry : model) {
    ASSERT_TRUE(tree.Find(entry.first));
    uint32_t value;
    memcpy(&value, tree.RootRecord() + 12, 4);
    EXPECT_EQ(entry.second, value);
  }
  EXPECT_FALSE(tree.Find(5000));
  // Removing an absent key changes nothing.
  const uint32_t before = tree.in_use();
  tree.Remove(5001);
  EXPECT_EQ(before, tree.in_use());
  tree.Close();
}

// Checks sizes and order of a size-balanced tree; returns its node count.
uint32_t CheckSb(const SbTree& tree, uint32_t n, uint64_t low, uint64_t high, bool* sound) {
  if (n == 0)
    return 0;
  const uint64_t key = tree.KeyOf(n);
  if (key < low || key > high)
    *sound = false;
  const uint32_t left = CheckSb(tree, tree.Left(n), low, key, sound);
  const uint32_t right = CheckSb(tree, tree.Right(n), key, high, sound);
  if (tree.SizeOf(n) != left + right + 1)
    *sound = false;
  return left + right + 1;
}

uint32_t Height(const SbTree& tree, uint32_t n) {
  return n == 0 ? 0 : 1 + std::max(Height(tree, tree.Left(n)), Height(tree, tree.Right(n)));
}

TEST_F(MemoryStoreTest, SizeBalancedTreeKeepsSizesOrderAndLowHeight) {
  struct Case {
    const char* name;
    bool ascending;
  };
  for (const Case& c : {Case{"random keys", false}, Case{"ascending keys (type numbers)", true}}) {
    SbTree tree(24, 8, 8, 12, 16, 128);
    ASSERT_TRUE(tree.OpenInMemory());
    std::mt19937_64 random(9);
    std::multiset<uint64_t> keys;
    for (uint32_t i = 1; i <= 5000; ++i) {
      const uint64_t key = c.ascending ? i : random() % 100000;
      ASSERT_NE(0u, tree.Insert(key, nullptr, 0));
      keys.insert(key);
    }
    bool sound = true;
    EXPECT_EQ(keys.size(), CheckSb(tree, tree.root(), 0, UINT64_MAX, &sound)) << c.name;
    EXPECT_TRUE(sound) << c.name;
    EXPECT_TRUE(tree.Validate()) << c.name;
    EXPECT_LE(Height(tree, tree.root()), 30u) << c.name;  // 2 log2(5000) is about 25
    for (uint64_t key : keys)
      ASSERT_NE(0u, tree.Find(key)) << c.name;
    EXPECT_EQ(0u, tree.Find(100001));
    tree.Close();
  }
}

// --- damaged files -------------------------------------------------------------------

void Overwrite(const std::string& path, off_t offset, const void* bytes, size_t length) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(static_cast<ssize_t>(length), pwrite(fd, bytes, length, offset));
  close(fd);
}

TEST_F(MemoryStoreTest, AllocationTableSurvivesReopenAndADamagedOneIsRebuilt) {
  allocation_event_db* db = open_or_create_allocation_event_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  for (uint64_t a = 1; a <= 100; ++a)
    ASSERT_TRUE(add_allocation_event(db, a * 16, 0x02, 0, 100, 7, 1));
  ASSERT_TRUE(add_allocation_event(db, 16, 0x02, 0, 555, 8, 2));  // replaces
  del_allocation_event(db, 32);
  del_allocation_event(db, 99999);
  close_allocation_event_db(db);

  db = open_or_create_allocation_event_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  std::vector<allocation_event> events;
  enumerate_allocation_event(db, [&events](const allocation_event& e) { events.push_back(e); });
  close_allocation_event_db(db);
  ASSERT_EQ(99u, events.size());
  EXPECT_EQ(16u, events[0].address);
  EXPECT_EQ(555u, events[0].size);
  EXPECT_EQ(48u, events[1].address);

  struct Damage {
    const char* name;
    off_t offset;
    uint32_t value;
  };
  const Damage damages[] = {
      {"root beyond the capacity", 0, 0xFFFFFF},
      {"capacity beyond the file", 8, 0x7FFFFFFF},
      {"a child link beyond the capacity", 16 + 32 * 5 + 4, 0xFFFFFF0},
  };
  for (const Damage& damage : damages) {
    db = open_or_create_allocation_event_db(dir().c_str());
    ASSERT_NE(nullptr, db);
    for (uint64_t a = 1; a <= 10; ++a)
      add_allocation_event(db, a * 16, 0x02, 0, 100, 7, 1);
    // Every node links somewhere: a damaged link is met by the walk.
    close_allocation_event_db(db);
    if (damage.offset > 16) {
      // Point each node's right link far away.
      for (uint32_t n = 1; n <= 120; ++n)
        Overwrite(file("allocation_events.dat"), 16 + 32 * n + 4, &damage.value, 4);
    } else {
      Overwrite(file("allocation_events.dat"), damage.offset, &damage.value, 4);
    }
    db = open_or_create_allocation_event_db(dir().c_str());
    ASSERT_NE(nullptr, db) << damage.name;
    EXPECT_EQ(0u, allocation_event_count(db)) << damage.name;
    int seen = 0;
    enumerate_allocation_event(db, [&seen](const allocation_event&) { ++seen; });
    EXPECT_EQ(0, seen) << damage.name;
    ASSERT_TRUE(add_allocation_event(db, 4096, 0x02, 0, 1, 1, 1)) << damage.name;
    close_allocation_event_db(db);
  }
  // A file of 16 bytes or less.
  ASSERT_EQ(0, truncate(file("allocation_events.dat").c_str(), 12));
  db = open_or_create_allocation_event_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(0u, allocation_event_count(db));
  close_allocation_event_db(db);
}

uint32_t ReadU32(const std::string& path, off_t offset) {
  uint32_t value = 0;
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  in.read(reinterpret_cast<char*>(&value), 4);
  return value;
}

// How a forked child that ran |body| ended: "exited with status N" or
// "killed by signal N" (a damaged store's read may fault).
std::string EndOfChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0)
    _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child)
    return "no child";
  if (WIFSIGNALED(status))
    return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

// A table reopened from a file is written to: a link of its free list
// that leaves the array (or a list that never ends) is a damaged file,
// rebuilt empty like any other, before a node is taken from it.
TEST_F(MemoryStoreTest, AReopenedTableWhoseFreeListLeavesTheArrayIsRebuilt) {
  struct Damage {
    const char* name;
    bool loops;       // the head links to itself
    uint32_t value;   // else the head's link
  };
  const Damage damages[] = {
      {"a link to the slot past the capacity", false, 102400},
      {"a link far beyond the file", false, 0xFFFFFFF0},
      {"a list that loops", true, 0},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    allocation_event_db* db = open_or_create_allocation_event_db(dir().c_str());
    ASSERT_NE(nullptr, db);
    for (uint64_t a = 1; a <= 10; ++a)
      ASSERT_TRUE(add_allocation_event(db, a * 16, 0x02, 0, 100, 7, 1));
    for (uint64_t a = 2; a <= 4; ++a)
      del_allocation_event(db, a * 16);
    close_allocation_event_db(db);
    const uint32_t head = ReadU32(file("allocation_events.dat"), 4);
    ASSERT_NE(0u, head);
    const uint32_t link = damage.loops ? head : damage.value;
    Overwrite(file("allocation_events.dat"), 16 + 32 * static_cast<off_t>(head), &link, 4);

    // Two insertions take the head and then the node it links to.
    const std::string path = dir();
    const std::string end = EndOfChild([&path]() -> int {
      allocation_event_db* reopened = open_or_create_allocation_event_db(path.c_str());
      if (!reopened)
        return 1;
      const uint32_t kept = allocation_event_count(reopened);
      add_allocation_event(reopened, 0x10000, 0x02, 0, 1, 1, 1);
      add_allocation_event(reopened, 0x20000, 0x02, 0, 2, 1, 1);
      std::vector<uint64_t> addresses;
      enumerate_allocation_event(reopened,
                                 [&addresses](const allocation_event& e) { addresses.push_back(e.address); });
      close_allocation_event_db(reopened);
      if (kept != 0)
        return 2;
      return addresses == std::vector<uint64_t>{0x10000, 0x20000} ? 0 : 3;
    });
    EXPECT_EQ("exited with status 0", end) << "1: no table, 2: the damaged contents were kept, 3: other contents";
    ASSERT_EQ(0, unlink(file("allocation_events.dat").c_str()));
  }
}

// A reopened table whose tree holds a node that the next insertion would be
// given again (one numbered past the nodes in use and freed, or the free
// list's head) is a damaged file: rebuilt empty with its line, so the
// insertions that follow are all kept.
TEST_F(MemoryStoreTest, AReopenedTableWhoseTreeHoldsANodeToBeHandedOutAgainIsRebuilt) {
  struct Damage {
    const char* name;
    std::vector<std::pair<off_t, uint32_t>> words;  // (offset, value) written
  };
  // One event in node 1 (links at 0 and 4), one node in use.
  const Damage damages[] = {
      {"the root numbered past the nodes in use", {{0, 2}}},
      {"the free list's head is the root", {{4, 1}}},
      {"the free list's head is a child", {{4, 2}, {16 + 32 + 4, 2}, {12, 2}}},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    allocation_event_db* db = open_or_create_allocation_event_db(dir().c_str());
    ASSERT_NE(nullptr, db);
    ASSERT_TRUE(add_allocation_event(db, 0x40, 0x02, 0, 100, 7, 1));
    close_allocation_event_db(db);
    ASSERT_EQ(1u, ReadU32(file("allocation_events.dat"), 0));
    ASSERT_EQ(1u, ReadU32(file("allocation_events.dat"), 12));
    // The root's record, moved to node 2 where the first case points.
    std::vector<char> node(32);
    {
      std::ifstream in(file("allocation_events.dat"), std::ios::binary);
      in.seekg(16 + 32);
      in.read(node.data(), 32);
    }
    Overwrite(file("allocation_events.dat"), 16 + 64, node.data(), 32);
    for (const auto& word : damage.words)
      Overwrite(file("allocation_events.dat"), word.first, &word.second, 4);

    auto log = VigiloLogRecorder::Install();
    allocation_event_db* reopened = open_or_create_allocation_event_db(dir().c_str());
    ASSERT_NE(nullptr, reopened);
    EXPECT_EQ(0u, allocation_event_count(reopened)) << "the damaged contents were kept";
    EXPECT_EQ(1, log->Count(kVigiloLogInfo, "damaged file, allocation_events.dat"));
    for (uint64_t a = 1; a <= 3; ++a)
      ASSERT_TRUE(add_allocation_event(reopened, 0x10000 * a, 0x02, 0, a, 1, 1));
    std::vector<uint64_t> addresses;
    enumerate_allocation_event(
        reopened, [&addresses](const allocation_event& e) { addresses.push_back(e.address); });
    close_allocation_event_db(reopened);
    EXPECT_EQ((std::vector<uint64_t>{0x10000, 0x20000, 0x30000}), addresses);
    ASSERT_EQ(0, unlink(file("allocation_events.dat").c_str()));
  }
}

// A sound free list (nodes given back by removals) survives the reopening
// with the table, and its nodes are taken again before the array grows.
TEST_F(MemoryStoreTest, AReopenedTableReusesTheNodesItsRemovalsFreed) {
  allocation_event_db* db = open_or_create_allocation_event_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  for (uint64_t a = 1; a <= 10; ++a)
    ASSERT_TRUE(add_allocation_event(db, a * 16, 0x02, 0, 100, 7, 1));
  for (uint64_t a = 2; a <= 4; ++a)
    del_allocation_event(db, a * 16);
  close_allocation_event_db(db);
  const uint32_t head = ReadU32(file("allocation_events.dat"), 4);
  ASSERT_NE(0u, head);

  db = open_or_create_allocation_event_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(7u, allocation_event_count(db));
  for (uint64_t a = 100; a < 103; ++a)
    ASSERT_TRUE(add_allocation_event(db, a * 16, 0x02, 0, 100, 7, 1));
  std::vector<uint64_t> addresses;
  enumerate_allocation_event(db, [&addresses](const allocation_event& e) { addresses.push_back(e.address); });
  close_allocation_event_db(db);
  EXPECT_EQ(10u, addresses.size());
  // Three nodes were freed and three taken again: no new slot was used.
  EXPECT_EQ(0u, ReadU32(file("allocation_events.dat"), 4));
  EXPECT_EQ(10u, ReadU32(file("allocation_events.dat"), 12));
}

TEST_F(MemoryStoreTest, ObjectTypesWithInconsistentSizesAreRebuilt) {
  object_type_store* store = __init_object_type_file(dir().c_str());
  ASSERT_NE(nullptr, store);
  register_vm_tag_names(store);
  EXPECT_EQ("VM_MEMORY_STACK", object_type_name(store, 30));
  EXPECT_EQ("Unkonw", object_type_name(store, 12));
  EXPECT_EQ("VideoBitStream", object_type_name(store, 91));
  const uint32_t widget = object_type_for_name(store, "QWidget", false);
  EXPECT_EQ(92u, widget);
  EXPECT_EQ(widget, object_type_for_name(store, "QWidget", false));
  EXPECT_EQ("", object_type_name(store, 0));
  close_object_type_store(store);

  store = __init_object_type_file(dir().c_str());
  ASSERT_NE(nullptr, store);
  EXPECT_EQ("QWidget", object_type_name(store, 92));  // names survive
  close_object_type_store(store);
  // The root's subtree size no longer adds up.
  uint32_t root = 0;
  std::ifstream in(file("object_types.dat"), std::ios::binary);
  in.read(reinterpret_cast<char*>(&root), 4);
  in.close();
  const uint32_t wrong = 3;
  Overwrite(file("object_types.dat"), 16 + 76 * static_cast<off_t>(root) + 72, &wrong, 4);
  store = __init_object_type_file(dir().c_str());
  ASSERT_NE(nullptr, store);
  EXPECT_EQ("", object_type_name(store, 30));
  close_object_type_store(store);
  EXPECT_EQ(1u, object_type_name_hash(""));
}

// --- stack frames ----------------------------------------------------------------------

TEST_F(MemoryStoreTest, StacksAreStoredOnceAndReadBackInnermostFirst) {
  stack_frames_db* db = open_or_create_stack_frames_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  const uint64_t a[] = {0x1000, 0x2000, 0x3000};
  const uint64_t b[] = {0x1111, 0x2000, 0x3000};  // shares its outer frames
  const uint32_t na = insert_stack_frames(db, a, 3);
  const uint32_t nb = insert_stack_frames(db, b, 3);
  ASSERT_NE(0u, na);
  ASSERT_NE(0u, nb);
  EXPECT_NE(na, nb);
  EXPECT_EQ(na, insert_stack_frames(db, a, 3));
  uint64_t out[64];
  ASSERT_EQ(3u, unwind_stack_from_table_index(db, na, out, 64));
  EXPECT_EQ((std::vector<uint64_t>{0x1000, 0x2000, 0x3000}), std::vector<uint64_t>(out, out + 3));
  EXPECT_EQ(2u, unwind_stack_from_table_index(db, na, out, 2));

  // Zero frames are left out; 47-bit addresses come back whole.
  const uint64_t c[] = {0x7f12345678ull << 8, 0, 0x4000};
  const uint32_t nc = insert_stack_frames(db, c, 3);
  ASSERT_EQ(2u, unwind_stack_from_table_index(db, nc, out, 64));
  EXPECT_EQ(0x7f12345678ull << 8, out[0]);
  EXPECT_EQ(0x4000u, out[1]);
  // Fourteen address windows (upper halves) are kept; an address of a
  // fifteenth is capped to 0xFFFFFFFFF.
  for (uint64_t window = 2; window <= 15; ++window) {
    const uint64_t frame[] = {(window << 32) | (0x10 * window), 0x4000};
    const uint32_t number = insert_stack_frames(db, frame, 2);
    ASSERT_EQ(2u, unwind_stack_from_table_index(db, number, out, 64));
    EXPECT_EQ(window <= 14 ? frame[0] : 0xFFFFFFFFFull, out[0]) << window;
  }
  close_stack_frames_db(db);

  // Reopened: the same numbers.
  db = open_or_create_stack_frames_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  ASSERT_EQ(3u, unwind_stack_from_table_index(db, nb, out, 64));
  EXPECT_EQ(0x1111u, out[0]);
  EXPECT_EQ(nb, insert_stack_frames(db, b, 3));
  close_stack_frames_db(db);
}

TEST_F(MemoryStoreTest, KeysThatCollideGiveTheSameStackNumber) {
  // Two stacks of one length with one key: the index answers for both.
  const uint64_t a[] = {0x10, 0x20};
  uint64_t b[] = {0x10 ^ (1ull << 40), 0x20};  // the key's low 32 bits after x64 do not see bit 40+
  ASSERT_EQ(stack_frames_key(a, 2), stack_frames_key(b, 2));
  stack_frames_db* db = open_or_create_stack_frames_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(insert_stack_frames(db, a, 2), insert_stack_frames(db, b, 2));
  close_stack_frames_db(db);
}

TEST_F(MemoryStoreTest, AStackFileOfAnotherSizeIsRebuiltEmpty) {
  stack_frames_db* db = open_or_create_stack_frames_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  const uint64_t a[] = {0x1000, 0x2000};
  const uint32_t number = insert_stack_frames(db, a, 2);
  close_stack_frames_db(db);
  const off_t whole = SizeOf("stack_frames.db");
  ASSERT_EQ(0, truncate(file("stack_frames.db").c_str(), whole - 4096));  // a band cut short
  // The index still names the stack; the table it points into is new.
  ASSERT_EQ(0, unlink(file("stack_frames.db.index").c_str()));
  db = open_or_create_stack_frames_db(dir().c_str());
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(whole, SizeOf("stack_frames.db"));
  uint64_t out[4];
  EXPECT_EQ(0u, unwind_stack_from_table_index(db, number, out, 4));
  EXPECT_EQ(1u, stack_frames_band_count(db));
  close_stack_frames_db(db);
}

// --- image table -----------------------------------------------------------------------

TEST_F(MemoryStoreTest, ImagesStaySortedAndFramesResolveByBinarySearch) {
  image_table* table = open_image_table_file(dir().c_str());
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(0u, table->count);
  ASSERT_TRUE(AddImageForTesting(table, 0x5000, 0x6000, "bbbb", "/usr/lib/libb.so", false));
  ASSERT_TRUE(AddImageForTesting(table, 0x1000, 0x2000, "aaaa", "/opt/app/program-with-a-long-name.bin", true));
  EXPECT_FALSE(AddImageForTesting(table, 0x1800, 0x1900, "cccc", "/x", false));  // starts inside
  ASSERT_EQ(2u, table->count);
  EXPECT_EQ(0x1000u, table->images[0].start);
  EXPECT_EQ(0, memcmp(table->images[0].name, "/program-with-a-long-name.bin", 29));
  ASSERT_NE(nullptr, find_image_info(table, 0x2000));  // the end still resolves
  EXPECT_EQ(nullptr, find_image_info(table, 0x3000));
  const uint64_t frames[] = {0x1010, 0x5020, 0x9000};
  ResolvedImageFrame resolved[3];
  resolve_frames(table, frames, 3, resolved);
  EXPECT_EQ(0x10u, resolved[0].offset);
  EXPECT_EQ("aaaa", resolved[0].uuid);
  EXPECT_TRUE(resolved[0].is_app);
  EXPECT_EQ("/libb.so", resolved[1].name);
  EXPECT_EQ("", resolved[2].uuid);
  EXPECT_EQ(0u, resolved[2].offset);
  close_image_table_file(table);

  // A stored count above 768 empties the table.
  const uint32_t too_many = 769;
  Overwrite(file("image_infos.dat"), 8, &too_many, 4);
  table = open_image_table_file(dir().c_str());
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(0u, table->count);
  close_image_table_file(table);
}

TEST_F(MemoryStoreTest, TheProcessTableKnowsThisProgramAsTheApplication) {
  StartImageTable();
  uint64_t low = 0;
  uint64_t high = 0;
  app_address_range(&low, &high);
  const uint64_t here = reinterpret_cast<uintptr_t>(&StartImageTable);
  EXPECT_LE(low, here);
  EXPECT_LT(here, high);
  EXPECT_EQ(32u, current_app_uuid().size());
  ASSERT_TRUE(attach_image_table(dir().c_str()));
  detach_image_table();
  image_table* stored = open_image_table_file(dir().c_str());
  ASSERT_NE(nullptr, stored);
  const image_info* self = find_image_info(stored, here);
  ASSERT_NE(nullptr, self);
  EXPECT_EQ(1, self->is_app);
  EXPECT_EQ(current_app_uuid(), std::string(self->uuid));
  close_image_table_file(stored);
}

// The writing thread's first idle turn refreshes the table, and it may
// come before the start that enabling the logger makes: the start must not
// empty what the refresh found.
TEST_F(MemoryStoreTest, ARefreshBeforeTheFirstStartKeepsThisProgram) {
  ResetImageTableForTesting();
  RefreshImageTable();
  StartImageTable();
  const uint64_t here = reinterpret_cast<uintptr_t>(&StartImageTable);
  uint64_t low = 0;
  uint64_t high = 0;
  app_address_range(&low, &high);
  EXPECT_LE(low, here);
  EXPECT_LT(here, high);
  EXPECT_EQ(32u, current_app_uuid().size());
  ASSERT_TRUE(attach_image_table(dir().c_str()));
  detach_image_table();
  image_table* stored = open_image_table_file(dir().c_str());
  ASSERT_NE(nullptr, stored);
  const image_info* self = find_image_info(stored, here);
  ASSERT_NE(nullptr, self);
  EXPECT_EQ(1, self->is_app);
  EXPECT_EQ("/vigilo_unittests", std::string(self->name, strnlen(self->name, sizeof(self->name))));
  close_image_table_file(stored);
}

// --- report -----------------------------------------------------------------------------

TEST_F(MemoryStoreTest, CategoryNamesFollowTheSize) {
  struct Case {
    uint64_t address;
    uint32_t bits;
    uint32_t size;
    const char* name;
  };
  const Case cases[] = {
      {0, 0x02, 100, "Alloc Fail"},         {16, 0x02, 100, "Malloc 100 Bytes"},
      {16, 0x02, 101, "Malloc 101 Bytes"},  {16, 0x02, 1023, "Malloc 1023 Bytes"},
      {16, 0x02, 2048, "Malloc 2.00 KiB"},  {16, 0x02, 5000, "Malloc 4.88 KiB"},
      {16, 0x02, 3145728, "Malloc 3.00 MiB"}, {16, 0x10, 4096, "All Anonymous VM"},
      {16, 0x00, 8, "Unknow"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.name, memory_category_name(c.address, c.bits, c.size));
}

std::unique_ptr<base::DictionaryValue> ParseReport(const std::string& text) {
  std::unique_ptr<base::Value> value = base::JSONReader::Read(text);
  if (!value || !value->is_dict())
    return nullptr;
  return base::DictionaryValue::From(std::move(value));
}

TEST_F(MemoryStoreTest, ReportOfAnEmptyRunHasTheHeadAndNoItems) {
  const std::string text =
      build_memory_report(dir(), "x86_64", "Linux 6.1", 1000, 2000, "abcd", "scene", {{"k", "v"}});
  std::unique_ptr<base::DictionaryValue> report = ParseReport(text);
  ASSERT_TRUE(report) << text;
  int protocol = 0;
  EXPECT_TRUE(report->GetInteger("head.protocol_ver", &protocol));
  EXPECT_EQ(1, protocol);
  std::string value;
  EXPECT_TRUE(report->GetString("head.k", &value));
  EXPECT_EQ("v", value);
  base::ListValue* items = nullptr;
  ASSERT_TRUE(report->GetList("items", &items));
  EXPECT_EQ(0u, items->GetSize());
  EXPECT_NE(std::string::npos, text.find("\n    \"head\": {")) << "four-space indentation";
}

TEST_F(MemoryStoreTest, ReportGroupsSelectsStacksAndNamesCallers) {
  // Stores filled as the writing thread would: images, stacks, events.
  stack_frames_db* frames = open_or_create_stack_frames_db(dir().c_str());
  allocation_event_db* table = open_or_create_allocation_event_db(dir().c_str());
  object_type_store* types = __init_object_type_file(dir().c_str());
  ASSERT_TRUE(frames && table && types);
  register_vm_tag_names(types);
  const uint64_t two[] = {0x1010, 0x5020};  // 2 frames: the caller is frame 1
  const uint64_t app_third[] = {0x5010, 0x5018, 0x1020, 0x1030, 0x5030};
  const uint32_t s_two = insert_stack_frames(frames, two, 2);
  const uint32_t s_app = insert_stack_frames(frames, app_third, 5);
  uint64_t address = 0x100000;
  add_allocation_event(table, 0, 0x02, 0, 77, s_two, 1);  // failed allocation
  for (int i = 0; i < 3; ++i)
    add_allocation_event(table, address += 64, 0x02, 0, 5000, s_app, 1);
  add_allocation_event(table, address += 64, 0x02, 0, 100, s_two, 1);
  add_allocation_event(table, address += 64, 0x12, 30, 8192, s_two, 1);  // a stack region
  const uint64_t region_stack[] = {0x1040, 0x5040};
  add_allocation_event(table, address += 64, 0x12, 30, 8192, insert_stack_frames(frames, region_stack, 2), 1);
  // Thirteen larger heap categories come first; the failed allocation
  // (177 bytes with the folded 100-byte block) is then at position 15.
  for (uint32_t size = 200; size < 213; ++size) {
    const uint64_t own[] = {0x1000 + size, 0x7000 + size};
    add_allocation_event(table, address += 64, 0x02, 0, size * 1000, insert_stack_frames(frames, own, 2), 1);
  }
  const uint64_t small_stack[] = {0x1500, 0x7777};
  add_allocation_event(table, address += 64, 0x02, 0, 3, insert_stack_frames(frames, small_stack, 2), 1);
  close_stack_frames_db(frames);
  close_allocation_event_db(table);
  close_object_type_store(types);
  image_table* images = open_image_table_file(dir().c_str());
  ASSERT_NE(nullptr, images);
  // The images go to the file through its private copy's layout.
  AddImageForTesting(images, 0x1000, 0x2000, "app0", "/opt/app/app", true);
  AddImageForTesting(images, 0x5000, 0x6000, "lib0", "/usr/lib/libc.so", false);
  {
    const int fd = open(file("image_infos.dat").c_str(), O_WRONLY);
    ASSERT_EQ(static_cast<ssize_t>(sizeof(image_table)), pwrite(fd, images, sizeof(image_table), 0));
    close(fd);
  }
  close_image_table_file(images);

  const std::string text = build_memory_report(dir(), "p", "o", 1, 2, "app0", "s", {});
  std::unique_ptr<base::DictionaryValue> report = ParseReport(text);
  ASSERT_TRUE(report) << text;
  base::ListValue* items = nullptr;
  ASSERT_TRUE(report->GetList("items", &items));
  std::map<std::string, base::DictionaryValue*> by_name;
  uint64_t previous = UINT64_MAX;
  for (size_t i = 0; i < items->GetSize(); ++i) {
    base::DictionaryValue* item = nullptr;
    ASSERT_TRUE(items->GetDictionary(i, &item));
    std::string name;
    item->GetString("name", &name);
    by_name[name] = item;
    double size = 0;
    item->GetDouble("size", &size);
    if (name != "Alloc Fail") {
      EXPECT_LE(static_cast<uint64_t>(size), previous) << "largest first";
      previous = static_cast<uint64_t>(size);
    }
  }
  int size = -1;
  ASSERT_TRUE(by_name.count("Alloc Fail"));
  by_name["Alloc Fail"]->GetInteger("size", &size);
  EXPECT_EQ(0, size);
  ASSERT_TRUE(by_name.count("VM: VM_MEMORY_STACK")) << text;
  int vm_count = 0;
  by_name["VM: VM_MEMORY_STACK"]->GetInteger("count", &vm_count);
  EXPECT_EQ(2, vm_count);
  ASSERT_TRUE(by_name.count("Malloc 4.88 KiB"));
  base::ListValue* stacks = nullptr;
  ASSERT_TRUE(by_name["Malloc 4.88 KiB"]->GetList("stacks", &stacks));
  base::DictionaryValue* stack = nullptr;
  std::string caller;
  ASSERT_TRUE(stacks->GetDictionary(0, &stack));
  stack->GetString("caller", &caller);
  EXPECT_EQ("app0@32", caller);  // frame 2, the first application frame
  int count = 0;
  stack->GetInteger("count", &count);
  EXPECT_EQ(3, count);
  // The 100-byte block shares its only stack with the failed allocation,
  // met first: it is folded into it.
  EXPECT_EQ(0u, by_name.count("Malloc 100 Bytes"));
  int fail_count = 0;
  by_name["Alloc Fail"]->GetInteger("count", &fail_count);
  EXPECT_EQ(2, fail_count);
  // Position 15, under 1 MiB, 2 allocations: no stacks.
  EXPECT_FALSE(by_name["Alloc Fail"]->HasKey("stacks"));
  base::ListValue* vm_stacks = nullptr;
  ASSERT_TRUE(by_name["VM: VM_MEMORY_STACK"]->GetList("stacks", &vm_stacks));
  ASSERT_EQ(2u, vm_stacks->GetSize());
  std::set<std::string> vm_callers;
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(vm_stacks->GetDictionary(i, &stack));
    stack->GetString("caller", &caller);
    vm_callers.insert(caller);
  }
  // Two frames each: the caller is frame 1.
  EXPECT_EQ((std::set<std::string>{"lib0@32", "lib0@64"}), vm_callers);
  // The small category at the end has no stacks.
  ASSERT_TRUE(by_name.count("Malloc 3 Bytes"));
  EXPECT_FALSE(by_name["Malloc 3 Bytes"]->HasKey("stacks"));
}

}  // namespace
}  // namespace memstat
