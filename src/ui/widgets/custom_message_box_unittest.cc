/*
 * Drives message boxes through their modal runs and checks results, lifetime, texts, dragging and
 * looks. Since a modal call blocks, a test first queues an action with WhenShown() or a timer,
 * then makes the call; the action runs inside the box's own event loop and has to end it. Values
 * needed afterwards are copied out during that action, because a box run through ExecOwnedModal()
 * no longer exists when the call returns. QPointers show whether a box or its parent was deleted.
 */
#include "ui/widgets/custom_message_box.h"

#include <functional>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/owned_modal.h"
#include "ui/widgets/ui_tool.h"

// Reaches the box's parts.
class CustomMessageBoxTest : public ::testing::Test {
 protected:
  // CustomMessageBox befriends this fixture alone, and friendship does not pass to the classes
  // that TEST_F derives from it. The tests therefore reach private and protected parts through
  // these functions.
  static QLabel* TextLabel(CustomMessageBox* box) { return box->text_label_; }
  static QLabel* InformativeLabel(CustomMessageBox* box) { return box->informative_label_; }
  static QPushButton* OkButton(CustomMessageBox* box) { return box->ok_button_; }
  static QPushButton* CancelButton(CustomMessageBox* box) { return box->cancel_button_; }
  static QLabel* Title(CustomMessageBox* box) { return box->titleLabel(); }
  static QPushButton* Close(CustomMessageBox* box) { return box->closeButton(); }
  static QVBoxLayout* TextLayout(CustomMessageBox* box) { return box->text_layout_; }

  // Runs |act| on the box once its exec() has started.
  static void WhenShown(std::function<void(CustomMessageBox*)> act) {
    // The zero timer fires only once an event loop runs, here the one started by the modal call.
    // WhenShown() must therefore come before that call.
    QTimer::singleShot(0, [act] {
      auto* box = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      act(box);
    });
  }

  // Being non-null is enough to send the static functions down the modal path; it is never shown.
  QWidget parent_;
};

namespace {

TEST_F(CustomMessageBoxTest, ResultsOfTheButtons) {
  struct Case {
    const char* what;
    std::function<void(CustomMessageBox*)> act;
    int result;
  } cases[] = {
      {"ok", [](CustomMessageBox* b) { OkButton(b)->click(); }, 1},
      {"cancel", [](CustomMessageBox* b) { CancelButton(b)->click(); }, 0},
      {"close button", [](CustomMessageBox* b) { Close(b)->click(); }, 0},
      {"escape", [](CustomMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, 0},
      {"return presses nothing",
       [](CustomMessageBox* b) {
         // Return must leave the box open. The cancel click after it is what ends the run, so the
         // expected 0 comes from that click.
         QTest::keyClick(b, Qt::Key_Return);
         EXPECT_TRUE(b->isVisible());
         CancelButton(b)->click();
       },
       0},
  };
  for (const Case& c : cases) {
    WhenShown(c.act);
    EXPECT_EQ(CustomMessageBox::showNormalMessageBox(&parent_, "Turn the camera on?", "",
                                                      "Turn on", "Later",
                                                      CustomMessageBox::InfoIcon),
              c.result)
        << c.what;
  }
}

TEST_F(CustomMessageBoxTest, AddedButtonAcceptsAndIsReported) {
  // The empty OK text omits the standard accept button, which leaves the red button as the only
  // one that accepts.
  CustomMessageBox box(&parent_, "Remove Ann?", "", "", "Cancel", QIcon());
  QPushButton* red = CustomMessageBox::redButton("Remove");
  box.addButton(red);
  EXPECT_TRUE(UiTool::hasCssClass(red, "message-box-red-button"));
  EXPECT_EQ(red->minimumSize(), QSize(80, 26));
  // Queued before exec() for the same reason as in WhenShown(), but aimed straight at the button.
  QTimer::singleShot(0, red, &QPushButton::click);
  EXPECT_EQ(box.exec(), 1);
  EXPECT_EQ(box.clickedButton(), red);
}

TEST_F(CustomMessageBoxTest, WithoutParentReturnsAtOnceAndDeletesItselfOnClose) {
  EXPECT_EQ(CustomMessageBox::showNormalMessageBox(nullptr, "Network lost", "", "OK"), -1);
  QPointer<CustomMessageBox> box;
  // The static function returns a number and no pointer, so the box has to be found among the
  // top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* b = qobject_cast<CustomMessageBox*>(w))
      box = b;
  }
  ASSERT_FALSE(box.isNull());
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->isModal());
  EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
  box->close();
  // Delete-on-close only posts a deferred deletion. No event loop runs here, so the test delivers
  // it by hand before checking the pointer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(box.isNull());
  EXPECT_EQ(CustomMessageBox::showOKMessageBox(nullptr, "x"), -1);
  EXPECT_EQ(CustomMessageBox::showIKnowMessageBox(nullptr, "x"), -1);
  // Removes the two boxes just opened, which nobody closes. topLevelWidgets() returns a list of
  // its own, so deleting widgets does not disturb the loop.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<CustomMessageBox*>(w))
      delete w;
  }
}

