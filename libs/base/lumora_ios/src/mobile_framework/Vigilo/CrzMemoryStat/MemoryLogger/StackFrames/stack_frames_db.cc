/*
 * Stores call stacks as chains of 8-byte nodes that share their outer frames, and reads them back
 * from a stack number. insert_stack_frames() asks the index first; on a miss InsertIntoTable()
 * walks from the outermost frame inwards, packs each address with EncodeAddress() and places it
 * with InsertNode(), adding a band when probing finds no room. New nodes go into the last band,
 * which stays mapped for writing; ReadNode() maps one older band at a time for unwinding. The
 * header mapping holds the counters and address windows these steps share, so it must be set up
 * before the first band is added.
 */
#include "Vigilo/CrzMemoryStat/MemoryLogger/StackFrames/stack_frames_db.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/mapped_tree_file.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/splay_tree.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/logger_internal.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"

namespace memstat {
namespace {

// The probe factor is also written to the header, and a file with another value is rebuilt: nodes
// placed with other steps would not be found again.
constexpr uint64_t kProbeFactor = 22310;
constexpr uint64_t kMaxProbes = 23;
constexpr uint64_t kAddressMask = 0xFFFFFFFFFull;

// This is the file's own layout, so fields cannot be moved or resized without making stored tables
// unreadable. The descriptor and mapping addresses are rewritten on each open, as an earlier
// process's values mean nothing here.
struct UniquingHeader {
  int32_t fd;
  uint32_t unused;
  uint64_t file_size;
  uint64_t nodes_per_band;
  uint64_t probe_factor;
  uint64_t bands;
  uint64_t nodes;
  uint64_t frames;
  uint64_t header_length;
  uint64_t last_band_mapping;
  uint64_t read_band;
  uint64_t read_band_mapping;
};
static_assert(sizeof(UniquingHeader) == 88, "the stored header is 88 bytes");

// A node has 36 bits for its frame's address, too few for the addresses
// of a 64-bit Linux process (up to 47 bits). The header page after the 88
// bytes keeps the upper 32 bits of up to 14 address windows; a node keeps
// the window's index (1 to 14) in its top 4 address bits and the low 32
// bits below. Index 0 is window 0 (the address as it stands); an address
// of a fifteenth window is capped to 0xFFFFFFFFF.
constexpr uint64_t kWindows = 14;
// Nodes refer to windows by position, so entries are appended and not reordered or removed.
struct AddressWindows {
  uint64_t count;
  uint64_t high[kWindows];
};

}  // namespace

// Every resource field starts at a value meaning "not held", which lets close_stack_frames_db()
// release a store whose opening stopped halfway. index_file comes after index so that it is
// destroyed first, while the tree it closes still exists.
struct stack_frames_db {
  stack_frames_db()
      : index(16, /*key_offset=*/8, /*key_width=*/4, 262144),
        index_file("stack_frames.db.index", "uniquing table index new file size: ") {}

