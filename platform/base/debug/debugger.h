// Questions about an attached debugger, for fatal-error handling.
//
//   if (!base::debug::BeingDebugged())
//     message += base::debug::StackTrace().ToString();
//   ...
//   base::debug::BreakDebugger();   // stops in the debugger, or ends

#ifndef BASE_DEBUG_DEBUGGER_H_
#define BASE_DEBUG_DEBUGGER_H_

namespace base {
namespace debug {

// True when a tracer (a debugger) is attached to this process.
bool BeingDebugged();

// Traps into an attached debugger; without one the process ends.
[[noreturn]] void BreakDebugger();

}  // namespace debug
}  // namespace base

#endif  // BASE_DEBUG_DEBUGGER_H_
