#include "Vigilo/CrzMemoryStat/MemoryLogger/image_table.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "Vigilo/CrzMemoryStat/MemoryLogger/logger_internal.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"

namespace memstat {
namespace {

SpinLock g_lock;
image_table g_table;
std::atomic<bool> g_started{false};
std::atomic<uint64_t> g_app_low{0};
std::atomic<uint64_t> g_app_high{0};
char g_app_uuid[33];
char g_exe_path[1024];
char g_exe_dir[1024];
unsigned long long g_seen_adds = 0;
image_table* g_file_table = nullptr;  // the attached file's mapping
// Its descriptor. Not the one the mapping holds: another mapping of the
// same file (a reader's) writes its own there.
int g_file_table_fd = -1;
// How the writing thread reads a new image's headers without the loader's
// lock: through the kernel (process_vm_readv), else through this process's
// memory file (pread on /proc/self/mem, which a profile that refuses the
// first seldom refuses too); with neither, the "Memory Images" thread,
// woken through the semaphore, lists new images.
enum ReadWay : int { kReadThroughKernel = 0, kReadThroughMemoryFile = 1, kNoSafeRead = 2 };
std::atomic<int> g_read_way{kReadThroughKernel};
// /proc/self/mem of this process (a forked child opens its own).
std::atomic<int> g_memory_file{-1};
std::atomic<bool> g_watcher_started{false};
sem_t g_watcher_wake;

void HexOf(const uint8_t* bytes, size_t length, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  size_t i = 0;
  for (; i < length && i < 16; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out[2 * i] = '\0';
}

// Inserts |entry| by start address; false when full or overlapping.
bool InsertSorted(image_table* table, const image_info& entry) {
  if (table->count >= kMaxImages)
    return false;
  uint32_t place = table->count;
  for (uint32_t i = 0; i < table->count; ++i) {
    if (entry.start < table->images[i].start) {
      place = i;
      break;
    }
    if (entry.start < table->images[i].end)
      return false;
  }
  memmove(&table->images[place + 1], &table->images[place], (table->count - place) * sizeof(image_info));
  table->images[place] = entry;
  table->count += 1;
  return true;
}

bool Known(const image_table* table, uint64_t start) {
  for (uint32_t i = 0; i < table->count; ++i) {
    if (table->images[i].start == start)
      return true;
  }
  return false;
}

void SyncFile() {
  if (!g_file_table)
    return;
  const uint32_t length = g_file_table->mapped_length;
  memcpy(g_file_table, &g_table, sizeof(image_table));
  g_file_table->fd = g_file_table_fd;
  g_file_table->mapped_length = length;
  msync(g_file_table, length, MS_SYNC);
}

// Copies |length| bytes at |address| of this process; false when any of
// them is not mapped.
using MemoryReader = bool (*)(uint64_t address, void* out, size_t length);

bool ReadDirectly(uint64_t address, void* out, size_t length) {
  memcpy(out, reinterpret_cast<const void*>(address), length);
  return true;
}

// Through the kernel: an image found without the loader's lock may be
// unloaded while it is read, and a read of it then fails instead of
// faulting.
bool ReadThroughKernel(uint64_t address, void* out, size_t length) {
  struct iovec local = {out, length};
  struct iovec remote = {reinterpret_cast<void*>(address), length};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

bool ReadThroughMemoryFile(uint64_t address, void* out, size_t length) {
  const int fd = g_memory_file.load(std::memory_order_acquire);
  if (fd < 0 || address > static_cast<uint64_t>(INT64_MAX))
    return false;
  return pread(fd, out, length, static_cast<off_t>(address)) == static_cast<ssize_t>(length);
}

bool ReadSafely(uint64_t address, void* out, size_t length) {
  switch (g_read_way.load(std::memory_order_acquire)) {
    case kReadThroughKernel:
      return ReadThroughKernel(address, out, length);
    case kReadThroughMemoryFile:
      return ReadThroughMemoryFile(address, out, length);
    default:
      return false;
  }
}

// A zero-terminated text of at most |size| - 1 bytes at |address|.
bool ReadString(uint64_t address, char* out, size_t size) {
  if (address == 0)
    return false;
  // Page by page: the text may end just before an unmapped page.
  size_t length = 0;
  while (length + 1 < size) {
    const uint64_t at = address + length;
    const size_t page_left = PageSize() - static_cast<size_t>(at % PageSize());
    const size_t chunk = std::min(page_left, size - 1 - length);
    if (!ReadSafely(at, out + length, chunk))
      return false;
    if (memchr(out + length, '\0', chunk))
      return true;
    length += chunk;
  }
  out[size - 1] = '\0';
  return true;
}

// The build id from a note segment of |length| bytes at |address|.
void ReadBuildId(uint64_t address, uint64_t length, MemoryReader read, char* uuid) {
  uint8_t notes[2048];
  length = std::min<uint64_t>(length, sizeof(notes));
  if (!read(address, notes, length))
    return;
  const uint8_t* note = notes;
  const uint8_t* end = notes + length;
  while (note + sizeof(ElfW(Nhdr)) <= end) {
    const ElfW(Nhdr)* n = reinterpret_cast<const ElfW(Nhdr)*>(note);
    const uint8_t* name = note + sizeof(ElfW(Nhdr));
    const uint8_t* desc = name + ((n->n_namesz + 3) & ~3u);
    if (desc > end || n->n_descsz > static_cast<size_t>(end - desc))
      break;
    if (n->n_type == NT_GNU_BUILD_ID && n->n_namesz == 4 && memcmp(name, "GNU", 4) == 0)
      HexOf(desc, n->n_descsz, uuid);
    note = desc + ((n->n_descsz + 3) & ~3u);
  }
}

// The entry of an image loaded at |base| with these program headers;
// false when it has no loadable segment. An empty |path| is the executable.
bool MakeEntry(uint64_t base, const ElfW(Phdr)* headers, int count, const char* path, MemoryReader read,
               image_info* entry, bool* is_exe) {
  uint64_t low = UINT64_MAX;
  uint64_t high = 0;
  memset(entry, 0, sizeof(*entry));
  for (int i = 0; i < count; ++i) {
    const ElfW(Phdr)& header = headers[i];
    if (header.p_type == PT_LOAD) {
      low = std::min<uint64_t>(low, header.p_vaddr);
      high = std::max<uint64_t>(high, header.p_vaddr + header.p_memsz);
    } else if (header.p_type == PT_NOTE) {
      ReadBuildId(base + header.p_vaddr, header.p_memsz, read, entry->uuid);
    }
  }
  if (high == 0)
    return false;
  entry->start = base + low;
  entry->end = base + high;
  // The first object is the executable, named by /proc/self/exe.
  if (!path[0])
    path = g_exe_path;
  *is_exe = path == g_exe_path;
  const char* slash = strrchr(path, '/');
  const char* name = slash ? slash : path;
  memcpy(entry->name, name, std::min<size_t>(strlen(name), sizeof(entry->name)));
  const size_t dir_length = strlen(g_exe_dir);
  entry->is_app = *is_exe || (dir_length > 0 && strncmp(path, g_exe_dir, dir_length) == 0 &&
                             strchr(path + dir_length, '/') == nullptr);
  return true;
}

// Under the lock: adds |entry| unless an image starts there already; true
// when added.
bool InsertImageLocked(const image_info& entry, bool is_exe) {
  if (Known(&g_table, entry.start) || !InsertSorted(&g_table, entry))
    return false;
  if (entry.is_app) {
    const uint64_t app_low = g_app_low.load();
    const uint64_t app_high = g_app_high.load();
    g_app_low.store(app_low == 0 ? entry.start : std::min(app_low, entry.start));
    g_app_high.store(app_high == 0 ? entry.end : std::max(app_high, entry.end));
    if (is_exe)
      memcpy(g_app_uuid, entry.uuid, sizeof(g_app_uuid));
  }
  return true;
}

// A dl_iterate_phdr callback, so under the loader's lock: takes the
// table's lock per image (never the other way round, see
// RefreshImageTable()). |data| is a bool set when an image was added.
int AddImage(struct dl_phdr_info* info, size_t, void* data) {
  image_info entry;
  bool is_exe = false;
  if (!MakeEntry(info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum, info->dlpi_name ? info->dlpi_name : "",
                 &ReadDirectly, &entry, &is_exe))
    return 0;
  g_lock.Lock();
  if (InsertImageLocked(entry, is_exe))
    *static_cast<bool*>(data) = true;
  g_lock.Unlock();
  return 0;
}

int ReadAdds(struct dl_phdr_info* info, size_t size, void* data) {
  if (size >= offsetof(struct dl_phdr_info, dlpi_adds) + sizeof(info->dlpi_adds))
    *static_cast<unsigned long long*>(data) = info->dlpi_adds;
  return 1;
}

}  // namespace

namespace {

// Sets the table up once, under the lock. Every way in goes through here
// first, so a refresh that runs before StartImageTable() (the writing
// thread's lookup can) fills a table that is already set up
// rather than one a late set-up empties again.
void StartLocked() {
  if (g_started.load(std::memory_order_relaxed))
    return;
  g_table.fd = -1;
  g_table.mapping = 0;
  g_table.count = 0;
  g_seen_adds = 0;
  const ssize_t length = readlink("/proc/self/exe", g_exe_path, sizeof(g_exe_path) - 1);
  g_exe_path[length > 0 ? length : 0] = '\0';
  memcpy(g_exe_dir, g_exe_path, sizeof(g_exe_dir));
  if (char* slash = strrchr(g_exe_dir, '/'))
    slash[1] = '\0';
  g_started.store(true, std::memory_order_release);
}

}  // namespace

void StartImageTable() {
  RefreshImageTable();
}

// The table's lock is never held while the loader's is awaited: the
// loader frees through the hooked allocator while it holds its lock (in
// dlclose), such a free may wait for the writing thread, and the writing
// thread takes the table's lock.
void RefreshImageTable() {
  g_lock.Lock();
  StartLocked();
  const unsigned long long seen_adds = g_seen_adds;
  g_lock.Unlock();
  unsigned long long adds = 0;
  dl_iterate_phdr(&ReadAdds, &adds);
  if (adds != 0 && adds == seen_adds)
    return;
  bool added = false;
  dl_iterate_phdr(&AddImage, &added);
  g_lock.Lock();
  g_seen_adds = adds;
  if (added)
    SyncFile();
  g_lock.Unlock();
}

namespace {

// The "Memory Images" thread: walks the loader's list, under the loader's
// lock, each time the writing thread met a frame the table lacks.
void* WatchImages(void*) {
  prctl(PR_SET_NAME, "Memory Images", 0, 0, 0);
  for (;;) {
    if (sem_wait(&g_watcher_wake) == 0)
      RefreshImageTable();
  }
  return nullptr;
}

// Never waits: one wake-up pending covers every frame met until then.
void WakeWatcher() {
  int pending = 0;
  if (g_watcher_started.load(std::memory_order_acquire) && sem_getvalue(&g_watcher_wake, &pending) == 0 &&
      pending == 0)
    sem_post(&g_watcher_wake);
}

}  // namespace

// Whether |read| copies a byte of this process.
bool Probe(bool (*read)(uint64_t, void*, size_t)) {
  const char probe = 1;
  char copy = 0;
  return read(reinterpret_cast<uintptr_t>(&probe), &copy, 1) && copy == probe;
}

void CheckImageReading() {
  if (Probe(&ReadThroughKernel)) {
    g_read_way.store(kReadThroughKernel, std::memory_order_release);
    return;
  }
  const int error = errno;
  if (g_memory_file.load() < 0)
    g_memory_file.store(open("/proc/self/mem", O_RDONLY | O_CLOEXEC), std::memory_order_release);
  if (Probe(&ReadThroughMemoryFile)) {
    if (g_read_way.exchange(kReadThroughMemoryFile) != kReadThroughMemoryFile)
      MEMSTAT_LOG("process_vm_readv refused, %s, errno: %d; new images are read through /proc/self/mem",
                  strerror(error), error);
    return;
  }
  g_read_way.store(kNoSafeRead, std::memory_order_release);
  if (g_watcher_started.load())
    return;
  MEMSTAT_LOG("process_vm_readv refused, %s, errno: %d; the \"Memory Images\" thread lists new images",
              strerror(error), error);
  sem_init(&g_watcher_wake, 0, 0);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, &WatchImages, nullptr);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    MEMSTAT_LOG("create image thread fail");
    return;
  }
  g_watcher_started.store(true, std::memory_order_release);
}

void AddImagesOfFrames(const uint64_t* frames, uint32_t count) {
  uint64_t missing[64];
  uint32_t missing_count = 0;
  g_lock.Lock();
  StartLocked();
  const image_info* previous = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    if (previous && previous->start <= frames[i] && frames[i] <= previous->end)
      continue;
    previous = find_image_info(&g_table, frames[i]);
    if (!previous && missing_count < sizeof(missing) / sizeof(missing[0]))
      missing[missing_count++] = frames[i];
  }
  g_lock.Unlock();
  if (missing_count > 0 && g_read_way.load(std::memory_order_acquire) == kNoSafeRead) {
    WakeWatcher();
    return;
  }
  for (uint32_t i = 0; i < missing_count; ++i) {
    // The loader's lookup without its lock; the image is read through the
    // kernel, as it may be unloaded meanwhile.
    struct dl_find_object object;
    if (_dl_find_object(reinterpret_cast<void*>(missing[i]), &object) != 0)
      continue;
    const uint64_t header_at = reinterpret_cast<uintptr_t>(object.dlfo_map_start);
    struct link_map map;
    ElfW(Ehdr) header;
    if (!ReadSafely(reinterpret_cast<uintptr_t>(object.dlfo_link_map), &map, sizeof(map)) ||
        !ReadSafely(header_at, &header, sizeof(header)) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum > 64)
      continue;
    ElfW(Phdr) headers[64];
    if (!ReadSafely(header_at + header.e_phoff, headers, header.e_phnum * sizeof(ElfW(Phdr))))
      continue;
    char path[1024];
    if (!ReadString(reinterpret_cast<uintptr_t>(map.l_name), path, sizeof(path)))
      continue;
    image_info entry;
    bool is_exe = false;
    if (!MakeEntry(map.l_addr, headers, header.e_phnum, path, &ReadSafely, &entry, &is_exe))
      continue;
    g_lock.Lock();
    if (InsertImageLocked(entry, is_exe))
      SyncFile();
    g_lock.Unlock();
  }
}

