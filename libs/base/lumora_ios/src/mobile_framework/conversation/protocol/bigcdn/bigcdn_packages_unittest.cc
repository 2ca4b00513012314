/*
 * Checks the package format byte by byte, the refusal of short or mismatched replies, and the
 * block tables against an independent SHA-1. For the tables, one generated file is summed by an
 * external Python script at every MiB, and each case then hashes a prefix of that file and looks
 * its expected values up by offset or length. This works because the generator starts from a fixed
 * state and the cases share their leading bytes. The remaining tests cover empty and short streams
 * and the small text and reading helpers.
 */
#include "conversation/protocol/bigcdn/bigcdn_packages.h"

#include <stdio.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/md5.h"
#include "gtest/gtest.h"

namespace {

using namespace lumora::bigcdn_protocol;

// Starts from the same state each time, so a shorter result is a prefix of a longer one.
std::string Bytes(size_t size) {
  std::string out(size, '\0');
  uint32_t x = 7;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat after short cycles. The
    // first step gives 1025555898, so the first byte is 61.
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

// What tools/transfer_server/sha1_state.py says of |path|: a SHA-1 of its
// own that prints its state words at every |step| bytes ("state" lines,
// keyed by offset) and the standard digests of the given prefix lengths
// ("digest" lines, keyed by length).
struct Reference {
  std::map<uint64_t, std::string> states;
  std::map<uint64_t, std::string> digests;
};

Reference ReferenceSums(const std::string& path, uint32_t step,
                        const std::vector<uint64_t>& lengths) {
  std::string command = std::string("/usr/bin/python3 ") + LUMORA_SHA1_STATE_SCRIPT + " " + path +
                        " " + std::to_string(step);
  for (uint64_t length : lengths)
    command += " " + std::to_string(length);
  Reference reference;
  FILE* pipe = popen(command.c_str(), "r");
  // An empty result is enough to report the problem: the caller asserts the number of states
  // before using them.
  if (!pipe)
    return reference;
  // Ample for one line: a word, a decimal key and the 40 hex digits of a SHA-1.
  char line[160];
  while (fgets(line, sizeof(line), pipe)) {
    std::istringstream words(line);
    std::string kind;
    uint64_t key = 0;
    std::string hex;
    words >> kind >> key >> hex;
    (kind == "state" ? reference.states : reference.digests)[key] = hex;
  }
  // pclose waits for the script and returns its exit status, so a script that stops half way fails
  // here and not as a puzzling hash mismatch.
  EXPECT_EQ(0, pclose(pipe)) << command;
  return reference;
}

TEST(BigCdnPackagesTest, HeadBytes) {
  const std::string head = BigCdnPackageHead::Pack(100, 1048576);
  // Marker, total, head length, body length and the seven filler bytes: 20 + 100 + 1048576 =
  // 1048696, which is 0x00100078.
  EXPECT_EQ(std::string("bd") + "00100078" + "00000064" + "00100000" + "01010101010101",
            HexEncodeLower(head));
  BigCdnPackageHead unpacked;
  ASSERT_TRUE(BigCdnPackageHead::Unpack(head, &unpacked));
  EXPECT_EQ(1048696u, unpacked.total_length);
  EXPECT_EQ(100u, unpacked.head_length);
  EXPECT_EQ(1048576u, unpacked.body_length);
  std::string other_reserved = head;
  // Byte 19 is the last of the reserved bytes; changing it must not make the head unreadable.
  other_reserved[19] = '\x7f';
  EXPECT_TRUE(BigCdnPackageHead::Unpack(other_reserved, &unpacked));
  EXPECT_FALSE(BigCdnPackageHead::Unpack(head.substr(0, 19), &unpacked));
  EXPECT_FALSE(BigCdnPackageHead::Unpack(head + "x", &unpacked));
  std::string bad_marker = head;
  // Differs from the real marker in one bit only.
  bad_marker[0] = '\xbc';
  EXPECT_FALSE(BigCdnPackageHead::Unpack(bad_marker, &unpacked));

  BigCdnUploadRequestPackage request;
  request.head = "HEAD";
  request.body = "body!";
  EXPECT_EQ(BigCdnPackageHead::Pack(4, 5) + "HEADbody!", BuildRequestBytes(request));
}

TEST(BigCdnPackagesTest, RepliesAreCutAndChecked) {
  bigcdn::Chirrac2cMsg envelope;
  envelope.set_type(bigcdn::Chirrac2cMsg::CMD_HandshakeRsp);
  envelope.mutable_handshakerspmsg()->set_seq(3);
  envelope.mutable_handshakerspmsg()->set_retcode(0);
  const std::string message = envelope.SerializeAsString();
  // The two body bytes count towards the announced total but must not appear in the message. They
  // also make the next check meaningful: with one byte missing the head section is still complete,
  // and only the total gives the loss away.
  const std::string reply =
      BigCdnPackageHead::Pack(static_cast<uint32_t>(message.size()), 2) + message + "zz";
  std::shared_ptr<BigCdnUploadResponsePackage> cut;
  ASSERT_TRUE(CutReplyPackage(reply, 4, &cut));
  EXPECT_EQ(message, cut->message);
  EXPECT_EQ(4u, cut->part_number);
  bigcdn::Chirrac2cMsg parsed;
  EXPECT_TRUE(ParseRspPackage(cut, bigcdn::Chirrac2cMsg::CMD_HandshakeRsp, &parsed));
  // The same bytes parse without trouble here; it is the type alone that is refused.
  EXPECT_FALSE(ParseRspPackage(cut, bigcdn::Chirrac2cMsg::CMD_UploadInitRsp, &parsed));
  // Shorter than announced, or than a head, or no reply at all.
  EXPECT_FALSE(CutReplyPackage(reply.substr(0, reply.size() - 1), 4, &cut));
  EXPECT_FALSE(CutReplyPackage(reply.substr(0, 19), 4, &cut));
  EXPECT_FALSE(ParseRspPackage(nullptr, bigcdn::Chirrac2cMsg::CMD_HandshakeRsp, &parsed));
  // An empty message parses as type 50 and fails every check.
  auto empty = std::make_shared<BigCdnUploadResponsePackage>();
  EXPECT_FALSE(ParseRspPackage(empty, bigcdn::Chirrac2cMsg::CMD_HandshakeRsp, &parsed));
}

TEST(BigCdnPackagesTest, ReqBaseBodyCarriesAllNineFields) {
  ReqBaseContext context;
  context.authkey = "auth";
  context.vid = 5150;
  context.filekey = "guid";
  context.appid = "app";
  bigcdn::ReqBaseBody first;
  bigcdn::ReqBaseBody second;
  FillReqBaseBody(context, &first);
  FillReqBaseBody(context, &second);
  EXPECT_TRUE(first.IsInitialized());
  // Compares two neighbouring values instead of expecting 0 and 1, because the counter is shared
  // by the process and other tests may have advanced it.
  EXPECT_EQ(first.seq() + 1, second.seq());
  EXPECT_EQ("5150", first.chirranum());
  EXPECT_EQ(35u, first.filetype());
  // The three checks from here on ask for presence, not content, since these fields are sent with
  // empty or zero values.
  EXPECT_TRUE(first.has_clientostype());
  EXPECT_TRUE(first.has_corpid());
  EXPECT_TRUE(first.has_clientversion());
}

class BlockHashTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }
  base::ScopedTempDir dir_;
};

