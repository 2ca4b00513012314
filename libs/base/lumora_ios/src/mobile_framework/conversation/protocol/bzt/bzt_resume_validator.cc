/*
 * Decides whether an HTTP answer identifies a file well enough to resume its download later, and
 * keeps that identity in a small text file beside the partial one. A validator is taken from the
 * answer's headers, written as three lines, and checked again when it is read back. The tag must
 * pass the same test in all three places, because it has to fit both a header value and a single
 * line of text. Whatever is missing, weak or malformed gives false and no validator.
 */
#include "conversation/protocol/bzt/bzt_resume_validator.h"

#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/time/time.h"

namespace conversation {
namespace protocol {

namespace {

constexpr char kSuffix[] = ".validator";
constexpr size_t kMaxFile = 512;

// The last value of |name| (any case), or "".
std::string HeaderValue(const BztHeaderList& headers, const char* name) {
  std::string value;
  for (const auto& header : headers) {
    if (base::EqualsCaseInsensitiveASCII(header.first, name))
      value = header.second;
  }
  return value;
}

// Short, printable ASCII: it goes back out as a header value.
bool UsableTag(const std::string& tag) {
  if (tag.empty() || tag.size() > BztResumeValidator::kMaxTag)
    return false;
  // Refusing control characters keeps line breaks out, which would split the header and the
  // line-based file. Bytes from 0x80 up fail whether char is signed or not: they are either
  // negative or above 0x7E.
  for (char c : tag) {
    if (c < 0x20 || c > 0x7E)
      return false;
  }
  return true;
}

// Matches the exact spelling only; 0 stands for an unknown name, and ParseHttpDate rejects the
// date on it.
int MonthOf(const std::string& name) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    if (name == kMonths[i])
      return i + 1;
  }
  return 0;
}

// |text| as a number of |min_digits| to |max_digits| decimal digits, no
// sign or white space: a date's fields are written so, and the year is
// bounded by it.
bool ParseDigits(const std::string& text, size_t min_digits, size_t max_digits, int* value) {
  if (text.size() < min_digits || text.size() > max_digits ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  // Can still fail after the digit test, when the number is too large for an int.
  return base::StringToInt(text, value);
}

bool ParseClock(const std::string& text, base::Time::Exploded* exploded) {
  // Empty parts and spaces are kept so that "08::37" or "08: 49:37" fails the digit test. Ranges
  // are not checked here: 25:00:00 passes and is left to the time conversion.
  const std::vector<std::string> parts =
      base::SplitString(text, ":", base::KEEP_WHITESPACE, base::SPLIT_WANT_ALL);
  return parts.size() == 3 && ParseDigits(parts[0], 2, 2, &exploded->hour) &&
         ParseDigits(parts[1], 2, 2, &exploded->minute) &&
         ParseDigits(parts[2], 2, 2, &exploded->second);
}

}  // namespace

// Picks the century that puts the year later than current_year - 50 and no later than current_year
// + 50. In 2024, 74 stays 2074 while 75 becomes 1975; in 2080, 10 becomes 2110.
int YearOfTwoDigits(int two_digits, int current_year) {
  int year = current_year - current_year % 100 + two_digits;
  if (year + 100 <= current_year + 50)
    year += 100;
  else if (year > current_year + 50)
    year -= 100;
  return year;
}

// Tells the three HTTP date forms apart by their number of words: "Sun, 06 Nov 1994 08:49:37 GMT"
// has six, "Sunday, 06-Nov-94 08:49:37 GMT" four and "Sun Nov  6 08:49:37 1994" five. The weekday
// is not looked at. |seconds| is written only on success.
bool ParseHttpDate(const std::string& text, int64_t* seconds) {
  // Dropping empty words absorbs the double space that the five-word form puts before a one-digit
  // day.
  const std::vector<std::string> words =
      base::SplitString(text, " ", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  base::Time::Exploded exploded = {};
  std::string day, month, year, clock;
  // The obsolete form's year has two digits; the others' up to four, two
  // read as the obsolete form's are.
  size_t min_year_digits = 1;
  size_t max_year_digits = 4;
  if (words.size() == 6 && words[5] == "GMT") {
    day = words[1];
    month = words[2];
    year = words[3];
    clock = words[4];
  } else if (words.size() == 4 && words[3] == "GMT") {
    const std::vector<std::string> date =
        base::SplitString(words[1], "-", base::KEEP_WHITESPACE, base::SPLIT_WANT_ALL);
    if (date.size() != 3)
      return false;
    day = date[0];
    month = date[1];
    year = date[2];
    clock = words[2];
    min_year_digits = max_year_digits = 2;
  } else if (words.size() == 5) {
    // This form has the month before the day and the year last, and names no zone; it is read as
    // UTC like the others.
    month = words[1];
    day = words[2];
    clock = words[3];
    year = words[4];
  } else {
    return false;
  }
  exploded.month = MonthOf(month);
  // The day's digits are bounded by the tag's length; its value by the
  // time conversion.
  if (exploded.month == 0 || !ParseDigits(day, 1, BztResumeValidator::kMaxTag, &exploded.day_of_month) ||
      !ParseDigits(year, min_year_digits, max_year_digits, &exploded.year) ||
      !ParseClock(clock, &exploded)) {
    return false;
  }
  // Goes by the number of digits and not by the value, so "0094" is not moved into a nearby
  // century.
  if (year.size() == 2) {
    base::Time::Exploded now;
    base::Time::Now().UTCExplode(&now);
    exploded.year = YearOfTwoDigits(exploded.year, now.year);
  }
  base::Time time;
  // Rejects dates that do not exist, such as 31 Feb, which the digit tests let through.
  if (!base::Time::FromUTCExploded(exploded, &time))
    return false;
  *seconds = static_cast<int64_t>(time.ToTimeT());
  return true;
}

namespace {

// A strong ETag, else a strong Last-Modified date, else "". A date is
// strong only when the answer was made at least a second after it (its
// Date): within the same second the file may change again and keep its
// date, and a weak date in If-Range could splice two files.
std::string TagOf(const BztHeaderList& headers) {
  const std::string etag = HeaderValue(headers, "ETag");
  // The size test stops a lone quote mark from serving as both the opening and the closing one. A
  // weak tag fails on its leading W. Once an ETag is present but unusable, the date is not tried
  // in its place.
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"' && UsableTag(etag))
    return etag;
  if (!etag.empty())
    return std::string();  // weak or malformed: If-Range takes neither
  const std::string date = HeaderValue(headers, "Last-Modified");
  int64_t modified = 0;
  int64_t answered = 0;
  // A missing Date header fails to parse, so Last-Modified alone is not enough. Equal times are
  // refused; a Date one second later is accepted.
  if (!UsableTag(date) || !ParseHttpDate(date, &modified) ||
      !ParseHttpDate(HeaderValue(headers, "Date"), &answered) || answered - modified < 1) {
    return std::string();
  }
  return date;
}

// The value is the whole rest of the line, because a tag that is a date contains spaces itself.
bool ParseField(const std::string& line, const char* name, std::string* value) {
  const std::string prefix = std::string(name) + " ";
  if (line.compare(0, prefix.size(), prefix) != 0)
    return false;
  *value = line.substr(prefix.size());
  return true;
}

}  // namespace

// "bytes 100-199/200" gives 100, 199 and 200. The end is inclusive and so must be below the total.
// An unknown total, written "*", is not a number and fails. The outputs may be partly written when
// the result is false.
bool ParseContentRange(const std::string& value, uint64_t* start, uint64_t* end, uint64_t* total) {
  const std::string unit = "bytes ";
  if (value.compare(0, unit.size(), unit) != 0)
    return false;
  const std::string rest = value.substr(unit.size());
  const size_t dash = rest.find('-');
  const size_t slash = rest.find('/');
  if (dash == std::string::npos || slash == std::string::npos || dash > slash)
    return false;
  return base::StringToUint64(rest.substr(0, dash), start) &&
         base::StringToUint64(rest.substr(dash + 1, slash - dash - 1), end) &&
         base::StringToUint64(rest.substr(slash + 1), total) && *start <= *end && *end < *total;
}

bool ResumeValidatorFromAnswer(int64_t status,
                               const BztHeaderList& headers,
                               uint64_t offset,
                               BztResumeValidator* validator) {
  const std::string coding = HeaderValue(headers, "Content-Encoding");
  if (!coding.empty() && !base::EqualsCaseInsensitiveASCII(coding, "identity"))
    return false;  // ranges count coded bytes, the file holds decoded ones
  const std::string tag = TagOf(headers);
  if (tag.empty())
    return false;
  uint64_t total = 0;
  if (status == 200) {
    // A full answer does not depend on |offset|. Without a Content-Length the empty string fails
    // to convert, so an answer of unannounced size yields no validator.
    if (!base::StringToUint64(HeaderValue(headers, "Content-Length"), &total))
      return false;
  } else if (status == 206) {
    uint64_t start = 0;
    uint64_t end = 0;
    // The range has to begin exactly at the requested offset, or the bytes would not continue the
    // partial file.
    if (!ParseContentRange(HeaderValue(headers, "Content-Range"), &start, &end, &total) ||
        start != offset) {
      return false;
    }
  } else {
    return false;
  }
  // An empty file has nothing to resume, and ReadResumeValidator refuses a total of 0 as well.
  if (total == 0)
    return false;
  validator->tag = tag;
  validator->total = total;
  // The headers do not tell how much has been stored, so the length starts at 0 and is the
  // caller's to set.
  validator->length = 0;
  return true;
}

// The suffix goes after the full name: "a.pdf" gets "a.pdf.validator" in the same directory.
base::FilePath ResumeValidatorPath(const base::FilePath& partial) {
  return base::FilePath(partial.value() + kSuffix);
}

bool ReadResumeValidator(const base::FilePath& partial,
                         BztResumeValidator* validator,
                         bool* unreadable_now) {
  std::string text;
  const base::OwnFileStatus status = base::ReadOwnFile(ResumeValidatorPath(partial), kMaxFile, &text);
  // Set ahead of the status test so that a failed read reports it too: it separates a file to keep
  // for a later try from one that gives no validator. The pointer may be null.
  if (unreadable_now)
    *unreadable_now = base::OwnFileActionFor(status) == base::OwnFileAction::kKeepForLater;
  if (status != base::OwnFileStatus::kOk)
    return false;
  const std::vector<std::string> lines =
      base::SplitString(text, "\n", base::KEEP_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  std::string tag, total, length;
  // The three lines must stand in the order in which WriteResumeValidator puts them. The newline
  // at the end adds no fourth line, since empty pieces are dropped.
  if (lines.size() != 3 || !ParseField(lines[0], "tag", &tag) ||
      !ParseField(lines[1], "total", &total) || !ParseField(lines[2], "length", &length)) {
    return false;
  }
  BztResumeValidator read;
  read.tag = tag;
  if (!UsableTag(read.tag) || !base::StringToUint64(total, &read.total) ||
      !base::StringToUint64(length, &read.length) || read.total == 0) {
    return false;
  }
  *validator = read;
  return true;
}

bool WriteResumeValidator(const base::FilePath& partial, const BztResumeValidator& validator) {
  if (!UsableTag(validator.tag))
    return false;
  const std::string text = "tag " + validator.tag + "\ntotal " +
                           std::to_string(validator.total) + "\nlength " +
                           std::to_string(validator.length) + "\n";
  // A short write must not stay on disk: "length 1234" cut to "length 12" would still read as a
  // valid record.
  if (base::WriteFile(ResumeValidatorPath(partial), text.data(), static_cast<int>(text.size())) !=
      static_cast<int>(text.size())) {
    LOG(ERROR) << "Bzt download cannot keep the validator of " << partial.value();
    RemoveResumeValidator(partial);
    return false;
  }
  return true;
}

// DeleteFile also reports success when the file does not exist, so removing a validator twice is
// no error.
bool RemoveResumeValidator(const base::FilePath& partial) {
  return base::DeleteFile(ResumeValidatorPath(partial), false);
}

}  // namespace protocol
}  // namespace conversation
