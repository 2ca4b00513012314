/*
 * Checks the status label through its public interface: text and visibility for each kind of
 * status, translation, elision and geometry, and the life of the shared animation. The animation
 * tests read the QMovie's state and watch it through a QPointer, since the counts behind it are
 * private. Because that animation belongs to the process, each test lets its labels go before it
 * ends, so the next one starts without a movie.
 */
#include "ui/base/zuv_member_status_label.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMovie>
#include <QPointer>
#include <QTranslator>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/base/zuv_css_class.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/ui_tool.h"

namespace zuv {
namespace {

// Installs a catalogue for one scope. The destructor uninstalls it, so that the next case is not
// answered from the catalogue of the one before.
class ScopedTranslator {
 public:
  explicit ScopedTranslator(const QString& path) {
    loaded_ = translator_.load(path);
    QCoreApplication::installTranslator(&translator_);
  }
  ~ScopedTranslator() { QCoreApplication::removeTranslator(&translator_); }
  bool loaded() const { return loaded_; }

 private:
  QTranslator translator_;
  bool loaded_ = false;
};

TEST(ZuvMemberStatusLabelTest, ShowsTheStatusText) {
  struct Case {
    int status;
    bool visible;
    // Status 0 comes last because a new label already has it: placed first, it would return early
    // and prove nothing. Status 5 is absent since it shows a movie and no text.
    QString text;
  } cases[] = {
      {1, true, "Unhandled"},
      {2, true, "Busy"},
      {3, true, "Not Now"},
      {4, true, "User is answering call from system"},
      {6, true, "Low Ver"},
      {9, true, ""},
      {0, false, ""},
  };
  QWidget tile;
  tile.resize(400, 40);
  tile.show();
  auto* label = new ZuvMemberStatusLabel(&tile);
  // Hidden from construction, even though the parent is already on screen.
  EXPECT_FALSE(label->isVisible());
  EXPECT_TRUE(UiTool::hasCssClass(label, "status-label"));
  for (const Case& c : cases) {
    label->setStatus(static_cast<UIMemberStatusType>(c.status));
    EXPECT_EQ(label->isVisible(), c.visible) << c.status;
    EXPECT_EQ(label->isLabelVisible(), c.visible) << c.status;
    // For status 0 the label is hidden and its text is left as it was, so there is nothing to
    // compare.
    if (c.visible) {
      EXPECT_EQ(label->text(), c.text) << c.status;
      EXPECT_EQ(label->movie(), nullptr) << c.status;
    }
  }
}

// A number from outside the known ones (a newer peer's) is held as it is,
// shown without text, and logged; the next known status shows as usual.
TEST(ZuvMemberStatusLabelTest, UnknownStatusShowsNoTextAndIsLogged) {
  QWidget tile;
  tile.resize(200, 30);
  tile.show();
  auto* label = new ZuvMemberStatusLabel(&tile);
  for (int value : {7, 9, -1, std::numeric_limits<int>::max()}) {
    // A new capture in each round keeps a warning from an earlier value from satisfying this one's
    // check.
    ScopedLogCapture log;
    // Busy first gives the label a text, so the empty text expected below shows that the unknown
    // value really replaced it.
    label->setStatus(kUIMemberStatusBusy);
    label->setStatus(static_cast<UIMemberStatusType>(value));
    EXPECT_EQ(static_cast<int>(label->status()), value);
    EXPECT_TRUE(label->isVisible()) << value;
    EXPECT_TRUE(label->statusText().isEmpty()) << value;
    EXPECT_TRUE(label->text().isEmpty()) << value;
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                             "[ZuvMemberStatusLabel::setStatus] unknown status " +
                                 std::to_string(value)))
        << value;
  }
  // This capture begins after the loop, so it sees only what the return to a known status logs.
  ScopedLogCapture log;
  label->setStatus(kUIMemberStatusNotNow);
  EXPECT_EQ(label->text(), "Not Now");
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "unknown status"));
}

