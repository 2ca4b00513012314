// Real-time limits for tests. A test waits for a condition, never for a
// fixed time; the limit on such a wait only ends a test that would
// otherwise hang, so it is generous (60 s) and never decides a result on a
// slow, busy machine. Machines slower still (sanitizer builds, emulators)
// stretch every limit by the factor in LUMORA_TEST_TIME_SCALE.
//
//   const auto deadline = base::test::DeadlineFromNow();
//   while (!done()) {
//     ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no answer";
//     ... pump ...
//   }
//
// LUMORA_TEST_TIME_SCALE is a positive number (e.g. "2" or "1.5"); unset,
// empty or unreadable it is 1, and values below 1 count as 1, so the
// limits never shrink. A sanitizer build counts at least 3. tools/test_support/test_time.py reads it the same
// way for the Python self-tests.
//
// Header only: any test binary may use it without a further library.

#ifndef BASE_TEST_TEST_TIMEOUTS_H_
#define BASE_TEST_TEST_TIMEOUTS_H_

#include <chrono>
#include <cstdlib>

namespace base {
namespace test {

// The name of the environment variable with the factor.
constexpr char kTestTimeScaleVariable[] = "LUMORA_TEST_TIME_SCALE";

// The unscaled limit of any real-time wait in a test.
constexpr std::chrono::seconds kTestDeadline{60};

// A sanitizer build runs several times slower: its limits stretch by at
// least this much without being told (cmake/LumoraTest.cmake stretches
// ctest's own limit alike).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kBuildTimeScale = 3.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr double kBuildTimeScale = 3.0;
#else
constexpr double kBuildTimeScale = 1.0;
#endif
#else
constexpr double kBuildTimeScale = 1.0;
#endif

// The factor from the environment, at least the build's own.
inline double TestTimeScale() {
  const char* text = std::getenv(kTestTimeScaleVariable);
  if (!text || !*text)
    return kBuildTimeScale;
  char* end = nullptr;
  const double scale = std::strtod(text, &end);
  // A typo must not shorten the limits nor make them endless.
  if (end == text || *end != '\0' || !(scale >= 1.0) || scale > 1000.0)
    return kBuildTimeScale;
  return scale > kBuildTimeScale ? scale : kBuildTimeScale;
}

// |limit| stretched by the factor.
inline std::chrono::milliseconds ScaledTimeout(std::chrono::milliseconds limit = kTestDeadline) {
  return std::chrono::milliseconds(
      static_cast<std::chrono::milliseconds::rep>(static_cast<double>(limit.count()) * TestTimeScale()));
}

// The moment a wait that starts now gives up.
inline std::chrono::steady_clock::time_point DeadlineFromNow(
    std::chrono::milliseconds limit = kTestDeadline) {
  return std::chrono::steady_clock::now() + ScaledTimeout(limit);
}

// Whole seconds of ScaledTimeout(|seconds|), for waits counted in seconds.
inline int ScaledSeconds(int seconds = static_cast<int>(kTestDeadline.count())) {
  return static_cast<int>(ScaledTimeout(std::chrono::seconds(seconds)).count() / 1000);
}

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_TEST_TIMEOUTS_H_
