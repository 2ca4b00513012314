/*
 * Opens the system zlib through the wrapper and checks a working lookup, a missing library and a
 * missing symbol, the failures by the name in the error text.
 */
#include "base/native_library.h"

#include <zlib.h>

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(NativeLibraryTest, ResolvesAFunctionThatRuns) {
  std::string error;
  NativeLibrary library = LoadNativeLibrary("libz.so.1", &error);
  ASSERT_NE(nullptr, library) << error;
  // decltype only takes the type from zlib.h; the address comes from the lookup.
  decltype(&::zlibVersion) version = nullptr;
  ASSERT_TRUE(ResolveFunction(library, "zlibVersion", &version, &error)) << error;
  // Holds only when the header and the loaded library have the same version.
  EXPECT_STREQ(ZLIB_VERSION, version());
  EXPECT_TRUE(error.empty()) << error;
  UnloadNativeLibrary(library);
}

TEST(NativeLibraryTest, MissingLibraryIsAnErrorNamingIt) {
  std::string error;
  EXPECT_EQ(nullptr, LoadNativeLibrary("liblumora-no-such-library.so.9", &error));
  EXPECT_NE(std::string::npos, error.find("liblumora-no-such-library.so.9")) << error;
}

TEST(NativeLibraryTest, MissingFunctionIsAnErrorNamingIt) {
  std::string error;
  NativeLibrary library = LoadNativeLibrary("libz.so.1", &error);
  ASSERT_NE(nullptr, library) << error;
  // Starts non-null, so the null below proves that ResolveFunction() overwrote it on failure.
  void (*function)() = reinterpret_cast<void (*)()>(1);
  EXPECT_FALSE(ResolveFunction(library, "lumora_no_such_function", &function, &error));
  EXPECT_EQ(nullptr, function);
  EXPECT_NE(std::string::npos, error.find("lumora_no_such_function")) << error;
  UnloadNativeLibrary(library);
}

}  // namespace
}  // namespace base