  int fd = -1;
  size_t header_area = 0;
  UniquingHeader* header = nullptr;
  uint64_t* last_band = nullptr;
  uint64_t* read_band = nullptr;
  // No band has this number, so the first read of an older band always maps it.
  uint64_t read_band_number = UINT64_MAX;
  AddressWindows* windows = nullptr;
  SplayTree index;
  MappedTreeFile index_file;
};

namespace {

// Extends the file by one band and makes it the last band. The bytes ftruncate() adds read as
// zero, which is what marks the slots empty. The header changes only after both system calls
// succeed, so after a failed mapping the old last band remains in use and a later call asks for
// the same size again.
bool AddBand(stack_frames_db* db) {
  const uint64_t new_size = db->header->file_size + kBandBytes;
  if (ftruncate(db->fd, static_cast<off_t>(new_size)) != 0) {
    // errno is saved at once because the calls that follow may change it.
    const int error = errno;
    MEMSTAT_LOG("fail to ftruncate, %s, new_size: %llu, errno: %d", strerror(error),
                static_cast<unsigned long long>(new_size), error);
    disable_memory_logging();
    return false;
  }
  void* band = logger_mmap(nullptr, kBandBytes, PROT_READ | PROT_WRITE, MAP_SHARED, db->fd,
                           static_cast<off_t>(db->header->file_size));
  if (band == MAP_FAILED) {
    const int error = errno;
    MEMSTAT_LOG("fail to mmap, %s, new_size: %llu, errno: %d", strerror(error),
                static_cast<unsigned long long>(new_size), error);
    return false;
  }
  // The old band is released only now that its successor is mapped. Its nodes stay in the file,
  // where ReadNode() reaches them through a mapping of its own.
  if (db->last_band)
    inter_munmap(db->last_band, kBandBytes);
  db->last_band = static_cast<uint64_t*>(band);
  db->header->last_band_mapping = reinterpret_cast<uintptr_t>(band);
  db->header->bands += 1;
  db->header->file_size = new_size;
  MEMSTAT_LOG("uniquing table new file size: %llu", static_cast<unsigned long long>(new_size));
  return true;
}

// |made_anew| tells whether the table was made empty (a new or a damaged
// file).
bool InitUniquingTable(stack_frames_db* db, const char* directory, bool* made_anew) {
  *made_anew = false;
  // Failures from here on just return: the caller closes the store, which releases whatever was
  // set so far.
  db->fd = open_file_in_directory(directory, "stack_frames.db");
  if (db->fd < 0) {
    set_last_error(50);
    return false;
  }
  struct stat info;
  if (fstat(db->fd, &info) != 0) {
    set_last_error(51);
    return false;
  }
  // 88 + 120 = 208 bytes round up to one page, which keeps the band offsets page-aligned as mmap()
  // needs. With 4 KiB pages a one-band file is 4096 + 8388608 = 8392704 bytes.
  db->header_area = RoundUpToPage(sizeof(UniquingHeader) + sizeof(AddressWindows));
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  const bool whole_bands = size > db->header_area && (size - db->header_area) % kBandBytes == 0;
  if (whole_bands) {
    void* header = logger_mmap(nullptr, db->header_area, PROT_READ | PROT_WRITE, MAP_SHARED, db->fd, 0);
    if (header == MAP_FAILED) {
      MEMSTAT_LOG("fail to mmap, %s", strerror(errno));
      set_last_error(53);
      return false;
    }
    db->header = static_cast<UniquingHeader*>(header);
    const uint64_t bands = (size - db->header_area) / kBandBytes;
    // A header that disagrees with the file is a damaged table.
    db->windows = reinterpret_cast<AddressWindows*>(reinterpret_cast<uint8_t*>(header) + sizeof(UniquingHeader));
    // Lookups take the band size and probe factor from the header, so these must match the
    // constants. The header length differs when the file was written under another page size, and
    // the window count bounds later array reads.
    if (db->header->nodes_per_band == kNodesPerBand && db->header->probe_factor == kProbeFactor &&
        db->header->bands == bands && db->header->header_length == db->header_area &&
        db->windows->count <= kWindows) {
      void* band = logger_mmap(nullptr, kBandBytes, PROT_READ | PROT_WRITE, MAP_SHARED, db->fd,
                               static_cast<off_t>(size - kBandBytes));
      if (band == MAP_FAILED) {
        MEMSTAT_LOG("fail to mmap, %s", strerror(errno));
        set_last_error(53);
        return false;
      }
      db->last_band = static_cast<uint64_t*>(band);
      db->header->fd = db->fd;
      db->header->file_size = size;
      db->header->last_band_mapping = reinterpret_cast<uintptr_t>(band);
      db->header->read_band = 0;
      db->header->read_band_mapping = 0;
      return true;
    }
    // The header is mapped again below; clearing the pointer keeps a failure before that from
    // unmapping it twice.
    inter_munmap(db->header, db->header_area);
    db->header = nullptr;
  }
  *made_anew = true;
  // Its contents are dropped: an earlier run's record is outside input.
  if (size != 0)
    MEMSTAT_LOG("damaged file, stack_frames.db, size: %llu: replaced by an empty one",
                static_cast<unsigned long long>(size));
  // Cutting the file back to the header page drops the old bands, so the bands added later start
  // out as zeros.
  if (ftruncate(db->fd, static_cast<off_t>(db->header_area)) != 0) {
    MEMSTAT_LOG("ftruncate fail, %s", strerror(errno));
    set_last_error(52);
    return false;
  }
  void* header = logger_mmap(nullptr, db->header_area, PROT_READ | PROT_WRITE, MAP_SHARED, db->fd, 0);
  if (header == MAP_FAILED) {
    MEMSTAT_LOG("fail to mmap, %s", strerror(errno));
    set_last_error(53);
    return false;
  }
  db->header = static_cast<UniquingHeader*>(header);
  // The truncation keeps the first page's old bytes, hence the explicit clearing.
  memset(db->header, 0, sizeof(UniquingHeader) + sizeof(AddressWindows));
  db->windows = reinterpret_cast<AddressWindows*>(reinterpret_cast<uint8_t*>(header) + sizeof(UniquingHeader));
  db->header->fd = db->fd;
  // AddBand() extends from file_size and maps at that offset, so it must be set before the call.
  db->header->file_size = db->header_area;
  db->header->header_length = db->header_area;
  db->header->nodes_per_band = kNodesPerBand;
  db->header->probe_factor = kProbeFactor;
  return AddBand(db);
}

// With no windows yet, 0x7F1234567890 records the upper half 0x7F12 as window 1 and becomes
// 0x134567890. Addresses below 4 GiB pass unchanged. Once all 14 windows are taken, an address of
// a new one loses its value and becomes the cap.
uint64_t EncodeAddress(stack_frames_db* db, uint64_t address) {
  const uint64_t high = address >> 32;
  if (high == 0)
    return address;
  AddressWindows* windows = db->windows;
  for (uint64_t i = 0; i < windows->count; ++i) {
    if (windows->high[i] == high)
      return ((i + 1) << 32) | (address & 0xFFFFFFFFull);
  }
  if (windows->count < kWindows) {
    windows->high[windows->count] = high;
    windows->count += 1;
    return (windows->count << 32) | (address & 0xFFFFFFFFull);
  }
  return kAddressMask;
}

// Reverses EncodeAddress(): 0x134567890 with window 1 holding 0x7F12 gives 0x7F1234567890. The cap
// and an index beyond the recorded windows come back as they are, so a damaged node cannot lead to
// a read past the array.
uint64_t DecodeAddress(const stack_frames_db* db, uint64_t payload) {
  const uint64_t index = payload >> 32;
  if (index == 0 || payload == kAddressMask || index > db->windows->count)
    return payload;
  return (db->windows->high[index - 1] << 32) | (payload & 0xFFFFFFFFull);
}

// The slot of (address, parent) in the last band; 0 when 23 probes found
// no room.
uint64_t InsertNode(stack_frames_db* db, uint64_t address, uint64_t parent) {
  const uint64_t n = db->header->nodes_per_band;
  const uint64_t f = db->header->probe_factor;
  const uint64_t v = address < kAddressMask ? address : kAddressMask;
  // The parent must fit in 28 bits, which InsertIntoTable() checks before passing a number on. A
  // node of value 0 would look like an empty slot, so zero frames are skipped there.
  const uint64_t node = (parent << 36) | v;
  // The result lies in 1 to n, leaving slot 0 unused. Payload 0x1000 with parent 0 gives 1024 + 1
  // = slot 1025.
  uint64_t h = ((parent * 16) ^ (v / 4)) % n + 1;
  // Steps shrink from 490821 by 22310 per probe and reach 1 at the 23rd, so 22 is tied to
  // kMaxProbes. From slot 1025 the next are 491846, 960357 and, after wrapping, 357983.
  uint64_t step = 22 * f + 1;
  for (uint64_t probe = 0; probe < kMaxProbes; ++probe) {
    if (db->last_band[h] == 0) {
      db->last_band[h] = node;
      db->header->nodes += 1;
      return h;
    }
    // The same frame under the same caller is already here, so stacks with common outer frames
    // share these nodes.
    if (db->last_band[h] == node)
      return h;
    // A step is smaller than n, so one subtraction is enough to wrap.
    h = h + step > n ? h + step - n : h + step;
    step -= f;
  }
  return 0;
}

// Returns the innermost frame's node number, or 0 on failure or when all frames are zero. Nodes
// placed before a failure stay in the table.
uint32_t InsertIntoTable(stack_frames_db* db, const uint64_t* frames, uint32_t count) {
  const uint64_t n = db->header->nodes_per_band;
  uint64_t base = (db->header->bands - 1) * n;
  uint64_t parent = 0;
  // A node stores its caller's number, so the caller has to be placed first.
  for (uint32_t i = count; i-- > 0;) {
    if (frames[i] == 0)
      continue;
    const uint64_t payload = EncodeAddress(db, frames[i]);
    uint64_t slot = InsertNode(db, payload, parent);
    if (slot == 0) {
      if (!AddBand(db))
        return 0;
      // Numbering moves on with the band, while parent may still name a node in the previous one;
      // chains can cross bands.
      base += n;
      slot = InsertNode(db, payload, parent);
      if (slot == 0)
        return 0;
    }
    // Slot 5 of band 1 is node 1048575 + 5 = 1048580.
    parent = base + slot;
    if (parent > kMaxNodeNumber)
      return 0;
  }
  // This counts the frames handed in, whereas the nodes counter grows only when a slot is filled.
  db->header->frames += count;
  return static_cast<uint32_t>(parent);
}

// The node of |number|, or false when its band lies beyond the file.
bool ReadNode(stack_frames_db* db, uint32_t number, uint64_t* node) {
  if (number == 0)
    return false;
  const uint64_t n = db->header->nodes_per_band;
  // Node 1048575 is the last slot of band 0, and node 1048576 is slot 1 of band 1.
  const uint64_t band = (number - 1) / n;
  const uint64_t slot = number - band * n;
  const uint64_t file_size = db->header->file_size;
  // A number can come from a stored record, so it is checked first: touching a mapped page beyond
  // the end of the file would raise a bus error.
  if (band >= db->header->bands || file_size < band * kBandBytes + db->header_area + kBandBytes) {
    MEMSTAT_LOG("get node fail, band_index: %llu, fs: %llu, index_pos: %u, num_nodes: %llu",
                static_cast<unsigned long long>(band), static_cast<unsigned long long>(file_size),
                number, static_cast<unsigned long long>(db->header->nodes));
    return false;
  }
  if (band == db->header->bands - 1) {
    *node = db->last_band[slot];
    return true;
  }
  // Consecutive frames often lie in one band, so its mapping is kept until another band is asked
  // for.
  if (db->read_band_number != band) {
    void* mapping = logger_mmap(nullptr, kBandBytes, PROT_READ, MAP_SHARED, db->fd,
                                static_cast<off_t>(db->header_area + band * kBandBytes));
    if (mapping == MAP_FAILED)
      return false;
    if (db->read_band)
      inter_munmap(db->read_band, kBandBytes);
    db->read_band = static_cast<uint64_t*>(mapping);
    db->read_band_number = band;
    db->header->read_band = band;
    db->header->read_band_mapping = reinterpret_cast<uintptr_t>(mapping);
  }
  *node = db->read_band[slot];
  return true;
}

}  // namespace

// Each frame is XORed in after rotating the hash by 8 bits, so order matters. The shift by 64
// frees six low bits for the count: {0x1000, 0x2000} hashes to 0x102000 and yields 0x4080002.
// Counts above 63 overlap hash bits.
uint32_t stack_frames_key(const uint64_t* frames, uint32_t count) {
  uint64_t h = 0;
  for (uint32_t i = 0; i < count; ++i)
    h = ((h << 8) | (h >> 56)) ^ frames[i];
  return static_cast<uint32_t>(h * 64) | count;
}

stack_frames_db* open_or_create_stack_frames_db(const char* directory) {
  stack_frames_db* db = logger_new<stack_frames_db>();
  if (!db)
    return nullptr;
  bool table_made_anew = false;
  const bool table = InitUniquingTable(db, directory, &table_made_anew);
  // The index names nodes of the table: a table made anew empties it, or
  // its stacks would be found again under numbers of nodes now gone.
  const bool index = table && db->index_file.Open(directory, &db->index, {54, 55, 56},
                                                  /*drop_contents=*/table_made_anew);
  if (!table || !index) {
    MEMSTAT_LOG("init uniquing table or index fail, %p, %p", table ? static_cast<void*>(db->header) : nullptr,
                index ? static_cast<void*>(&db->index) : nullptr);
    close_stack_frames_db(db);
    return nullptr;
  }
  return db;
}

// Accepts null and half-opened stores. The header is unmapped with header_area, the same length it
// was mapped with.
void close_stack_frames_db(stack_frames_db* db) {
  if (!db)
    return;
  db->index_file.Close();
  if (db->read_band)
    inter_munmap(db->read_band, kBandBytes);
  if (db->last_band)
    inter_munmap(db->last_band, kBandBytes);
  if (db->header)
    inter_munmap(db->header, db->header_area);
  if (db->fd >= 0)
    close(db->fd);
  logger_delete(db);
}

uint32_t insert_stack_frames(stack_frames_db* db, const uint64_t* frames, uint32_t count) {
  if (!db || count == 0)
    return 0;
  const uint32_t key = stack_frames_key(frames, count);
  if (db->index.Find(key)) {
    uint32_t number;
    // A successful Find() leaves the match at the root, so the record must be read before another
    // operation on the index moves it.
    memcpy(&number, db->index.RootRecord() + 4, 4);
    if (number != 0)
      return number;
  }
  const uint32_t number = InsertIntoTable(db, frames, count);
  if (number == 0)
    return 0;
  uint8_t record[8];
  memcpy(record, &key, 4);
  memcpy(record + 4, &number, 4);
  // The result is not needed: the stack is in the table and its number holds even if the index
  // takes no entry.
  db->index.Insert(record);
  return number;
}

uint32_t unwind_stack_from_table_index(stack_frames_db* db, uint32_t number, uint64_t* frames, uint32_t max) {
  if (!db)
    return 0;
  uint32_t count = 0;
  // The max bound also ends the walk if damaged nodes form a loop.
  while (count < max && number != 0) {
    uint64_t node = 0;
    if (!ReadNode(db, number, &node) || node == 0)
      break;
    frames[count++] = DecodeAddress(db, node & kAddressMask);
    // The upper 28 bits name the caller's node; 0 after the outermost frame ends the loop.
    number = static_cast<uint32_t>(node >> 36);
  }
  return count;
}

uint64_t stack_frames_band_count(stack_frames_db* db) {
  return db && db->header ? db->header->bands : 0;
}

}  // namespace memstat
