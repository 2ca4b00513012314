#include "conversation/protocol/bigcdn/bigcdn_parts.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "login/auth/test/crypto_test_support.h"

namespace lumora {
namespace bigcdn_protocol {
namespace {

using crypto_test::Hex;
using crypto_test::Pattern;
using crypto_test::RunTool;
using crypto_test::TempDir;
using crypto_test::U;
using crypto_test::WriteFile;

// An independent SHA-1 in Python: for each (file, part size) pair of its
// arguments, prints one hex line per part, the chaining value after every
// part but the last (H0..H4, each little-endian) and the standard digest for
// the last, which it checks against hashlib; then an empty line. One process
// serves every case.
constexpr char kPythonPartDigests[] = R"PY(
import hashlib, struct, sys
def rol(v, n): return ((v << n) | (v >> (32 - n))) & 0xFFFFFFFF
def compress(h, block):
    w = list(struct.unpack('>16I', block))
    for i in range(16, 80): w.append(rol(w[i-3] ^ w[i-8] ^ w[i-14] ^ w[i-16], 1))
    a, b, c, d, e = h
    for i in range(80):
        if i < 20: f, k = (b & c) | (~b & d), 0x5A827999
        elif i < 40: f, k = b ^ c ^ d, 0x6ED9EBA1
        elif i < 60: f, k = (b & c) | (b & d) | (c & d), 0x8F1BBCDC
        else: f, k = b ^ c ^ d, 0xCA62C1D6
        a, b, c, d, e = (rol(a, 5) + f + e + k + w[i]) & 0xFFFFFFFF, a, rol(b, 30), c, d
    return [(x + y) & 0xFFFFFFFF for x, y in zip(h, (a, b, c, d, e))]
args = sys.argv[1:]
for path, part in zip(args[0::2], map(int, args[1::2])):
    data = open(path, 'rb').read()
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]
    count = (len(data) + part - 1) // part
    for n in range(count - 1):
        for at in range(n * part, (n + 1) * part, 64):
            h = compress(h, data[at:at + 64])
        print(struct.pack('<5I', *h).hex())
    tail = data[(count - 1) * part:]
    padded = tail + b'\x80' + b'\0' * ((55 - len(tail)) % 64) + struct.pack('>Q', 8 * len(data))
    for at in range(0, len(padded), 64):
        h = compress(h, padded[at:at + 64])
    digest = struct.pack('>5I', *h)
    assert digest == hashlib.sha1(data).digest()
    print(digest.hex())
    print()
)PY";

struct DigestCase {
  std::string content;
  uint32_t part_size;
};

// The part values of every case, computed by the Python SHA-1.
std::vector<std::vector<std::string>> PythonPartDigests(
    const std::vector<DigestCase>& cases,
    const TempDir& dir) {
  std::vector<std::string> argv = {"python3", "-S", "-c", kPythonPartDigests};
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string path = dir.File("content" + std::to_string(i));
    WriteFile(path, cases[i].content);
    argv.push_back(path);
    argv.push_back(std::to_string(cases[i].part_size));
  }
  auto result = RunTool(argv);
  EXPECT_EQ(0, result.exit_code) << result.err;
  std::vector<std::vector<std::string>> out(1);
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty())
      out.emplace_back();
    else
      out.back().push_back(line);
  }
  out.resize(cases.size());
  return out;
}

// --- Part plan ----------------------------------------------------------------

TEST(BigCdnPartPlanTest, PartSizeByLength) {
  const struct {
    uint64_t length;
    uint32_t part_size;
  } kCases[] = {
      {1, kMiB},
      {6ull * kMiB, kMiB},
      {6ull * kMiB + 1, 2 * kMiB},
      {9ull * kMiB, 2 * kMiB},
      {9ull * kMiB + 1, 3 * kMiB},
      {kMaxContentLength - 1, 3 * kMiB},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.part_size, PartSizeFor(c.length)) << c.length;
}

