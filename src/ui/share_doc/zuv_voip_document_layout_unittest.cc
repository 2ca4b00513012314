/*
 * Runs the layout against a fake file source and checks what a user would see: which pages are
 * downloaded and how often, which row is selected and what colour the middle of the canvas has.
 * Make builds a layout in a given mode; the test then loads its addresses and spins the event loop
 * with qWaitFor, because downloads and decoding answer later. Page turns meant for the meeting end
 * up in RecordingLayout::turned. One test drives ZuvLoadedDocItem alone, without the fixture.
 */
#include "ui/share_doc/zuv_voip_document_layout.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/base/custom_toast_widget.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/base/picture_reader.h"
#include "ui/share_doc/share_doc_test_util.h"
#include "ui/share_doc/zuv_share_pic_manager.h"
#include "ui/share_doc/zuv_voip_document_panel.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/floating_scroll_bar.h"

namespace {

using meeting_ui_test::MeetingServiceFixture;
using zuv::ZuvVoipDocumentLayout;

// The layout with its page turns kept instead of sent.
class RecordingLayout final : public ZuvVoipDocumentLayout {
 public:
  using ZuvVoipDocumentLayout::ZuvVoipDocumentLayout;
  // The page numbers the layout wanted to send, from 1 and in order, including those caused by a
  // selection the layout made itself.
  std::vector<int> turned;

 protected:
  void sendOperatePage(int page) override { turned.push_back(page); }
};

// Serves as the key of files_.pages and files_.failures and shows up in files_.downloads; the
// picture behind it is a local file in dir_.
std::string Url(int page) {
  return "https://127.0.0.6:4443/files/page-" + std::to_string(page) + ".png";
}

// Any two differ in some channel by far more than Near allows, pages 1 and 2 by 140 in red for
// example, so the colour in the canvas's middle tells which page is drawn.
const QColor kPageColours[] = {QColor(230, 90, 90), QColor(90, 200, 90), QColor(90, 120, 230)};

// files_ is declared before scoped_files_, which points at it, and so is destroyed after it.
// TearDown lets layout_ go before controller_, while the fake file source is still in place.
class DocumentLayoutTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (int page = 1; page <= 3; ++page) {
      const QString path = dir_.filePath(QString("page-%1.png").arg(page));
      ASSERT_TRUE(share_doc_test::WritePicture(path, QSize(800, 600), kPageColours[page - 1]));
      files_.pages[Url(page)] = path;
    }
    controller_ = std::make_shared<zuv::MainController>(live());
  }
  void TearDown() override {
    layout_.reset();
    controller_.reset();
  }

  // Replaces layout_, so a pointer from an earlier Make is dead after the next. No document is
  // loaded yet, which leaves room to attach a QSignalSpy before the first picture can come.
  RecordingLayout* Make(ZuvVoipDocumentLayout::DOC_SHARE_MODE mode) {
    layout_ = std::make_unique<RecordingLayout>(nullptr, controller_);
    layout_->setOperateMode(mode);
    // The application's sheet, as in the meeting window.
    layout_->setStyleSheet(ui_test::DarkStyleSheet());
    layout_->resize(900, 560);
    layout_->show();
    return layout_.get();
  }

  // Says that the files have arrived, not that anything is drawn, which is why tests also wait for
  // CanvasCentre. An empty page table gives true, so ask after loadDocumentList.
  bool AllDownloaded() const {
    for (const auto& page : layout_->pages()) {
      if (page.state != ZuvVoipDocumentLayout::kDownloaded)
        return false;
    }
    return true;
  }

  // The colour in the middle of the canvas as drawn.
  QColor CanvasCentre() const {
    zuv::ZuvVoipDocumentPanel* canvas = layout_->canvas();
    return ui_test::ColorAt(canvas, QPoint(canvas->width() / 2, canvas->height() / 2));
  }


 public:
  // Allows a difference of up to 11 per channel: 230 against 219 is near, 230 against 218 is not.
  // Public because LoadedDocItemTest uses it from outside the fixture.
  static bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
  }

 protected:

  QTemporaryDir dir_;
  share_doc_test::FakeShareDocFiles files_;
  share_doc_test::ScopedShareDocFiles scoped_files_{&files_};
  std::shared_ptr<zuv::MainController> controller_;
  std::unique_ptr<RecordingLayout> layout_;
  ScopedLogCapture log_;
};

