// GenerateUniqueId(): 64-bit identifiers unique within the process, for
// protocol tasks and file transfers: the current time in seconds in the
// high 32 bits, a counter seeded at random in the low 32 bits.
//
//   const uint64_t task_id = GenerateUniqueId();
//
// Thread-safe.

#ifndef COMMON_RUNTIME_UNIQUE_ID_H_
#define COMMON_RUNTIME_UNIQUE_ID_H_

#include <stdint.h>

uint64_t GenerateUniqueId();

// Sets the counter that the next identifier takes its low half from.
void SetUniqueIdCounterForTesting(uint32_t value);

#endif  // COMMON_RUNTIME_UNIQUE_ID_H_