TEST(BigCdnPartPlanTest, Parts) {
  const struct {
    uint64_t length;
    size_t count;
    uint32_t last_size;
  } kCases[] = {
      {1, 1, 1},
      {kMiB - 1, 1, kMiB - 1},
      {kMiB, 1, kMiB},
      {kMiB + 1, 2, 1},
      {3ull * kMiB, 3, kMiB},          // k whole parts: the last is full
      {6ull * kMiB, 6, kMiB},
      {6ull * kMiB + 1, 4, 1},          // 2 MiB parts from here
      {9ull * kMiB + 1, 4, 1},          // 3 MiB parts from here
      {kMaxContentLength - 1, 1366, 1048574},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    std::vector<PartSpan> parts;
    ASSERT_TRUE(PlanParts(c.length, &parts));
    ASSERT_EQ(c.count, parts.size());
    const uint32_t size = PartSizeFor(c.length);
    uint64_t covered = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(i + 1, parts[i].number);
      EXPECT_EQ(i * size, parts[i].offset);
      covered += parts[i].size;
    }
    EXPECT_EQ(c.last_size, parts.back().size);
    EXPECT_EQ(c.length, covered);
  }
}

TEST(BigCdnPartPlanTest, RefusedLengthsAndPartSizes) {
  std::vector<PartSpan> parts(1);
  EXPECT_FALSE(PlanParts(0, &parts));
  EXPECT_TRUE(parts.empty());
  EXPECT_FALSE(PlanParts(kMaxContentLength, &parts));
  EXPECT_FALSE(PlanParts(kMaxContentLength + 1, &parts));
  EXPECT_FALSE(PlanParts(100, 0, &parts));
  EXPECT_FALSE(PlanParts(100, 100, &parts));  // not a multiple of 64
  EXPECT_TRUE(PlanParts(100, 64, &parts));

  PartDigester refused(0);
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(refused.Update(U("x"), 1));
  std::string sha = "kept";
  google::protobuf::RepeatedPtrField<bigcdn::BlockShaInfo> out;
  EXPECT_FALSE(refused.Finish(&sha, &out));
  EXPECT_EQ("kept", sha);
}

// --- Running digests --------------------------------------------------------------

TEST(BigCdnPartDigestTest, MatchesAnIndependentSha1) {
  const struct {
    size_t length;
    uint32_t part_size;
    size_t chunk;  // bytes per Update
  } kCases[] = {
      {1, 128, 1},       {63, 128, 5},    {128, 128, 128},  // one part
      {129, 128, 7},     {384, 128, 384},                   // k whole parts
      {1000, 128, 200},  {1000, 192, 1},  {4097, 1024, 333},
  };
  std::vector<DigestCase> inputs;
  for (const auto& c : kCases)
    inputs.push_back({Pattern(c.length, static_cast<unsigned>(c.length)),
                      c.part_size});
  TempDir dir;
  const std::vector<std::vector<std::string>> expected =
      PythonPartDigests(inputs, dir);

  for (size_t n = 0; n < inputs.size(); ++n) {
    const auto& c = kCases[n];
    const std::string& content = inputs[n].content;
    SCOPED_TRACE(std::to_string(c.length) + "/" + std::to_string(c.part_size) +
                 "/" + std::to_string(c.chunk));
    PartDigester digester(c.length, c.part_size);
    ASSERT_TRUE(digester.ok());
    for (size_t at = 0; at < content.size(); at += c.chunk) {
      ASSERT_TRUE(digester.Update(
          U(content) + at, std::min(c.chunk, content.size() - at)));
    }
    std::string sha;
    google::protobuf::RepeatedPtrField<bigcdn::BlockShaInfo> parts;
    ASSERT_TRUE(digester.Finish(&sha, &parts));

    ASSERT_EQ(static_cast<size_t>(parts.size()), expected[n].size());
    for (int i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(expected[n][i], Hex(parts.Get(i).sumsha())) << "part " << i + 1;
      EXPECT_TRUE(parts.Get(i).IsInitialized());
    }
    EXPECT_EQ(expected[n].back(), Hex(sha));
    EXPECT_EQ(sha, parts.Get(parts.size() - 1).sumsha());
  }
}