TEST_F(DocumentLayoutTest, AViewerSeesEveryPageDownloadedAndFollowsThePresentersTurns) {
  RecordingLayout* layout = Make(ZuvVoipDocumentLayout::DOC_SHARE_MODE_VIEWER);
  EXPECT_TRUE(layout->thumbnailList()->isHidden());
  EXPECT_TRUE(layout->stopShareButton()->isHidden());
  QSignalSpy ready(layout, &ZuvVoipDocumentLayout::readyToShow);
  layout->loadDocumentList({Url(1), Url(2), Url(3)});
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[voip logic] onLoadedDocuments urls size=3"));
  EXPECT_EQ(3, layout->thumbnailList()->count());
  // The fake answers on a later turn of the event loop, so right after the call the last page must
  // still count as running.
  EXPECT_TRUE(layout->isDownloadingImageAtIndex(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllDownloaded(); }, 60000));
  EXPECT_FALSE(layout->isDownloadingImageAtIndex(2));
  EXPECT_EQ((std::vector<std::string>{Url(1), Url(2), Url(3)}), files_.downloads);
  EXPECT_EQ(files_.pages[Url(2)], layout->getPixmapFilePathAtIndex(1));
  EXPECT_EQ(QString::fromStdString(Url(3)), layout->getImageUrlAtIndex(2));
  EXPECT_EQ(QString(), layout->getImageUrlAtIndex(3));
  EXPECT_EQ(QString(), layout->getPixmapFilePathAtIndex(-1));
  // Thumbnails are 120 wide: cells of 130 x 130 for 800 x 600 pages.
  EXPECT_EQ(QSize(130, 130), layout->thumbnailList()->item(1)->sizeHint());

  // The signal may have come during the earlier wait; ready.wait alone would then sit out its full
  // time and fail.
  ASSERT_TRUE(ready.count() == 1 || ready.wait(60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Near(CanvasCentre(), kPageColours[0]); }, 60000));
  ui_test::SaveGrab(layout, QStringLiteral("document_layout_viewer_page1"));

  // Pages outside the document, or the one shown, change nothing.
  for (int page : {0, -1, 4, 1})
    layout->OnDocShareOperatePage(page);
  EXPECT_EQ(0, layout->canvas()->currentPageIndex());
  layout->OnDocShareOperatePage(3);
  EXPECT_EQ(2, layout->canvas()->currentPageIndex());
  EXPECT_EQ(2, layout->thumbnailList()->currentRow());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Near(CanvasCentre(), kPageColours[2]); }, 60000));
  ui_test::SaveGrab(layout, QStringLiteral("document_layout_viewer_page3"));
  // A viewer following a turn must not send one back, and the page turned to is shown from the
  // file already downloaded.
  EXPECT_TRUE(layout->turned.empty());
  EXPECT_EQ(3u, files_.downloads.size());
}

