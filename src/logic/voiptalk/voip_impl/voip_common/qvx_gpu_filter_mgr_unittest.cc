/*
 * Tests the manager that picks a GPU filter by class name and keeps that name in a file, along
 * with the beauty level conversion, the text shown for the current filter and the documents path.
 * The fixture gives each test its own temporary folder, and the helpers read or write the mode
 * file directly, so the tests compare what is on disk with what the manager reports. Building a
 * second manager on the same folder stands for a restart, because the constructor is where the
 * saved name is loaded. Filters are made from the current name and then checked by kind and by
 * their one setting.
 */
#include "logic/voiptalk/voip_impl/voip_common/qvx_gpu_filter_mgr.h"

#include <stdlib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "gtest/gtest.h"
#include "logic/voiptalk/voip_impl/voip_common/gpu_image_filter.h"

namespace imeeting {
namespace {

constexpr char kPassThrough[] = "QvxGPUPassThroughFilter";

class QvxGPUFilterMgrTest : public testing::Test {
 protected:
  // The manager does not create its folder, so the fixture has to make it before any test can
  // expect a save to succeed.
  QvxGPUFilterMgrTest() { QDir(documents_.path()).mkdir("GPUFilter"); }

  QString Folder() const { return QDir(documents_.path()).filePath("GPUFilter"); }
  QString ModeFile() const { return QDir(Folder()).filePath("filter_mode.cache"); }
  // A file that cannot be opened gives a marker text instead of empty bytes, so a comparison can
  // tell a missing file from an empty one.
  QByteArray FileBytes() const {
    QFile file(ModeFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // A failed ASSERT leaves only this helper, not the calling test. The QFile closes on return, so
  // the bytes are written out before a manager reads them.
  void WriteModeFile(const QByteArray& bytes) {
    QFile file(ModeFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  // Removed with its contents when the fixture goes; gtest builds a new fixture for each test, so
  // no saved mode leaks from one test into another.
  QTemporaryDir documents_;
};

TEST_F(QvxGPUFilterMgrTest, SwitchingCyclesThroughTheFourFiltersAndSavesTheNameOnly) {
  QvxGPUFilterMgr modes(Folder());
  EXPECT_EQ(ModeFile(), modes.filterModefilePath());
  EXPECT_EQ(kPassThrough, modes.currFilterClassName().toStdString());
  // Starts after pass-through, the mode without a file. The fourth switch comes back to
  // pass-through and the fifth shows that the cycle repeats.
  const char* const cycle[] = {"QvxGPUBilateralFilter", "QvxGPUSketchFilter", "QvxGPUBulgeDistortionFilter",
                               kPassThrough, "QvxGPUBilateralFilter"};
  for (const char* expected : cycle) {
    modes.switchFilter();
    EXPECT_EQ(expected, modes.currFilterClassName().toStdString());
    // The name, as UTF-8, and nothing else: no line end.
    EXPECT_EQ(QByteArray(expected), FileBytes());
    // A manager made now (a restart) starts in the saved mode.
    EXPECT_EQ(expected, QvxGPUFilterMgr(Folder()).currFilterClassName().toStdString());
  }
}

// The typed pointers below point into the object that filter owns, so each is valid only until
// filter is assigned the next one.
TEST_F(QvxGPUFilterMgrTest, EachModeMakesItsFilterWithItsSetting) {
  QvxGPUFilterMgr modes(Folder());
  std::unique_ptr<QvxGPUFilter> filter = modes.createCurrModeFilter();
  ASSERT_TRUE(filter);
  EXPECT_TRUE(filter->IsKindOf(kPassThrough));
  EXPECT_FALSE(filter->IsKindOf("QvxGPUBilateralFilter"));

  modes.switchFilter();
  filter = modes.createCurrModeFilter();
  auto* bilateral = dynamic_cast<QvxGPUBilateralFilter*>(filter.get());
  ASSERT_TRUE(bilateral);
  // The same factor that level 50 gives in BeautyLevelTest.
  EXPECT_FLOAT_EQ(7.0f, bilateral->distanceNormalizationFactor());

  // The sketch filter is an edge filter too, and the edge row comes first.
  modes.switchFilter();
  filter = modes.createCurrModeFilter();
  auto* sketch = dynamic_cast<QvxGPUSketchFilter*>(filter.get());
  ASSERT_TRUE(sketch);
  EXPECT_TRUE(sketch->IsKindOf("QvxGPUSobelEdgeFilter"));
  EXPECT_FLOAT_EQ(1.0f, sketch->edgeStrength());

  modes.switchFilter();
  filter = modes.createCurrModeFilter();
  auto* bulge = dynamic_cast<QvxGPUBulgeDistortionFilter*>(filter.get());
  ASSERT_TRUE(bulge);
  EXPECT_FLOAT_EQ(0.4f, bulge->scale());

  // A current name that names no filter makes none.
  modes.setCurrFilterClassName("NoSuchFilter");
  // The setter keeps an unknown name as it is, whereas loading from the file or switching by name
  // replaces it with pass-through.
  EXPECT_FALSE(modes.createCurrModeFilter());
  // ... and switching from it starts over at pass-through.
  modes.switchFilter();
  EXPECT_EQ(kPassThrough, modes.currFilterClassName().toStdString());
}

// The factor is 12 - level / 10 with the level held to 0..100: 20 gives 12 - 2 = 10, -5 counts as
// 0 and gives 12, 250 counts as 100 and gives 2.
TEST(BeautyLevelTest, TheLevelSetsTheSmoothingStrength) {
  struct Case {
    int level;
    float factor;
  } cases[] = {{0, 12.0f}, {20, 10.0f}, {50, 7.0f}, {100, 2.0f}, {-5, 12.0f}, {250, 2.0f}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(c.factor, BeautyLevelToNormalizationFactor(c.level)) << c.level;
}

// The first row is a valid name, which shows that the file is really read; without it the other
// rows would pass even if loading did nothing. The name must match exactly, so a trailing line end
// is enough to reject it. The last row passes its length because the bytes contain a zero, at
// which the plain constructor would stop.
TEST_F(QvxGPUFilterMgrTest, BadModeFilesSelectPassThrough) {
  const struct {
    const char* what;
    QByteArray bytes;
    const char* mode;
  } cases[] = {
      {"sketch", "QvxGPUSketchFilter", "QvxGPUSketchFilter"},
      {"empty", "", kPassThrough},
      {"unknown name", "QProcess", kPassThrough},
      {"name with a line end", "QvxGPUSketchFilter\n", kPassThrough},
      {"oversized", QByteArray(QvxGPUFilterMgr::kMaxModeFileBytes + 1, 'A'), kPassThrough},
      {"at the cap, unknown", QByteArray(QvxGPUFilterMgr::kMaxModeFileBytes, 'A'), kPassThrough},
      {"not UTF-8", QByteArray("\xff\xfe\x00\x01", 4), kPassThrough},
  };
  for (const auto& c : cases) {
    WriteModeFile(c.bytes);
    EXPECT_EQ(c.mode, QvxGPUFilterMgr(Folder()).currFilterClassName().toStdString()) << c.what;
  }
  // No file at all.
  QFile::remove(ModeFile());
  EXPECT_EQ(kPassThrough, QvxGPUFilterMgr(Folder()).currFilterClassName().toStdString());
}

TEST_F(QvxGPUFilterMgrTest, SwitchingByName) {
  QvxGPUFilterMgr modes(Folder());
  const QString bulge = "QvxGPUBulgeDistortionFilter";
  modes.switchFilter(&bulge);
  EXPECT_EQ(bulge, modes.currFilterClassName());
  EXPECT_EQ(bulge.toUtf8(), FileBytes());
  modes.switchFilter(nullptr);
  EXPECT_EQ(kPassThrough, modes.currFilterClassName().toStdString());
  const QString unknown = "QObject";
  // Moves away from pass-through first, so that the fallback for the unknown name is a visible
  // change.
  modes.switchFilter(&bulge);
  modes.switchFilter(&unknown);
  EXPECT_EQ(kPassThrough, modes.currFilterClassName().toStdString());
  // The fallback is what gets saved, not the name that was asked for.
  EXPECT_EQ(QByteArray(kPassThrough), FileBytes());
}

// The folder is not made: without it nothing is saved and the mode still
// changes in memory.
TEST_F(QvxGPUFilterMgrTest, WithoutTheFolderNothingIsSaved) {
  // The parent folder is missing too, so opening the mode file for writing fails.
  const QString missing = QDir(documents_.path()).filePath("elsewhere/GPUFilter");
  QvxGPUFilterMgr modes(missing);
  modes.switchFilter();
  EXPECT_EQ("QvxGPUBilateralFilter", modes.currFilterClassName().toStdString());
  EXPECT_FALSE(QFile::exists(modes.filterModefilePath()));
  EXPECT_FALSE(QDir(missing).exists());
}

TEST_F(QvxGPUFilterMgrTest, TheModeFileLivesInTheDocumentsFolder) {
  // The documents folder as the desktop names it.
  QTemporaryDir config;
  const QString documents = QDir(documents_.path()).filePath("Mine");
  QDir().mkpath(documents);
  // On Linux, Qt looks up the user's folders in user-dirs.dirs below XDG_CONFIG_HOME.
  QFile dirs(QDir(config.path()).filePath("user-dirs.dirs"));
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  dirs.write(("XDG_DOCUMENTS_DIR=\"" + documents + "\"\n").toUtf8());
  dirs.close();
  const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
  // qgetenv gives empty bytes both for an unset and for an empty variable, so this flag decides
  // between restoring and unsetting. The checks that follow are EXPECT, not ASSERT, so a failure
  // still reaches the restore.
  const bool had_previous = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  EXPECT_EQ(documents, YbqFileDefine::docPath());
  EXPECT_EQ(QDir(documents).filePath("GPUFilter"), YbqFileDefine::pathOfGPUFilter());
  if (had_previous)
    qputenv("XDG_CONFIG_HOME", previous);
  else
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(QvxGPUFilterMgrTextTest, TheFilterNameTellsTheSwitchIsOff) {
  QTemporaryDir folder;
  // The folder holds no mode file, so the current mode is pass-through, and the text still must
  // not name it.
  QvxGPUFilterMgr modes(folder.path());
  EXPECT_TRUE(modes.getCurrFilterName().contains("LUMORA_GPU_PROCESSING"));
  EXPECT_FALSE(modes.getCurrFilterName().contains(kPassThrough));
}

}  // namespace
}  // namespace imeeting
