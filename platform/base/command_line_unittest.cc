/*
 * Exercises parsing, lookup, building and the process-wide instance of CommandLine. The parsing
 * table feeds each result's argv() into a second object, so its rows cover writing as well as
 * reading. The last test resets the process-wide instance before and after itself, because that
 * state is shared with whatever else runs in the same process.
 */
#include "base/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

using Strings = std::vector<std::string>;

TEST(CommandLineTest, ParsesSwitchesAndArguments) {
  struct Case {
    Strings argv;
    CommandLine::SwitchMap switches;
    Strings args;
  };
  // Each row holds the input, the expected switches and the expected plain arguments. In
  // "---triple" the "--" comes off first and leaves the name "-triple"; "--=value" leaves an empty
  // name that still carries a value.
  const Case kCases[] = {
      {{"prog"}, {}, {}},
      {{"prog", "--v=1", "-vmodule=a=2", "--flag"}, {{"v", "1"}, {"vmodule", "a=2"}, {"flag", ""}},
       {}},
      // Arguments of the launching client are plain arguments.
      {{"prog", "MAC_SERVER_PORT=port.name", "MAC_LAUNCH_MEETING_INFO=abc=="},
       {},
       {"MAC_SERVER_PORT=port.name", "MAC_LAUNCH_MEETING_INFO=abc=="}},
      // Switches and arguments may mix; arguments keep their order.
      {{"prog", "a", "--x", "b", "--y=", "c"}, {{"x", ""}, {"y", ""}}, {"a", "b", "c"}},
      // The last of repeated switches wins; names keep their case.
      {{"prog", "--Mode=a", "--mode=b", "--mode=c"}, {{"Mode", "a"}, {"mode", "c"}}, {}},
      // "--" ends the switches; "-" alone is an argument.
      {{"prog", "--a", "--", "--b", "-", "--"}, {{"a", ""}}, {"--b", "-", "--"}},
      {{"prog", "-", "---triple"}, {{"-triple", ""}}, {"-"}},
      {{"prog", "--=value"}, {{"", "value"}}, {}},
  };
  for (const Case& c : kCases) {
    // Names the failing row by its first argument, or by the program when it has none.
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : c.argv[0]);
    CommandLine command_line(c.argv);
    EXPECT_EQ("prog", command_line.GetProgram().value());
    EXPECT_EQ(c.switches, command_line.GetSwitches());
    EXPECT_EQ(c.args, command_line.GetArgs());
    // argv() reads back into the same command line.
    CommandLine again(command_line.argv());
    // The vector itself may differ from the input: "a --x b --y= c" is written as "--x --y= a b
    // c". Only the order within each kind has to survive.
    EXPECT_EQ(c.switches, again.GetSwitches());
    EXPECT_EQ(c.args, again.GetArgs());
  }
}

TEST(CommandLineTest, SwitchValues) {
  // The bytes C3 A9 are one accented letter in UTF-8, and both lie outside ASCII.
  const char* const argv[] = {"/usr/bin/prog", "--log-dir=/var/log/x", "--name=caf\xC3\xA9",
                              "--empty"};
  CommandLine command_line(4, argv);
  EXPECT_TRUE(command_line.HasSwitch("log-dir"));
  EXPECT_FALSE(command_line.HasSwitch("log"));
  EXPECT_FALSE(command_line.HasSwitch("--log-dir"));
  EXPECT_EQ("/var/log/x", command_line.GetSwitchValuePath("log-dir").value());
  EXPECT_EQ("caf\xC3\xA9", command_line.GetSwitchValueNative("name"));
  EXPECT_EQ("", command_line.GetSwitchValueASCII("name"));  // Not ASCII.
  EXPECT_EQ("", command_line.GetSwitchValueASCII("empty"));
  EXPECT_EQ("", command_line.GetSwitchValueASCII("missing"));
  EXPECT_EQ("/usr/bin/prog --log-dir=/var/log/x --name=caf\xC3\xA9 --empty",
            command_line.GetCommandLineString());
}

TEST(CommandLineTest, BuildingACommandLine) {
  CommandLine command_line(FilePath("/bin/tool"));
  command_line.AppendArg("input");
  command_line.AppendSwitch("verbose");
  command_line.AppendSwitchASCII("--level", "3");
  command_line.AppendSwitchPath("out", FilePath("/tmp/o"));
  command_line.AppendArgPath(FilePath("-odd-name"));
  command_line.AppendSwitch("");  // Ignored: it would read as "--".
  // "input" was appended first yet follows the switches. "-odd-name" would parse as a switch, so
  // "--" goes in front of all the plain arguments, not just that one.
  EXPECT_EQ((Strings{"/bin/tool", "--verbose", "--level=3", "--out=/tmp/o", "--", "input",
                     "-odd-name"}),
            command_line.argv());
  EXPECT_EQ("3", command_line.GetSwitchValueASCII("level"));

  CommandLine empty(CommandLine::NO_PROGRAM);
  // The program's slot is present even when no program is set.
  EXPECT_EQ(Strings{""}, empty.argv());
  EXPECT_TRUE(empty.GetArgs().empty());
}

TEST(CommandLineTest, ProcessCommandLineIsSetOnce) {
  CommandLine::Reset();
  EXPECT_FALSE(CommandLine::InitializedForCurrentProcess());
  const char* const first[] = {"prog", "--first"};
  const char* const second[] = {"prog", "--second"};
  EXPECT_TRUE(CommandLine::Init(2, first));
  EXPECT_FALSE(CommandLine::Init(2, second));
  EXPECT_TRUE(CommandLine::InitializedForCurrentProcess());
  EXPECT_TRUE(CommandLine::ForCurrentProcess()->HasSwitch("first"));
  EXPECT_FALSE(CommandLine::ForCurrentProcess()->HasSwitch("second"));
  CommandLine::Reset();
  // Empty input still creates the instance, so Init reports success.
  EXPECT_TRUE(CommandLine::Init(0, nullptr));
  EXPECT_EQ("", CommandLine::ForCurrentProcess()->GetProgram().value());
  CommandLine::Reset();
}

}  // namespace
}  // namespace base
