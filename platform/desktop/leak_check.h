// The end of a program's or test's run in an AddressSanitizer build: leaks
// are looked for once the work is done and before the Qt application closes
// its display. Closing the display unloads the GL driver, and what the
// driver's globals held would then look lost, with frames no one can name.
// Later exit-time leaks go unchecked; elsewhere this does nothing.

#ifndef DESKTOP_LEAK_CHECK_H_
#define DESKTOP_LEAK_CHECK_H_

namespace desktop {

void CheckLeaksBeforeTheDisplayCloses();

}  // namespace desktop

#endif  // DESKTOP_LEAK_CHECK_H_
