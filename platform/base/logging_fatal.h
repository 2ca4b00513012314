// Whether a FATAL line ends the process. The base library ends it once the
// handler (SetLogMessageHandler) has taken the line, unless the function set
// here, asked then, says the line was handed to someone who keeps the
// process alive: the program's logging answers true while one of its assert
// handlers is on the stack (tests of code that must fail a CHECK).
//
//   logging::SetFatalLineTakenFunction(&AssertHandlerIsOnTheStack);
//
// Threading: set before other threads log; read by every FATAL line.

#ifndef BASE_LOGGING_FATAL_H_
#define BASE_LOGGING_FATAL_H_

namespace logging {

using FatalLineTakenFunction = bool (*)();

// Null (the default) lets every FATAL line end the process.
void SetFatalLineTakenFunction(FatalLineTakenFunction function);

}  // namespace logging

#endif  // BASE_LOGGING_FATAL_H_
