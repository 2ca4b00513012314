// tracked_objects::Location names the place a task or callback came from:
// function, file and line. Message loops hand it to task observers, and the
// slow-task log prints its file and line.
//
//   task_runner->PostTask(FROM_HERE, base::Bind(&Foo::Run, weak_this));
//   LumoraThread::DeleteSoon(ID, FROM_HERE_WITH_EXPLICIT_FUNCTION("Destruct"), p);
//
// A Location only points at string literals, so copying it is cheap and it
// may outlive any object.

#ifndef BASE_LOCATION_H_
#define BASE_LOCATION_H_

#include <string>

namespace tracked_objects {

class Location final {
 public:
  Location(const char* function_name,
           const char* file_name,
           int line_number,
           const void* program_counter);
  // "Unknown" function and file, line -1.
  Location();

  Location(const Location& other) = default;
  Location& operator=(const Location& other) = default;

  const char* function_name() const { return function_name_; }
  const char* file_name() const { return file_name_; }
  int line_number() const { return line_number_; }
  const void* program_counter() const { return program_counter_; }

  // "function@file:line".
  std::string ToString() const;

  // Appends "file[line] function" parts as asked.
  void Write(bool display_filename,
             bool display_function_name,
             std::string* output) const;

  // Equal when file, line and function are the same literals.
  bool operator==(const Location& other) const {
    return line_number_ == other.line_number_ &&
           file_name_ == other.file_name_ &&
           function_name_ == other.function_name_;
  }

 private:
  const char* function_name_;
  const char* file_name_;
  int line_number_;
  const void* program_counter_;
};

const void* GetProgramCounter();

}  // namespace tracked_objects

#define FROM_HERE FROM_HERE_WITH_EXPLICIT_FUNCTION(__func__)

#define FROM_HERE_WITH_EXPLICIT_FUNCTION(function_name)                   \
  ::tracked_objects::Location(function_name, __FILE__, __LINE__,          \
                              ::tracked_objects::GetProgramCounter())

#endif  // BASE_LOCATION_H_