std::string current_app_uuid() {
  StartImageTable();
  return g_app_uuid;
}

void app_address_range(uint64_t* low, uint64_t* high) {
  *low = g_app_low.load(std::memory_order_relaxed);
  *high = g_app_high.load(std::memory_order_relaxed);
}

namespace {

// Its contents are dropped: an earlier run's record is outside input.
void LogDamagedFile(off_t size) {
  MEMSTAT_LOG("damaged file, image_infos.dat, size: %llu: replaced by an empty one",
              static_cast<unsigned long long>(size));
}

// Opens the file at the table's size; |fresh| when it was made empty (it
// had another size, or a count beyond the table).
image_table* MapTableFile(const char* directory, bool* fresh) {
  const int fd = open_file_in_directory(directory, "image_infos.dat");
  if (fd < 0) {
    set_last_error(30);
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    set_last_error(31);
    close(fd);
    return nullptr;
  }
  const size_t length = RoundUpToPage(sizeof(image_table));
  *fresh = static_cast<size_t>(info.st_size) != length;
  if (*fresh && info.st_size != 0)
    LogDamagedFile(info.st_size);
  if (*fresh && ftruncate(fd, static_cast<off_t>(length)) != 0) {
    set_last_error(32);
    close(fd);
    return nullptr;
  }
  void* mapping = logger_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapping == MAP_FAILED) {
    set_last_error(33);
    close(fd);
    return nullptr;
  }
  image_table* table = static_cast<image_table*>(mapping);
  // A count beyond the table is a damaged file: nothing in it is trusted.
  if (!*fresh && table->count > kMaxImages) {
    LogDamagedFile(info.st_size);
    *fresh = true;
  }
  if (*fresh)
    memset(table, 0, sizeof(image_table));
  table->fd = fd;
  table->mapped_length = static_cast<uint32_t>(length);
  return table;
}

}  // namespace

