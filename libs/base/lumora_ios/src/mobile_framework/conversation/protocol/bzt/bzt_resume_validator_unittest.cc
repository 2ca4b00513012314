#include "conversation/protocol/bzt/bzt_resume_validator.h"

#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/own_file_damage.h"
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

// Every date read before the years were bounded is read again as it was,
// the two-digit years servers write in RFC 1123's shape and in asctime
// included; what is no date (a sign, a fifth digit, a field out of its
// range) stays refused. Each row gives the value before the bound, with
// it, and now (kNoDate: refused).
TEST(BztResumeValidatorTest, EveryDateReadBeforeIsReadAgain) {
  constexpr int64_t kNoDate = -1;
  constexpr int64_t k1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  struct Case {
    const char* text;
    int64_t before;
    int64_t bounded;
    int64_t now;
  };
  const std::vector<Case> cases = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", k1994, k1994, k1994},
      {"Sunday, 06-Nov-94 08:49:37 GMT", k1994, k1994, k1994},
      {"Sun Nov  6 08:49:37 1994", k1994, k1994, k1994},
      {"Sun, 6 Nov 1994 08:49:37 GMT", k1994, k1994, k1994},
      // Two-digit years outside the obsolete form.
      {"Sun, 06 Nov 94 08:49:37 GMT", k1994, kNoDate, k1994},
      {"Sun Nov  6 08:49:37 94", k1994, kNoDate, k1994},
      {"Mon, 01 Jan 24 00:00:00 GMT", 1704067200, kNoDate, 1704067200},
      {"Mon Jan  1 00:00:00 24", 1704067200, kNoDate, 1704067200},
      // Years and days of other lengths in range.
      {"Sun, 006 Nov 1994 08:49:37 GMT", k1994, kNoDate, k1994},
      {"Thu, 01 Jan 999 00:00:00 GMT", -30641760000, kNoDate, -30641760000},
      {"Sat, 01 Jan 0000 00:00:00 GMT", -62167219200, -62167219200, -62167219200},
      {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799, 253402300799, 253402300799},
      // No dates.
      {"Sun, 06 Nov +1994 08:49:37 GMT", k1994, kNoDate, kNoDate},
      {"Sun, +6 Nov 1994 08:49:37 GMT", k1994, kNoDate, kNoDate},
      {"Sun, 06 Nov 01994 08:49:37 GMT", k1994, kNoDate, kNoDate},
      {"Mon, 01 Jan 10000 00:00:00 GMT", 253402300800, kNoDate, kNoDate},
      {"Sun, 06 Nov -94 08:49:37 GMT", -65106861023, kNoDate, kNoDate},
      {"Sunday, 06-Nov-1994 08:49:37 GMT", kNoDate, kNoDate, kNoDate},
      {"Sun, 06 Nov 1994 24:00:00 GMT", kNoDate, kNoDate, kNoDate},
      {"Sun, 32 Nov 1994 08:49:37 GMT", kNoDate, kNoDate, kNoDate},
      {"Sun, 06 Nov 1994 8:49:37 GMT", kNoDate, kNoDate, kNoDate},
      {"Sun, 06 Nox 1994 08:49:37 GMT", kNoDate, kNoDate, kNoDate},
      {"", kNoDate, kNoDate, kNoDate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t seconds = kNoDate;
    const bool read = ParseHttpDate(c.text, &seconds);
    EXPECT_EQ(c.now != kNoDate, read);
    if (read) {
      EXPECT_EQ(c.now, seconds);
    }
  }
}

// A two-digit year is the one with those digits at most 50 years ahead.
TEST(BztResumeValidatorTest, ATwoDigitYearIsAtMostFiftyYearsAhead) {
  struct Case {
    int two_digits;
    int current_year;
    int year;
  } cases[] = {
      {94, 2026, 1994}, {24, 2026, 2024}, {76, 2026, 2076}, {77, 2026, 1977},
      {70, 2026, 2070}, {0, 2026, 2000},  {99, 2049, 2099}, {99, 2048, 1999},
      {1, 2099, 2101},  {50, 2000, 2050}, {51, 2000, 1951},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.year, YearOfTwoDigits(c.two_digits, c.current_year)) << c.two_digits << " in " << c.current_year;
}

// A Last-Modified date with a two-digit year is a validator again.
TEST(BztResumeValidatorTest, ATwoDigitYearDateIsAValidatorAgain) {
  for (const char* modified : {"Sun, 06 Nov 94 08:49:37 GMT", "Sun Nov  6 08:49:37 94"}) {
    SCOPED_TRACE(modified);
    const BztHeaderList headers = {
        {"Last-Modified", modified}, {"Date", "Sun, 06 Nov 1994 08:50:37 GMT"}, {"Content-Length", "10"}};
    BztResumeValidator validator;
    ASSERT_TRUE(ResumeValidatorFromAnswer(200, headers, 0, &validator));
    EXPECT_EQ(modified, validator.tag);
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

// A validator file that is a FIFO, a link to a device, a directory or
// larger than any validator reads at once as none (the download starts
// over); once removed, as the download does, a new one is kept and read.
TEST(BztResumeValidatorTest, ADamagedValidatorReadsAsNoneAndANewOneIsKept) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath partial = dir.GetPath().Append("key.tmp");
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::test::PlaceOwnFileDamage(ResumeValidatorPath(partial).value(), damage, 512))
        return "cannot place the file";
      BztResumeValidator read;
      if (ReadResumeValidator(partial, &read))
        return "the damaged file read as a validator";
      if (!RemoveResumeValidator(partial))
        return "the damaged file was not removed";
      BztResumeValidator kept;
      kept.tag = "\"v1\"";
      kept.total = 1000;
      kept.length = 10;
      if (!WriteResumeValidator(partial, kept) || !ReadResumeValidator(partial, &read) ||
          !(read == kept))
        return "a new validator was not kept";
      return "";
    }));
  }
  EXPECT_TRUE(RemoveResumeValidator(partial));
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
