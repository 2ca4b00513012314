// The seeds of http_log_privacy_fuzzer reach the places their names say:
// a seed that chose another place would leave its road untried by every
// replay while its name promised it.

#include <dirent.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "network/http_log_libcurl_formats.h"
#include "network/http_log_privacy_fuzzer_places.h"

namespace network {
namespace log_fuzz {
namespace {

const char kCorpus[] = LUMORA_LOG_PRIVACY_FUZZER_CORPUS;

std::vector<std::string> SeedNames() {
  std::vector<std::string> names;
  DIR* dir = opendir(kCorpus);
  if (dir == nullptr)
    return names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.')
      names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> Seed(const std::string& name) {
  std::ifstream file(std::string(kCorpus) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The libcurl seeds, each at its place and, for a format, at its format.
TEST(HttpLogPrivacyFuzzerSeedsTest, EachLibcurlSeedReachesItsFormat) {
  struct Case {
    const char* seed;
    Place place;
    const char* format;  // of kLibcurlFormat
  } cases[] = {
      {"curl_added_cookie", Place::kLibcurlFormat, "%s cookie %s=\"%s\" for domain %s, path %s, expire %ld"},
      {"curl_added_cookie_ending_as_a_pinned_host", Place::kLibcurlFormat, "Added %s:%d:%s to DNS cache%s"},
      {"curl_server_auth", Place::kLibcurlFormat, "%s auth using %s with user '%s'"},
      {"curl_proxy_auth", Place::kLibcurlFormat, "%s auth using %s with user '%s'"},
      {"curl_proxy_from_the_environment", Place::kLibcurlFormat, "Uses proxy env variable %s == '%s'"},
      {"curl_bracketed_device_token", Place::kLibcurlFormat, "h2h3 [%.*s: %.*s]"},
      {"curl_bracketed_field", Place::kLibcurlBracketedField, nullptr},
      {"curl_bracketed_field_of_a_later_libcurl", Place::kLibcurlKnownStart, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const std::vector<uint8_t> seed = Seed(c.seed);
    ASSERT_GE(seed.size(), 2u);
    const Road road = RoadOf(seed.data(), seed.size());
    EXPECT_EQ(static_cast<int>(c.place), static_cast<int>(road.place));
    if (c.format != nullptr) {
      EXPECT_STREQ(c.format, kLibcurlFormats[road.format].text);
    }
  }
}

// Every seed whose name starts with a road's word reaches that road.
TEST(HttpLogPrivacyFuzzerSeedsTest, EachSeedNamedForARoadReachesIt) {
  struct Road {
    const char* prefix;
    bool (*takes)(Place);
  } roads[] = {
      {"curl_", IsLibcurlPlace},
      {"body_", IsBodyPlace},
      {"field_", IsFieldPlace},
      {"number_", [](Place place) { return place == Place::kNumber; }},
      {"path_segment_", [](Place place) { return place == Place::kPathSegment; }},
      {"parameter_", [](Place place) { return place == Place::kUnnamedParameter; }},
      {"file_name_of_a_disposition", [](Place place) { return place == Place::kUnnamedParameter; }},
      {"fold_under_", [](Place place) { return place == Place::kFoldOfAHarmlessField; }},
      {"colon_joined_field_in_a_fold_", [](Place place) { return place == Place::kColonJoinedFieldInAFold; }},
      {"narrow_field_", [](Place place) { return place == Place::kNarrowField; }},
  };
  size_t checked = 0;
  for (const std::string& name : SeedNames()) {
    for (const Road& road : roads) {
      if (name.compare(0, strlen(road.prefix), road.prefix) != 0)
        continue;
      ++checked;
      const std::vector<uint8_t> seed = Seed(name);
      ASSERT_GE(seed.size(), 2u) << name;
      EXPECT_TRUE(road.takes(RoadOf(seed.data(), seed.size()).place))
          << name << " reaches place " << static_cast<int>(RoadOf(seed.data(), seed.size()).place);
    }
  }
  EXPECT_GT(checked, 50u) << "no seeds under " << kCorpus;
}

}  // namespace
}  // namespace log_fuzz
}  // namespace network
