#include "common/runtime/unique_id.h"

#include <time.h>

#include <atomic>

#include "base/rand_util.h"

namespace {

std::atomic<uint32_t>& Counter() {
  // Seeded once, at the first call, under the static's guard.
  static std::atomic<uint32_t> counter{static_cast<uint32_t>(base::RandInt(0, 2147483647))};
  return counter;
}

}  // namespace

uint64_t GenerateUniqueId() {
  const uint32_t low = Counter().fetch_add(1);
  const uint64_t high = static_cast<uint64_t>(time(nullptr));
  return (high << 32) | low;
}

void SetUniqueIdCounterForTesting(uint32_t value) {
  Counter().store(value);
}
