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
       {{"Content-Length", "7"},
        {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"},
        {"Date", "Mon, 01 Jan 2024 00:01:00 GMT"}},
       0, true, "Mon, 01 Jan 2024 00:00:00 GMT", 7},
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

// Without an ETag a Last-Modified date is a validator only when it is
// strong: the answer's Date is at least a second after it. Each of the
// three forms of an HTTP date counts.
TEST(BztResumeValidatorTest, ALastModifiedDateOnlyWhenStrong) {
  const std::string modified = "Mon, 01 Jan 2024 00:00:00 GMT";
  struct Case {
    const char* what;
    BztHeaderList dates;
    bool known;
  };
  const std::vector<Case> cases = {
      {"a minute later", {{"Last-Modified", modified}, {"Date", "Mon, 01 Jan 2024 00:01:00 GMT"}},
       true},
      {"one second later", {{"Last-Modified", modified}, {"Date", "Mon, 01 Jan 2024 00:00:01 GMT"}},
       true},
      {"a day later, across a month",
       {{"Last-Modified", "Wed, 31 Jan 2024 23:59:59 GMT"}, {"Date", "Thu, 01 Feb 2024 00:00:00 GMT"}},
       true},
      {"the obsolete forms",
       {{"Last-Modified", "Monday, 01-Jan-24 00:00:00 GMT"}, {"Date", "Mon Jan  1 00:00:05 2024"}},
       true},
      {"the same second", {{"Last-Modified", modified}, {"Date", modified}}, false},
      {"Date before it", {{"Last-Modified", modified}, {"Date", "Sun, 31 Dec 2023 23:59:00 GMT"}},
       false},
      {"no Date", {{"Last-Modified", modified}}, false},
      {"a Date that is no date", {{"Last-Modified", modified}, {"Date", "yesterday"}}, false},
      {"a Last-Modified that is no date",
       {{"Last-Modified", "Mon, 01 Jan 2024"}, {"Date", "Mon, 01 Jan 2024 00:01:00 GMT"}}, false},
      {"an impossible date",
       {{"Last-Modified", "Wed, 31 Feb 2024 00:00:00 GMT"}, {"Date", "Mon, 01 Apr 2024 00:01:00 GMT"}},
       false},
      {"a weak ETag beside a strong date",
       {{"ETag", "W/\"v1\""}, {"Last-Modified", modified}, {"Date", "Mon, 01 Jan 2024 00:01:00 GMT"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int64_t status : {200, 206}) {
      BztHeaderList headers = c.dates;
      headers.emplace_back("Content-Length", "10");
      headers.emplace_back("Content-Range", "bytes 4-9/10");
      BztResumeValidator validator;
      EXPECT_EQ(c.known, ResumeValidatorFromAnswer(status, headers, 4, &validator)) << status;
      if (c.known) {
        EXPECT_EQ(c.dates.front().second, validator.tag);
      }
    }
  }
}

// A date's year has four digits (two in the obsolete form): a year beyond
// them is no date, however a time would hold it, and the years at the
// ends of that range read as any other.
TEST(BztResumeValidatorTest, ADateWithAYearOutOfRangeIsNoDate) {
  const std::string modified = "Mon, 01 Jan 2024 00:00:00 GMT";
  const std::string later = "Mon, 01 Jan 2024 00:01:00 GMT";
  struct Case {
    const char* what;
    std::string last_modified;
    std::string date;
    bool known;
  };
  const std::vector<Case> cases = {
      {"the least int year", "Thu, 01 Jan -2147483648 00:00:00 GMT", later, false},
      {"a year before the first", "Mon, 01 Jan -100 00:00:00 GMT", later, false},
      {"the greatest int year", modified, "Mon, 01 Jan 2147483647 00:00:00 GMT", false},
      {"five digits", modified, "Mon, 01 Jan 10000 00:00:00 GMT", false},
      {"an obsolete form with three", "Monday, 01-Jan-024 00:00:00 GMT", later, false},
      {"the first and the last year", "Sat, 01 Jan 0000 00:00:00 GMT", "Fri, 31 Dec 9999 23:59:59 GMT",
       true},
      {"the last year's last second", "Fri, 31 Dec 9999 23:59:58 GMT", "Fri, 31 Dec 9999 23:59:59 GMT",
       true},
      // Read as 1924 this date would be strong; it is 2024, the answer's
      // own second.
      {"a two-digit year within its answer's second", "Monday, 01-Jan-24 00:00:00 GMT",
       "Mon, 01 Jan 2024 00:00:00 GMT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BztHeaderList headers = {
        {"Last-Modified", c.last_modified}, {"Date", c.date}, {"Content-Length", "10"}};
    BztResumeValidator validator;
    EXPECT_EQ(c.known, ResumeValidatorFromAnswer(200, headers, 0, &validator));
    if (c.known) {
      EXPECT_EQ(c.last_modified, validator.tag);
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