TEST(ZuvMemberStatusLabelTest, TranslatedInBothCatalogues) {
  struct Case {
    const char* catalogue;
    int status;
    const char* text;
  } cases[] = {
      {":/translations/zh_CN/zuv_zh.qm", 1, "未处理"},
      {":/translations/zh_CN/zuv_zh.qm", 3, "暂不参会"},
      {":/translations/zh_HK/zuv_zh.qm", 3, "暫不参會"},
      {":/translations/zh_HK/zuv_zh.qm", 4, "正在接聽系統電話"},
  };
  for (const Case& c : cases) {
    // The catalogue has to be installed before setStatus(), because the text is looked up at that
    // moment and then kept by the label.
    ScopedTranslator translator(c.catalogue);
    ASSERT_TRUE(translator.loaded()) << c.catalogue;
    QWidget tile;
    tile.resize(300, 30);
    // Declared after its parent, the label is destroyed first and leaves the parent's child list.
    // In the other order the parent would delete an object on the stack.
    ZuvMemberStatusLabel label(&tile);
    label.setStatus(static_cast<UIMemberStatusType>(c.status));
    EXPECT_EQ(label.statusText(), QString::fromUtf8(c.text)) << c.catalogue;
    EXPECT_EQ(label.text(), QString::fromUtf8(c.text)) << c.catalogue;
  }
}

TEST(ZuvMemberStatusLabelTest, SharedWaitingMovieRunsWhileALabelInvites) {
  QWidget tile;
  tile.resize(120, 120);
  std::vector<ZuvMemberStatusLabel*> labels;
  for (int i = 0; i < 3; ++i) {
    labels.push_back(new ZuvMemberStatusLabel(&tile));
    labels.back()->setStatus(kUIMemberStatusInviting);
  }
  // The QPointer turns null when the movie is deleted, which a plain pointer could not show.
  QPointer<QMovie> movie = labels[0]->movie();
  ASSERT_FALSE(movie.isNull());
  EXPECT_EQ(movie->fileName(), ":/icons/control/conference_waiting.gif");
  for (ZuvMemberStatusLabel* label : labels) {
    EXPECT_EQ(label->movie(), movie.data());
    // Asking again returns the movie the label already holds and adds no second hold.
    EXPECT_EQ(label->waitingMovie(), movie.data());
  }
  EXPECT_EQ(movie->state(), QMovie::Running);

  // Two of the three running labels leave, so the run count falls from 3 to 1 and the movie must
  // go on.
  labels[0]->setStatus(kUIMemberStatusBusy);
  labels[1]->setStatus(kUIMemberStatusBusy);
  EXPECT_EQ(movie->state(), QMovie::Running);
  EXPECT_EQ(labels[0]->movie(), nullptr);
  // The last runner leaves and the count reaches 0. The movie stops but lives on, as all three
  // labels still have their holders.
  labels[2]->setStatus(kUIMemberStatusBusy);
  EXPECT_EQ(movie->state(), QMovie::NotRunning);

  // Kept while labels hold it, even stopped.
  labels[2]->setStatus(kUIMemberStatusInviting);
  EXPECT_EQ(movie->state(), QMovie::Running);
  // Labels 0 and 1 are stopped but still count as holders, so the movie goes only with the third
  // deletion, which also ends the run of label 2.
  for (ZuvMemberStatusLabel* label : labels)
    delete label;
  EXPECT_TRUE(movie.isNull());

  // With the old animation gone, a new label must get a freshly made one that plays.
  ZuvMemberStatusLabel next(&tile);
  next.setStatus(kUIMemberStatusInviting);
  ASSERT_NE(next.movie(), nullptr);
  EXPECT_EQ(next.movie()->state(), QMovie::Running);
}

TEST(ZuvMemberStatusLabelTest, RepeatedStatusStartsTheMovieOnce) {
  QWidget tile;
  ZuvMemberStatusLabel label(&tile);
  label.setStatus(kUIMemberStatusInviting);
  // The second call changes nothing. Had it counted as another run, the single change to Not Now
  // below would bring the count from 2 to 1 and leave the movie playing.
  label.setStatus(kUIMemberStatusInviting);
  QMovie* movie = label.movie();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->state(), QMovie::Running);
  label.setStatus(kUIMemberStatusNotNow);
  EXPECT_EQ(movie->state(), QMovie::NotRunning);
}

