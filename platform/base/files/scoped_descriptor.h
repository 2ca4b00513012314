// A file descriptor that closes with its scope.
//
//   const base::ScopedDescriptor folder(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
//   if (folder.get() < 0) ... errno says why ...

#ifndef BASE_FILES_SCOPED_DESCRIPTOR_H_
#define BASE_FILES_SCOPED_DESCRIPTOR_H_

#include <unistd.h>

namespace base {

class ScopedDescriptor final {
 public:
  // |fd| may be negative (a failed open): nothing is closed then.
  explicit ScopedDescriptor(int fd) : fd_(fd) {}
  ~ScopedDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;

  int get() const { return fd_; }

 private:
  const int fd_;
};

}  // namespace base

#endif  // BASE_FILES_SCOPED_DESCRIPTOR_H_
