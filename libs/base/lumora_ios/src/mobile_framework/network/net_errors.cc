/*
 * Names net errors and translates errno values into them, with two stateless switches. The names
 * are generated from NET_ERROR_LIST, so a new entry there gets its text without a change here. The
 * errno table is written by hand and maps several causes to one error, so a caller that needs the
 * exact errno must keep it.
 */
#include "network/net_errors.h"

#include <cerrno>

#include "base/logging.h"

namespace net {

std::string ErrorToShortString(int error) {
  // OK is not in the list, so without this test 0 would come out as "ERR_<unknown>".
  if (error == OK)
    return "OK";
  const char* name = "<unknown>";
  switch (error) {
// X(TIMED_OUT, -7) becomes "case -7: name = "TIMED_OUT"", which returns "ERR_TIMED_OUT". Two
// entries with one value would be duplicate case labels and would not compile.
#define NET_ERROR_CASE(label, value) \
  case value:                        \
    name = #label;                   \
    break;
    NET_ERROR_LIST(NET_ERROR_CASE)
#undef NET_ERROR_CASE
    default:
      break;
  }
  return std::string("ERR_") + name;
}

Error MapSystemError(int os_error) {
  switch (os_error) {
    case 0:
      return OK;
    // Where both names share one number, a second label would not compile, hence the preprocessor
    // test.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return ERR_IO_PENDING;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERR_ACCESS_DENIED;
    case ENETDOWN:
      return ERR_INTERNET_DISCONNECTED;
    case ETIMEDOUT:
      return ERR_TIMED_OUT;
    case ECONNRESET:
    case ENETRESET:
    case EPIPE:
      return ERR_CONNECTION_RESET;
    case ECONNABORTED:
      return ERR_CONNECTION_ABORTED;
    case ECONNREFUSED:
      return ERR_CONNECTION_REFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case EAFNOSUPPORT:
      return ERR_ADDRESS_UNREACHABLE;
    case EADDRNOTAVAIL:
      return ERR_ADDRESS_INVALID;
    case EADDRINUSE:
      return ERR_ADDRESS_IN_USE;
    case EMSGSIZE:
      return ERR_MSG_TOO_BIG;
    case ENOTCONN:
      return ERR_SOCKET_NOT_CONNECTED;
    case EISCONN:
      return ERR_SOCKET_IS_CONNECTED;
    case EINVAL:
      return ERR_INVALID_ARGUMENT;
    case EBADF:
    case ENOTSOCK:
      return ERR_INVALID_HANDLE;
    case E2BIG:
    case EFBIG:
      return ERR_FILE_TOO_BIG;
    case ENOENT:
      return ERR_FILE_NOT_FOUND;
    case ENOSPC:
      return ERR_FILE_NO_SPACE;
    case ENAMETOOLONG:
      return ERR_FILE_PATH_TOO_LONG;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
      return ERR_INSUFFICIENT_RESOURCES;
    case ENOMEM:
      return ERR_OUT_OF_MEMORY;
    case ECANCELED:
      return ERR_ABORTED;
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
      return ERR_NOT_IMPLEMENTED;
    default:
      LOG(WARNING) << "Unknown error " << os_error << " mapped to net::ERR_FAILED";
      return ERR_FAILED;
  }
}

}  // namespace net