TEST_F(DocumentLayoutTest, AFailedPageIsFetchedOnceMoreAndThenOnlyOnATurn) {
  // The number says how many tries of that address fail before one succeeds.
  files_.failures[Url(2)] = 1;  // second try succeeds
  files_.failures[Url(3)] = 2;  // both tries fail
  RecordingLayout* layout = Make(ZuvVoipDocumentLayout::DOC_SHARE_MODE_VIEWER);
  layout->loadDocumentList({Url(1), Url(2), Url(3)});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return layout->pages()[1].state == ZuvVoipDocumentLayout::kDownloaded &&
               layout->pages()[2].state == ZuvVoipDocumentLayout::kSecondDownloadFailed;
      },
      60000));
  EXPECT_EQ(2, std::count(files_.downloads.begin(), files_.downloads.end(), Url(2)));
  EXPECT_EQ(2, std::count(files_.downloads.begin(), files_.downloads.end(), Url(3)));
  EXPECT_TRUE(layout->getPixmapFilePathAtIndex(2).isEmpty());
  // What a failed download left behind is removed.
  for (const std::string& partial : files_.partial_files)
    EXPECT_FALSE(QFile::exists(QString::fromStdString(partial))) << partial;
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[voip logic] loadDocImage retry download failed url=" + Url(3)));
  // Gives an unwanted third try time to show itself. The five downloads are one for page 1 and two
  // each for pages 2 and 3.
  QTest::qWait(50);
  EXPECT_EQ(5u, files_.downloads.size());  // nothing more by itself

  // The presenter turns to the missing page: it is fetched again.
  layout->OnDocShareOperatePage(3);
  // Set by the turn itself, so another failure would end in kSecondDownloadFailed without a
  // further try. The fake's two failures are used up by now, and this sixth download succeeds.
  EXPECT_EQ(ZuvVoipDocumentLayout::kSecondDownload, layout->pages()[2].state);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return layout->pages()[2].state == ZuvVoipDocumentLayout::kDownloaded; }, 60000));
  EXPECT_EQ(6u, files_.downloads.size());
}

TEST_F(DocumentLayoutTest, AViewersClickLeavesThePresentersPageAndSaysWhy) {
  RecordingLayout* layout = Make(ZuvVoipDocumentLayout::DOC_SHARE_MODE_VIEWER);
  layout->onListButtonClick();  // the viewer may open the list
  ASSERT_FALSE(layout->thumbnailList()->isHidden());
  layout->loadDocumentList({Url(1), Url(2), Url(3)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllDownloaded(); }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Near(CanvasCentre(), kPageColours[0]); }, 60000));
  ASSERT_EQ(0, layout->thumbnailList()->currentRow());

  // Stands for the click: both reach onListRowChanged through currentRowChanged.
  layout->thumbnailList()->setCurrentRow(2);
  EXPECT_EQ(0, layout->thumbnailList()->currentRow());
  EXPECT_EQ(0, layout->canvas()->currentPageIndex());
  EXPECT_TRUE(layout->turned.empty());
  CustomToastWidget* toast = nullptr;
  // The layout hands out no pointer to its toast, so it is looked for among the application's
  // top-level widgets; a hidden one does not count.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<CustomToastWidget*>(widget))
      toast = found->isVisible() ? found : toast;
  }
  ASSERT_NE(nullptr, toast);
  EXPECT_EQ("Only sharing members can flip", toast->text().toStdString());
  ui_test::SaveGrab(layout, QStringLiteral("document_layout_viewer_list"));
}

TEST_F(DocumentLayoutTest, ThePresenterTurnsPagesForEverybodyWithClicksAndArrowKeys) {
  RecordingLayout* layout = Make(ZuvVoipDocumentLayout::DOC_SHARE_MODE_SHARER);
  EXPECT_FALSE(layout->thumbnailList()->isHidden());
  EXPECT_FALSE(layout->stopShareButton()->isHidden());
  layout->loadDocumentList({Url(1), Url(2), Url(3)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllDownloaded(); }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Near(CanvasCentre(), kPageColours[0]); }, 60000));
  // When page 1 arrived the layout selected row 0, which for a presenter already sent page 1.
  // Clearing leaves just the turns made below for the comparison.
  layout->turned.clear();

  layout->thumbnailList()->setCurrentRow(1);
  EXPECT_EQ(1, layout->canvas()->currentPageIndex());
  QTest::keyClick(layout, Qt::Key_Down);
  QTest::keyClick(layout, Qt::Key_Down);  // already the last row
  EXPECT_EQ(2, layout->thumbnailList()->currentRow());
  QTest::keyClick(layout, Qt::Key_Up);
  QTest::keyClick(layout, Qt::Key_Up);
  QTest::keyClick(layout, Qt::Key_Up);  // already row 0
  EXPECT_EQ(0, layout->thumbnailList()->currentRow());
  // Selecting row 1 gives 2, the first Down gives 3, and the two Ups that move give 2 and 1. The
  // Down at the last row and the Up at row 0 change no row and so send nothing.
  EXPECT_EQ((std::vector<int>{2, 3, 2, 1}), layout->turned);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Near(CanvasCentre(), kPageColours[0]); }, 60000));
  ui_test::SaveGrab(layout, QStringLiteral("document_layout_presenter"));

  // A picture presentation has no page list.
  layout->setOperateMode(ZuvVoipDocumentLayout::DOC_SHARE_MODE_SHARER_PICTURE);
  EXPECT_TRUE(layout->thumbnailList()->isHidden());
  EXPECT_FALSE(layout->stopShareButton()->isHidden());
  EXPECT_TRUE(layout->isPresenter());
}