bool attach_image_table(const char* directory) {
  StartImageTable();
  bool fresh = false;
  image_table* file = MapTableFile(directory, &fresh);
  if (!file)
    return false;
  g_lock.Lock();
  if (g_file_table) {
    inter_munmap(g_file_table, g_file_table->mapped_length);
    close(g_file_table_fd);
  }
  g_file_table = file;
  g_file_table_fd = file->fd;
  SyncFile();
  g_lock.Unlock();
  return true;
}

void detach_image_table() {
  g_lock.Lock();
  if (g_file_table) {
    inter_munmap(g_file_table, g_file_table->mapped_length);
    close(g_file_table_fd);
    g_file_table = nullptr;
    g_file_table_fd = -1;
  }
  g_lock.Unlock();
}

void ImageTableAfterForkInChild() {
  g_lock.ResetInForkedChild();
  g_watcher_started.store(false);
  // The parent's memory file reads the parent: the child's next start
  // opens its own.
  const int memory_file = g_memory_file.exchange(-1);
  if (memory_file >= 0)
    close(memory_file);
  g_read_way.store(kReadThroughKernel);
  detach_image_table();
}

image_table* open_image_table_file(const char* directory) {
  bool fresh = false;
  image_table* file = MapTableFile(directory, &fresh);
  if (!file)
    return nullptr;
  image_table* copy = static_cast<image_table*>(logger_malloc(sizeof(image_table)));
  if (!copy) {
    const int fd = file->fd;
    inter_munmap(file, file->mapped_length);
    close(fd);
    return nullptr;
  }
  memcpy(copy, file, sizeof(image_table));
  const int fd = file->fd;
  inter_munmap(file, file->mapped_length);
  close(fd);
  copy->fd = -1;
  copy->mapping = 0;
  return copy;
}

