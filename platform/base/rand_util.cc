#include "base/rand_util.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <limits>

#include "base/logging.h"

namespace base {

namespace {

// Older kernels lack getrandom(); /dev/urandom gives the same bytes.
bool ReadUrandom(unsigned char* out, size_t length) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  size_t done = 0;
  while (done < length) {
    ssize_t n = read(fd, out + done, length - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == length;
}

}  // namespace

void RandBytes(void* output, size_t output_length) {
  unsigned char* out = static_cast<unsigned char*>(output);
  size_t done = 0;
  while (done < output_length) {
    ssize_t n = getrandom(out + done, output_length - done, 0);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      CHECK(errno == ENOSYS && ReadUrandom(out + done, output_length - done))
          << "no source of random bytes";
      return;
    }
    done += static_cast<size_t>(n);
  }
}

std::string RandBytesAsString(size_t length) {
  std::string result(length, '\0');
  if (length)
    RandBytes(&result[0], length);
  return result;
}

uint64_t RandUint64() {
  uint64_t number;
  RandBytes(&number, sizeof(number));
  return number;
}

uint64_t RandGenerator(uint64_t range) {
  CHECK(range > 0u);
  // Values at or above the largest multiple of |range| are thrown away, so
  // that every result is equally likely.
  const uint64_t max_acceptable_value =
      (std::numeric_limits<uint64_t>::max() / range) * range - 1;
  uint64_t value;
  do {
    value = RandUint64();
  } while (value > max_acceptable_value);
  return value % range;
}

int RandInt(int min, int max) {
  CHECK(min <= max);
  const uint64_t range =
      static_cast<uint64_t>(static_cast<int64_t>(max) - min) + 1;
  return static_cast<int>(static_cast<int64_t>(min) +
                          static_cast<int64_t>(RandGenerator(range)));
}

double RandDouble() {
  // 53 random bits fill the mantissa of a double in [0, 1).
  return static_cast<double>(RandUint64() >> 11) * 0x1.0p-53;
}

}  // namespace base
