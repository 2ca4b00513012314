#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "login/auth/md5.h"
#include "login/auth/sha1_digest.h"
#include "login/auth/test/crypto_test_support.h"

namespace {

using crypto_test::Hex;
using crypto_test::Pattern;
using crypto_test::RunTool;
using crypto_test::TempDir;
using crypto_test::U;
using crypto_test::Unhex;
using crypto_test::WriteFile;

// Lengths around the 64-byte block and the 56-byte length field.
const size_t kBoundaryLengths[] = {0,  1,   55,  56,  57,   63,  64,
                                   65, 119, 120, 128, 1000, 4097};

// Digests of |inputs| by "openssl dgst -<name> -r", in order.
std::vector<std::string> OpensslDigests(const std::string& name,
                                        const std::vector<std::string>& inputs,
                                        const TempDir& dir) {
  std::vector<std::string> argv = {"openssl", "dgst", "-" + name, "-r"};
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string path = dir.File(name + std::to_string(i));
    WriteFile(path, inputs[i]);
    argv.push_back(path);
  }
  auto result = RunTool(argv);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> digests;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    digests.push_back(line.substr(0, line.find(' ')));
  }
  EXPECT_EQ(digests.size(), inputs.size());
  digests.resize(inputs.size());
  return digests;
}

// Feeds |data| in uneven pieces so that block carries are exercised.
template <typename Fn>
void FeedInPieces(const std::string& data, Fn update) {
  size_t at = 0;
  size_t piece = 1;
  while (at < data.size()) {
    const size_t take = std::min(piece, data.size() - at);
    update(U(data) + at, take);
    at += take;
    piece = piece * 3 + 1;
  }
}

TEST(Md5Test, Rfc1321Vectors) {
  struct Case {
    const char* text;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890"
       "1234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MD5 md5(c.text);
    EXPECT_EQ(md5.hex_digest(), c.hex);
    unsigned char raw[16];
    EXPECT_EQ(md5.raw_digest(raw), raw);
    EXPECT_EQ(Hex(raw, 16), c.hex);
    EXPECT_EQ(Hex(md5.raw_digest().data(), 16), c.hex);
    std::ostringstream stream;
    stream << md5;
    EXPECT_EQ(stream.str(), c.hex);
  }
}

TEST(Md5Test, MatchesOpensslAcrossBlockBoundaries) {
  TempDir dir;
  std::vector<std::string> inputs;
  for (size_t len : kBoundaryLengths)
    inputs.push_back(Pattern(len, 3));
  const auto expected = OpensslDigests("md5", inputs, dir);
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].size());
    MD5 md5;
    FeedInPieces(inputs[i],
                 [&](const unsigned char* p, size_t n) { md5.update(p, n); });
    md5.finalize();
    EXPECT_EQ(md5.hex_digest(), expected[i]);
  }
}

TEST(Md5Test, FilesAndStreams) {
  TempDir dir;
  const std::string data = Pattern(3000, 9);  // three 1024-byte reads
  const std::string path = dir.File("data");
  WriteFile(path, data);
  const std::string expected = OpensslDigests("md5", {data}, dir)[0];

  EXPECT_EQ(MD5(fopen(path.c_str(), "rb")).hex_digest(), expected);
  std::ifstream file(path, std::ios::binary);
  EXPECT_EQ(MD5(file).hex_digest(), expected);
  std::istringstream stream(data);
  EXPECT_EQ(MD5(stream).hex_digest(), expected);
}

TEST(Md5Test, UnreadableInputGivesNoDigest) {
  testing::internal::CaptureStdout();
  MD5 md5(static_cast<FILE*>(nullptr));
  EXPECT_FALSE(md5.finalized());
  EXPECT_EQ(md5.hex_digest(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Err:MD5::hex_digest:  Can't get digest if you haven't finalized "
            "the digest!\n");
}

TEST(Md5Test, MisuseIsReportedAndHarmless) {
  MD5 md5;
  unsigned char raw[16];
  testing::internal::CaptureStdout();
  EXPECT_EQ(md5.raw_digest(raw), nullptr);
  EXPECT_EQ(md5.raw_digest()[0], 0);
  EXPECT_EQ(md5.hex_digest(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Err:MD5::raw_digest:  Can't get digest if you haven't finalized "
            "the digest!\n"
            "Err:MD5::raw_digest:  Can't get digest if you haven't finalized "
            "the digest!\n"
            "Err:MD5::hex_digest:  Can't get digest if you haven't finalized "
            "the digest!\n");

  md5.update(U(std::string("abc")), 3);
  md5.finalize();
  testing::internal::CaptureStdout();
  md5.update(U(std::string("more")), 4);
  md5.finalize();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Err:MD5::update:  Can't update a finalized digest!\n"
            "Err:MD5::finalize:  Already finalized this digest!\n");
  EXPECT_EQ(md5.hex_digest(), "900150983cd24fb0d6963f7d28e17f72");
}

std::string Sha1Hex(Sha1Digest& sha1) {
  unsigned char digest[20];
  EXPECT_TRUE(sha1.GetHash(digest));
  return Hex(digest, 20);
}

TEST(Sha1DigestTest, Fips180Vectors) {
  struct Case {
    std::string data;
    const char* hex;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    Sha1Digest sha1;
    sha1.Update(U(c.data), c.data.size());
    sha1.Final();
    EXPECT_EQ(Sha1Hex(sha1), c.hex) << c.data.size();
  }
}

TEST(Sha1DigestTest, MatchesOpensslAcrossBlockBoundaries) {
  TempDir dir;
  std::vector<std::string> inputs;
  for (size_t len : kBoundaryLengths)
    inputs.push_back(Pattern(len, 5));
  const auto expected = OpensslDigests("sha1", inputs, dir);
  Sha1Digest sha1;  // reused: Reset must give a clean start
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].size());
    sha1.Reset();
    FeedInPieces(inputs[i], [&](const unsigned char* p, size_t n) {
      sha1.Update(p, static_cast<uint32_t>(n));
    });
    sha1.Final();
    EXPECT_EQ(Sha1Hex(sha1), expected[i]);
  }
}

