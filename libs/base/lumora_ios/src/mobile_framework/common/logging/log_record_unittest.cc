// The record reader and the developer tool over files with torn parts: every
// whole record is read, and each part stepped over is told.

#include "common/logging/log_record.h"

#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "common/logging/logging_test_util.h"
#include "gtest/gtest.h"

namespace {

using Status = logging::LogRecordReader::Status;

// A line as the program writes it.
std::string Line(int i) {
  return "[1:0305/10:00:00.000:W:x.cc(1)] line " + std::to_string(i) + " of a day\n";
}

// A file made of pieces: whole records, and bytes that are none.
class FileMaker {
 public:
  FileMaker& Record(const std::string& text) {
    texts_.push_back(text);
    logging::AppendScrambledRecord(text, &bytes_);
    return *this;
  }
  FileMaker& Records(int first, int count) {
    for (int i = first; i < first + count; ++i)
      Record(Line(i));
    return *this;
  }
  // A record of |text| of which only the first |kept| bytes were written.
  FileMaker& Torn(const std::string& text, size_t kept) {
    std::string record;
    logging::AppendScrambledRecord(text, &record);
    return Bytes(record.substr(0, kept));
  }
  // Records cut off where the file reaches the next multiple of |page|,
  // as a kill inside a write of many records leaves them.
  FileMaker& CutAtPage(int first, size_t page) {
    const size_t end = (bytes_.size() / page + 1) * page;
    for (int i = first;; ++i) {
      std::string record;
      logging::AppendScrambledRecord(Line(i), &record);
      if (bytes_.size() + record.size() > end)
        return Bytes(record.substr(0, end - bytes_.size()));
      Record(Line(i));
    }
  }
  FileMaker& Bytes(const std::string& bytes) {
    parts_.push_back({bytes_.size(), bytes_.size() + bytes.size()});
    bytes_ += bytes;
    return *this;
  }

  const std::string& bytes() const { return bytes_; }
  const std::vector<std::string>& texts() const { return texts_; }
  // Where the pieces that are no record lie, [begin, end), in file order.
  const std::vector<std::pair<uint64_t, uint64_t>>& parts() const { return parts_; }

 private:
  std::string bytes_;
  std::vector<std::string> texts_;
  std::vector<std::pair<uint64_t, uint64_t>> parts_;
};

struct TornCase {
  const char* name;
  FileMaker file;
  Status end;  // how reading ends
};

std::vector<TornCase> TornCases() {
  return {
      {"whole records", FileMaker().Records(0, 3).Record(""), Status::kEnd},
      {"no record at all", FileMaker(), Status::kEnd},
      {"a torn record in the middle",
       FileMaker().Records(0, 3).Torn(Line(3), 20).Records(4, 3), Status::kEnd},
      {"a torn tail cut at a page, then a restarted writer's records",
       FileMaker().Records(0, 40).CutAtPage(40, 4096).Records(1000, 50), Status::kEnd},
      {"a header cut short in the middle",
       FileMaker().Records(0, 2).Torn(Line(2), 3).Records(3, 2), Status::kEnd},
      {"another program's text between records",
       FileMaker().Records(0, 2).Bytes("plain text\n").Records(2, 2), Status::kEnd},
      {"a torn start", FileMaker().Torn(Line(0), 30).Records(1, 3), Status::kEnd},
      {"two torn parts",
       FileMaker().Records(0, 2).Torn(Line(2), 9).Records(3, 2).Torn(Line(5), 40).Records(6, 1),
       Status::kEnd},
      {"a torn end after records", FileMaker().Records(0, 3).Torn(Line(3), 30),
       Status::kTruncated},
      {"a header cut short at the end", FileMaker().Records(0, 3).Torn(Line(3), 2),
       Status::kTruncated},
      {"text after the records", FileMaker().Records(0, 2).Bytes("plain text\n"),
       Status::kBadMarker},
      {"a torn part, then a torn end",
       FileMaker().Records(0, 2).Torn(Line(2), 25).Records(3, 2).Torn(Line(5), 12),
       Status::kTruncated},
      {"plain text only", FileMaker().Bytes("not a log\n"), Status::kBadMarker},
  };
}

class LogRecordTornTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }

  base::FilePath Write(const std::string& bytes) {
    const base::FilePath path = dir_.GetPath().Append("20240305.log");
    EXPECT_EQ(static_cast<int>(bytes.size()),
              base::WriteFile(path, bytes.data(), static_cast<int>(bytes.size())));
    return path;
  }

  base::ScopedTempDir dir_;
};

