#include "ui/share_doc/zuv_share_pic_manager.h"

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/base/async_tasks/zuv_async_task_manager.h"
#include "ui/base/picture_reader.h"
#include "ui/share_doc/share_doc_test_util.h"
#include "ui/test/ui_test_util.h"

namespace {

using zuv::ZuvSharePicInfo;
using zuv::ZuvSharePicManager;

class SharePicManagerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString Picture(const QString& name, const QSize& size) {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(share_doc_test::WritePicture(path, size, QColor(200, 220, 240)));
    return path;
  }

  QTemporaryDir dir_;
  zuv::ZuvAsyncTaskManager tasks_;
  ZuvSharePicManager manager_{&tasks_, nullptr};
};

TEST(SharePicManagerSizesTest, PreferredSizeCoversTheSmallestScreenWithThePicturesAspect) {
  struct Case {
    QSize full;
    QList<QSize> screens;
    QSize preferred;
  } cases[] = {
      // Larger than the target: expanded to cover 1920 x 1080.
      {{4000, 3000}, {{2560, 1440}}, {1920, 1440}},
      // The smallest screen wins over 1920 x 1080.
      {{4000, 3000}, {{2560, 1440}, {1280, 800}}, {1280, 960}},
      // A portrait screen still gives a landscape target first...
      {{4000, 3000}, {{800, 1280}}, {1280, 960}},
      // ...and a portrait page turns the target before scaling.
      {{3000, 4000}, {{1920, 1080}}, {1440, 1920}},
      // Smaller in area than the target: its own size.
      {{1000, 700}, {{1920, 1080}}, {1000, 700}},
      // Unreadable.
      {{-1, -1}, {{1920, 1080}}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.full));
    EXPECT_EQ(c.preferred, ZuvSharePicManager::PreferredSizeFor(c.full, c.screens));
  }
  EXPECT_EQ(QSize(120, 90), ZuvSharePicManager::ThumbnailSizeFor({4000, 3000}));
  EXPECT_EQ(QSize(120, 160), ZuvSharePicManager::ThumbnailSizeFor({300, 400}));
  EXPECT_EQ(QSize(120, 120), ZuvSharePicManager::ThumbnailSizeFor({-1, -1}));
}

TEST_F(SharePicManagerTest, ARecordHoldsTheSizesAndAnUnreadableFileNone) {
  const QString small = Picture("small.png", QSize(600, 400));
  const ZuvSharePicInfo& info = manager_.getPicInfo(small);
  EXPECT_EQ(QSize(600, 400), info.fullSize);
  EXPECT_EQ(QSize(600, 400), info.preferredSize);
  EXPECT_EQ(QSize(120, 80), info.thumbnailSize);
  EXPECT_FALSE(info.fullPic);
  EXPECT_TRUE(manager_.hasPicInfo(small));

  const QString text = dir_.filePath("notes.png");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();
  const ZuvSharePicInfo& bad = manager_.synchronizedLoad(text);
  EXPECT_EQ(QSize(-1, -1), bad.fullSize);
  EXPECT_EQ(QSize(-1, -1), bad.preferredSize);
  EXPECT_EQ(QSize(120, 120), bad.thumbnailSize);
  EXPECT_FALSE(bad.preferredPic);
  EXPECT_FALSE(manager_.synchronizedLoadThumbnail(text).thumbnailPic);

  manager_.clear();
  EXPECT_FALSE(manager_.hasPicInfo(small));
  EXPECT_TRUE(manager_.recentlyUsed().isEmpty());
}

// A page's size comes from the bounded reader's own parsing of its
// headers: a file of a format pages never come in (an SVG, whose decoder
// would parse it whole for its size) gets none, and no decode.
TEST_F(SharePicManagerTest, APageOfAnotherFormatHasNoSize) {
  const QString svg = dir_.filePath("page.png");
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"400\"/>");
  file.close();
  ScopedLogCapture log;
  const ZuvSharePicInfo& info = manager_.getPicInfo(svg);
  EXPECT_EQ(QSize(-1, -1), info.fullSize);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "not a picture of a format read from outside"));
  EXPECT_FALSE(manager_.synchronizedLoad(svg).preferredPic);
}

