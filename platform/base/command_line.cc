/*
 * Splits an argument vector into a program, switches and plain arguments, and writes those parts
 * back out as a vector. Methods that change a part finish by calling UpdateArgv, since argv_ is
 * derived from the other fields and would go stale otherwise. Switches are held twice: the map
 * answers lookups by name, while the list of written forms keeps their order and repeats for
 * argv_. The process-wide instance lives on the heap from Init until Reset, and nothing locks the
 * pointer to it.
 */
#include "base/command_line.h"

#include <algorithm>
#include <memory>

#include "base/logging.h"
#include "base/strings/string_util.h"

namespace base {

namespace {

constexpr char kSwitchTerminator[] = "--";
constexpr char kSwitchValueSeparator = '=';
// Longest first, so that "--a" is not read as "-" plus "-a".
constexpr const char* kSwitchPrefixes[] = {"--", "-"};

CommandLine* g_current_process_command_line = nullptr;

// Splits "--name=value" into name and value; false for a plain argument.
bool ParseSwitch(const std::string& argument, std::string* name, std::string* value) {
  // "-vmodule=a=2" fails against "--" and matches "-", which leaves "vmodule=a=2"; the split at
  // the first "=" gives the name "vmodule" and the value "a=2".
  for (const char* prefix : kSwitchPrefixes) {
    StringPiece prefix_piece(prefix);
    if (!StartsWith(argument, prefix_piece, CompareCase::SENSITIVE))
      continue;
    // Returning, rather than trying the next prefix, matters for "--": matched against "-" it
    // would become a switch named "-".
    if (argument.size() == prefix_piece.size())
      return false;  // "-" or "--" alone.
    const std::string body = argument.substr(prefix_piece.size());
    size_t separator = body.find(kSwitchValueSeparator);
    *name = body.substr(0, separator);
    *value = separator == std::string::npos ? std::string() : body.substr(separator + 1);
    return true;
  }
  return false;
}

bool LooksLikeSwitch(const std::string& argument) {
  std::string name;
  std::string value;
  // ParseSwitch refuses a bare "--", but InitFromArgv would swallow it as the terminator, so it
  // needs protection too. A lone "-" does not, as it reads back as a plain argument anyway.
  return ParseSwitch(argument, &name, &value) || argument == kSwitchTerminator;
}

}  // namespace

CommandLine::CommandLine(NoProgram) {
  UpdateArgv();
}

CommandLine::CommandLine(const FilePath& program) {
  SetProgram(program);
}

CommandLine::CommandLine(int argc, const CharType* const* argv) {
  InitFromArgv(argc, argv);
}

CommandLine::CommandLine(const StringVector& argv) {
  InitFromArgv(argv);
}

CommandLine::~CommandLine() = default;

// static
bool CommandLine::Init(int argc, const char* const* argv) {
  if (g_current_process_command_line)
    return false;
  g_current_process_command_line = new CommandLine(argc, argv);
  return true;
}

// static
void CommandLine::Reset() {
  // Pointers obtained from ForCurrentProcess dangle after this.
  delete g_current_process_command_line;
  g_current_process_command_line = nullptr;
}

// static
CommandLine* CommandLine::ForCurrentProcess() {
  DCHECK(g_current_process_command_line) << "CommandLine::Init has not run";
  return g_current_process_command_line;
}

// static
bool CommandLine::InitializedForCurrentProcess() {
  return g_current_process_command_line != nullptr;
}

void CommandLine::InitFromArgv(int argc, const CharType* const* argv) {
  StringVector strings;
  // A null argv yields an empty list whatever argc says. A null entry becomes an empty string, so
  // the entries after it keep their positions.
  for (int i = 0; argv && i < argc; ++i)
    strings.emplace_back(argv[i] ? argv[i] : "");
  InitFromArgv(strings);
}

void CommandLine::InitFromArgv(const StringVector& argv) {
  // argv_ stays untouched until UpdateArgv at the end, so an object's own argv() can be passed in
  // here.
  program_ = FilePath(argv.empty() ? StringType() : argv[0]);
  switches_.clear();
  switch_strings_.clear();
  args_.clear();
  bool parse_switches = true;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    // Only the first "--" is consumed; a later one is kept as a plain argument.
    if (parse_switches && argument == kSwitchTerminator) {
      parse_switches = false;
      continue;
    }
    std::string name;
    std::string value;
    if (parse_switches && ParseSwitch(argument, &name, &value)) {
      // The map keeps the last value while switch_strings_ keeps every occurrence. "--mode=b
      // --mode=c" stays whole in argv_ and parses to "c" again.
      switches_[name] = value;
      switch_strings_.push_back(argument);
    } else {
      args_.push_back(argument);
    }
  }
  UpdateArgv();
}

