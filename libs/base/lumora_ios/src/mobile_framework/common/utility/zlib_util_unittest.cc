/*
 * Holds the project's zlib wrappers to three promises: their streams are interchangeable with
 * zlib's own, broken or oversized input is reported as a failure with a log line, and the file
 * form agrees with the memory form. Data comes from a repeatable generator, goes through one
 * side's compressor and returns through the other's decompressor, so a mistake shared by both
 * wrapper directions cannot hide. The later tests damage, extend or limit a good stream and then
 * look at the result, the partial output and the captured log. The file tests add the mode and the
 * previous content of the target.
 */
#include "common/utility/zlib_util.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "common/test/log_capture_test_util.h"

namespace {

constexpr size_t kMiB = 1 << 20;

enum class Pattern { kText, kRandom };

// Text-like bytes compress well; random bytes do not, so the compressed
// form spans many output pieces.
std::string MakeData(size_t size, Pattern pattern) {
  // The seed depends on the size alone, so the same size and pattern give the same bytes on each
  // run and a failure can be repeated.
  std::mt19937 rng(static_cast<uint32_t>(size) * 7 + 1);
  std::string data(size, '\0');
  if (pattern == Pattern::kRandom) {
    for (char& c : data)
      c = static_cast<char>(rng());
  } else {
    // A shift of 0 to 2 places blurs the repeating phrase: the data still compresses well but is
    // not a plain cycle. The modulus leaves out the terminating NUL.
    static const char kWords[] = "meeting member camera video audio host ";
    for (size_t i = 0; i < size; ++i)
      data[i] = kWords[(i + rng() % 3) % (sizeof(kWords) - 1)];
  }
  return data;
}

// zlib's own one-shot compressor.
std::string ReferenceCompress(const std::string& data) {
  // compressBound is the worst case, so compress2 cannot run out of room. The variable goes in as
  // the capacity and comes back as the length written, which the resize then applies.
  uLongf bound = compressBound(data.size());
  std::string out(bound, '\0');
  EXPECT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(&out[0]), &bound,
                            reinterpret_cast<const Bytef*>(data.data()),
                            data.size(), Z_DEFAULT_COMPRESSION));
  out.resize(bound);
  return out;
}

// zlib's own one-shot decompressor; expects exactly |expected_size| bytes.
bool ReferenceUncompress(const std::string& stream, size_t expected_size,
                         std::string* out) {
  // The spare byte exposes a stream that holds too much. One byte extra comes back as a longer
  // string and fails the caller's comparison, and more than that makes uncompress return
  // Z_BUF_ERROR. It also keeps the buffer non-empty when nothing is expected.
  out->assign(expected_size + 1, '\0');
  uLongf length = out->size();
  const int ret = uncompress(reinterpret_cast<Bytef*>(&(*out)[0]), &length,
                             reinterpret_cast<const Bytef*>(stream.data()),
                             stream.size());
  out->resize(length);
  return ret == Z_OK;
}

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path) {
  std::string content;
  base::ReadFileToString(base::FilePath(path), &content);
  return content;
}

void WriteFile(const std::string& path, const std::string& content) {
  // A fatal assertion leaves only this helper; the calling test is marked as failed but keeps
  // running.
  ASSERT_EQ(static_cast<int>(content.size()),
            base::WriteFile(base::FilePath(path), content.data(),
                            static_cast<int>(content.size())));
}

struct InteropCase {
  size_t size;
  Pattern pattern;
};

std::string CaseName(const testing::TestParamInfo<InteropCase>& info) {
  // Gives names such as 16384Random. The test framework accepts only letters, digits and
  // underscores here and needs each name to be unique, so a second case with the same size and
  // pattern would need another suffix.
  return std::to_string(info.param.size) +
         (info.param.pattern == Pattern::kText ? "Text" : "Random");
}

class ZlibInteropTest : public testing::TestWithParam<InteropCase> {};

