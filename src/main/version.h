// The program's version texts, built from the bundle version keys, which
// are build-time constants here (src/main/CMakeLists.txt):
//
//   LUMORA_BUNDLE_SHORT_VERSION  the marketing version, e.g. "4.1"
//   LUMORA_BUNDLE_VERSION        the build number, e.g. "1234"
//
//   zuv::ShortVersionFrom("4.1")          == "4.1.0"
//   zuv::FullVersionFrom("4.1", "1234")   == "4.1.0.1234"
//
// Plain functions without state; callable on any thread.

#ifndef MAIN_VERSION_H_
#define MAIN_VERSION_H_

#include <string>

namespace zuv {

// The bundle's identifier and its two version keys as built.
const char* BundleIdentifier();
const char* BundleShortVersion();
const char* BundleVersion();

// "0.0.0" for an empty text; a text of exactly two dot-separated parts gets
// ".0" appended; any other text is returned unchanged.
std::string ShortVersionFrom(const std::string& bundle_short_version);

// The short version, "." and the integer value of |bundle_version| (its
// leading decimal number after optional blanks and sign; 0 when there is
// none).
std::string FullVersionFrom(const std::string& bundle_short_version,
                            const std::string& bundle_version);

}  // namespace zuv

#endif  // MAIN_VERSION_H_
