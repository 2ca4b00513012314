#include "network/network_file_buffer.h"

#include <string>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"

namespace network {
namespace {

class NetWorkFileBufferTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    path_ = dir_.GetPath().Append("body.bin").value();
  }

  void WriteFileText(const std::string& text) {
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(base::FilePath(path_), text.data(), static_cast<int>(text.size())));
  }

  std::string FileText() {
    std::string text;
    EXPECT_TRUE(base::ReadFileToString(base::FilePath(path_), &text));
    return text;
  }

  static std::string ReadSome(NetWorkBuffer* buffer, size_t wanted) {
    std::string out(wanted, '\0');
    size_t n = wanted;
    buffer->Read(&out[0], &n);
    out.resize(n);
    return out;
  }

  base::ScopedTempDir dir_;
  std::string path_;
};

TEST_F(NetWorkFileBufferTest, ReadOnlyReadsFromTheStartPositionToTheEnd) {
  WriteFileText("0123456789");
  NetWorkFileBuffer buffer(path_, true, false, 4);
  EXPECT_FALSE(buffer.IsMemoryBuffer());
  EXPECT_EQ(10u, buffer.GetSize());
  EXPECT_EQ("456789", ReadSome(&buffer, 100));
  EXPECT_EQ(10u, buffer.GetPosition());
  EXPECT_EQ(6u, buffer.GetTotal());
  EXPECT_EQ("", ReadSome(&buffer, 100));
  // Writing to a read-only file fails but still counts.
  EXPECT_FALSE(buffer.Write("ab", 2));
  EXPECT_EQ(8u, buffer.GetTotal());
  EXPECT_EQ("0123456789", FileText());
  EXPECT_EQ("", buffer.GetContent());
}

TEST_F(NetWorkFileBufferTest, ReadsStopAtTheLengthMeasuredAtOpen) {
  WriteFileText("abc");
  NetWorkFileBuffer buffer(path_, true, false, 0);
  WriteFileText("abcdef");  // grown by another writer
  EXPECT_EQ("ab", ReadSome(&buffer, 2));
  EXPECT_EQ("c", ReadSome(&buffer, 100));
  EXPECT_EQ("", ReadSome(&buffer, 100));
}

TEST_F(NetWorkFileBufferTest, DownloadResumesOrRestarts) {
  WriteFileText(std::string(1000, 'x'));
  NetWorkFileBuffer buffer(path_, false, false, 0);
  EXPECT_EQ(1000u, buffer.GetSize());
  buffer.SetPosition(1000);  // resume: nothing cut
  EXPECT_TRUE(buffer.Write("yz", 2));
  EXPECT_EQ(std::string(1000, 'x') + "yz", FileText());
  buffer.SetPosition(0);  // restart: the file empties
  EXPECT_EQ("", FileText());
  EXPECT_TRUE(buffer.Write("new", 3));
  EXPECT_EQ("new", FileText());
  EXPECT_EQ(5u, buffer.GetTotal());
}

TEST_F(NetWorkFileBufferTest, TruncateEmptiesAnExistingFile) {
  WriteFileText("old content");
  NetWorkFileBuffer buffer(path_, false, true, 0);
  EXPECT_EQ(0u, buffer.GetSize());
  EXPECT_TRUE(buffer.Write("fresh", 5));
  EXPECT_EQ("fresh", FileText());
}

TEST_F(NetWorkFileBufferTest, MarkCountsWithoutWriting) {
  WriteFileText("keep");
  NetWorkFileBuffer buffer(path_, false, false, 0);
  buffer.SetMark();
  EXPECT_TRUE(buffer.Write("ignored", 7));
  EXPECT_EQ(7u, buffer.GetTotal());
  buffer.SetPosition(0);
  EXPECT_EQ("keep", FileText());
}

TEST_F(NetWorkFileBufferTest, MissingFileFailsSoftlyWithAnErrorLine) {
  ScopedLogCapture log;
  NetWorkFileBuffer buffer(dir_.GetPath().Append("absent").value(), true, false, 0);
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR, "Create File failed! error: "));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, " path: " + dir_.GetPath().Append("absent").value()));
  EXPECT_EQ(0u, buffer.GetSize());
  EXPECT_EQ("", ReadSome(&buffer, 10));
  EXPECT_FALSE(buffer.Write("a", 1));
  EXPECT_EQ(1u, buffer.GetTotal());
  buffer.SetPosition(3);  // no file to cut
  EXPECT_EQ(0, buffer.Clear());
}

TEST_F(NetWorkFileBufferTest, ClearClosesForGood) {
  WriteFileText("data");
  NetWorkFileBuffer reader(path_, true, false, 0);
  EXPECT_EQ("da", ReadSome(&reader, 2));
  EXPECT_EQ(0, reader.Clear());
  EXPECT_EQ(0u, reader.GetTotal());
  EXPECT_EQ(0u, reader.GetPosition());
  EXPECT_EQ(0u, reader.GetSize());
  EXPECT_EQ("", ReadSome(&reader, 2));

  NetWorkFileBuffer writer(path_, false, false, 0);
  writer.Clear();
  EXPECT_FALSE(writer.Write("x", 1));
  EXPECT_EQ("data", FileText());
}

TEST_F(NetWorkFileBufferTest, ExtraPiecesLandAtTheirOffsets) {
  {
    NetWorkFileBufferExtra first(path_, false, true, 0, false);
    EXPECT_TRUE(first.Write(std::string(4096, 'a').data(), 4096));
  }
  NetWorkFileBufferExtra second(path_, false, false, 0, false);
  EXPECT_EQ(4096u, second.GetSize());
  second.write_offset = 4096;
  EXPECT_TRUE(second.Write(std::string(100, 'b').data(), 100));
  EXPECT_TRUE(second.Write("cc", 2));
  EXPECT_EQ(std::string(4096, 'a') + std::string(100, 'b') + "cc", FileText());
  // A piece further in never cuts the file: the pieces before stay.
  second.SetPosition(0);
  EXPECT_EQ(4198u, FileText().size());

  // A later piece written first leaves a hole that an earlier piece fills.
  NetWorkFileBufferExtra earlier(path_, false, false, 0, false);
  earlier.write_offset = 10;
  EXPECT_TRUE(earlier.Write("EE", 2));
  EXPECT_EQ(std::string(10, 'a') + "EE" + std::string(4084, 'a'), FileText().substr(0, 4096));
}

TEST_F(NetWorkFileBufferTest, ExtraAtOffsetZeroRestartsLikeTheFileBuffer) {
  WriteFileText("0123456789");
  NetWorkFileBufferExtra buffer(path_, false, false, 0, true);
  buffer.SetPosition(10);
  EXPECT_EQ("0123456789", FileText());
  buffer.SetPosition(0);
  EXPECT_EQ("", FileText());
}

TEST_F(NetWorkFileBufferTest, ExtraReadsAndMarks) {
  WriteFileText("0123456789");
  NetWorkFileBufferExtra reader(path_, true, false, 7, false);
  EXPECT_EQ("789", ReadSome(&reader, 10));
  EXPECT_FALSE(reader.Write("x", 1));

  NetWorkFileBufferExtra marked(path_, false, false, 0, false);
  marked.SetMark();
  EXPECT_TRUE(marked.Write("zz", 2));
  marked.SetPosition(0);
  EXPECT_EQ("0123456789", FileText());
}

}  // namespace
}  // namespace network