// A page's size is read within a page's bounds, not an avatar's: a BMP
// page of 72 MB (6000 x 4000, 24 bits) has its size.
TEST_F(SharePicManagerTest, APageFileLargerThanAnAvatarsHasItsSize) {
  const QString page = dir_.filePath("page.bmp");
  const int width = 6000;
  const int height = 4000;
  const qint64 row = width * 3;
  auto little = [](quint32 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
      out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
  };
  QByteArray header = QByteArray("BM", 2) + little(static_cast<quint32>(54 + row * height), 4) +
                      little(0, 4) + little(54, 4) + little(40, 4) + little(width, 4) +
                      little(height, 4) + little(1, 2) + little(24, 2) + little(0, 4) +
                      little(static_cast<quint32>(row * height), 4) + QByteArray(16, '\0');
  QFile file(page);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(header.size(), file.write(header));
  ASSERT_TRUE(file.resize(54 + row * height));
  file.close();
  EXPECT_EQ(QSize(width, height), manager_.getPicInfo(page).fullSize);
  EXPECT_EQ(QSize(120, 80), manager_.getPicInfo(page).thumbnailSize);
}

TEST_F(SharePicManagerTest, AHugePictureIsRefusedBeforeDecoding) {
  const QString huge = dir_.filePath("huge.png");
  ASSERT_TRUE(share_doc_test::WriteHugePngHeader(huge, 30000, 30000));
  ScopedLogCapture log;
  const ZuvSharePicInfo& info = manager_.getPicInfo(huge);
  EXPECT_EQ(QSize(-1, -1), info.fullSize);
  EXPECT_EQ(QSize(120, 120), info.thumbnailSize);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "picture refused, too many pixels: 30000x30000"));

  // No load of it is ever started, so nothing can decode 900 million pixels;
  // each asker still hears, on a later turn, that there is no picture.
  int calls = 0;
  bool gotPicture = false;
  manager_.asyncLoadPreferd(huge, [&](std::shared_ptr<QPixmap> pic, const QString& path) {
    ++calls;
    gotPicture |= pic != nullptr || path != huge;
  });
  manager_.asyncLoadOrg(huge, [&](std::shared_ptr<QPixmap> pic, const QString& path) {
    ++calls;
    gotPicture |= pic != nullptr || path != huge;
  });
  manager_.asyncLoadThumbnail(huge, [&](std::unique_ptr<QPixmap> pic, const QString& path) {
    ++calls;
    gotPicture |= pic != nullptr || path != huge;
  });
  EXPECT_EQ(0, calls);
  EXPECT_FALSE(manager_.synchronizedLoad(huge).preferredPic);
  EXPECT_FALSE(manager_.synchronizedLoadThumbnail(huge).thumbnailPic);
  EXPECT_EQ(0, tasks_.pendingCount(QStringLiteral("ZuvSharePicManager")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 3; }, 60000));
  EXPECT_FALSE(gotPicture);

  // At the cap itself a picture is still taken.
  const QString edge = dir_.filePath("edge.png");
  ASSERT_TRUE(share_doc_test::WriteHugePngHeader(edge, 8192, 8192));
  EXPECT_EQ(QSize(8192, 8192), manager_.getPicInfo(edge).fullSize);
}

// A size that reads but a picture that does not decode (the file changed
// after its size was read): its asker hears null rather than nothing.
TEST_F(SharePicManagerTest, APictureThatDoesNotDecodeIsCalledBackAsNull) {
  const QString page = Picture("page.png", QSize(900, 700));
  ASSERT_EQ(QSize(900, 700), manager_.getPicInfoR(page).fullSize);
  QFile file(page);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("not a picture any more");
  file.close();
  int calls = 0;
  bool gotPicture = false;
  manager_.asyncLoadPreferd(page, [&](std::shared_ptr<QPixmap> pic, const QString& path) {
    ++calls;
    gotPicture |= pic != nullptr || path != page;
  });
  manager_.asyncLoadOrg(page, [&](std::shared_ptr<QPixmap> pic, const QString& path) {
    ++calls;
    gotPicture |= pic != nullptr || path != page;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, 60000));
  EXPECT_FALSE(gotPicture);
  EXPECT_FALSE(manager_.getPicInfoR(page).preferredPic);
}

TEST_F(SharePicManagerTest, OnlyTheFiveMostRecentFilesKeepTheirPictures) {
  QStringList paths;
  for (int i = 0; i < 6; ++i)
    paths << Picture(QString("page-%1.png").arg(i), QSize(300 + i, 200));
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(manager_.synchronizedLoad(paths[i]).preferredPic);
    manager_.synchronizedLoadThumbnail(paths[i]);
    manager_.handleCacheHit(paths[i]);
  }
  EXPECT_FALSE(manager_.isCacheNeedGC());
  // Using the first again makes the second the oldest.
  manager_.testCacheHit(paths[0]);
  manager_.synchronizedLoad(paths[5]);
  manager_.handleCacheHit(paths[5]);

  EXPECT_EQ((QList<QString>{paths[2], paths[3], paths[4], paths[0], paths[5]}),
            manager_.recentlyUsed());
  const ZuvSharePicInfo& dropped = manager_.getPicInfoR(paths[1]);
  EXPECT_FALSE(dropped.preferredPic);
  EXPECT_FALSE(dropped.fullPic);
  EXPECT_TRUE(dropped.thumbnailPic);
  EXPECT_EQ(QSize(301, 200), dropped.fullSize);
  for (int i : {0, 2, 3, 4, 5})
    EXPECT_TRUE(manager_.getPicInfoR(paths[i]).preferredPic) << i;
}

