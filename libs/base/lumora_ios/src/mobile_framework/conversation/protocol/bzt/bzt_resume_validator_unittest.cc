#include "conversation/protocol/bzt/bzt_resume_validator.h"

#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace conversation {
namespace protocol {
namespace {

// What an answer's headers give: only a validator that can go back out as
// "If-Range" and that describes the bytes written.
TEST(BztResumeValidatorTest, FromAnswer) {
  const std::string long_tag = "\"" + std::string(BztResumeValidator::kMaxTag, 'a') + "\"";
  struct Case {
    const char* what;
    int64_t status;
    BztHeaderList headers;
    uint64_t offset;
    bool known;
    std::string tag;
    uint64_t total;
  };
  const std::vector<Case> cases = {
      {"200 with a strong ETag", 200,
       {{"Content-Length", "1000"}, {"ETag", "\"v1\""}, {"Last-Modified", "Mon, 1 Jan 2024"}},
       0, true, "\"v1\"", 1000},
      {"206 from the offset asked", 206,
       {{"content-range", "bytes 400-999/1000"}, {"etag", "\"v1\""}}, 400, true, "\"v1\"", 1000},
      {"Last-Modified when no ETag", 200,
       {{"Content-Length", "7"}, {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}}, 0, true,
       "Mon, 01 Jan 2024 00:00:00 GMT", 7},
      {"206 from elsewhere", 206, {{"Content-Range", "bytes 0-999/1000"}, {"ETag", "\"v1\""}},
       400, false, "", 0},
      {"206 without a total", 206, {{"Content-Range", "bytes 400-999/*"}, {"ETag", "\"v1\""}},
       400, false, "", 0},
      {"weak ETag, even beside a date", 200,
       {{"Content-Length", "10"}, {"ETag", "W/\"v1\""}, {"Last-Modified", "Mon"}}, 0, false, "",
       0},
      {"no validator at all", 200, {{"Content-Length", "10"}}, 0, false, "", 0},
      {"no length", 200, {{"ETag", "\"v1\""}}, 0, false, "", 0},
      {"a coded body", 200,
       {{"Content-Length", "10"}, {"ETag", "\"v1\""}, {"Content-Encoding", "gzip"}}, 0, false,
       "", 0},
      {"a control character", 200, {{"Content-Length", "10"}, {"ETag", "\"v\x01\""}}, 0, false,
       "", 0},
      {"too long", 200, {{"Content-Length", "10"}, {"ETag", long_tag}}, 0, false, "", 0},
      {"an error status", 416, {{"Content-Range", "bytes */10"}, {"ETag", "\"v1\""}}, 400,
       false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BztResumeValidator validator;
    EXPECT_EQ(c.known, ResumeValidatorFromAnswer(c.status, c.headers, c.offset, &validator));
    if (c.known) {
      EXPECT_EQ(c.tag, validator.tag);
      EXPECT_EQ(c.total, validator.total);
    }
  }
}

// A validator kept beside a partial file reads back as written; a file
// that is not one of ours reads as none.
TEST(BztResumeValidatorTest, KeptBesideThePartialFile) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath partial = dir.GetPath().Append("key.tmp");
  EXPECT_EQ(dir.GetPath().Append("key.tmp.validator").value(),
            ResumeValidatorPath(partial).value());
  BztResumeValidator read;
  EXPECT_FALSE(ReadResumeValidator(partial, &read)) << "none kept";

  BztResumeValidator kept;
  kept.tag = "Mon, 01 Jan 2024 00:00:00 GMT";
  kept.total = 1000;
  kept.length = 400;
  ASSERT_TRUE(WriteResumeValidator(partial, kept));
  ASSERT_TRUE(ReadResumeValidator(partial, &read));
  EXPECT_TRUE(read == kept);

  kept.tag = "\"a\"\r\nCookie: x";
  EXPECT_FALSE(WriteResumeValidator(partial, kept)) << "a line break never goes out";

  const std::vector<std::string> spoilt = {
      "",
      "tag \"a\"\ntotal 1000\n",
      "tag \"a\"\ntotal 0\nlength 0\n",
      "tag \"a\"\ntotal -5\nlength 4\n",
      "tag \"a\"\ntotal 1000\nlength 4\nmore 1\n",
      "tag \"a\x7f\"\ntotal 1000\nlength 4\n",
      "tag \"" + std::string(600, 'a') + "\"\ntotal 1000\nlength 4\n",
  };
  for (const std::string& text : spoilt) {
    SCOPED_TRACE(text.substr(0, 40));
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(ResumeValidatorPath(partial), text.data(),
                              static_cast<int>(text.size())));
    EXPECT_FALSE(ReadResumeValidator(partial, &read));
  }
  EXPECT_TRUE(RemoveResumeValidator(partial));
  EXPECT_FALSE(base::PathExists(ResumeValidatorPath(partial)));
  EXPECT_TRUE(RemoveResumeValidator(partial)) << "a missing one counts as removed";
}

TEST(BztResumeValidatorTest, ContentRange) {
  uint64_t start = 0, end = 0, total = 0;
  EXPECT_TRUE(ParseContentRange("bytes 10-19/20", &start, &end, &total));
  EXPECT_EQ(10u, start);
  EXPECT_EQ(19u, end);
  EXPECT_EQ(20u, total);
  for (const char* bad : {"bytes 10-19/*", "bytes */20", "bytes 10-20/20", "bytes 19-10/20",
                          "items 1-2/3", "bytes 1-2", "bytes -2/3", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseContentRange(bad, &start, &end, &total));
  }
}

}  // namespace
}  // namespace protocol
}  // namespace conversation