TEST_P(ZlibInteropTest, OurStreamInflatesWithZlib) {
  const std::string data = MakeData(GetParam().size, GetParam().pattern);
  std::string packed;
  ASSERT_TRUE(ZlibCompress(data, &packed));
  // Empty input packs to an empty string, not to a zlib stream of zero bytes. zlib would reject
  // that string, so the round trip ends here.
  if (data.empty()) {
    EXPECT_TRUE(packed.empty());
    return;
  }
  std::string unpacked;
  ASSERT_TRUE(ReferenceUncompress(packed, data.size(), &unpacked));
  EXPECT_TRUE(unpacked == data);
}

TEST_P(ZlibInteropTest, ZlibStreamInflatesWithOurs) {
  const std::string data = MakeData(GetParam().size, GetParam().pattern);
  const std::string packed = ReferenceCompress(data);
  // The old text must be replaced even in the size 0 case, where zlib produces a real, non-empty
  // stream that inflates to nothing.
  std::string unpacked = "stale";
  ASSERT_TRUE(ZlibUncompress(packed, &unpacked));
  EXPECT_TRUE(unpacked == data);
}

// 16384 and 16385 sit on both sides of the length that the tests below treat as one piece, where
// an error at a buffer edge would show.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ZlibInteropTest,
    testing::Values(InteropCase{0, Pattern::kText},
                    InteropCase{1, Pattern::kText},
                    InteropCase{16384, Pattern::kText},
                    InteropCase{16384, Pattern::kRandom},
                    InteropCase{16385, Pattern::kText},
                    InteropCase{16385, Pattern::kRandom},
                    InteropCase{kMiB, Pattern::kText},
                    InteropCase{kMiB, Pattern::kRandom}),
    CaseName);