// A page turned to before its picture arrived stays the page shown when it
// arrives, for the presenter (who would otherwise send page 1 to everybody)
// and for a viewer following the presenter.
TEST_F(DocumentLayoutTest, APageTurnedToBeforeItArrivesStaysWhenItArrives) {
  for (const auto mode : {ZuvVoipDocumentLayout::DOC_SHARE_MODE_SHARER, ZuvVoipDocumentLayout::DOC_SHARE_MODE_VIEWER}) {
    const bool presenter = mode == ZuvVoipDocumentLayout::DOC_SHARE_MODE_SHARER;
    SCOPED_TRACE(presenter ? "presenter" : "viewer");
    RecordingLayout* layout = Make(mode);
    layout->loadDocumentList({Url(1), Url(2), Url(3)});
    // The downloads answer on a later turn: nothing has arrived yet.
    ASSERT_TRUE(layout->isDownloadingImageAtIndex(2));
    // The two ways into a turn: a presenter selects a row, a viewer is told page 3 by the meeting.
    // Both leave the canvas on index 2 while that page has no path yet.
    if (presenter)
      layout->thumbnailList()->setCurrentRow(2);
    else
      layout->OnDocShareOperatePage(3);
    ASSERT_EQ(2, layout->canvas()->currentPageIndex());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllDownloaded(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Near(CanvasCentre(), kPageColours[2]); }, 60000));
    EXPECT_EQ(2, layout->canvas()->currentPageIndex());
    EXPECT_EQ(2, layout->thumbnailList()->currentRow());
    // When page 3 arrives its row is already selected, so setCurrentRow changes nothing and no
    // second turn is sent. Page 1 arrives while index 2 is on display and is not selected at all.
    EXPECT_EQ(presenter ? std::vector<int>{3} : std::vector<int>{}, layout->turned);
  }
}

// A page whose picture does not decode shows the placeholder, and the layout
// still gets ready: its frame does not wait for ever.
TEST_F(DocumentLayoutTest, APageThatDoesNotDecodeStillMakesTheLayoutReady) {
  const QString broken = dir_.filePath("broken.png");
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();
  // The download of this page succeeds and its file exists; it is the reading of the picture that
  // fails.
  files_.pages[Url(9)] = broken;
  RecordingLayout* layout = Make(ZuvVoipDocumentLayout::DOC_SHARE_MODE_SHARER);
  QSignalSpy ready(layout, &ZuvVoipDocumentLayout::readyToShow);
  layout->loadDocumentList({Url(9)});
  ASSERT_TRUE(ready.count() == 1 || ready.wait(60000));
  EXPECT_EQ(0, layout->canvas()->currentPageIndex());
  ui_test::SaveGrab(layout, QStringLiteral("document_layout_undecodable_page"));
}

