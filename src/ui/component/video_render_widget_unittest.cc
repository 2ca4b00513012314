/*
 * Tests the video widget against a fake view source that writes down every create and destroy
 * call, so the order in which views are asked for and given back can be compared as a list of
 * strings. The fixture installs the source, owns the widget and deletes the views that are left.
 * The first tests cover attaching, switching, resetting and clicks for each kind of answer the
 * source can give. The later ones cover repaints and the avatar, which is decoded off the UI
 * thread, so they wait for it before they look at pixels.
 */
#include "ui/component/video_render_widget.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPaintEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_video_device_rkv_impl.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_opengl_view.h"
#include "ui/base/picture_reader.h"
#include "ui/test/ui_test_util.h"

namespace {

using Record = imeeting::IMeetingVideoRender::VideoRenerView;

// The media side as the widget sees it: one view per stream id, every call
// written down; views it gives back are deleted later, as the engine's are.
class FakeViewSource final : public VideoRenderWidget::ViewSource {
 public:
  // The first two kinds fill one pointer of the record, kNone returns no record, and kEmptyRecord
  // returns one with neither pointer set. The last two lead the widget into its two separate early
  // returns.
  enum Kind { kYuv, kSdk, kNone, kEmptyRecord };

  std::shared_ptr<Record> CreateRenderView(const std::string& stream_id) override {
    // Written down before the kind is looked at, so a request that yields no view shows in the
    // list too.
    calls.push_back("create " + stream_id);
    if (kind == kNone)
      return nullptr;
    auto record = std::make_shared<Record>();
    if (kind == kYuv)
      record->yuv_view = new imeeting::QvxOpenGLView;
    else if (kind == kSdk)
      record->sdk_view = new imeeting::RkvRenderView;
    views[stream_id] = record->widget();
    return record;
  }
  void DetroyRenderView(const std::string& stream_id) override {
    calls.push_back("destroy " + stream_id);
    auto found = views.find(stream_id);
    // Deletion waits for the event loop, so a test can still inspect a view right after it was
    // given back. The QPointer in the map turns null once the view is really gone.
    if (found != views.end() && found->second)
      found->second->deleteLater();
  }

  Kind kind = kYuv;
  std::vector<std::string> calls;
  std::map<std::string, QPointer<QWidget>> views;
};

class VideoRenderWidgetTest : public testing::Test {
 protected:
  // The widget is built before this body runs, which is early enough, since its constructor asks
  // the source for nothing.
  VideoRenderWidgetTest() { VideoRenderWidget::SetViewSourceForTesting(&source_); }
  ~VideoRenderWidgetTest() override {
    // The widget goes first because its destructor may still give a view back to source_. The
    // views have no parent by then and are deleted here; for one already gone the pointer is null
    // and delete does nothing. Only then is the fake source taken out.
    widget_.reset();
    for (auto& view : source_.views)
      delete view.second.data();
    VideoRenderWidget::SetViewSourceForTesting(nullptr);
  }

  QWidget* FrameChild() const {
    QList<QWidget*> children =
        widget_->renderFrame()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return children.isEmpty() ? nullptr : children.first();
  }

  FakeViewSource source_;
  std::unique_ptr<VideoRenderWidget> widget_ = std::make_unique<VideoRenderWidget>();
};

TEST_F(VideoRenderWidgetTest, AnEmptyStreamIdOnlyLogs) {
  ScopedLogCapture log;
  widget_->setVideoStreamId(QString());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "no stream id"));
  EXPECT_TRUE(source_.calls.empty());
  EXPECT_EQ(nullptr, FrameChild());
  EXPECT_FALSE(widget_->isAttached());
}

TEST_F(VideoRenderWidgetTest, ResetWithoutAStreamDoesNothingAndLogsNothing) {
  ScopedLogCapture log;
  widget_->resetVideoStream();
  EXPECT_TRUE(source_.calls.empty());
  // The reset returns before its log line, because there is neither a stream id nor an attachment.
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "resetVideoStream"));
}

TEST_F(VideoRenderWidgetTest, TheYuvViewIsPlacedInTheFrameAndClicksEmitTheCursorPosition) {
  widget_->resize(320, 180);
  widget_->show();
  widget_->setVideoStreamId("video-in-42");
  EXPECT_EQ((std::vector<std::string>{"create video-in-42"}), source_.calls);
  auto* view = dynamic_cast<imeeting::QvxOpenGLView*>(FrameChild());
  ASSERT_NE(nullptr, view);
  EXPECT_TRUE(widget_->isAttached());
  ASSERT_TRUE(view->clickHandler());
  // The layout runs on posted events, so they're processed before the sizes are compared.
  QApplication::processEvents();
  EXPECT_EQ(widget_->renderFrame()->size(), view->size()) << "the view fills the frame";

  QSignalSpy clicked(widget_.get(), &VideoRenderWidget::clicked);
  // Calling the stored handler checks the link from the view to the signal without depending on
  // how the view treats mouse events.
  view->clickHandler()();
  ASSERT_EQ(1, clicked.count());
  EXPECT_EQ(QCursor::pos(), clicked.at(0).at(0).toPoint());
}