TEST_F(SharePicManagerTest, PicturesArriveOnALaterTurnAndACachedOneNeverInsideTheCall) {
  const QString small = Picture("small.png", QSize(640, 480));
  std::shared_ptr<QPixmap> got;
  int calls = 0;
  manager_.asyncLoadPreferd(small, [&](std::shared_ptr<QPixmap> pic, const QString& path) {
    got = pic;
    ++calls;
    EXPECT_EQ(small, path);
  });
  EXPECT_EQ(0, calls);
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 60000));
  ASSERT_TRUE(got);
  EXPECT_EQ(QSize(640, 480), got->size());
  // Its preferred size is its full size: the same picture serves both.
  const ZuvSharePicInfo& info = manager_.getPicInfoR(small);
  EXPECT_EQ(info.preferredPic, info.fullPic);
  EXPECT_EQ((QList<QString>{small}), manager_.recentlyUsed());

  std::shared_ptr<QPixmap> cached;
  manager_.asyncLoadOrg(small, [&](std::shared_ptr<QPixmap> pic, const QString&) { cached = pic; });
  EXPECT_FALSE(cached);
  ASSERT_TRUE(QTest::qWaitFor([&] { return cached != nullptr; }, 60000));
  EXPECT_EQ(got, cached);

  std::unique_ptr<QPixmap> thumbnail;
  manager_.asyncLoadThumbnail(small, [&](std::unique_ptr<QPixmap> pic, const QString&) {
    thumbnail = std::move(pic);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnail != nullptr; }, 60000));
  EXPECT_EQ(QSize(120, 90), thumbnail->size());
  EXPECT_FALSE(manager_.getPicInfoR(small).thumbnailPic);  // handed over, not kept
}

TEST_F(SharePicManagerTest, NoCallbackRunsOnceTheManagerIsGone) {
  const QString small = Picture("small.png", QSize(640, 480));
  auto manager = std::make_unique<ZuvSharePicManager>(&tasks_, nullptr);
  manager->synchronizedLoad(small);
  bool called = false;
  manager->asyncLoadPreferd(small, [&](std::shared_ptr<QPixmap>, const QString&) { called = true; });
  manager.reset();
  QTest::qWait(50);
  EXPECT_FALSE(called);
}

// A page refused because no decoder could be started is called back as
// null at once, so its caller shows the placeholder, and then, without
// being asked again, with the page once a decoder can be started.
TEST_F(SharePicManagerTest, APageItsDecoderFailedIsCalledBackAgainWhenItReads) {
  const QString page = Picture("page.png", QSize(640, 480));
  ASSERT_EQ(QSize(640, 480), manager_.getPicInfoR(page).fullSize);
  ui::SetPictureDecoderProgramForTesting(QStringLiteral("/nonexistent/decoder"));
  std::vector<std::shared_ptr<QPixmap>> preferred;
  std::vector<bool> thumbnails;
  manager_.asyncLoadPreferd(page, [&](std::shared_ptr<QPixmap> pic, const QString& path) {
    EXPECT_EQ(page, path);
    preferred.push_back(pic);
  });
  manager_.asyncLoadThumbnail(page, [&](std::unique_ptr<QPixmap> pic, const QString&) {
    thumbnails.push_back(pic != nullptr);
  });
  const bool refused = ui_test::WaitFor([&] { return preferred.size() == 1 && thumbnails.size() == 1; });
  ui::SetPictureDecoderProgramForTesting(QString());
  ASSERT_TRUE(refused);
  EXPECT_FALSE(preferred[0]);
  EXPECT_FALSE(thumbnails[0]);
  ASSERT_TRUE(ui_test::WaitFor([&] { return preferred.size() == 2 && thumbnails.size() == 2; }));
  ASSERT_TRUE(preferred[1]);
  EXPECT_EQ(QSize(640, 480), preferred[1]->size());
  EXPECT_TRUE(thumbnails[1]);
  EXPECT_EQ(preferred[1], manager_.getPicInfoR(page).preferredPic);
}

}  // namespace