// A page whose decoder fails it (here the decoder crashes) shows the
// placeholder on the canvas; the pages read before show as ever.
TEST_F(DocumentLayoutTest, APageItsDecoderFailsShowsThePlaceholder) {
  RecordingLayout* layout = Make(ZuvVoipDocumentLayout::DOC_SHARE_MODE_SHARER);
  layout->loadDocumentList({Url(1), Url(2)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllDownloaded(); }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Near(CanvasCentre(), kPageColours[0]); }, 60000));
  // The expected colour is taken from the placeholder itself, so the test does not depend on how
  // the icon looks.
  const QImage placeholder(QStringLiteral(":icons/share_doc/icon_black.png"));
  ASSERT_FALSE(placeholder.isNull());
  const QColor placeholder_centre =
      placeholder.pixelColor(placeholder.width() / 2, placeholder.height() / 2);
  // Page 2's file has been downloaded by now; what fails is reading it for the canvas once its row
  // is selected.
  ui::SetPictureDecoderCrashForTesting(true);
  layout->thumbnailList()->setCurrentRow(1);
  EXPECT_EQ(1, layout->canvas()->currentPageIndex());
  const bool placeholder_shown =
      QTest::qWaitFor([&] { return Near(CanvasCentre(), placeholder_centre); }, 60000);
  // Switched back before the assertion: a failing ASSERT leaves the test at once, and the setting
  // would stay on for the tests that follow.
  ui::SetPictureDecoderCrashForTesting(false);
  ASSERT_TRUE(placeholder_shown);
  EXPECT_TRUE(log_.Contains(logging::LOG_ERROR, "picture refused, its decoder ended by signal 11: " +
                                                    files_.pages[Url(2)].toStdString()));
  ui_test::SaveGrab(layout, QStringLiteral("document_layout_page_its_decoder_failed"));
  layout->thumbnailList()->setCurrentRow(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Near(CanvasCentre(), kPageColours[0]); }, 60000));
}

// A cell made with a page from outside shows the placeholder at once and
// the page when its decoder has read it; the cell never waits for it.
TEST(LoadedDocItemTest, ACellShowsThePlaceholderUntilItsPageComes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("page.png");
  ASSERT_TRUE(share_doc_test::WritePicture(path, QSize(800, 600), kPageColours[1]));
  // Holds decoding back until Open(), so the time before the page comes can be looked at without a
  // race.
  ui_test::HeldPictureDecoder decoder;
  ASSERT_TRUE(decoder.ok());
  const QImage placeholder(QStringLiteral(":icons/share_doc/icon_black.png"));
  ASSERT_FALSE(placeholder.isNull());
  // Without a manager ensureInitPixmap returns at once, so the page can come by the constructor's
  // own request alone.
  zuv::ZuvLoadedDocItem cell(path, QStringLiteral("1"), nullptr, nullptr);
  cell.resize(125, 210);
  cell.show();
  ui_test::SaveGrab(&cell, QStringLiteral("document_cell_before_its_page"));
  const QImage before = cell.pictureLabel()->pixmap(Qt::ReturnByValue).toImage();
  ASSERT_FALSE(before.isNull());
  EXPECT_EQ(placeholder.pixelColor(placeholder.width() / 2, placeholder.height() / 2),
            before.pixelColor(before.width() / 2, before.height() / 2));
  decoder.Open();
  ASSERT_TRUE(ui_test::WaitFor([&] {
    const QImage shown = cell.pictureLabel()->pixmap(Qt::ReturnByValue).toImage();
    return DocumentLayoutTest::Near(kPageColours[1],
                                    shown.pixelColor(shown.width() / 2, shown.height() / 2));
  }));
  // The cell's box limits the width, so the 800 x 600 page arrives already scaled to
  // kThumbnailWidth.
  EXPECT_EQ(zuv::ZuvSharePicManager::kThumbnailWidth,
            cell.pictureLabel()->pixmap(Qt::ReturnByValue).width());
  const QImage shown = ui_test::SaveGrab(&cell, QStringLiteral("document_cell_with_its_page"));
  const QRect label = cell.pictureLabel()->geometry();
  // The label's middle is in logical pixels and the grab in device pixels, hence the factor: at a
  // ratio of 2, the point (60, 45) is read at (120, 90).
  EXPECT_TRUE(DocumentLayoutTest::Near(kPageColours[1],
                                       shown.pixelColor(label.center() * cell.devicePixelRatioF())));
}

