// Random numbers from the kernel (getrandom), suitable for identifiers and
// keys. Every function may be called from any thread.
//
//   int seed = base::RandInt(0, 2147483647);
//   std::string nonce = base::RandBytesAsString(16);

#ifndef BASE_RAND_UTIL_H_
#define BASE_RAND_UTIL_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace base {

// A uniformly distributed value in [min, max], both included. min <= max.
int RandInt(int min, int max);

uint64_t RandUint64();

// A uniformly distributed value in [0, range). range > 0.
uint64_t RandGenerator(uint64_t range);

// A uniformly distributed value in [0, 1).
double RandDouble();

// Fills |output| with |output_length| random bytes.
void RandBytes(void* output, size_t output_length);
std::string RandBytesAsString(size_t length);

}  // namespace base

#endif  // BASE_RAND_UTIL_H_
