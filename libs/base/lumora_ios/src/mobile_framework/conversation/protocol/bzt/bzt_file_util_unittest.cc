/*
 * Checks the block-wise file code against an independent implementation, the openssl command line
 * tool, and then its edge cases one by one. Inputs come from a repeatable byte generator and live
 * in a temporary directory made for each test; they are written and read back with base's file
 * functions, so an error in the code under test cannot hide itself. The last test places damaged
 * files where a finished download is expected and checks that both readers refuse them, then read
 * a sound file at the same path.
 */
#include "conversation/protocol/bzt/bzt_file_util.h"

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/own_file_damage.h"
#include "common/buffer/growable_buffer.h"
#include "conversation/protocol/bzt/bzt_packages.h"
#include "conversation/protocol/bzt/bzt_transfer_helpers.h"
#include "gtest/gtest.h"
#include "network/loopback_peers_test_util.h"

namespace {

using BztFileUtil::BlockFile;

// The same size and seed give the same bytes, so a test can call this again for the expected value
// instead of keeping a copy. The unsigned arithmetic wraps modulo 2^32 by design, and the top byte
// is taken because the low bits of such a generator repeat after short periods.
std::string Bytes(size_t size, unsigned seed) {
  std::string out(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

// The length is passed explicitly because cipher text may contain zero bytes.
std::string Contents(const GrowableBuffer& buffer) {
  return std::string(static_cast<const char*>(buffer.Ptr()), buffer.Length());
}

// Names passed to the helpers are relative to the test's own directory, except that Read() takes a
// full path as returned by Path() or Write(). Writing a name again replaces the content, which the
// loops over cases rely on.
class BztFileUtilTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }
  std::string Path(const std::string& name) { return dir_.GetPath().Append(name).value(); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = Path(name);
    EXPECT_EQ(static_cast<int>(bytes.size()),
              base::WriteFile(base::FilePath(path), bytes.data(), static_cast<int>(bytes.size())));
    return path;
  }
  std::string Read(const std::string& path) {
    std::string out;
    base::ReadFileToString(base::FilePath(path), &out);
    return out;
  }
  // `openssl enc` over |in| into |out|; the key is given as hex, padded
  // with zero bytes to 16 as our helpers do.
  void Openssl(bool encrypt, const std::string& key_hex, const std::string& in,
               const std::string& out) {
    // The tool is required: without it the test fails instead of passing with nothing compared.
    const std::string openssl = network::test::FindProgram("openssl");
    ASSERT_FALSE(openssl.empty()) << "openssl is missing (scripts/setup installs it)";
    const std::string command = openssl + " enc " + (encrypt ? "-e" : "-d") +
                                " -aes-128-ecb -nosalt -K " + key_hex + " -in " + in +
                                " -out " + out;
    ASSERT_EQ(0, WEXITSTATUS(system(command.c_str()))) << command;
  }

  base::ScopedTempDir dir_;
};

// Our block-wise enciphering, whole or in 1 MiB parts, gives what
// `openssl enc -aes-128-ecb` gives, and our block-wise deciphering takes
// openssl's cipher text back, for lengths around the block edges.
TEST_F(BztFileUtilTest, MatchesOpensslEcbVectors) {
  // The lengths lie on and next to block edges and on and next to the 1 MiB part size, where the
  // choice between a middle and a last part changes.
  struct Case {
    size_t size;
    std::string key;      // as the helpers get it
    std::string key_hex;  // zero-padded to 16 bytes
  };
  const std::string full_key = "0123456789abcdef";
  const std::string full_hex = "30313233343536373839616263646566";
  const std::vector<Case> cases = {
      {1, full_key, full_hex},
      {15, full_key, full_hex},
      {16, full_key, full_hex},
      {20, full_key, full_hex},
      {32, full_key, full_hex},
      {1048576, full_key, full_hex},
      {1048576 + 5, full_key, full_hex},
      {3 * 1048576 + 16, full_key, full_hex},
      // A short key is padded with zero bytes; a long one is cut at 16.
      {100, "k1", "6b310000000000000000000000000000"},
      {100, full_key + "ignored", full_hex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " key " << c.key);
    const std::string plain = Bytes(c.size, static_cast<unsigned>(c.size));
    const std::string plain_path = Write("plain", plain);
    Openssl(true, c.key_hex, plain_path, Path("openssl.enc"));
    const std::string expected = Read(Path("openssl.enc"));
    // One padding block is added even to whole blocks: 15 bytes give 16, 16 give 32 and 20 give
    // 32.
    ASSERT_EQ(16 * (c.size / 16 + 1), expected.size());

    BlockFile whole(plain_path, c.key, BztFileUtil::kModeRead);
    GrowableBuffer all(128);
    int error = -1;
    // The returned count is of plain bytes, so it is c.size and not the longer cipher length.
    EXPECT_EQ(c.size, whole.ReadAllEncrypted(&all, &error));
    EXPECT_EQ(0, error);
    EXPECT_TRUE(Contents(all) == expected);

    GrowableBuffer parts(128);
    uint64_t offset = 0;
    while (offset < c.size) {
      // 1048576 is a multiple of 16, so each offset stays aligned. For 1048581 bytes the calls
      // consume 1048576 and then 5; for exactly 1048576 the first call already reaches the end and
      // adds the padding block. The same BlockFile serves again after the whole read because each
      // call seeks.
      const uint64_t n = whole.ReadEncrypted(&parts, offset, 1048576, &error);
      ASSERT_EQ(0, error);
      ASSERT_GT(n, 0u);
      offset += n;
    }
    EXPECT_TRUE(Contents(parts) == expected);

    // Deciphering openssl's text in 1 MiB parts, the last one unpadded.
    const std::string out_path = Path("decrypted");
    // The cases share this path, and append mode would add to the output of the case before.
    BztFileUtil::RemoveFile(out_path);
    BlockFile out(out_path, c.key, BztFileUtil::kModeAppend);
    uint64_t at = 0;
    while (at < expected.size()) {
      GrowableBuffer block(128);
      const std::string part = expected.substr(at, 1048576);
      block.Write(part.data(), part.size());
      // For 1048576 plain bytes the cipher text is 1048592 long, so the last part is the 16 bytes
      // of padding alone.
      const bool last = at + 1048576 >= expected.size();
      // The cipher offset also fits the plain text: only the last part gets shorter, and nothing
      // follows it.
      const uint64_t consumed = out.DecryptAndWrite(&block, at, last, &error);
      ASSERT_EQ(0, error);
      // A last part of nothing but padding writes nothing and reports 0.
      if (!(last && part.size() == 16)) {
        EXPECT_EQ(part.size(), consumed);
      }
      // Advances by the part's size, not by |consumed|, which is 0 for a part of padding alone and
      // would keep the loop from ending.
      at += part.size();
    }
    out.Close();
    EXPECT_TRUE(Read(out_path) == plain);

    // And openssl reads ours.
    Write("ours.enc", Contents(all));
    Openssl(false, c.key_hex, Path("ours.enc"), Path("openssl.dec"));
    EXPECT_TRUE(Read(Path("openssl.dec")) == plain);
  }
}

TEST_F(BztFileUtilTest, ReadEncryptedEdges) {
  const std::string key = "0123456789abcdef";
  const std::string hundred = Write("hundred", Bytes(100, 1));
  const std::string empty = Write("empty", "");
  // |consumed| counts plain bytes and |appended| cipher bytes; they differ where the end is
  // padded, as for the last part with 4 and 16.
  struct Case {
    const char* what;
    std::string path;
    uint64_t offset;
    uint64_t n;
    uint64_t consumed;
    size_t appended;
    int error;
  };
  const std::vector<Case> cases = {
      {"empty file", empty, 0, 100, 0, 0, 0},
      {"unaligned offset", hundred, 8, 50, 0, 0, BztFileUtil::kErrorUnaligned},
      {"offset at the end", hundred, 100, 50, 0, 0, 0},
      {"offset past the end", hundred, 101, 50, 0, 0, BztFileUtil::kErrorShortRead},
      // 10 bytes of a middle part round down to nothing, which cannot be
      // enciphered: no plain byte leaves.
      {"short middle part", hundred, 0, 10, 0, 0, BztFileUtil::kErrorEncrypt},
      {"middle part", hundred, 16, 40, 32, 32, 0},
      {"last part", hundred, 96, 40, 4, 16, 0},
      {"missing file", Path("missing"), 0, 10, 0, 0, BztFileUtil::kErrorOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFile file(c.path, key, BztFileUtil::kModeRead);
    GrowableBuffer out(128);
    // A value that is no error code shows that the call itself sets the variable, to 0 on success
    // as well.
    int error = 12345;
    EXPECT_EQ(c.consumed, file.ReadEncrypted(&out, c.offset, c.n, &error));
    EXPECT_EQ(c.appended, out.Length());
    EXPECT_EQ(c.error, error);
  }
  // An empty key never produces output, so nothing goes out in the clear.
  BlockFile keyless(hundred, "", BztFileUtil::kModeRead);
  GrowableBuffer out(128);
  int error = 0;
  // The count is not compared, since ReadEncrypted returns what it read even when enciphering
  // fails; the error and the empty buffer are what matter.
  keyless.ReadAllEncrypted(&out, &error);
  EXPECT_EQ(BztFileUtil::kErrorEncrypt, error);
  EXPECT_EQ(0u, out.Length());
}

TEST_F(BztFileUtilTest, DecryptRefusesBadPaddingAndWritesNothing) {
  const std::string key = "0123456789abcdef";
  // 0 and 17 are the values just outside the valid padding counts 1 to 16.
  for (char last_byte : {'\0', '\x11'}) {
    std::string plain_block(16, 'a');
    plain_block[15] = last_byte;
    std::string cipher;
    // Enciphered without padding, so the chosen byte remains the last one and is taken for the
    // padding count when deciphered.
    ASSERT_TRUE(BztFileUtil::AesEcbEncrypt(key, plain_block, false, &cipher));
    const std::string out_path = Path("out");
    BztFileUtil::RemoveFile(out_path);
    BlockFile out(out_path, key, BztFileUtil::kModeAppend);
    GrowableBuffer block(128);
    block.Write(cipher.data(), cipher.size());
    int error = 0;
    EXPECT_EQ(0u, out.DecryptAndWrite(&block, 0, true, &error));
    EXPECT_EQ(BztFileUtil::kErrorDecrypt, error);
    out.Close();
    // Opening in append mode has created the file, so a size of 0 shows that no plain text reached
    // it.
    EXPECT_EQ(0u, BlockFile::GetFileSize(out_path));
  }
  // A middle part shorter than a block waits for more, without an error.
  BlockFile out(Path("short"), key, BztFileUtil::kModeAppend);
  GrowableBuffer block(128);
  block.Write("12345", 5);
  int error = 1;
  EXPECT_EQ(0u, out.DecryptAndWrite(&block, 0, false, &error));
  EXPECT_EQ(0, error);
  // The offset is checked before the length, so the same 5 bytes now report the alignment and not
  // a failed deciphering.
  EXPECT_EQ(0u, out.DecryptAndWrite(&block, 8, true, &error));
  EXPECT_EQ(BztFileUtil::kErrorUnaligned, error);
}

TEST_F(BztFileUtilTest, PlainReadWriteAndFileHelpers) {
  const std::string path = Write("data", Bytes(50, 3));
  // Plain reads never use the key, so an empty one will do.
  BlockFile file(path, "", BztFileUtil::kModeRead);
  GrowableBuffer out(128);
  int error = 0;
  // Only 20 bytes follow offset 30, so asking for 100 gives 20 and no error.
  EXPECT_EQ(20u, file.Read(&out, 30, 100, &error));
  EXPECT_EQ(0, error);
  EXPECT_TRUE(Contents(out) == Bytes(50, 3).substr(30));
  EXPECT_EQ(0u, file.Read(&out, 51, 1, &error));
  EXPECT_EQ(BztFileUtil::kErrorShortRead, error);

  // Append mode lands every write at the end.
  BlockFile append(Path("appended"), "", BztFileUtil::kModeAppend);
  EXPECT_EQ(3u, append.WriteBytes("abc", 3, 0, &error));
  // Offset 0 again: were it obeyed, the file would hold "def" only.
  EXPECT_EQ(3u, append.WriteBytes("def", 3, 0, &error));
  // WriteBytes does not flush, so the stream is closed before the file is read by path.
  append.Close();
  EXPECT_EQ("abcdef", Read(Path("appended")));

  EXPECT_TRUE(BztFileUtil::RemoveFile(Path("never-there")));
  // Renaming a path to itself must leave the file in place, as the next step still moves it.
  EXPECT_TRUE(BztFileUtil::RenameFile(path, path));
  EXPECT_TRUE(BztFileUtil::RenameFile(path, Path("moved")));
  EXPECT_FALSE(base::PathExists(base::FilePath(path)));
  EXPECT_FALSE(BztFileUtil::CreateDirectories(""));
  EXPECT_TRUE(BztFileUtil::CreateDirectories(Path("a/b\\c/d/name")));
  // A backslash ends a prefix but is not converted: "a/b" and "a/b\c" become two directories side
  // by side, and "d" is made in the second.
  EXPECT_TRUE(base::DirectoryExists(base::FilePath(Path("a/b\\c/d"))));
  EXPECT_FALSE(base::PathExists(base::FilePath(Path("a/b\\c/d/name"))));
  // "moved" is a regular file by now. Its own mkdir() fails with EEXIST, which is tolerated; the
  // one for "moved/below" fails because its parent is no directory.
  EXPECT_FALSE(BztFileUtil::CreateDirectories(Path("moved/below/x")));
}

// A finished download read back (to decipher it, to compare its digest)
// that is no regular file is damaged: the read ends at once with an error
// and the next file at that path reads again.
TEST_F(BztFileUtilTest, ADamagedDownloadReadBackFailsAtOnceAndTheNextReads) {
  constexpr int64_t kBound = 64;
  // 40 bytes are within the bound of 64 and take several chunks of 8, so the sound read covers the
  // joining of chunks too.
  const std::string sound = Bytes(40, 9);
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    const std::string path = Path("download");
    // The body reports by its returned text: an empty string is success, anything else says what
    // went wrong.
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::test::PlaceOwnFileDamage(path, damage, kBound))
        return "cannot place the file";
      size_t handed = 0;
      const base::OwnFileStatus status = conversation::protocol::ReadOwnFileAndProcess(
          base::FilePath(path), kBound, 8, [&handed](const char*, size_t n) { handed += n; });
      if (status == base::OwnFileStatus::kOk)
        return "the damaged file read as sound";
      // A reader that passes bytes on before it finds the damage would let a digest or a
      // deciphering start on them.
      if (handed != 0)
        return "bytes of a damaged file were handed on";
      // BlockFile is given no size limit, so a file that is merely too long is not refused by it
      // and is left out here.
      if (damage != base::test::OwnFileDamage::kOversized) {
        BlockFile file(path, "", BztFileUtil::kModeReadOwn);
        int error = 0;
        if (file.Open(&error) || error != BztFileUtil::kErrorNotRegular)
          return "the block file opened it, error " + std::to_string(error);
      }

      // The damaged entry is removed first, so that the sound file is a new one and not written
      // through whatever was placed at the path.
      if (!base::DeleteFile(base::FilePath(path), true) ||
          base::WriteFile(base::FilePath(path), sound.data(), static_cast<int>(sound.size())) !=
              static_cast<int>(sound.size()))
        return "cannot write the sound file";
      std::string read;
      if (conversation::protocol::ReadOwnFileAndProcess(
              base::FilePath(path), kBound, 8,
              [&read](const char* data, size_t n) { read.append(data, n); }) !=
              base::OwnFileStatus::kOk ||
          read != sound)
        return "the sound file did not read whole";
      BlockFile file(path, "", BztFileUtil::kModeReadOwn);
      GrowableBuffer out(128);
      int error = 0;
      // In this mode ReadAll goes through the descriptor and not the stream, a path that the other
      // tests here do not take.
      if (file.ReadAll(&out, &error) != sound.size() || error != 0 || Contents(out) != sound)
        return "the block file did not read the sound file, error " + std::to_string(error);
      return "";
    }));
  }
}

}  // namespace