// Page addresses are signed in their query: a log line keeps scheme, host
// and path only.
TEST_F(DocumentLayoutTest, PageAddressesAreLoggedWithoutTheirQuery) {
  const std::string signed_url = Url(1) + "?sign=s3cr3t&expires=99#frag";
  // Registered under the full address, since the download has to use the query that the log leaves
  // out.
  files_.pages[signed_url] = files_.pages[Url(1)];
  // Has no entry in files_.pages, so both tries fail and the failure messages get into the log as
  // well. Its user part has to stay out of the log too.
  const std::string missing = "https://user:pw@127.0.0.6:4443/files/missing.png?sign=t0ken";
  RecordingLayout* layout = Make(ZuvVoipDocumentLayout::DOC_SHARE_MODE_VIEWER);
  layout->loadDocumentList({signed_url, missing});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return layout->pages()[0].state == ZuvVoipDocumentLayout::kDownloaded &&
               layout->pages()[1].state == ZuvVoipDocumentLayout::kSecondDownloadFailed;
      },
      60000));
  // The space at the end matters: it shows that the logged address stops right after the path.
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[voip logic] loadDocImage callback url=" + Url(1) + " "));
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING,
                            "loadDocImage retry download failed url=https://127.0.0.6:4443/files/missing.png "));
  // Looks through all captured lines, not just those of loadDocImage, for pieces of the query, the
  // fragment and the user part.
  for (const ScopedLogCapture::Line& line : log_.lines()) {
    for (const char* secret : {"s3cr3t", "t0ken", "expires", "frag", "pw@"})
      EXPECT_EQ(std::string::npos, line.message.find(secret)) << line.message;
  }
}

TEST_F(DocumentLayoutTest, ZoomStepsStopAtTheirEndsAndTheWheelZoomsOnlyWithControl) {
  RecordingLayout* layout = Make(ZuvVoipDocumentLayout::DOC_SHARE_MODE_VIEWER);
  // The rows build on one another, starting from 100, and give the state after their step. The
  // second 25 and the second 400 try to go past an end and must change nothing.
  struct Step {
    QPushButton* button;
    int percent;
    bool outEnabled, inEnabled;
  } steps[] = {
      {layout->zoomOutButton(), 75, true, true},   {layout->zoomOutButton(), 50, true, true},
      {layout->zoomOutButton(), 25, false, true},  {layout->zoomOutButton(), 25, false, true},
      {layout->zoomInButton(), 50, true, true},    {layout->zoomInButton(), 75, true, true},
      {layout->zoomInButton(), 100, true, true},   {layout->zoomInButton(), 125, true, true},
      {layout->zoomInButton(), 150, true, true},   {layout->zoomInButton(), 200, true, true},
      {layout->zoomInButton(), 300, true, true},   {layout->zoomInButton(), 400, true, false},
      {layout->zoomInButton(), 400, true, false},  {layout->zoomOutButton(), 300, true, true},
  };
  for (const Step& step : steps) {
    // Calls the slot and not click(), which does nothing on a disabled button and would leave the
    // checks at both ends untested.
    if (step.button == layout->zoomOutButton())
      layout->onZoomoutButtonClick();
    else
      layout->onZoominButtonClick();
    SCOPED_TRACE(step.percent);
    EXPECT_EQ(step.percent, layout->zoomPercent());
    EXPECT_EQ(QString::number(step.percent) + "%", layout->zoomLabel()->text());
    EXPECT_DOUBLE_EQ(step.percent / 100.0, layout->canvas()->zoomFactor());
    EXPECT_EQ(step.outEnabled, layout->zoomOutButton()->isEnabled());
    EXPECT_EQ(step.inEnabled, layout->zoomInButton()->isEnabled());
    EXPECT_EQ(step.outEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor,
              layout->zoomOutButton()->cursor().shape());
  }

  const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(layout, &event);
  };
  // The table leaves the zoom at 300, and without Control it stays there. With Control it goes to
  // 400, the -120 brings it back to 300, and the delta of 0 counts as zooming out, to 200.
  wheel(120, Qt::NoModifier);
  EXPECT_EQ(300, layout->zoomPercent());
  wheel(120, Qt::ControlModifier);
  EXPECT_EQ(400, layout->zoomPercent());
  wheel(-120, Qt::ControlModifier);
  wheel(0, Qt::ControlModifier);
  EXPECT_EQ(200, layout->zoomPercent());
  // Shift beside Control is enough to stop the zoom, as the layout compares the modifiers for
  // equality.
  wheel(-120, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(200, layout->zoomPercent());
}