TEST_F(VideoRenderWidgetTest, AnotherStreamGivesTheFirstViewBackBeforeAskingForTheSecond) {
  widget_->setVideoStreamId("video-in-1");
  QPointer<QWidget> first = FrameChild();
  widget_->setVideoStreamId("video-in-2");
  EXPECT_EQ((std::vector<std::string>{"create video-in-1", "destroy video-in-1", "create video-in-2"}),
            source_.calls);
  EXPECT_NE(first.data(), FrameChild());
  // Both outcomes are right: the view may be deleted already, or it may still wait for its
  // deletion without a parent.
  EXPECT_TRUE(first.isNull() || first->parentWidget() == nullptr) << "one widget never holds two views";

  widget_->resetVideoStream();
  EXPECT_EQ("destroy video-in-2", source_.calls.back());
  EXPECT_EQ(nullptr, FrameChild());
  // The id stays: the same id attaches again.
  EXPECT_EQ("video-in-2", widget_->videoStreamId());
  // After the reset nothing is attached, so setting the same id goes straight to a create, with no
  // destroy before it.
  widget_->setVideoStreamId(widget_->videoStreamId());
  EXPECT_EQ("create video-in-2", source_.calls.back());
}

TEST_F(VideoRenderWidgetTest, WithoutARecordNothingIsGivenBackLater) {
  source_.kind = FakeViewSource::kNone;
  ScopedLogCapture log;
  widget_->setVideoStreamId("video-in-7");
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "no render view with streamid: video-in-7"));
  EXPECT_TRUE(widget_->isAttached()) << "attached before the answer was known";
  // The frame is empty, so the reset only clears the flag: the list still holds the one create and
  // no destroy.
  widget_->resetVideoStream();
  EXPECT_EQ((std::vector<std::string>{"create video-in-7"}), source_.calls);
  EXPECT_FALSE(widget_->isAttached());
}

TEST_F(VideoRenderWidgetTest, ARecordWithoutAViewIsLogged) {
  source_.kind = FakeViewSource::kEmptyRecord;
  ScopedLogCapture log;
  widget_->setVideoStreamId("video-in-8");
  // The widget streams this message in two pieces; the capture sees them as one string.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "no mac render view, streamid:video-in-8"));
  EXPECT_EQ(nullptr, FrameChild());
}

TEST_F(VideoRenderWidgetTest, TheSdkViewGetsTheVidTheStreamIdAndLeftClicksOnly) {
  source_.kind = FakeViewSource::kSdk;
  // The vid is set before the stream id because the view receives it at the moment it is attached.
  widget_->setVideoMemberVid(1688850001ULL);
  widget_->resize(200, 120);
  widget_->show();
  widget_->setVideoStreamId("video-in-9");
  auto* view = dynamic_cast<imeeting::RkvRenderView*>(FrameChild());
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(1688850001ULL, view->property("vid").toULongLong());
  EXPECT_EQ("video-in-9", view->streamId());

  QSignalSpy clicked(widget_.get(), &VideoRenderWidget::clicked);
  // The presses go to the view, not to the widget, so they pass through the widget's event filter,
  // which acts on the left button alone.
  ui_test::SendMouse(view, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton);
  EXPECT_EQ(0, clicked.count()) << "a right click emits nothing";
  ui_test::SendMouse(view, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
  EXPECT_EQ(1, clicked.count());
}

TEST_F(VideoRenderWidgetTest, TheMediaSidesViewOutlivesTheWidget) {
  widget_->setVideoStreamId("video-out");
  QPointer<QWidget> view = FrameChild();
  ASSERT_TRUE(view);
  source_.kind = FakeViewSource::kYuv;
  // The engine keeps the view when the widget dies without a detach (the
  // frame had it when the widget asked): the widget must not delete it.
  source_.calls.clear();
  // The destructor runs the reset, hence the single destroy. No events are processed afterwards,
  // so the deferred deletion has not happened yet and the view can still be checked.
  widget_.reset();
  EXPECT_EQ((std::vector<std::string>{"destroy video-out"}), source_.calls);
  EXPECT_TRUE(view) << "deleted later by the media side, not by the widget";
  EXPECT_EQ(nullptr, view->parentWidget());
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  // Returning false lets the paint go on to the widget, so counting changes nothing about it.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      ++paints;
    return false;
  }
  int paints = 0;
};