// No bytes at all counts as success with an empty result, unlike a stream cut after its first
// byte, which fails further down. A null pointer is accepted when the length is 0.
TEST(ZlibUtilTest, EmptyInputIsNotAStream) {
  std::string out = "stale";
  EXPECT_TRUE(ZlibUncompress(std::string(), &out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(ZlibUncompress(nullptr, 0, &out));
}

TEST(ZlibUtilTest, PointerAndStringFormsAgree) {
  const std::string data = MakeData(40000, Pattern::kText);
  std::string from_string, from_pointer;
  ASSERT_TRUE(ZlibCompress(data, &from_string));
  ASSERT_TRUE(ZlibCompress(data.data(), data.size(), &from_pointer));
  EXPECT_EQ(from_string, from_pointer);
}

std::string StreamWithDictionary() {
  static const char kDictionary[] = "meeting member";
  // Zeroed members make deflateInit use zlib's default allocator.
  z_stream stream{};
  EXPECT_EQ(Z_OK, deflateInit(&stream, Z_DEFAULT_COMPRESSION));
  // The dictionary has to be set after deflateInit and before the first deflate. The stream header
  // then says that a dictionary is needed, and inflate stops with Z_NEED_DICT, whose value is 2.
  deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(kDictionary),
                       sizeof(kDictionary) - 1);
  std::string in = "meeting member meeting";
  std::string out(256, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(&in[0]);
  stream.avail_in = static_cast<uInt>(in.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  // Z_FINISH ends in one call because 256 bytes are ample for 22 bytes of input; total_out then
  // gives the real length.
  EXPECT_EQ(Z_STREAM_END, deflate(&stream, Z_FINISH));
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Every one of these was once reported as success with whatever had been
// inflated so far.
TEST(ZlibUtilTest, BrokenStreamsFailWithALogLine) {
  const std::string data = MakeData(100000, Pattern::kRandom);
  std::string good;
  ASSERT_TRUE(ZlibCompress(data, &good));
  // Ensures that the cut at 16384 and the cut at the middle both fall well inside the stream.
  ASSERT_GT(good.size(), 40000u);

  std::string corrupt = good;
  // The middle byte lies in the packed data, so the damage may reach the output before zlib
  // notices it, and this case cannot promise a clean prefix.
  corrupt[good.size() / 2] ^= 0x55;
  std::string bad_checksum = good;
  // A zlib stream ends with the Adler-32 of its data. With only that changed, all the data can be
  // inflated before the error appears.
  bad_checksum.back() ^= 0x01;

  // The plain text row fails at the header: its first two bytes, 0x706C or 28780, leave 12 modulo
  // 31, while a zlib header must be a multiple of 31.
  const struct {
    const char* name;
    std::string stream;
    const char* log_text;
    bool keeps_prefix;  // Damaged bytes may be inflated before the check.
  } kCases[] = {
      {"first byte only", good.substr(0, 1), "truncated", true},
      {"header only", good.substr(0, 2), "truncated", true},
      {"cut in the middle", good.substr(0, good.size() / 2), "truncated", true},
      {"cut after a whole piece", good.substr(0, 16384), "truncated", true},
      {"checksum cut short", good.substr(0, good.size() - 1), "truncated",
       true},
      {"flipped byte", corrupt, "inflate failed", false},
      {"wrong checksum", bad_checksum, "inflate failed", true},
      {"not a zlib stream", "plain text, not compressed", "inflate failed",
       true},
      {"needs a dictionary", StreamWithDictionary(), "inflate failed. ret = 2",
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A capture for each case keeps an earlier case's line from satisfying this check.
    ScopedLogCapture log;
    std::string out;
    EXPECT_FALSE(ZlibUncompress(c.stream, &out));
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, c.log_text));
    // What was produced before the failure is kept.
    EXPECT_LE(out.size(), data.size());
    if (c.keeps_prefix) {
      // An empty result passes too, as a prefix of length 0.
      EXPECT_EQ(0, data.compare(0, out.size(), out));
    }
  }
}

TEST(ZlibUtilTest, BytesAfterTheEndOfTheStreamAreIgnored) {
  const std::string data = MakeData(100000, Pattern::kRandom);
  std::string good;
  ASSERT_TRUE(ZlibCompress(data, &good));
  // 20000 bytes of padding are more than one 16384-byte piece, so the rest cannot all sit in the
  // input piece that ends the stream. In the last case the second copy must not be appended to the
  // output.
  const struct {
    const char* name;
    std::string stream;
  } kCases[] = {
      {"one byte of padding", good + "x"},
      {"zero padding past a piece", good + std::string(20000, '\0')},
      {"a second stream", good + good},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    std::string out;
    EXPECT_TRUE(ZlibUncompress(c.stream, &out));
    EXPECT_EQ(data, out);
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "follow the end of the stream"));
  }
}

TEST(ZlibUtilTest, OutputIsBoundedByTheLimit) {
  const std::string zeros(kMiB, '\0');
  std::string packed;
  ASSERT_TRUE(ZlibCompress(zeros, &packed));
  // The packed form is tiny beside the 1 MiB it expands to, so a limit on the input size would not
  // catch it.
  ASSERT_LT(packed.size(), 8192u);

  std::string out;
  // The limit is inclusive: exactly 1048576 bytes pass, and a limit of 1048575 fails.
  EXPECT_TRUE(ZlibUncompress(packed, &out, kMiB));
  EXPECT_EQ(kMiB, out.size());

  ScopedLogCapture log;
  EXPECT_FALSE(ZlibUncompress(packed, &out, kMiB - 1));
  // The string still held 1 MiB from the call before, so this also shows that old content does not
  // survive a failure.
  EXPECT_LE(out.size(), kMiB - 1);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "beyond the limit"));
}

class ZlibFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    dir_ = temp_dir_.GetPath().value();
    path_ = dir_ + "/out.bin";
    // A zero umask shows the mode the code asks for.
    old_umask_ = umask(0);
  }
  // The umask belongs to the whole process, so it has to be put back for the tests that follow.
  void TearDown() override { umask(old_umask_); }

  mode_t Mode() const {
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat info {};
    EXPECT_EQ(0, stat(path_.c_str(), &info));
    // Drops the file type bits and keeps the permission, set-id and sticky bits.
    return info.st_mode & 07777;
  }

  base::ScopedTempDir temp_dir_;
  std::string dir_;
  std::string path_;
  mode_t old_umask_ = 0;
};