// SHA-1 padding of a message of |len| bytes (0x80, zeros, bit length).
std::string Glue(size_t len) {
  std::string glue(1, '\x80');
  while ((len + glue.size()) % 64 != 56)
    glue.push_back('\0');
  const uint64_t bits = uint64_t{len} * 8;
  for (int i = 7; i >= 0; --i)
    glue.push_back(static_cast<char>(bits >> (8 * i)));
  return glue;
}

// After hashing M and its own padding, the chaining state is SHA-1(M): this
// checks the exported state against openssl without a second implementation.
TEST(Sha1DigestTest, StateExportMatchesIndependentDigest) {
  TempDir dir;
  std::vector<std::string> messages = {Pattern(0), Pattern(10, 2),
                                       Pattern(64, 3), Pattern(200, 4)};
  const auto expected = OpensslDigests("sha1", messages, dir);
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(messages[i].size());
    const std::string padded = messages[i] + Glue(messages[i].size());
    Sha1Digest sha1;
    sha1.Update(U(padded), padded.size());
    unsigned char state[20];
    uint64_t count = 0;
    sha1.GetState(state, &count);
    EXPECT_EQ(count, padded.size());
    std::string big_endian;
    for (int w = 0; w < 5; ++w) {
      uint32_t word;
      memcpy(&word, state + 4 * w, 4);  // host byte order
      for (int b = 3; b >= 0; --b) {
        big_endian.push_back(static_cast<char>(word >> (8 * b)));
      }
    }
    EXPECT_EQ(Hex(big_endian), expected[i]);
  }
}

TEST(Sha1DigestTest, StateCountsBytesAcrossBlocks) {
  Sha1Digest sha1;
  uint64_t count = 1;
  unsigned char state[20];
  sha1.GetState(state, &count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Hex(state, 4), "01234567");  // H0 = 0x67452301, little-endian
  const std::string block = Pattern(100);
  sha1.Update(U(block), block.size());
  sha1.Update(U(block), 28);
  sha1.GetState(state, &count);
  EXPECT_EQ(count, 128u);
  sha1.GetState(nullptr, &count);  // ignored
}

TEST(Sha1DigestTest, HashFile) {
  TempDir dir;
  struct Case {
    size_t len;
  } cases[] = {{0},
               {1000},
               {Sha1Digest::kFileChunk},
               {Sha1Digest::kFileChunk + 1},
               {2 * Sha1Digest::kFileChunk + 7}};
  std::vector<std::string> inputs;
  for (const Case& c : cases)
    inputs.push_back(Pattern(c.len, 11));
  const auto expected = OpensslDigests("sha1", inputs, dir);
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].size());
    const std::string path = dir.File("file" + std::to_string(i));
    WriteFile(path, inputs[i]);
    Sha1Digest sha1;
    ASSERT_TRUE(sha1.HashFile(path.c_str()));
    sha1.Final();
    EXPECT_EQ(Sha1Hex(sha1), expected[i]);
  }
  Sha1Digest sha1;
  EXPECT_FALSE(sha1.HashFile(nullptr));
  EXPECT_FALSE(sha1.HashFile(dir.File("missing").c_str()));
  // A folder opens but cannot be read to an end.
  EXPECT_FALSE(sha1.HashFile(dir.path().c_str()));
}

TEST(Sha1DigestTest, Reports) {
  Sha1Digest sha1;
  sha1.Update(U(std::string("abc")), 3);
  sha1.Final();
  struct Case {
    int type;
    const char* text;
  } cases[] = {
      {0, "A9 99 3E 36 47 06 81 6A BA 3E 25 71 78 50 C2 6C 9C D0 D8 9D"},
      {2, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {1,
       "169 153 62 54 71 6 129 106 186 62 37 113 120 80 194 108 156 208 "
       "216 157"},
  };
  for (const Case& c : cases) {
    char buffer[Sha1Digest::kReportBufferSize];
    ASSERT_TRUE(sha1.ReportHash(buffer, c.type));
    EXPECT_STREQ(buffer, c.text);
    std::string text;
    ASSERT_TRUE(sha1.ReportHashStl(text, c.type));
    EXPECT_EQ(text, c.text);
  }
  EXPECT_EQ(strlen(cases[0].text), 59u);
  EXPECT_EQ(strlen(cases[1].text), 40u);

  char buffer[Sha1Digest::kReportBufferSize];
  EXPECT_FALSE(sha1.ReportHash(buffer, 3));
  EXPECT_FALSE(sha1.ReportHash(nullptr, 0));
  std::string untouched = "keep";
  EXPECT_FALSE(sha1.ReportHashStl(untouched, -1));
  EXPECT_EQ(untouched, "keep");
  EXPECT_FALSE(sha1.GetHash(nullptr));
}

}  // namespace