TEST_F(DocumentLayoutTest, AnEmptyDocumentDownloadsNothingAndNeverGetsReady) {
  RecordingLayout* layout = Make(ZuvVoipDocumentLayout::DOC_SHARE_MODE_SHARER);
  QSignalSpy ready(layout, &ZuvVoipDocumentLayout::readyToShow);
  layout->loadDocumentList({});
  // Gives a signal or a download that should not come the time to appear before the counts are
  // read.
  QTest::qWait(50);
  EXPECT_EQ(0, layout->thumbnailList()->count());
  EXPECT_TRUE(files_.downloads.empty());
  EXPECT_EQ(0, ready.count());
  EXPECT_FALSE(layout->isDownloadingImageAtIndex(0));
  // Page 1 already lies outside a document of no pages, so the turn is ignored.
  layout->OnDocShareOperatePage(1);
  layout->onListRowChanged(4);  // beyond the pages: nothing downloaded
  EXPECT_TRUE(files_.downloads.empty());
}

TEST_F(DocumentLayoutTest, TheMemberListButtonShowsWhenTheListIsFoldedAndHidesOnItsClick) {
  RecordingLayout* layout = Make(ZuvVoipDocumentLayout::DOC_SHARE_MODE_VIEWER);
  QSignalSpy show(layout, &ZuvVoipDocumentLayout::showMemberList);
  EXPECT_TRUE(layout->memberListButton()->isHidden());
  layout->onShowMemberListButton();
  EXPECT_FALSE(layout->memberListButton()->isHidden());
  // Goes through the button's own signal, which covers the connection that emits showMemberList
  // and hides the button.
  layout->memberListButton()->click();
  EXPECT_EQ(1, show.count());
  EXPECT_TRUE(layout->memberListButton()->isHidden());
  // The annotate button switches the canvas's mode.
  layout->arrowButton()->click();
  // A real click flips the button's checked state and the canvas's mode together; the second click
  // below brings both back.
  EXPECT_TRUE(layout->canvas()->annotateMode());
  EXPECT_TRUE(layout->arrowButton()->isChecked());
  layout->arrowButton()->click();
  EXPECT_FALSE(layout->canvas()->annotateMode());
  // The room's arrows reach the canvas.
  layout->OnDocShareOperateDrawLineOnPage(1, 0, 0, 5000, 5000, false, "7");
  // The canvas keeps the room's arrows by drawer, here "7".
  EXPECT_EQ(1u, layout->canvas()->remoteArrows().count("7"));
}

}  // namespace

namespace {

TEST_F(DocumentLayoutTest, ALayoutHoldingTheLastControllerEndsAfterItsTaskManager) {
  RecordingLayout* layout = Make(ZuvVoipDocumentLayout::DOC_SHARE_MODE_SHARER);
  layout->loadDocumentList({Url(1), Url(2), Url(3)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllDownloaded(); }, 60000));
  // The controller, and with it the task manager, goes while the layout's
  // canvas and picture manager are still being taken down.
  std::weak_ptr<zuv::MainController> weak = controller_;
  // The layout's own reference keeps the controller alive, so it ends inside layout_.reset():
  // after the layout's destructor has removed its observer and before the child canvas and picture
  // manager are deleted.
  controller_.reset();
  ASSERT_FALSE(weak.expired());
  layout_.reset();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
