// The limits' factor: read from the environment, never below 1 nor below
// what a sanitizer build needs, and a typo never changes it.

#include "base/test/test_timeouts.h"

#include <stdlib.h>

#include <chrono>
#include <string>

#include "gtest/gtest.h"

namespace {

// Sets the variable for one test and puts the old value back.
class ScopedScaleVariable {
 public:
  explicit ScopedScaleVariable(const char* value) {
    if (const char* old = getenv(base::test::kTestTimeScaleVariable)) {
      old_ = old;
      had_ = true;
    }
    if (value)
      setenv(base::test::kTestTimeScaleVariable, value, 1);
    else
      unsetenv(base::test::kTestTimeScaleVariable);
  }
  ~ScopedScaleVariable() {
    if (had_)
      setenv(base::test::kTestTimeScaleVariable, old_.c_str(), 1);
    else
      unsetenv(base::test::kTestTimeScaleVariable);
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(TestTimeoutsTest, TheFactorComesFromTheVariableAndNeverShrinksTheLimits) {
  const double floor = base::test::kBuildTimeScale;
  struct Case {
    const char* value;
    double scale;
  };
  const Case cases[] = {
      {nullptr, floor}, {"", floor},     {"2.5", 2.5 > floor ? 2.5 : floor},
      {"0.5", floor},   {"-3", floor},   {"two", floor},
      {"2x", floor},    {"5000", floor}, {"12", 12.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ScopedScaleVariable variable(c.value);
    EXPECT_DOUBLE_EQ(c.scale, base::test::TestTimeScale());
    EXPECT_EQ(std::chrono::milliseconds(static_cast<int64_t>(1000 * c.scale)),
              base::test::ScaledTimeout(std::chrono::seconds(1)));
  }
}

TEST(TestTimeoutsTest, ASanitizerBuildStretchesItsLimitsWithoutBeingTold) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  EXPECT_GE(base::test::kBuildTimeScale, 3.0);
#else
  EXPECT_EQ(1.0, base::test::kBuildTimeScale);
#endif
}

}  // namespace