CommandLine::StringType CommandLine::GetCommandLineString() const {
  return JoinString(argv_, " ");
}

FilePath CommandLine::GetProgram() const {
  return program_;
}

void CommandLine::SetProgram(const FilePath& program) {
  program_ = FilePath(TrimWhitespaceASCII(program.value(), TRIM_ALL));
  UpdateArgv();
}

bool CommandLine::HasSwitch(StringPiece switch_string) const {
  // Names are stored without their prefix, so looking up "--log-dir" finds nothing where "log-dir"
  // does.
  return switches_.find(switch_string) != switches_.end();
}

std::string CommandLine::GetSwitchValueASCII(StringPiece switch_string) const {
  StringType value = GetSwitchValueNative(switch_string);
  if (!IsStringASCII(value)) {
    LOG(WARNING) << "value of switch " << switch_string << " is not ASCII";
    return std::string();
  }
  return value;
}

FilePath CommandLine::GetSwitchValuePath(StringPiece switch_string) const {
  return FilePath(GetSwitchValueNative(switch_string));
}

CommandLine::StringType CommandLine::GetSwitchValueNative(StringPiece switch_string) const {
  auto it = switches_.find(switch_string);
  return it == switches_.end() ? StringType() : it->second;
}

void CommandLine::AppendSwitch(const std::string& switch_string) {
  AppendSwitchNative(switch_string, StringType());
}

void CommandLine::AppendSwitchPath(const std::string& switch_string, const FilePath& path) {
  AppendSwitchNative(switch_string, path.value());
}

void CommandLine::AppendSwitchASCII(const std::string& switch_string,
                                    const std::string& value) {
  DCHECK(IsStringASCII(value));
  AppendSwitchNative(switch_string, value);
}

void CommandLine::AppendSwitchNative(const std::string& switch_string,
                                     const StringType& value) {
  // Accept the name with or without its prefix.
  std::string name = switch_string;
  // At most one prefix comes off: "---triple" gives the name "-triple", which is written back as
  // "---triple".
  for (const char* prefix : kSwitchPrefixes) {
    if (StartsWith(name, prefix, CompareCase::SENSITIVE)) {
      name = name.substr(StringPiece(prefix).size());
      break;
    }
  }
  if (name.empty()) {
    // Would be written as "--", which ends the switches.
    LOG(WARNING) << "ignoring a switch without a name";
    return;
  }
  switches_[name] = value;
  std::string written = std::string(kSwitchPrefixes[0]) + name;
  // An empty value is written without "=". "--name" and "--name=" parse alike, so nothing is lost.
  if (!value.empty())
    written += kSwitchValueSeparator + value;
  switch_strings_.push_back(written);
  UpdateArgv();
}

void CommandLine::AppendArg(const std::string& value) {
  args_.push_back(value);
  UpdateArgv();
}

void CommandLine::AppendArgPath(const FilePath& value) {
  AppendArg(value.value());
}

void CommandLine::UpdateArgv() {
  argv_.clear();
  argv_.push_back(program_.value());
  // Switches precede plain arguments whatever the order of the calls: AppendArg("input") followed
  // by AppendSwitch("verbose") gives the program, "--verbose", "input".
  argv_.insert(argv_.end(), switch_strings_.begin(), switch_strings_.end());
  // A plain argument that looks like a switch must come after "--" to be
  // read back as an argument.
  if (std::any_of(args_.begin(), args_.end(), LooksLikeSwitch))
    argv_.push_back(kSwitchTerminator);
  argv_.insert(argv_.end(), args_.begin(), args_.end());
}

}  // namespace base
