/*
 * Runs file names through the icon choice and the extension helpers and compares the results with
 * literal resource paths. A table covers the step from extension to icon, and a second test pins
 * down the suffix rule that this step rests on. A third test looks the returned paths up among the
 * resources.
 */
#include "ui/base/file_icon_utils.h"

#include <QFile>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"

namespace zuv {
namespace {

// Adjacent string literals join at compile time, so ICON("word") is
// ":icons/file_custom_icon/icon_word.png". The argument must itself be a literal.
#define ICON(name) ":icons/file_custom_icon/icon_" name ".png"

// "backup.tar.gz" gets the default icon because only ".gz" is looked at, while ".7z" has a class
// of its own. The row with directories shows that a full path works as well as a bare name.
TEST(FileIconUtilsTest, IconByExtension) {
  const struct {
    const char* name;
    const char* icon;
  } cases[] = {
      {"minutes.docx", ICON("word")},      {"MINUTES.DOCX", ICON("default")},
      {"Minutes.Docx", ICON("default")},   {"plan.wpt", ICON("word")},
      {"budget.csv", ICON("excel")},       {"deck.dps", ICON("ppt")},
      {"photo.jpe", ICON("image")},        {"logo.ico", ICON("image")},
      {"backup.tar.gz", ICON("default")},  {"data.7z", ICON("compress")},
      {"song.dts", ICON("music")},         {"clip.ts", ICON("video")},
      {"clip.m4v", ICON("video")},         {"notes.txt", ICON("txt")},
      {"paper.pdf", ICON("pdf")},          {"mail.pst", ICON("email")},
      {"intro.swf", ICON("flash")},        {"talk.keynote", ICON("keynote")},
      {"sheet.numbers", ICON("numbers")},  {"letter.pages", ICON("pages")},
      {"art.psd", ICON("photoshop")},      {"page.mht", ICON("web")},
      {"README", ICON("default")},         {"setup.exe", ICON("default")},
      {"/home/ann/Documents/report.xlsx", ICON("excel")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileIconUtils::GetCustomFileIconPath(c.name), c.icon) << c.name;
}

TEST(FileIconUtilsTest, ExtensionIsTheLastSuffixWithADot) {
  EXPECT_EQ(FileIconUtils::GetFileExtension("backup.tar.gz"), ".gz");
  EXPECT_EQ(FileIconUtils::GetFileExtension("README"), ".");
  EXPECT_EQ(FileIconUtils::GetFileExtension("a.DOCX"), ".DOCX");
  EXPECT_TRUE(FileIconUtils::IsSpecialExtension("setup.exe"));
  EXPECT_FALSE(FileIconUtils::IsSpecialExtension("setup.EXE"));
  EXPECT_TRUE(FileIconUtils::IsVideoExtension("clip.ts"));
  EXPECT_FALSE(FileIconUtils::IsWordExtension("x.Doc"));
}

// A path can match its expected string and still name nothing, so existence is checked apart from
// the text.
TEST(FileIconUtilsTest, EveryIconPathNamesAPicture) {
  const QString paths[] = {
      FileIconUtils::GetCustomFileFolderIconPath(), FileIconUtils::GetDefaultFileIconPath(),
      FileIconUtils::GetPlennoFileIconPath(), FileIconUtils::GetCustomFileIconPath("a.docx"),
      FileIconUtils::GetCustomFileIconPath("a.mht"), QString::fromLatin1(kDefaultFileIcon)};
  for (const QString& path : paths)
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
  EXPECT_EQ(FileIconUtils::GetCustomFileFolderIconPath(), ICON("file_folder"));
  EXPECT_EQ(FileIconUtils::GetPlennoFileIconPath(), ICON("plenno"));
}

}  // namespace
}  // namespace zuv