TEST_F(ZlibFileTest, WritesTheStreamToAPrivateFile) {
  // 1048581 bytes are 64 pieces of 16384 and 5 more, so the last write is a short one.
  const std::string data = MakeData(kMiB + 5, Pattern::kRandom);
  std::string packed;
  ASSERT_TRUE(ZlibCompress(data, &packed));

  ASSERT_TRUE(ZlibUncompressToFile(packed, path_));
  // With a umask of 077 a requested 0666 would also end up as 0600; the zero umask set by the
  // fixture rules that out.
  EXPECT_EQ(0600u, Mode());
  EXPECT_TRUE(ReadFile(path_) == data);
}

TEST_F(ZlibFileTest, ReplacesTheContentOfAnExistingFile) {
  // The old file is longer than the new text. Without truncation 99995 of the old bytes would
  // remain after "short".
  WriteFile(path_, std::string(100000, 'o'));
  std::string packed;
  ASSERT_TRUE(ZlibCompress("short", &packed));
  ASSERT_TRUE(ZlibUncompressToFile(packed, path_));
  EXPECT_EQ("short", ReadFile(path_));
}

TEST_F(ZlibFileTest, EmptyTextLeavesTheFileAlone) {
  WriteFile(path_, "kept");
  // Success does not mean that the file was written: with empty input even an existing file keeps
  // its old content.
  EXPECT_TRUE(ZlibUncompressToFile("", path_));
  EXPECT_EQ("kept", ReadFile(path_));
}

// A broken stream is a failure; the bytes inflated before the error stay in
// the file, so callers must not use the file unless the call succeeded.
TEST_F(ZlibFileTest, BrokenStreamFailsAndLeavesOnlyAPrefix) {
  const std::string data = MakeData(200000, Pattern::kRandom);
  std::string packed;
  ASSERT_TRUE(ZlibCompress(data, &packed));

  for (const std::string& bad : {packed.substr(0, packed.size() / 2), std::string("not zlib")}) {
    ScopedLogCapture log;
    EXPECT_FALSE(ZlibUncompressToFile(bad, path_));
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "zlib : "));
    // The file exists even when the input is not zlib at all, and it is already private at that
    // point.
    EXPECT_EQ(0600u, Mode());
    const std::string written = ReadFile(path_);
    EXPECT_LE(written.size(), data.size());
    EXPECT_EQ(0, data.compare(0, written.size(), written));
    // Makes the second input create its own file, so its mode and content are not left over from
    // the first.
    unlink(path_.c_str());
  }
}

TEST_F(ZlibFileTest, PaddingAfterTheStreamIsIgnoredLikeTheMemoryForm) {
  const std::string data = MakeData(200000, Pattern::kRandom);
  std::string packed;
  ASSERT_TRUE(ZlibCompress(data, &packed));
  EXPECT_TRUE(ZlibUncompressToFile(packed + "tail", path_));
  EXPECT_EQ(data, ReadFile(path_));
}

TEST_F(ZlibFileTest, BoundedLikeTheMemoryForm) {
  std::string packed;
  ASSERT_TRUE(ZlibCompress(std::string(kMiB, 'z'), &packed));
  ScopedLogCapture log;
  EXPECT_FALSE(ZlibUncompressToFile(packed, path_, 1000));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "beyond the limit"));
  // Up to the limit, bytes already written may stay in the file after the failure.
  EXPECT_LE(ReadFile(path_).size(), 1000u);
}

TEST_F(ZlibFileTest, UnopenablePathIsLogged) {
  std::string packed;
  ASSERT_TRUE(ZlibCompress("data", &packed));
  const std::string missing = dir_ + "/no/such/dir/file";
  ScopedLogCapture log;
  // The parent directories are not created on the caller's behalf, so opening fails with ENOENT,
  // and that errno has to appear in the log line.
  EXPECT_FALSE(ZlibUncompressToFile(packed, missing));
  EXPECT_TRUE(log.HasLineStartingWith(
      logging::LOG_ERROR,
      "zlib : open file failed." + missing + ". errno = " +
          std::to_string(ENOENT)));
}

}  // namespace
