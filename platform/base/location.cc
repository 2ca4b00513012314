/*
 * Keeps a call site as plain pointers and numbers, and builds text from them only on request.
 */
#include "base/location.h"

namespace tracked_objects {

// Null names become "Unknown", since the formatting methods build strings from these pointers.
Location::Location(const char* function_name,
                   const char* file_name,
                   int line_number,
                   const void* program_counter)
    : function_name_(function_name ? function_name : "Unknown"),
      file_name_(file_name ? file_name : "Unknown"),
      line_number_(line_number),
      program_counter_(program_counter) {}

Location::Location()
    : function_name_("Unknown"),
      file_name_("Unknown"),
      line_number_(-1),
      program_counter_(nullptr) {}

std::string Location::ToString() const {
  return std::string(function_name_) + "@" + file_name_ + ":" +
         std::to_string(line_number_);
}

// Appends without clearing output: a.cc, 12 and Run with both flags give "a.cc[12] Run".
void Location::Write(bool display_filename,
                     bool display_function_name,
                     std::string* output) const {
  if (display_filename) {
    output->append(file_name_);
    output->append("[");
    output->append(std::to_string(line_number_));
    output->append("] ");
  }
  if (display_function_name)
    output->append(function_name_);
}

// Must stay out of line: inlined, it would yield its caller's return address, not a point inside
// the caller.
__attribute__((noinline)) const void* GetProgramCounter() {
  return __builtin_extract_return_addr(__builtin_return_address(0));
}

}  // namespace tracked_objects