TEST(ZuvMemberStatusLabelTest, HiddenLabelNoLongerRunsTheMovie) {
  QWidget tile;
  ZuvMemberStatusLabel label(&tile);
  ZuvMemberStatusLabel other(&tile);
  QPointer<QMovie> movie = other.waitingMovie();  // holds it, does not start it
  label.setStatus(kUIMemberStatusInviting);
  ASSERT_EQ(movie->state(), QMovie::Running);
  // Hiding gives back the run but not the hold, so the movie can still be queried afterwards.
  label.setStatus(kUIMemberStatusNone);
  EXPECT_FALSE(label.isVisible());
  EXPECT_EQ(movie->state(), QMovie::NotRunning);
}

TEST(ZuvMemberStatusLabelTest, CoversItsParentAndElidesToIt) {
  QWidget tile;
  tile.resize(60, 20);
  tile.show();
  auto* label = new ZuvMemberStatusLabel(&tile);
  label->setStatus(kUIMemberStatusSystemCall);
  EXPECT_EQ(label->geometry(), QRect(0, 0, 60, 20));
  // U+2026 is the ellipsis that Qt puts where it cuts the text; the full sentence does not fit
  // into 60 pixels.
  EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), 60);
  // Setting a text must not make the label grow or shrink away from its parent's size.
  EXPECT_EQ(label->geometry(), QRect(0, 0, 60, 20));

  tile.resize(140, 36);
  EXPECT_EQ(label->geometry(), QRect(0, 0, 140, 36));
  // A parent resized before it is shown hands the size over when shown.
  QWidget hidden_tile;
  auto* late = new ZuvMemberStatusLabel(&hidden_tile);
  hidden_tile.resize(90, 50);
  hidden_tile.show();
  EXPECT_EQ(late->geometry(), QRect(0, 0, 90, 50));
}

// A row of tiles in a meeting window on the application sheet, to look at.
TEST(ZuvMemberStatusLabelTest, Picture) {
  QWidget row;
  setVoipMainWindowCssClass(&row);
  row.setStyleSheet(ui_test::DarkStyleSheet());
  auto* layout = new QHBoxLayout(&row);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(8);
  const UIMemberStatusType statuses[] = {kUIMemberStatusUnhandled, kUIMemberStatusBusy,
                                         kUIMemberStatusNotNow, kUIMemberStatusSystemCall,
                                         kUIMemberStatusInviting, kUIMemberStatusLowVersion};
  std::vector<ZuvMemberStatusLabel*> labels;
  for (size_t i = 0; i < sizeof(statuses) / sizeof(statuses[0]); ++i) {
    auto* tile = new QWidget(&row);
    tile->setFixedSize(72, 72);
    tile->setObjectName("tile");
    tile->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the blue on the tile itself; a rule without a selector would also
    // reach the label inside.
    tile->setStyleSheet("#tile { background: rgb(70, 120, 170); }");
    layout->addWidget(tile);
    labels.push_back(new ZuvMemberStatusLabel(tile));
  }
  row.show();
  // Statuses are set after show() because the text is elided to the width the label has at that
  // moment, and the labels take over the tiles' size when shown.
  for (size_t i = 0; i < labels.size(); ++i)
    labels[i]->setStatus(statuses[i]);
  const QImage image = ui_test::SaveGrab(&row, "member_status_labels");
  // The sheet's black at alpha 128 over the tile's blue.
  const QColor shaded = image.pixelColor(8 + 2, 8 + 2);
  // Black at alpha 128 leaves 127/255 of the blue: 170 becomes about 85, and the tolerance of 6
  // absorbs rounding.
  EXPECT_NEAR(shaded.blue(), 170 / 2, 6);
  // The texts are white, as everywhere in the meeting window.
  EXPECT_EQ(labels[0]->palette().color(QPalette::WindowText), QColor(Qt::white));
}

}  // namespace
}  // namespace zuv
