/*
 * Ties a stored tree to one file: Open() gets a descriptor and gives the tree either a mapping of
 * the existing bytes or a fresh start, together with the two static callbacks. The tree then calls
 * Reallocate() to grow and Deallocate() to let go of its memory, with this object as owner. The
 * object must therefore stay at its address while the tree is open, and Close() ends both.
 */
#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/mapped_tree_file.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Vigilo/CrzMemoryStat/MemoryLogger/logger_internal.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"

namespace memstat {

bool MappedTreeFile::Open(const char* directory,
                          StoredTree* tree,
                          const TreeFileErrors& errors,
                          bool drop_contents) {
  fd_ = open_file_in_directory(directory, name_);
  if (fd_ < 0) {
    set_last_error(errors.open_failed);
    return false;
  }
  struct stat info;
  if (fstat(fd_, &info) != 0) {
    set_last_error(errors.status_failed);
    Close();
    return false;
  }
  tree_ = tree;
  bool opened;
  // An empty file takes this path too, because mmap() rejects a length of 0.
  if (info.st_size == 0 || drop_contents) {
    opened = tree->OpenFresh(this, &Reallocate, &Deallocate);
  } else {
    const size_t size = static_cast<size_t>(info.st_size);
    void* mapping = logger_mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (mapping == MAP_FAILED) {
      MEMSTAT_LOG("fail to mmap, %s", strerror(errno));
      set_last_error(errors.map_failed);
      Close();
      return false;
    }
    opened = tree->OpenMapped(this, &Reallocate, &Deallocate, mapping, size);
    // Its contents are dropped: an earlier run's record is outside input.
    if (opened && !tree->used_existing())
      MEMSTAT_LOG("damaged file, %s, size: %llu: replaced by an empty one", name_,
                  static_cast<unsigned long long>(size));
  }
  if (!opened) {
    set_last_error(errors.map_failed);
    Close();
    return false;
  }
  return true;
}

// Can be called repeatedly, as the destructor does after an explicit close. The tree goes first,
// while the descriptor its callbacks use is still open.
void MappedTreeFile::Close() {
  if (tree_) {
    tree_->Close();
    tree_ = nullptr;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

void* MappedTreeFile::Reallocate(void* owner, void* old, size_t old_size, size_t new_size) {
  MappedTreeFile* file = static_cast<MappedTreeFile*>(owner);
  // The old mapping goes before the file is resized, so after a failure the tree has no memory
  // left. The nodes themselves survive in the shared file and reappear in the new mapping,
  // possibly at another address, so pointers into the tree do not outlast a growth.
  if (old)
    inter_munmap(old, old_size);
  // With 4 KiB pages a request for 10000 bytes makes the file 12288 bytes long.
  const size_t rounded = RoundUpToPage(new_size);
  if (ftruncate(file->fd_, static_cast<off_t>(rounded)) != 0) {
    const int error = errno;
    MEMSTAT_LOG("fail to ftruncate, %s, new_size: %llu, errno: %d", strerror(error),
                static_cast<unsigned long long>(rounded), error);
    disable_memory_logging();
    return nullptr;
  }
  void* mapping = logger_mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_SHARED, file->fd_, 0);
  if (mapping == MAP_FAILED) {
    const int error = errno;
    MEMSTAT_LOG("fail to mmap, %s, new_size: %llu, errno: %d", strerror(error),
                static_cast<unsigned long long>(rounded), error);
    return nullptr;
  }
  // A null line makes growth silent, as for "object_types.dat".
  if (file->growth_line_)
    MEMSTAT_LOG("%s%lu", file->growth_line_, static_cast<unsigned long>(rounded));
  return mapping;
}

// Releases memory only; the file keeps its size and contents.
void MappedTreeFile::Deallocate(void*, void* mapping, size_t size) {
  if (mapping)
    inter_munmap(mapping, size);
}

}  // namespace memstat
