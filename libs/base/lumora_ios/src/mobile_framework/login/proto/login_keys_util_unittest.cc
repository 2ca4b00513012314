#include "login/proto/login_keys_util.h"

#include <gtest/gtest.h>

#include "login/proto/login_keys.pb.h"

namespace lumora {
namespace {

struct KeysCase {
  const char* name;
  uint64_t vid;
  const char* sk2;  // nullptr: field absent
  const char* hkey;
  bool complete;
};

TEST(LoginKeysUtilTest, CompleteOnlyWithVidSk2AndHkey) {
  const KeysCase kCases[] = {
      {"all three", 7, "s", "h", true},
      {"vid zero", 0, "s", "h", false},
      {"sk2 absent", 7, nullptr, "h", false},
      {"hkey absent", 7, "s", nullptr, false},
      {"sk2 present but empty", 7, "", "h", false},
      {"hkey present but empty", 7, "s", "", false},
      {"nothing", 0, nullptr, nullptr, false},
  };
  for (const KeysCase& c : kCases) {
    LoginKeys keys;
    if (c.vid)
      keys.set_vid(c.vid);
    if (c.sk2)
      keys.set_sk2(c.sk2);
    if (c.hkey)
      keys.set_hkey(c.hkey);
    // Everything else about the record is irrelevant to the test.
    keys.set_tgt("t");
    keys.set_st("st");
    keys.set_device_id("d");
    EXPECT_EQ(c.complete, IsLoginKeysComplete(keys)) << c.name;
  }
}

TEST(LoginKeysUtilTest, BinaryKeysWithZeroBytesCount) {
  LoginKeys keys;
  keys.set_vid(1);
  keys.set_sk2(std::string("\0", 1));
  keys.set_hkey(std::string("\0\0", 2));
  EXPECT_TRUE(IsLoginKeysComplete(keys));
}

}  // namespace
}  // namespace lumora
