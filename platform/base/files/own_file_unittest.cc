#include "base/files/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/own_file_damage.h"

namespace base {
namespace {

using test::OwnFileDamage;

class OwnFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  FilePath Path(const char* relative) const { return temp_dir_.GetPath().Append(relative); }

  void Write(const FilePath& path, const std::string& data) {
    ASSERT_EQ(static_cast<int>(data.size()),
              WriteFile(path, data.data(), static_cast<int>(data.size())));
  }

  ScopedTempDir temp_dir_;
};

TEST_F(OwnFileTest, ReadsARegularFileWholeUpToItsBound) {
  Write(Path("prefs.json"), "{\"a\": 1}");
  std::string text = "left over";
  EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("prefs.json"), 8, &text));
  EXPECT_EQ("{\"a\": 1}", text);
  // One byte over the bound is refused, and nothing of it is handed back.
  EXPECT_EQ(OwnFileStatus::kTooLarge, ReadOwnFile(Path("prefs.json"), 7, &text));
  EXPECT_EQ("", text);

  Write(Path("empty"), "");
  EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("empty"), 0, &text));
  EXPECT_EQ("", text);
}

TEST_F(OwnFileTest, MissingIsNotDamage) {
  std::string text;
  EXPECT_EQ(OwnFileStatus::kMissing, ReadOwnFile(Path("never-written"), 100, &text));
  EXPECT_EQ(OwnFileStatus::kMissing, ReadOwnFile(Path("no-folder/file"), 100, &text));
  ASSERT_EQ(0, symlink(Path("gone").value().c_str(), Path("dangling").value().c_str()));
  EXPECT_EQ(OwnFileStatus::kMissing, ReadOwnFile(Path("dangling"), 100, &text));
  int fd = 7;
  EXPECT_EQ(OwnFileStatus::kMissing, OpenOwnFile(Path("never-written"), -1, 0, &fd));
  EXPECT_EQ(-1, fd);
}

// Each kind of damage is refused at once, by the whole-file read and by
// the open, in a child: the reads before this opener blocked in the
// FIFO's open and never ended on /dev/zero.
TEST_F(OwnFileTest, EveryDamageIsRefusedWithoutWaiting) {
  const std::string path = Path("state").value();
  for (OwnFileDamage damage : test::kOwnFileDamages) {
    SCOPED_TRACE(test::OwnFileDamageName(damage));
    const OwnFileStatus expected =
        damage == OwnFileDamage::kOversized ? OwnFileStatus::kTooLarge : OwnFileStatus::kNotRegular;
    EXPECT_TRUE(test::RunInChild([&]() -> std::string {
      if (!test::PlaceOwnFileDamage(path, damage, 4096))
        return "cannot place the damage";
      std::string text = "left over";
      const OwnFileStatus read = ReadOwnFile(FilePath(path), 4096, &text);
      if (read != expected)
        return std::string("ReadOwnFile: ") + OwnFileStatusText(read);
      if (!text.empty())
        return "ReadOwnFile handed back " + std::to_string(text.size()) + " bytes";
      int fd = 7;
      const OwnFileStatus opened = OpenOwnFile(FilePath(path), 4096, kOwnFileDefault, &fd);
      if (opened != expected || fd != -1)
        return std::string("OpenOwnFile: ") + OwnFileStatusText(opened);
      // The same path, written soundly again, reads.
      if (!DeleteFile(FilePath(path), true) || WriteFile(FilePath(path), "ok", 2) != 2)
        return "cannot write the file again";
      if (ReadOwnFile(FilePath(path), 4096, &text) != OwnFileStatus::kOk || text != "ok")
        return "the sound file does not read";
      return "";
    }));
  }
}

TEST_F(OwnFileTest, ALinkToARegularFileIsFollowedUnlessRefused) {
  Write(Path("target"), "held");
  ASSERT_EQ(0, symlink(Path("target").value().c_str(), Path("link").value().c_str()));
  std::string text;
  EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("link"), 100, &text));
  EXPECT_EQ("held", text);
  EXPECT_EQ(OwnFileStatus::kNotRegular, ReadOwnFile(Path("link"), 100, &text, kOwnFileNoFollow));
  EXPECT_EQ("", text);
  EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("target"), 100, &text, kOwnFileNoFollow));
}

TEST_F(OwnFileTest, OpenHandsBackADescriptorAndTheSize) {
  Write(Path("record"), "0123456789");
  int fd = -1;
  int64_t size = 0;
  ASSERT_EQ(OwnFileStatus::kOk,
            OpenOwnFile(Path("record"), 10, kOwnFileKeepAccessTime | kOwnFileNoFollow, &fd, &size));
  EXPECT_EQ(10, size);
  // A descriptor for blocking reads as any other, closed on exec.
  EXPECT_EQ(0, fcntl(fd, F_GETFL) & O_WRONLY);
  EXPECT_NE(0, fcntl(fd, F_GETFD) & FD_CLOEXEC);
  std::string text;
  EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFileDescriptor(fd, 10, &text));
  EXPECT_EQ("0123456789", text);
  ASSERT_EQ(0, lseek(fd, 0, SEEK_SET));
  EXPECT_EQ(OwnFileStatus::kTooLarge, ReadOwnFileDescriptor(fd, 9, &text));
  EXPECT_EQ("012345678", text);  // what fits, for a reader that keeps it
  close(fd);
  // No bound.
  EXPECT_EQ(OwnFileStatus::kOk, OpenOwnFile(Path("record"), -1, kOwnFileDefault, &fd));
  close(fd);
  EXPECT_EQ(OwnFileStatus::kTooLarge, OpenOwnFile(Path("record"), 9, kOwnFileDefault, &fd));
  EXPECT_EQ(-1, fd);
}

}  // namespace
}  // namespace base