TEST(BigCdnPartDigestTest, RealPlanAgainstSha1sum) {
  TempDir dir;
  const size_t length = 7 * kMiB + 5;  // 2 MiB parts: 3 full and 5 bytes
  const std::string content = Pattern(length, 7);
  PartDigester digester(length);
  ASSERT_TRUE(digester.ok());
  ASSERT_TRUE(digester.Update(U(content), content.size()));
  std::string sha;
  google::protobuf::RepeatedPtrField<bigcdn::BlockShaInfo> parts;
  ASSERT_TRUE(digester.Finish(&sha, &parts));

  WriteFile(dir.File("content"), content);
  auto result = RunTool({"sha1sum", dir.File("content")});
  ASSERT_EQ(0, result.exit_code) << result.err;
  EXPECT_EQ(result.out.substr(0, 40), Hex(sha));

  ASSERT_EQ(4, parts.size());
  const uint64_t kOffsets[] = {0, 2 * kMiB, 4 * kMiB, 6 * kMiB};
  const uint32_t kSizes[] = {2 * kMiB, 2 * kMiB, 2 * kMiB, kMiB + 5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<uint32_t>(i + 1), parts.Get(i).partnumber());
    EXPECT_EQ(kOffsets[i], parts.Get(i).offset());
    EXPECT_EQ(kSizes[i], parts.Get(i).blocksize());
    EXPECT_EQ(20u, parts.Get(i).sumsha().size());
  }
  EXPECT_EQ(sha, parts.Get(3).sumsha());
  EXPECT_NE(parts.Get(0).sumsha(), parts.Get(1).sumsha());
}

TEST(BigCdnPartDigestTest, RefusesBytesPastTheEndAndAnEarlyFinish) {
  const std::string content = Pattern(200);
  PartDigester digester(content.size(), 64);
  ASSERT_TRUE(digester.Update(U(content), 150));
  EXPECT_FALSE(digester.Update(U(content), 51));  // one too many: nothing hashed
  std::string sha = "kept";
  google::protobuf::RepeatedPtrField<bigcdn::BlockShaInfo> parts;
  EXPECT_FALSE(digester.Finish(&sha, &parts));
  EXPECT_EQ("kept", sha);
  EXPECT_TRUE(parts.empty());

  ASSERT_TRUE(digester.Update(U(content) + 150, 50));
  ASSERT_TRUE(digester.Finish(&sha, &parts));
  EXPECT_EQ(4, parts.size());
  EXPECT_FALSE(digester.Update(U(content), 1));
  EXPECT_FALSE(digester.Finish(&sha, &parts));  // once only

  PartDigester whole(content.size(), 64);
  ASSERT_TRUE(whole.Update(U(content), content.size()));
  std::string whole_sha;
  ASSERT_TRUE(whole.Finish(&whole_sha, &parts));
  EXPECT_EQ(whole_sha, sha);
}

// --- Part requests ------------------------------------------------------------------

TEST(BigCdnPartRequestTest, RangesAndRunningValues) {
  const std::string content = Pattern(129);
  PartDigester digester(content.size(), 64);  // parts of 64, 64 and 1 bytes
  ASSERT_TRUE(digester.Update(U(content), content.size()));
  std::string sha;
  google::protobuf::RepeatedPtrField<bigcdn::BlockShaInfo> parts;
  ASSERT_TRUE(digester.Finish(&sha, &parts));
  ASSERT_EQ(3, parts.size());

  bigcdn::UploadPartReqMsg first;
  FillPartRequest(parts.Get(0), nullptr, content.size(), "up", &first);
  EXPECT_EQ(129u, first.filesize());
  EXPECT_EQ(0u, first.rangestart());
  EXPECT_EQ(63u, first.rangeend());
  EXPECT_EQ(1u, first.partnumber());
  EXPECT_EQ("up", first.uploadid());
  EXPECT_TRUE(first.has_presumsha());  // present and empty
  EXPECT_EQ("", first.presumsha());
  EXPECT_EQ(parts.Get(0).sumsha(), first.sumsha());
  EXPECT_NE(std::string::npos,
            first.SerializePartialAsString().find(std::string("\x3A\x00", 2)));

  bigcdn::UploadPartReqMsg last;
  FillPartRequest(parts.Get(2), &parts.Get(1), content.size(), "up", &last);
  EXPECT_EQ(128u, last.rangestart());
  EXPECT_EQ(128u, last.rangeend());  // one byte: start equals end
  EXPECT_EQ(parts.Get(1).sumsha(), last.presumsha());
  EXPECT_EQ(sha, last.sumsha());
}