// Block sizes at the edges, and every block's sumsha against a SHA-1 of
// our own in Python that shows its state words.
TEST_F(BlockHashTest, BlocksAndSumshaAtTheSizeEdges) {
  // Each row gives the file size, the block size, the number of blocks and the length of the last
  // one. 9437184 bytes are still cut into 2 MiB blocks, four full ones and one of 1048576; one
  // byte more moves to 3 MiB blocks, three full ones and one of 1.
  struct Case {
    uint64_t size;
    uint32_t block;
    uint32_t count;
    uint32_t last;
  };
  const std::vector<Case> cases = {
      {6291456, 1048576, 6, 1048576},
      {6291457, 2097152, 4, 1},
      {9437184, 2097152, 5, 1048576},
      {9437185, 3145728, 4, 1},
      {1000, 1048576, 1, 1000},
  };
  // The largest case; the others are cut from its front, so one reference run serves them all.
  const std::string all = Bytes(9437185);
  const std::string all_path = dir_.GetPath().Append("all").value();
  ASSERT_EQ(static_cast<int>(all.size()),
            base::WriteFile(base::FilePath(all_path), all.data(), static_cast<int>(all.size())));
  std::vector<uint64_t> lengths;
  for (const Case& c : cases)
    lengths.push_back(c.size);
  // Every block size is a whole number of MiB, so one pass gives every
  // boundary of every case.
  const Reference reference = ReferenceSums(all_path, 1048576, lengths);
  // 9437185 bytes contain nine whole MiB, so there is one state for each offset from 1 to 9 MiB.
  ASSERT_EQ(9u, reference.states.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string content = all.substr(0, c.size);
    const std::string path = dir_.GetPath().Append("f").value();
    ASSERT_EQ(static_cast<int>(c.size),
              base::WriteFile(base::FilePath(path), content.data(), static_cast<int>(c.size)));
    EXPECT_EQ(c.block, BlockSizeFor(c.size));
    std::ifstream in(path, std::ios::binary);
    BigCdnBlockTables tables;
    ASSERT_TRUE(ComputeBlockSha(in, c.size, &tables));
    // The stream must be back at the start and usable; tellg would return -1 if the fail bit were
    // still set.
    EXPECT_EQ(0, in.tellg());
    ASSERT_EQ(c.count, tables.remaining.size());
    ASSERT_EQ(c.count, tables.chaining.size());
    // The map is ordered by part number, so the last entry is the last block.
    const auto& last = *tables.remaining.rbegin()->second;
    EXPECT_EQ(c.count, last.partnumber());
    EXPECT_EQ(uint64_t{c.block} * (c.count - 1), last.offset());
    EXPECT_EQ(c.last, last.blocksize());
    for (uint32_t i = 1; i <= c.count; ++i) {
      // Inner blocks are compared with the raw state at their end and the last with the finished
      // digest. Part 2 of the 9437185-byte file ends at 2 * 3145728 = 6291456, which is one of the
      // MiB offsets.
      const std::string expected = i < c.count ? reference.states.at(uint64_t{i} * c.block)
                                               : reference.digests.at(c.size);
      EXPECT_EQ(expected, HexEncodeLower(tables.remaining[i]->sumsha())) << "part " << i;
      EXPECT_EQ(tables.chaining[i], tables.remaining[i]->sumsha());
      EXPECT_EQ(uint64_t{i - 1} * c.block, tables.remaining[i]->offset());
    }
    // The last sumsha is the whole file's digest; the MD5 is the file's.
    EXPECT_EQ(tables.file_sha1, tables.remaining[c.count]->sumsha());
    EXPECT_EQ(base::MD5String(content), tables.md5_hex);
  }
}

