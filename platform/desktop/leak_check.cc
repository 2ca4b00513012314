#include "desktop/leak_check.h"

#if defined(LUMORA_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace desktop {

void CheckLeaksBeforeTheDisplayCloses() {
#if defined(LUMORA_ASAN)
  // Checks once; the check at exit is then skipped.
  __lsan_do_leak_check();
#endif
}

}  // namespace desktop