TEST_F(LogRecordTornTest, TheReaderStepsOverEachTornPartToTheNextWholeRecord) {
  for (const TornCase& c : TornCases()) {
    SCOPED_TRACE(c.name);
    const base::FilePath path = Write(c.file.bytes());
    FILE* file = fopen(path.value().c_str(), "rb");
    ASSERT_TRUE(file);
    logging::LogRecordReader reader(file);
    std::vector<std::string> texts;
    std::vector<std::pair<uint64_t, uint64_t>> parts;
    std::string text;
    Status status;
    while ((status = reader.Next(&text)) == Status::kRecord || status == Status::kTorn) {
      if (status == Status::kRecord) {
        texts.push_back(text);
      } else {
        parts.emplace_back(reader.torn_part().begin, reader.torn_part().end);
        EXPECT_EQ(reader.torn_part().begin, reader.record_offset());
      }
    }
    fclose(file);
    uint64_t torn = 0;
    if (status != Status::kEnd) {
      parts.emplace_back(reader.torn_part().begin, reader.torn_part().end);
      EXPECT_EQ(c.file.bytes().size(), reader.torn_part().end) << "the end is the file's";
    }
    for (const auto& part : parts)
      torn += part.second - part.first;
    EXPECT_EQ(c.end, status);
    EXPECT_EQ(c.file.texts(), texts);
    EXPECT_EQ(c.file.parts(), parts);
    EXPECT_EQ(torn, reader.torn_bytes());
    EXPECT_EQ(status, reader.Next(&text)) << "the end stays";
  }
}

// The reader of a file at another place than its start reads from there,
// and one of a descriptor reads the bytes it is given.
TEST_F(LogRecordTornTest, TheReaderStartsWhereItIsToldAndEndsAtTheSizeItTook) {
  const FileMaker made = FileMaker().Records(0, 3).Torn(Line(3), 20).Records(4, 2);
  const base::FilePath path = Write(made.bytes());
  std::string first;
  logging::AppendScrambledRecord(Line(0), &first);

  FILE* file = fopen(path.value().c_str(), "rb");
  ASSERT_TRUE(file);
  ASSERT_EQ(0, fseeko(file, static_cast<off_t>(first.size()), SEEK_SET));
  logging::LogRecordReader from_second(file);
  // Lines written after the reader was made are not read by it.
  FILE* append = fopen(path.value().c_str(), "ab");
  ASSERT_TRUE(append);
  std::string later;
  logging::AppendScrambledRecord(Line(99), &later);
  fwrite(later.data(), 1, later.size(), append);
  fclose(append);
  std::string text;
  ASSERT_EQ(Status::kRecord, from_second.Next(&text));
  EXPECT_EQ(Line(1), text);
  EXPECT_EQ(first.size(), from_second.record_offset());
  std::vector<std::string> texts;
  Status status;
  while ((status = from_second.Next(&text)) == Status::kRecord || status == Status::kTorn) {
    if (status == Status::kRecord)
      texts.push_back(text);
  }
  EXPECT_EQ(Status::kEnd, status);
  EXPECT_EQ((std::vector<std::string>{Line(2), Line(4), Line(5)}), texts);
  EXPECT_EQ(made.bytes().size(), from_second.record_offset());
  EXPECT_EQ(static_cast<off_t>(first.size()), ftello(file)) << "the stream's place is not moved";

  logging::LogRecordReader part(fileno(file), 0, first.size() + 3);
  ASSERT_EQ(Status::kRecord, part.Next(&text));
  EXPECT_EQ(Line(0), text);
  EXPECT_EQ(Status::kTruncated, part.Next(&text));
  EXPECT_EQ(first.size(), part.torn_part().begin);
  EXPECT_EQ(3u, part.torn_bytes());
  fclose(file);
}

// A stream with no size to read to (a pipe) is a read error at once.
TEST(LogRecordReaderStreamTest, APipeIsAReadError) {
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  FILE* file = fdopen(ends[0], "rb");
  ASSERT_TRUE(file);
  logging::LogRecordReader reader(file);
  std::string text;
  EXPECT_EQ(Status::kReadError, reader.Next(&text));
  EXPECT_EQ(Status::kReadError, reader.Next(&text));
  fclose(file);
  close(ends[1]);
}

// What the developer tool prints: every whole record's text on standard
// output; each part it stepped over on standard error, with its offset and
// size; exit status 1 only where a file held bytes but no record.
TEST_F(LogRecordTornTest, TheToolPrintsEveryWholeRecordAndTellsTheTornParts) {
  const base::FilePath tool = LogReaderToolPath();
  ASSERT_FALSE(tool.empty()) << "log_reader is built with the tree";
  for (const TornCase& c : TornCases()) {
    SCOPED_TRACE(c.name);
    const base::FilePath path = Write(c.file.bytes());
    const base::FilePath err = dir_.GetPath().Append("stderr");
    FILE* pipe = popen(
        (tool.value() + " '" + path.value() + "' 2>'" + err.value() + "'").c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
      out.append(buffer, got);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));

    std::string expected_out;
    for (const std::string& text : c.file.texts())
      expected_out += text;
    EXPECT_EQ(expected_out, out);
    std::string expected_err;
    for (size_t i = 0; i < c.file.parts().size(); ++i) {
      const auto& part = c.file.parts()[i];
      const bool last = i + 1 == c.file.parts().size() && c.end != Status::kEnd;
      expected_err += "log_reader: " + path.value() + ": " +
                      logging::LogRecordStatusText(last ? c.end : Status::kTorn) + " at byte " +
                      std::to_string(part.first) + ": " + std::to_string(part.second - part.first) +
                      " bytes stepped over\n";
    }
    std::string said;
    ASSERT_TRUE(base::ReadFileToString(err, &said));
    EXPECT_EQ(expected_err, said);
    const bool nothing_read = c.file.texts().empty() && !c.file.bytes().empty();
    EXPECT_EQ(nothing_read ? 1 : 0, WEXITSTATUS(status));
  }
}

}  // namespace
