// Placeholder of the two helpers of the UI foundation that the shell uses,
// until that area lands (see README.md).
//
//   if (cu::isInSandBox()) ...
//
// Threading: any thread.

#ifndef MAIN_PLACEHOLDERS_UI_HELPERS_PLACEHOLDER_H_
#define MAIN_PLACEHOLDERS_UI_HELPERS_PLACEHOLDER_H_

namespace cu {

// Whether the program runs in a sandbox container: the environment variable
// APP_SANDBOX_CONTAINER_ID is set and not empty. Read once; the first call
// logs "containerId is " with the value.
bool isInSandBox();

#ifndef NDEBUG
// Debug builds only: logs "debugMakeACrash" and ends the process abnormally,
// so that a crash report can be checked end to end.
[[noreturn]] void debugMakeACrash();
#endif

}  // namespace cu

#endif  // MAIN_PLACEHOLDERS_UI_HELPERS_PLACEHOLDER_H_
