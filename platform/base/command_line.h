// The process's command line, split into the program, switches and plain
// arguments.
//
//   int main(int argc, char** argv) {
//     base::CommandLine::Init(argc, argv);
//     const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
//     if (command_line.HasSwitch("v"))
//       level = command_line.GetSwitchValueASCII("v");
//     for (const std::string& arg : command_line.GetArgs()) ...
//   }
//
// Parsing: after the program, an argument that starts with "--" or "-" and
// has something after that prefix is a switch: "--name" or "--name=value"
// (the value is everything after the first "="). Switch names keep their
// case. A later switch of the same name replaces the earlier value. Every
// other argument is a plain argument, in order. "--" alone ends the
// switches: everything after it is a plain argument.
//
// Threading: Init() runs once at start-up before other threads exist; the
// process's command line is read-only afterwards.

#ifndef BASE_COMMAND_LINE_H_
#define BASE_COMMAND_LINE_H_

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/strings/string_piece.h"

namespace base {

class CommandLine final {
 public:
  using StringType = std::string;
  using CharType = char;
  using StringVector = std::vector<StringType>;
  using SwitchMap = std::map<std::string, StringType, std::less<>>;

  enum NoProgram { NO_PROGRAM };

  explicit CommandLine(NoProgram no_program);
  explicit CommandLine(const FilePath& program);
  CommandLine(int argc, const CharType* const* argv);
  explicit CommandLine(const StringVector& argv);
  CommandLine(const CommandLine&) = default;
  CommandLine& operator=(const CommandLine&) = default;
  ~CommandLine();

  // Sets the process's command line up from main's arguments. Returns false
  // (and changes nothing) when it was set up already.
  static bool Init(int argc, const char* const* argv);
  // Forgets the process's command line, so that Init works again (tests).
  static void Reset();
  // The process's command line; Init must have run.
  static CommandLine* ForCurrentProcess();
  static bool InitializedForCurrentProcess();

  void InitFromArgv(int argc, const CharType* const* argv);
  void InitFromArgv(const StringVector& argv);

  // Program, switches, then "--" when a plain argument looks like a switch,
  // then the arguments.
  const StringVector& argv() const { return argv_; }
  // argv() joined with spaces, without quoting; for logs.
  StringType GetCommandLineString() const;

  FilePath GetProgram() const;
  void SetProgram(const FilePath& program);

  bool HasSwitch(StringPiece switch_string) const;
  // The value of the switch, or an empty string when it is absent or has
  // none. The ASCII form gives an empty string for a non-ASCII value.
  std::string GetSwitchValueASCII(StringPiece switch_string) const;
  FilePath GetSwitchValuePath(StringPiece switch_string) const;
  StringType GetSwitchValueNative(StringPiece switch_string) const;
  const SwitchMap& GetSwitches() const { return switches_; }

  void AppendSwitch(const std::string& switch_string);
  void AppendSwitchPath(const std::string& switch_string, const FilePath& path);
  void AppendSwitchASCII(const std::string& switch_string, const std::string& value);
  void AppendSwitchNative(const std::string& switch_string, const StringType& value);

  // The plain arguments, in order.
  const StringVector& GetArgs() const { return args_; }
  void AppendArg(const std::string& value);
  void AppendArgPath(const FilePath& value);

 private:
  // Rebuilds argv_ from the parts.
  void UpdateArgv();

  FilePath program_;
  SwitchMap switches_;
  // Switches in the order they were given, as written ("--a=b").
  StringVector switch_strings_;
  StringVector args_;
  StringVector argv_;
};

}  // namespace base

#endif  // BASE_COMMAND_LINE_H_
