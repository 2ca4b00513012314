/*
 * Tries OpenLibrary() on the real libpulse and on names that cannot serve, and checks that
 * Library() gives one table to repeated callers.
 */
#include "audio/pulse_library.h"

#include <string>

#include "gtest/gtest.h"

namespace audio {
namespace pulse {
namespace {

TEST(PulseLibraryTest, OpensLibpulseWithEveryFunction) {
  std::string error;
  Functions functions;
  ASSERT_EQ(&functions, OpenLibrary("libpulse.so.0", &functions, &error)) << error;
// The members have differing function types; the cast gives them one pointer type that can be
// compared and printed.
#define LUMORA_EXPECT_RESOLVED(name) \
  EXPECT_NE(nullptr, reinterpret_cast<const void*>(functions.name)) << #name;
  LUMORA_PULSE_FUNCTIONS(LUMORA_EXPECT_RESOLVED)
#undef LUMORA_EXPECT_RESOLVED
  // A call through the table reaches the library.
  EXPECT_STREQ("OK", functions.strerror(PA_OK));
  pa_sample_spec spec = {PA_SAMPLE_S16LE, 48000, 2};
  EXPECT_NE(0, functions.sample_spec_valid(&spec));
  // The same spec with one field changed, so the zero channel count is what makes it invalid.
  spec.channels = 0;
  EXPECT_EQ(0, functions.sample_spec_valid(&spec));
}

TEST(PulseLibraryTest, UnusableLibraryIsAnErrorThatSaysWhy) {
  struct Case {
    const char* soname;
    const char* said;
  };
  // context_connect heads LUMORA_PULSE_FUNCTIONS, hence the name expected from libz; a new first
  // entry changes it.
  const Case kCases[] = {
      {"liblumora-no-such-pulse.so.0", "liblumora-no-such-pulse.so.0"},
      // Opens, but is no libpulse: the first missing function is named.
      {"libz.so.1", "pa_context_connect"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.soname);
    std::string error;
    Functions functions;
    EXPECT_EQ(nullptr, OpenLibrary(c.soname, &functions, &error));
    EXPECT_NE(std::string::npos, error.find(c.said)) << error;
  }
}

TEST(PulseLibraryTest, ProgramLibraryIsOpenedOnceForEveryCaller) {
  std::string error;
  const Functions* first = Library(&error);
  ASSERT_NE(nullptr, first) << error;
  EXPECT_EQ(first, Library(&error));
}

}  // namespace
}  // namespace pulse
}  // namespace audio
