// A blocking system call can fail with EINTR when a signal arrives before it
// did anything; the call is then simply made again. HANDLE_EINTR wraps such a
// call and repeats it for as long as it fails with EINTR, handing back the
// first other result with errno as that call left it:
//
//   ssize_t n = HANDLE_EINTR(read(fd, buffer, sizeof(buffer)));
//   if (n < 0)
//     LOG(ERROR) << "read failed: " << strerror(errno);
//
// Only for calls that report failure as -1 with errno set. The expression is
// evaluated once per attempt, so its arguments must be safe to evaluate again.
// Nothing here allocates, so it is usable where allocation is not.
//
// Never wrap close() in HANDLE_EINTR: on Linux the descriptor is released
// even when close() reports EINTR, so a second close() may close a descriptor
// another thread has just been given. Use IGNORE_EINTR(close(fd)), which makes
// the call once and counts EINTR as success.

#ifndef BASE_POSIX_EINTR_WRAPPER_H_
#define BASE_POSIX_EINTR_WRAPPER_H_

#include <errno.h>

namespace base {
namespace internal {

template <typename Call>
inline auto HandleEintr(const Call& call) -> decltype(call()) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

template <typename Call>
inline auto IgnoreEintr(const Call& call) -> decltype(call()) {
  decltype(call()) result = call();
  if (result == -1 && errno == EINTR)
    return 0;
  return result;
}

}  // namespace internal
}  // namespace base

#define HANDLE_EINTR(x) ::base::internal::HandleEintr([&]() { return (x); })
#define IGNORE_EINTR(x) ::base::internal::IgnoreEintr([&]() { return (x); })

#endif  // BASE_POSIX_EINTR_WRAPPER_H_
