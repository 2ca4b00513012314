// The end-meeting dialog: what each role shows, the result of each way out,
// the padding by catalogue, and dragging by the background only.

#include "ui/main/zuv_voip_exit_window.h"

#include <functional>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"

namespace zuv {
namespace {

// Runs |act| on the dialog once its exec() loop runs, and returns exec()'s
// result.
int ExecWith(ZuvVoipExitWindow* dialog, const std::function<void(ZuvVoipExitWindow*)>& act) {
  QPointer<ZuvVoipExitWindow> guard(dialog);
  QTimer::singleShot(0, dialog, [guard, act] {
    if (guard)
      act(guard.data());
  });
  return dialog->exec();
}

TEST(ZuvVoipExitWindowTest, EachWayOutEndsExecWithItsResult) {
  struct Case {
    const char* name;
    std::function<void(ZuvVoipExitWindow*)> act;
    int result;
  };
  const Case cases[] = {
      {"close button", [](ZuvVoipExitWindow* d) { d->closeButton()->click(); }, -1},
      {"cancel", [](ZuvVoipExitWindow* d) { d->cancelButton()->click(); }, -1},
      {"escape",
       [](ZuvVoipExitWindow* d) {
         QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(d, &key);
       },
       -1},
      // The window manager's close (Alt+F4) and QDialog's own reject()
      // stay: 0 would end the meeting for everybody.
      {"window manager close",
       [](ZuvVoipExitWindow* d) {
         QCloseEvent close;
         QApplication::sendEvent(d->windowHandle(), &close);
       },
       -1},
      {"reject", [](ZuvVoipExitWindow* d) { d->reject(); }, -1},
      {"end meeting", [](ZuvVoipExitWindow* d) { d->exitButton()->click(); }, 0},
      {"transfer", [](ZuvVoipExitWindow* d) { d->transferButton()->click(); }, 1},
  };
  QWidget parent;
  for (const Case& c : cases) {
    auto* dialog = new ZuvVoipExitWindow(&parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ZuvVoipExitWindow> guard(dialog);
    EXPECT_EQ(c.result, ExecWith(dialog, c.act)) << c.name;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << c.name << ": deleted on close";
  }
}

// What the main window acts on: the choice is "stay" however the loop
// ended, unless one of the two leaving buttons was pressed. A quit of the
// application ends the dialog's loop too; exec() then gives the result it
// started with, 0, which is no answer. Each row runs inside the
// application's own loop, as in the program.
TEST(ZuvVoipExitWindowTest, OnlyTheTwoLeavingButtonsChangeTheChoice) {
  constexpr int kLoopGoesOn = 77;
  struct Case {
    const char* name;
    std::function<void(ZuvVoipExitWindow*)> act;
    ZuvVoipExitWindow::Choice choice;
    int loop;  // what ends the application's loop
  };
  const Case cases[] = {
      {"QCoreApplication::exit", [](ZuvVoipExitWindow*) { QCoreApplication::exit(3); },
       ZuvVoipExitWindow::kStay, 3},
      {"QCoreApplication::quit", [](ZuvVoipExitWindow*) { QCoreApplication::quit(); },
       ZuvVoipExitWindow::kStay, 0},
      {"hide", [](ZuvVoipExitWindow* d) { d->hide(); }, ZuvVoipExitWindow::kStay, kLoopGoesOn},
      {"window manager close",
       [](ZuvVoipExitWindow* d) {
         QCloseEvent close;
         QApplication::sendEvent(d->windowHandle(), &close);
       },
       ZuvVoipExitWindow::kStay, kLoopGoesOn},
      {"close()", [](ZuvVoipExitWindow* d) { d->close(); }, ZuvVoipExitWindow::kStay, kLoopGoesOn},
      {"escape",
       [](ZuvVoipExitWindow* d) {
         QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(d, &key);
       },
       ZuvVoipExitWindow::kStay, kLoopGoesOn},
      {"close button", [](ZuvVoipExitWindow* d) { d->closeButton()->click(); },
       ZuvVoipExitWindow::kStay, kLoopGoesOn},
      {"cancel", [](ZuvVoipExitWindow* d) { d->cancelButton()->click(); },
       ZuvVoipExitWindow::kStay, kLoopGoesOn},
      {"end meeting", [](ZuvVoipExitWindow* d) { d->exitButton()->click(); },
       ZuvVoipExitWindow::kEndForAll, kLoopGoesOn},
      {"transfer", [](ZuvVoipExitWindow* d) { d->transferButton()->click(); },
       ZuvVoipExitWindow::kTransferAndLeave, kLoopGoesOn},
  };
  // A row whose way out fails to end the dialog's loop fails, not hangs.
  constexpr int kTimedOut = 78;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(kTimedOut); });
  QWidget parent;
  for (const Case& c : cases) {
    ZuvVoipExitWindow dialog(&parent);
    deadline.start(60000);
    QTimer::singleShot(0, &dialog, [&dialog, &c] {
      ExecWith(&dialog, c.act);
      if (c.loop == kLoopGoesOn)
        QCoreApplication::exit(kLoopGoesOn);
    });
    EXPECT_EQ(c.loop, QCoreApplication::exec()) << c.name;
    EXPECT_EQ(c.choice, dialog.choice()) << c.name;
  }
}

TEST(ZuvVoipExitWindowTest, TheRoleDecidesWhatShows) {
  ZuvVoipExitWindow full(nullptr);
  full.setRoleType(ZuvVoipExitWindow::kRoleTransfer);
  full.show();
  EXPECT_EQ(QSize(448, 188), full.size());
  EXPECT_TRUE(full.titleLabel()->isVisible());
  EXPECT_TRUE(full.hintLabel()->isVisible());
  EXPECT_TRUE(full.transferButton()->isVisible());
  EXPECT_EQ("End meeting", full.titleLabel()->text());
  EXPECT_EQ("End the meeting?", full.questionLabel()->text());
  // All three buttons fit the fixed width with their whole texts.
  for (QPushButton* b : {full.cancelButton(), full.exitButton(), full.transferButton()})
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
  ui_test::SaveGrab(&full, "exit_window_transfer");

  ZuvVoipExitWindow endOnly(nullptr);
  endOnly.setRoleType(ZuvVoipExitWindow::kRoleEndOnly);
  endOnly.show();
  EXPECT_FALSE(endOnly.titleLabel()->isVisible());
  EXPECT_FALSE(endOnly.hintLabel()->isVisible());
  EXPECT_FALSE(endOnly.transferButton()->isVisible());
  EXPECT_TRUE(endOnly.questionLabel()->isVisible());
  EXPECT_TRUE(endOnly.exitButton()->isVisible());
  EXPECT_TRUE(endOnly.cancelButton()->isVisible());
  EXPECT_TRUE(endOnly.closeButton()->isVisible());
  ui_test::SaveGrab(&endOnly, "exit_window_end_only");
}

// The host role passes while the dialog is open and may come back: the
// dialog shows the caller's notice with one quitting button, then the
// host's dialog of the role it is given again; the buttons' answers stay.
TEST(ZuvVoipExitWindowTest, TheDialogFollowsTheHostRoleMovingAndComingBack) {
  for (ZuvVoipExitWindow::RoleType back :
       {ZuvVoipExitWindow::kRoleTransfer, ZuvVoipExitWindow::kRoleEndOnly}) {
    SCOPED_TRACE(back);
    ZuvVoipExitWindow dialog(nullptr);
    dialog.setRoleType(ZuvVoipExitWindow::kRoleTransfer);
    dialog.show();
    dialog.showRoleMoved("Ada is the host now.", "Quit meeting");
    EXPECT_EQ("Ada is the host now.", dialog.questionLabel()->text());
    EXPECT_EQ("Quit meeting", dialog.exitButton()->text());
    EXPECT_FALSE(dialog.titleLabel()->isVisible());
    EXPECT_FALSE(dialog.hintLabel()->isVisible());
    EXPECT_FALSE(dialog.transferButton()->isVisible());
    EXPECT_TRUE(dialog.cancelButton()->isVisible());
    EXPECT_TRUE(dialog.closeButton()->isVisible());

    dialog.showHostRole(back);
    const bool transfer = back == ZuvVoipExitWindow::kRoleTransfer;
    EXPECT_EQ("End the meeting?", dialog.questionLabel()->text());
    EXPECT_EQ("End meeting", dialog.exitButton()->text());
    EXPECT_EQ(transfer, dialog.titleLabel()->isVisible());
    EXPECT_EQ(transfer, dialog.hintLabel()->isVisible());
    EXPECT_EQ(transfer, dialog.transferButton()->isVisible());
    EXPECT_TRUE(dialog.exitButton()->isVisible());
    dialog.exitButton()->click();
    EXPECT_EQ(ZuvVoipExitWindow::kEndForAll, dialog.choice());
  }
}

TEST(ZuvVoipExitWindowTest, ButtonPaddingFollowsTheCatalogue) {
  {
    ZuvVoipExitWindow untranslated(nullptr);
    for (QPushButton* b : {untranslated.exitButton(), untranslated.transferButton(),
                           untranslated.cancelButton()}) {
      EXPECT_TRUE(b->styleSheet().endsWith("QPushButton { padding-left:8px; padding-right:8px; }"));
    }
  }
  QTranslator catalogue;
  ASSERT_TRUE(catalogue.load("translations/zh_CN/zuv_zh.qm", ":/"));
  QCoreApplication::installTranslator(&catalogue);
  {
    ZuvVoipExitWindow translated(nullptr);
    EXPECT_NE("End meeting", translated.exitButton()->text());
    for (QPushButton* b : {translated.exitButton(), translated.transferButton(),
                           translated.cancelButton()}) {
      EXPECT_TRUE(b->styleSheet().endsWith("QPushButton { padding-left:12px; padding-right:12px; }"));
    }
    translated.show();
    ui_test::SaveGrab(&translated, "exit_window_zh_CN");
  }
  QCoreApplication::removeTranslator(&catalogue);
}

TEST(ZuvVoipExitWindowTest, TheBackgroundDragsAndButtonsClick) {
  ZuvVoipExitWindow dialog(nullptr);
  dialog.move(100, 100);
  dialog.show();
  const QPoint start = dialog.pos();
  // A right press on the background starts nothing.
  ui_test::SendMouse(&dialog, QEvent::MouseButtonPress, QPoint(200, 100), Qt::RightButton);
  ui_test::SendMouse(&dialog, QEvent::MouseMove, QPoint(230, 120), Qt::NoButton);
  EXPECT_EQ(start, dialog.pos());
  ui_test::SendMouse(&dialog, QEvent::MouseButtonRelease, QPoint(230, 120), Qt::RightButton);
  // A left press on the background drags.
  ui_test::SendMouse(&dialog, QEvent::MouseButtonPress, QPoint(200, 100));
  ui_test::SendMouse(&dialog, QEvent::MouseMove, QPoint(230, 120), Qt::NoButton);
  EXPECT_EQ(start + QPoint(30, 20), dialog.pos());
  ui_test::SendMouse(&dialog, QEvent::MouseButtonRelease, QPoint(230, 120));
  const QPoint moved = dialog.pos();
  ui_test::SendMouse(&dialog, QEvent::MouseMove, QPoint(260, 140), Qt::NoButton);
  EXPECT_EQ(moved, dialog.pos());
  // A press on a button clicks it and does not drag.
  int clicks = 0;
  QObject::connect(dialog.cancelButton(), &QPushButton::clicked, [&] { ++clicks; });
  QPushButton* cancel = dialog.cancelButton();
  const QPoint inside = cancel->rect().center();
  ui_test::SendMouse(cancel, QEvent::MouseButtonPress, inside);
  ui_test::SendMouse(cancel, QEvent::MouseMove, inside + QPoint(5, 0), Qt::NoButton);
  ui_test::SendMouse(cancel, QEvent::MouseButtonRelease, inside);
  EXPECT_EQ(moved, dialog.pos());
  EXPECT_EQ(1, clicks);
}

}  // namespace
}  // namespace zuv