TEST(BigCdnPartRequestTest, SinglePartSendsTheWholeDigest) {
  const std::string content = Pattern(10);
  PartDigester digester(content.size());
  ASSERT_TRUE(digester.Update(U(content), content.size()));
  std::string sha;
  google::protobuf::RepeatedPtrField<bigcdn::BlockShaInfo> parts;
  ASSERT_TRUE(digester.Finish(&sha, &parts));
  ASSERT_EQ(1, parts.size());
  bigcdn::UploadPartReqMsg request;
  FillPartRequest(parts.Get(0), nullptr, content.size(), "u", &request);
  EXPECT_EQ("", request.presumsha());
  EXPECT_EQ(sha, request.sumsha());
  EXPECT_EQ(9u, request.rangeend());
}

// --- Response envelopes ---------------------------------------------------------------

TEST(BigCdnEnvelopeTest, ExpectedResponseTypes) {
  using M = bigcdn::Chirrac2cMsg;
  EXPECT_EQ(M::CMD_HandshakeRsp, ExpectedResponseType(M::CMD_HandshakeReq));
  EXPECT_EQ(M::CMD_UploadInitRsp, ExpectedResponseType(M::CMD_UploadInitReq));
  EXPECT_EQ(M::CMD_UploadPartRsp, ExpectedResponseType(M::CMD_UploadPartReq));
  EXPECT_EQ(M::CMD_UploadFinishRsp,
            ExpectedResponseType(M::CMD_UploadFinishReq));
}

TEST(BigCdnEnvelopeTest, AcceptsOnlyTheExpectedCompleteResponse) {
  using M = bigcdn::Chirrac2cMsg;
  auto envelope = [](int type, bool with_body, bool complete) {
    M message;
    if (type)
      message.set_type(static_cast<M::Type>(type));
    if (with_body) {
      bigcdn::UploadPartRspMsg* body = message.mutable_uploadpartrspmsg();
      body->set_seq(4);
      if (complete)
        body->set_retcode(0);
    }
    return message.SerializePartialAsString();
  };
  const struct {
    const char* what;
    std::string body;
    bool accepted;
  } kCases[] = {
      {"expected and complete", envelope(103, true, true), true},
      // Absent sub-message: its defaults are read (retcode 0).
      {"expected without sub-message", envelope(103, false, false), true},
      {"another step's type", envelope(101, true, true), false},
      {"no type (reads 50)", envelope(0, true, true), false},
      {"missing retcode", envelope(103, true, false), false},
      {"not an envelope", std::string("\xFF\xFF", 2), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    M message;
    EXPECT_EQ(c.accepted,
              ParseResponseEnvelope(c.body, M::CMD_UploadPartRsp, &message));
    if (c.accepted) {
      EXPECT_EQ(0, message.uploadpartrspmsg().retcode());
    }
  }
}

TEST(BigCdnEnvelopeTest, HandshakeWithoutSubMessageMatchesNoCandidate) {
  bigcdn::Chirrac2cMsg request;
  request.set_type(bigcdn::Chirrac2cMsg::CMD_HandshakeRsp);
  bigcdn::Chirrac2cMsg response;
  ASSERT_TRUE(ParseResponseEnvelope(request.SerializeAsString(),
                                    bigcdn::Chirrac2cMsg::CMD_HandshakeRsp,
                                    &response));
  // Candidates count from 1.
  EXPECT_EQ(0u, response.handshakerspmsg().seq());
}

}  // namespace
}  // namespace bigcdn_protocol
}  // namespace lumora
