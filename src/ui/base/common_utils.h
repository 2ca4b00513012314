// The two helpers of the UI foundation that the shell uses. Until that
// area lands, the build links their implementation from main/placeholders
// (see README.md).
//
//   if (cu::isInSandBox()) ...
//
// Threading: any thread.

#ifndef UI_BASE_COMMON_UTILS_H_
#define UI_BASE_COMMON_UTILS_H_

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

#endif  // UI_BASE_COMMON_UTILS_H_