TEST_F(VideoRenderWidgetTest, TheAvatarFlagRepaintsOnlyWhenItChanges) {
  widget_->resize(100, 60);
  widget_->show();
  // The paints caused by showing the window have to be over before the counter is installed, or
  // they would be counted as the flag's.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(widget_.get()));
  QApplication::processEvents();
  PaintCounter counter;
  widget_->installEventFilter(&counter);
  widget_->setRenderAvatar(true);
  QApplication::processEvents();
  // The second call is measured against this count and not against 1, since the first change may
  // bring more than one paint.
  const int after_first = counter.paints;
  EXPECT_GE(after_first, 1);
  widget_->setRenderAvatar(true);
  QApplication::processEvents();
  EXPECT_EQ(after_first, counter.paints);
  EXPECT_TRUE(widget_->renderAvatar());
}

TEST_F(VideoRenderWidgetTest, TheSameAvatarPathDoesNotReloadThePicture) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("avatar.png");
  ASSERT_TRUE(ui_test::SaveSolidPng(path, QSize(8, 8), Qt::red));
  widget_->setAvatarIconPath(path);
  ASSERT_TRUE(ui_test::WaitForPictures());
  ASSERT_FALSE(widget_->avatarPixmap().isNull());
  EXPECT_EQ(QColor(Qt::red), widget_->avatarPixmap().toImage().pixelColor(0, 0));

  // The file is blue now, but the widget compares paths and not contents, so the picture stays
  // red.
  ASSERT_TRUE(ui_test::SaveSolidPng(path, QSize(8, 8), Qt::blue));
  widget_->setAvatarIconPath(path);
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ(QColor(Qt::red), widget_->avatarPixmap().toImage().pixelColor(0, 0));
}

// The avatar is asked for at once and comes later: none until its decoder
// answers, then the picture; another path drops the former picture at once.
TEST_F(VideoRenderWidgetTest, TheAvatarComesWithoutHoldingTheUiThread) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("avatar.png");
  ASSERT_TRUE(ui_test::SaveSolidPng(path, QSize(8, 8), Qt::red));
  ui_test::HeldPictureDecoder decoder;
  ASSERT_TRUE(decoder.ok());
  widget_->setAvatarIconPath(path);
  // The decoder is held until Open(), so a null picture here shows that the call returned without
  // waiting for the answer.
  EXPECT_TRUE(widget_->avatarPixmap().isNull());
  decoder.Open();
  ASSERT_TRUE(ui_test::WaitFor([&] { return !widget_->avatarPixmap().isNull(); }));
  EXPECT_EQ(QColor(Qt::red), widget_->avatarPixmap().toImage().pixelColor(0, 0));
  widget_->setAvatarIconPath(dir.filePath("absent.png"));
  // Checked without a wait: the former picture is dropped in the call itself, before anything is
  // known about the new file.
  EXPECT_TRUE(widget_->avatarPixmap().isNull());
}

// An avatar refused because no decoder could be started is asked again
// by itself, and shows once a decoder can be.
TEST_F(VideoRenderWidgetTest, AnAvatarRefusedWhileNoDecoderCouldStartComesLater) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("avatar.png");
  ASSERT_TRUE(ui_test::SaveSolidPng(path, QSize(8, 8), Qt::red));
  ScopedLogCapture log;
  ui::SetPictureDecoderProgramForTesting(QStringLiteral("/nonexistent/decoder"));
  widget_->setAvatarIconPath(path);
  const bool refused = ui_test::WaitFor(
      [&] { return log.Contains(logging::LOG_ERROR, "its decoder could not be started"); });
  // The result is kept and asserted only after the real decoder is back, since a failed ASSERT
  // leaves the test at once and the wrong program would stay set for later tests. Waiting for the
  // refusal first makes sure that the first try met the wrong program.
  ui::SetPictureDecoderProgramForTesting(QString());
  ASSERT_TRUE(refused);
  // Nothing resizes the widget or sets the path again here, so the picture has to come from a
  // retry of the loader's own.
  ASSERT_TRUE(ui_test::WaitFor([&] { return !widget_->avatarPixmap().isNull(); }));
  EXPECT_EQ(QColor(Qt::red), widget_->avatarPixmap().toImage().pixelColor(0, 0));
}

}  // namespace