void close_image_table_file(image_table* table) {
  logger_free(table);
}

const image_info* find_image_info(const image_table* table, uint64_t address) {
  if (!table)
    return nullptr;
  uint32_t low = 0;
  uint32_t high = table->count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const image_info& entry = table->images[middle];
    if (address < entry.start)
      high = middle;
    else if (address > entry.end)
      low = middle + 1;
    else
      return &entry;
  }
  return nullptr;
}

void resolve_frames(const image_table* table, const uint64_t* addresses, uint32_t count,
                    ResolvedImageFrame* out) {
  const image_info* previous = nullptr;
  for (uint32_t i = count; i-- > 0;) {
    const uint64_t address = addresses[i];
    const image_info* image = previous && previous->start <= address && address < previous->end
                                  ? previous
                                  : find_image_info(table, address);
    ResolvedImageFrame& frame = out[i];
    if (image) {
      frame.offset = address - image->start;
      frame.uuid.assign(image->uuid, strnlen(image->uuid, sizeof(image->uuid)));
      frame.name.assign(image->name, strnlen(image->name, sizeof(image->name)));
      frame.is_app = image->is_app != 0;
    } else {
      frame = ResolvedImageFrame();
    }
    previous = image;
  }
}

void ResetImageTableForTesting() {
  detach_image_table();
  g_lock.Lock();
  g_started.store(false);
  memset(&g_table, 0, sizeof(g_table));
  g_seen_adds = 0;
  g_exe_path[0] = '\0';
  g_exe_dir[0] = '\0';
  g_app_uuid[0] = '\0';
  g_app_low.store(0);
  g_app_high.store(0);
  g_lock.Unlock();
}

bool AddImageForTesting(image_table* table, uint64_t start, uint64_t end, const char* uuid,
                        const char* path, bool is_app) {
  image_info entry;
  memset(&entry, 0, sizeof(entry));
  entry.start = start;
  entry.end = end;
  strncpy(entry.uuid, uuid, sizeof(entry.uuid) - 1);
  const char* slash = strrchr(path, '/');
  const char* name = slash ? slash : path;
  memcpy(entry.name, name, std::min<size_t>(strlen(name), sizeof(entry.name)));
  entry.is_app = is_app ? 1 : 0;
  return InsertSorted(table, entry);
}

}  // namespace memstat