TEST_F(BlockHashTest, EmptyAndShortFiles) {
  std::istringstream empty("");
  BigCdnBlockTables tables;
  ASSERT_TRUE(ComputeBlockSha(empty, 0, &tables));
  EXPECT_TRUE(tables.remaining.empty());
  // An empty file has no last block to supply a digest, so the SHA-1 stays empty, while the MD5 is
  // the usual one for empty input.
  EXPECT_TRUE(tables.file_sha1.empty());
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", tables.md5_hex);
  // A stream that ends early is refused instead of hashing stale bytes.
  std::istringstream short_stream(std::string(100, 'x'));
  // The single block is expected to be 200 bytes long and only 100 arrive, so the count check
  // fails.
  EXPECT_FALSE(ComputeBlockSha(short_stream, 200, &tables));
}

TEST(BigCdnHelpersTest, SmallHelpers) {
  EXPECT_EQ("127.0.0.1", IPv4ToString(0x7F000001u));
  EXPECT_EQ("pdf", GetExtensionAfterLastDot("/a/b.c/doc.pdf"));
  EXPECT_EQ("", GetExtensionAfterLastDot("/a/doc"));
  // The length is given because a plain literal would end at its leading NUL and come out empty.
  EXPECT_EQ("00ff10", HexEncodeLower(std::string("\x00\xff\x10", 3)));
  std::istringstream stream("abcdefghij");
  std::string seen;
  // The lambda's parameter types select the overload, here the one that receives each piece as a
  // string.
  EXPECT_TRUE(bigcdn_utility::ReadFileAndProcess(
      stream, 4, [&seen](const std::string& chunk) {
        seen += "[" + chunk + "]";
        return true;
      }));
  // Ten characters in pieces of 4 leave a last piece of 2, which is passed at its real length.
  EXPECT_EQ("[abcd][efgh][ij]", seen);
  int calls = 0;
  // The stream was read to its end just before, so this works only because the helper goes back to
  // the start itself. The second call returns false, which stops the reading before the third
  // piece and becomes the result.
  EXPECT_FALSE(bigcdn_utility::ReadFileAndProcess(stream, 4, [&calls](const char*, size_t) {
    return ++calls < 2;
  }));
  EXPECT_EQ(2, calls);
}

}  // namespace
