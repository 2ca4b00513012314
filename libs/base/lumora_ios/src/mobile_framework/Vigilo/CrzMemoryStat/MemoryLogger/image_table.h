// The table of loaded images (the executable and its shared libraries):
// each image's address range, build id and file name, sorted by start
// address, so that a stored frame address can be turned into (image,
// offset) after the process has ended. It also says which images are the
// application's own: the main executable and the libraries beside it in
// its directory; they give the application's address range (used by the
// capture filter) and the application's id (the main executable's).
//
// Table, 61,464 bytes, the same in memory and in "image_infos.dat": a
// 24-byte head (descriptor, mapped length, count at most 768, unused,
// mapping address) and 768 entries of 80 bytes: start, end (unsigned
// 64-bit), the id as 32 lower-case hexadecimal digits and a zero byte (the
// first 16 bytes of the GNU build id), the file name from its last "/" on
// cut to 30 bytes (no zero byte when it fills them) and the application
// flag. An image's range spans its loadable segments; the offset of a
// frame is its address less the start (for a position-independent image,
// the address inside its file).
//
// Linux has no callback for a newly loaded library: the table is brought
// up to date at start, at attach and whenever RefreshImageTable() sees
// that the loader's count of loaded objects moved; and before the writing
// thread stores a stack, AddImagesOfFrames() adds the images of its frames
// that the table lacks, so a stored stack never names a library the file
// lacks. An attached file is rewritten and synced at each change.
// Each call sets the table up first when nothing has yet.
//
// The writing thread never waits for the loader's lock (dl_iterate_phdr,
// dladdr): the loader frees through the hooked allocator while it holds
// that lock (in dlclose), and such a free may be waiting for the writing
// thread's room in the queue. Nor is the table's lock held while the
// loader's is awaited. So it reads a new image's headers through the
// kernel (process_vm_readv), which a seccomp profile may refuse; then
// through this process's memory file (pread on /proc/self/mem), which
// such a profile leaves alone, so the file lists the image before the
// first stack that names it is stored. Where both are refused
// (CheckImageReading()), a thread of its own, "Memory Images", refreshes
// the table whenever the writing thread meets a frame the table lacks,
// and the file lists the image shortly after the first stack that names
// it, unless it was unloaded meanwhile.
//
// Threading: any thread; the table and its values sit behind a spin lock.
// The application range and id are read without it.

#ifndef VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_IMAGE_TABLE_H_
#define VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_IMAGE_TABLE_H_

#include <stdint.h>

#include <string>

namespace memstat {

constexpr uint32_t kMaxImages = 768;

#pragma pack(push, 1)
struct image_info {
  uint64_t start;
  uint64_t end;
  char uuid[33];
  char name[30];
  uint8_t is_app;
};
struct image_table {
  int32_t fd;
  uint32_t mapped_length;
  uint32_t count;
  uint32_t unused;
  uint64_t mapping;
  image_info images[kMaxImages];
};
#pragma pack(pop)
static_assert(sizeof(image_info) == 80, "80-byte entries");
static_assert(sizeof(image_table) == 61464, "the stored table is 61,464 bytes");

// At enable: how the writing thread reads new images. When the kernel
// refuses process_vm_readv, says so once in the log and reads through
// /proc/self/mem, or, when that fails too, starts the "Memory Images"
// thread (once per process).
void CheckImageReading();
// Starts the process table (once) and brings it up to date.
void StartImageTable();
void RefreshImageTable();
// For the writing thread: adds the images of |frames| the table lacks,
// found through the loader's lock-free lookup (_dl_find_object), or has
// the "Memory Images" thread look for them when the kernel refuses to
// read them; never waits for either.
void AddImagesOfFrames(const uint64_t* frames, uint32_t count);
// The application id text ("" when no application image is known).
std::string current_app_uuid();
// [low, high) of the application's images; both 0 when none.
void app_address_range(uint64_t* low, uint64_t* high);

// The process table writes itself to the directory's "image_infos.dat"
// from now on. False (last error 30 to 33) when the file fails.
bool attach_image_table(const char* directory);
void detach_image_table();
// In a forked child: frees the lock and lets go of the parent's file, which
// the child must not write, and of its memory file; the child has no
// "Memory Images" thread.
void ImageTableAfterForkInChild();

// A private copy of a directory's stored table; null on failure (last
// error 30 to 33). A file of another size, or with a count beyond the
// table, is a damaged one: emptied, with a log line.
image_table* open_image_table_file(const char* directory);
void close_image_table_file(image_table* table);
// The entry with start <= address <= end, or null.
const image_info* find_image_info(const image_table* table, uint64_t address);

struct ResolvedImageFrame {
  uint64_t offset = 0;
  std::string uuid;
  std::string name;
  bool is_app = false;
};
// Per address, innermost first.
void resolve_frames(const image_table* table, const uint64_t* addresses, uint32_t count,
                    ResolvedImageFrame* out);

// Tests: the process table as before its first start.
void ResetImageTableForTesting();
// Tests: adds an image entry as the loader would report it.
bool AddImageForTesting(image_table* table, uint64_t start, uint64_t end, const char* uuid,
                        const char* path, bool is_app);

}  // namespace memstat

#endif  // VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_IMAGE_TABLE_H_
