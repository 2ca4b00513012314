#include "main/run_args.h"

#include <vector>

#include "gtest/gtest.h"

namespace zuv {
namespace {

TEST(RunArgsTest, ClassifiesByFirstMatchingRule) {
  using Kind = RunArg::Kind;
  struct Case {
    const char* arg;
    Kind kind;
    const char* value;
  };
  const Case cases[] = {
      {"MAC_SERVER_PORT=abc", Kind::kServerPort, "abc"},
      {"MAC_SERVER_PORT=", Kind::kServerPort, ""},
      // The marker may stand anywhere; the value follows its first occurrence.
      {"x=MAC_LAUNCH_MEETING_INFO=QUJD", Kind::kLaunchCommand, "QUJD"},
      {"--MAC_SERVER_PORT=p=MAC_SERVER_PORT=q", Kind::kServerPort, "p=MAC_SERVER_PORT=q"},
      // Both markers: only the port counts, and keeps the rest as its name.
      {"MAC_LAUNCH_MEETING_INFO=QUJDMAC_SERVER_PORT=p", Kind::kServerPort, "p"},
      {"MAC_SERVER_PORT=pMAC_LAUNCH_MEETING_INFO=QUJD", Kind::kServerPort,
       "pMAC_LAUNCH_MEETING_INFO=QUJD"},
      {"mac_server_port=abc", Kind::kOther, ""},
      {"MAC_SERVER_PORT", Kind::kOther, ""},
      // The warm-up argument counts only whole.
      {"warmup_child_app", Kind::kWarmup, ""},
      {"warmup_child_app ", Kind::kOther, ""},
      {" warmup_child_app", Kind::kOther, ""},
      {"--warmup_child_app", Kind::kOther, ""},
      {"warmup_child_apps", Kind::kOther, ""},
      // So does the automation switch.
      {"--automation", Kind::kAutomation, ""},
      {"--automation=1", Kind::kOther, ""},
      {"-automation", Kind::kOther, ""},
      {"", Kind::kOther, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const RunArg arg = ClassifyRunArg(c.arg);
    EXPECT_EQ(c.kind, arg.kind);
    EXPECT_EQ(c.value, arg.value);
  }
}

TEST(RunArgsTest, WarmupAppNeedsTheWholeArgument) {
  const char* warm[] = {"prog", "MAC_SERVER_PORT=p", "warmup_child_app"};
  const char* cold[] = {"prog", "warmup_child_app2", "xwarmup_child_app"};
  EXPECT_TRUE(IsWarmupApp(3, warm));
  EXPECT_FALSE(IsWarmupApp(2, warm));
  EXPECT_FALSE(IsWarmupApp(3, cold));
  EXPECT_FALSE(IsWarmupApp(0, warm));
  EXPECT_FALSE(IsWarmupApp(-1, warm));
}

}  // namespace
}  // namespace zuv
