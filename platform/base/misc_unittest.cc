// Small utilities: GUIDs, random numbers, system facts, stack traces,
// locations.

#include <set>
#include <string>

#include "base/debug/stack_trace.h"
#include "base/guid.h"
#include "base/location.h"
#include "base/metrics/statistics_recorder.h"
#include "base/rand_util.h"
#include "base/sys_info.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(GUIDTest, VersionFourLowerCaseAndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string guid = GenerateGUID();
    // A failed ASSERT ends the test, so the fixed indexes below are used only on a string that
    // passed the format check.
    ASSERT_TRUE(IsValidGUIDOutputString(guid)) << guid;
    // Index 14 opens the third group (8 digits, hyphen, 4 digits, hyphen) and holds the version.
    EXPECT_EQ('4', guid[14]) << guid;
    // Index 19 opens the fourth group; its two top variant bits are 10, which leaves only 8, 9, a
    // or b.
    EXPECT_NE(std::string::npos, std::string("89ab").find(guid[19])) << guid;
    seen.insert(guid);
  }
  // The set drops duplicates, so one repeated GUID would leave 999.
  EXPECT_EQ(1000u, seen.size());
}

TEST(GUIDTest, Validation) {
  EXPECT_TRUE(IsValidGUID("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
  // Upper case is accepted as input but is not the output form.
  EXPECT_FALSE(IsValidGUIDOutputString("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
  EXPECT_FALSE(IsValidGUID("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4"));
  // Still 36 characters with four hyphens, but one has moved to the end, so counting alone would
  // not reject it.
  EXPECT_FALSE(IsValidGUID("0a1b2c3d4e5f-4a6b-8c7d-9e0f1a2b3c4d-"));
  EXPECT_FALSE(IsValidGUID("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4g"));
}

TEST(RandUtilTest, RandIntStaysInRangeAndReachesBounds) {
  bool saw_min = false, saw_max = false;
  for (int i = 0; i < 1000; ++i) {
    int v = RandInt(0, 3);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 3);
    saw_min |= v == 0;
    saw_max |= v == 3;
  }
  // With four equally likely values, missing one bound in 1000 draws has a chance of 0.75^1000,
  // about 1e-125.
  EXPECT_TRUE(saw_min);
  EXPECT_TRUE(saw_max);
  EXPECT_EQ(5, RandInt(5, 5));
  // With a 32-bit int the full range has 2^32 values, one more than the largest unsigned int; any
  // result is valid, so only the call is exercised.
  int wide = RandInt(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  (void)wide;
  int seed = RandInt(0, 2147483647);
  EXPECT_GE(seed, 0);
  double d = RandDouble();
  EXPECT_GE(d, 0.0);
  EXPECT_LT(d, 1.0);
}

TEST(RandUtilTest, RandBytesFillsTheBuffer) {
  std::string a = RandBytesAsString(64);
  std::string b = RandBytesAsString(64);
  EXPECT_EQ(64u, a.size());
  EXPECT_NE(a, b);
  EXPECT_NE(std::string(64, '\0'), a);
  EXPECT_EQ("", RandBytesAsString(0));
}

TEST(SysInfoTest, DescribesTheSystem) {
  EXPECT_EQ("Linux", SysInfo::OperatingSystemName());
  int32_t major = 0, minor = 0, bugfix = 0;
  SysInfo::OperatingSystemVersionNumbers(&major, &minor, &bugfix);
  EXPECT_GT(major, 0);
  EXPECT_FALSE(SysInfo::OperatingSystemVersion().empty());
  EXPECT_GE(SysInfo::NumberOfProcessors(), 1);
  EXPECT_GT(SysInfo::AmountOfPhysicalMemory(), 0);
  // The model may be empty in containers; it must never carry a newline.
  EXPECT_EQ(std::string::npos, SysInfo::HardwareModelName().find('\n'));
}

TEST(StackTraceTest, CapturesFrames) {
  debug::StackTrace trace;
  size_t count = 0;
  EXPECT_NE(nullptr, trace.Addresses(&count));
  EXPECT_GT(count, 1u);
  std::string text = trace.ToString();
  EXPECT_NE(std::string::npos, text.find("#0 "));
}

TEST(LocationTest, FromHereNamesFunctionFileAndLine) {
  tracked_objects::Location here = FROM_HERE;
  // FROM_HERE must stay on the line just above, since its line is computed as this one minus 1.
  const int line = __LINE__ - 1;
  EXPECT_EQ(line, here.line_number());
  EXPECT_NE(std::string::npos, std::string(here.file_name()).find("misc_unittest.cc"));
  EXPECT_EQ("TestBody", std::string(here.function_name()));
  tracked_objects::Location named = FROM_HERE_WITH_EXPLICIT_FUNCTION("Destruct");
  EXPECT_EQ(0, here.ToString().find("TestBody@"));
  EXPECT_EQ("Destruct", std::string(named.function_name()));
}

TEST(StatisticsRecorderTest, InitializeIsHarmless) {
  StatisticsRecorder::Initialize();
  StatisticsRecorder::Initialize();
  EXPECT_TRUE(StatisticsRecorder::IsActive());
}

}  // namespace
}  // namespace base