// The box's parent goes while the box runs (a list rebuilt, a window
// closed under it): the box goes with it, and the answer is "cancelled".
TEST_F(CustomMessageBoxTest, AParentDeletedWhileTheBoxRunsTakesTheBoxAndCancels) {
  const struct {
    const char* what;
    std::function<int(QWidget*)> show;
  } cases[] = {
      {"normal",
       [](QWidget* p) {
         return CustomMessageBox::showNormalMessageBox(p, "Limit reached", "", "Disable", "Not now",
                                                       CustomMessageBox::InfoIcon);
       }},
      {"OK", [](QWidget* p) { return CustomMessageBox::showOKMessageBox(p, "Join failed"); }},
      {"middle title",
       [](QWidget* p) {
         return CustomMessageBox::showMiddleTitleTextMessageBox(p, "Quit meeting", "Join again later",
                                                                "OK", "", CustomMessageBox::InfoIcon);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QPointer<QWidget> parent = new QWidget();
    parent->show();
    QPointer<CustomMessageBox> shown;
    // Capturing locals by reference works because the action runs inside c.show() below, while
    // they still exist.
    WhenShown([&](CustomMessageBox* b) {
      shown = b;
      EXPECT_EQ(parent.data(), b->parentWidget());
      // Deletes the box too, as a child of this parent, in the middle of its own modal run.
      delete parent.data();
    });
    // The call has to return normally after the box has gone, with 0 as for a cancelled one.
    EXPECT_EQ(c.show(parent.data()), 0);
    EXPECT_TRUE(parent.isNull());
    EXPECT_TRUE(shown.isNull());
  }
}

// A box of one's own: read while it stands, deleted after.
TEST_F(CustomMessageBoxTest, AnOwnedModalBoxIsReadOnlyWhenAnswered) {
  QPointer<QWidget> parent = new QWidget();
  QPointer<CustomMessageBox> box = new CustomMessageBox(parent, "Mute all", "", "Mute", "Cancel", QIcon());
  // Deleted by the call, not on close.
  box->setAttribute(Qt::WA_DeleteOnClose);
  QAbstractButton* clicked = nullptr;
  int reads = 0;
  WhenShown([](CustomMessageBox* b) { OkButton(b)->click(); });
  // The callback runs after the answer but before the box is deleted, the one moment when
  // clickedButton() can still be read.
  EXPECT_EQ(ExecOwnedModal(box, [&] {
              ++reads;
              clicked = box->clickedButton();
            }),
            1);
  EXPECT_EQ(1, reads);
  // Only compared with null: the button died with its box, so the pointer must not be followed.
  EXPECT_NE(nullptr, clicked);
  EXPECT_TRUE(box.isNull());

  box = new CustomMessageBox(parent, "Mute all", "", "Mute", "Cancel", QIcon());
  WhenShown([&](CustomMessageBox*) { delete parent.data(); });
  // With the box gone there is nothing to read, so the callback is skipped and the count stays at
  // 1.
  EXPECT_EQ(ExecOwnedModal(box, [&] { ++reads; }), QDialog::Rejected);
  EXPECT_EQ(1, reads);
  EXPECT_TRUE(box.isNull());
}

TEST_F(CustomMessageBoxTest, OkAndGetItButtonsAreTranslated) {
  QTranslator translator;
  ASSERT_TRUE(translator.load("translations/zh_CN/zuv_zh.qm", ":/"));
  // Installed before the box is made, because the static functions call tr() for the button text
  // at the moment they run.
  QCoreApplication::installTranslator(&translator);
  QString ok_text;
  WhenShown([&](CustomMessageBox* b) {
    ok_text = OkButton(b)->text();
    EXPECT_EQ(CancelButton(b), nullptr);
    OkButton(b)->click();
  });
  EXPECT_EQ(CustomMessageBox::showOKMessageBox(&parent_, "Join failed"), 1);
  EXPECT_EQ(ok_text, QString::fromUtf8("确定"));
  WhenShown([&](CustomMessageBox* b) {
    ok_text = OkButton(b)->text();
    OkButton(b)->click();
  });
  EXPECT_EQ(CustomMessageBox::showIKnowMessageBox(&parent_, "Removed"), 1);
  EXPECT_EQ(ok_text, QString::fromUtf8("我知道了"));
  // Keeps the translation from reaching later tests.
  QCoreApplication::removeTranslator(&translator);
}

TEST_F(CustomMessageBoxTest, MiddleTitleBoxShowsTitleAndGreyTextOnly) {
  WhenShown([](CustomMessageBox* b) {
    EXPECT_EQ(Title(b)->text(), "Reminder");
    // The function passes an empty main text, so this label is never created.
    EXPECT_EQ(TextLabel(b), nullptr);
    ASSERT_NE(InformativeLabel(b), nullptr);
    EXPECT_EQ(InformativeLabel(b)->text(), "The host removed you from the meeting");
    EXPECT_EQ(TextLayout(b)->contentsMargins(), QMargins(0, 10, 0, 0));
    OkButton(b)->click();
  });
  // Modal even without a parent.
  EXPECT_EQ(CustomMessageBox::showMiddleTitleTextMessageBox(
                nullptr, "Reminder", "The host removed you from the meeting", "OK", "",
                CustomMessageBox::InfoIcon),
            1);
}

TEST_F(CustomMessageBoxTest, FixedSizeAndPlainTextWhateverTheText) {
  // Markup in one text and 300 characters without a space in the other: neither may change the
  // size or the text format.
  CustomMessageBox box(&parent_, QString(40, 'w') + " <a href=\"http://x\">link</a>",
                       QString(300, 'x'), "OK", "Cancel", QIcon());
  EXPECT_EQ(box.size(), QSize(438, 178));
  EXPECT_EQ(box.minimumSize(), box.maximumSize());
  EXPECT_EQ(TextLabel(&box)->textFormat(), Qt::PlainText);
  EXPECT_FALSE(TextLabel(&box)->openExternalLinks());
  EXPECT_TRUE(TextLabel(&box)->wordWrap());
  EXPECT_TRUE(UiTool::hasCssClass(OkButton(&box), "message-box-ok-button"));
  EXPECT_TRUE(UiTool::hasCssClass(CancelButton(&box), "message-box-cancel-button"));
}

TEST_F(CustomMessageBoxTest, DraggedByItsSurface) {
  CustomMessageBox box(nullptr, "Drag me", "", "OK", "", QIcon());
  box.move(100, 100);
  box.show();
  ui_test::SendMouse(&box, QEvent::MouseButtonPress, QPoint(200, 120));
  QMouseEvent move(QEvent::MouseMove, QPoint(200, 120), QPoint(400, 260), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  // Pressed at (200, 120) inside the box, with the pointer now at global (400, 260): 400 - 200 and
  // 260 - 120 give the new corner (200, 140).
  QApplication::sendEvent(&box, &move);
  EXPECT_EQ(box.pos(), QPoint(200, 140));
  ui_test::SendMouse(&box, QEvent::MouseButtonRelease, QPoint(200, 120));
  QMouseEvent later(QEvent::MouseMove, QPoint(10, 10), QPoint(0, 0), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  // If the release had not ended the drag, this move to (0, 0) would put the box at (-200, -120).
  QApplication::sendEvent(&box, &later);
  EXPECT_EQ(box.pos(), QPoint(200, 140));
}

TEST_F(CustomMessageBoxTest, LooksDarkAndRounded) {
  // The sheet applies to the whole application. Both boxes live in inner blocks, so they are gone
  // before it is reset at the end.
  qApp->setStyleSheet(ui_test::DarkStyleSheet());
  {
    CustomMessageBox box(&parent_, "Allow Ann to speak?", "Ann asked to turn the mic on",
                         "Allow", "Ignore", QIcon(":/icons/common/tips_info.svg"));
    box.setWindowTitle("Request to speak");
    box.show();
    const QImage image = ui_test::SaveGrab(&box, "message_box");
    // The image is measured in device pixels. Its width already is, but the logical height 60 must
    // be scaled: at a ratio of 2 the row is 120.
    const QColor body = image.pixelColor(image.width() / 2, 60 * image.devicePixelRatio());
    EXPECT_EQ(body, QColor(50, 50, 50));
    // Outside the rounded corner the translucent background shows.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  }
  {
    CustomMessageBox box(&parent_, "", "Sharing failed, try again later", "OK", "",
                         QIcon(":/icons/common/tips_info.svg"));
    box.setWindowTitle("Reminder");
    box.show();
    ui_test::SaveGrab(&box, "message_box_middle_title");
  }
  qApp->setStyleSheet(QString());
}

}  // namespace
