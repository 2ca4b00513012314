// This process's resident size, for tests that bound what a child takes:
//
//   const long before = base::test::ResidentKiB("VmRSS");
//   ...
//   const long peak = base::test::ResidentKiB("VmHWM");
//
// |field| is a line of /proc/self/status: "VmRSS" now, "VmHWM" at the
// peak. The size in KiB, or -1 when the line cannot be read.

#ifndef BASE_TEST_RESIDENT_MEMORY_H_
#define BASE_TEST_RESIDENT_MEMORY_H_

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace base {
namespace test {

inline long ResidentKiB(const char* field) {
  FILE* status = fopen("/proc/self/status", "re");
  if (!status)
    return -1;
  char line[256];
  long kib = -1;
  const size_t length = strlen(field);
  while (fgets(line, sizeof(line), status)) {
    if (strncmp(line, field, length) == 0 && line[length] == ':')
      kib = atol(line + length + 1);
  }
  fclose(status);
  return kib;
}

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_RESIDENT_MEMORY_H_
