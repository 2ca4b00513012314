/*
 * Drives showErrorMessage against a real window and inspects the toast it leaves at the bottom
 * position. The fixture installs a host resolver that tells ToastWidget2 which window and which
 * widget to use, and the tests read the result back through toastAt. They cover the table with its
 * fallback, the log line, a translated catalogue and a hidden host widget.
 */
#include "utils/meeting_utils/error_message.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QWidget>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/base/toast_widget2.h"

namespace zuv {
namespace {

class ShowErrorMessageTest : public ::testing::Test {
 protected:
  ShowErrorMessageTest() {
    window_.resize(800, 660);
    // A child of window_, which deletes it. It starts at y = 60 and is 600 high, so it fills the
    // 660 high window below a strip of 60.
    main_widget_ = new QWidget(&window_);
    main_widget_->setGeometry(0, 60, 800, 600);
    window_.show();
    QWidget* window = &window_;
    QWidget* main_widget = main_widget_;
    ToastWidget2::setHostResolver([window, main_widget] {
      return ToastHost{window, main_widget};
    });
  }
  // The resolver holds raw pointers to both widgets, so it is removed here, before the members are
  // destroyed.
  ~ShowErrorMessageTest() override { ToastWidget2::setHostResolver(nullptr); }

  static ToastWidget2* Bottom() { return ToastWidget2::toastAt(ToastWidget2::POSITION_BOTTOM); }

  QWidget window_;
  QWidget* main_widget_ = nullptr;
};

// Expects the English source texts, as this test installs no translator. The last rows probe the
// edges: 18949 lies just before 18950, while -64999999 and -65000023 lie just outside the long run
// of codes.
TEST_F(ShowErrorMessageTest, EveryCodeOfTheTableAndTheRest) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {18900, "Incorrect return value"},
      {18920, "Meeting disabled"},
      {18921, "Other terminals has answered."},
      {18922, "Other terminals has hung up."},
      {18950, "Meeting disabled or mismatched"},
      {-65000000, "Meeting full. Failed to join meeting."},
      {-65000001, "Removed from meeting. Failed to join meeting."},
      {-65000002, "Not a member.Failed to join meeting."},
      {-65000003, "Server error"},
      {-65000004, "Meeting status exception. Not in progress."},
      {-65000005, "Meeting expired 24 hours"},
      {-65000006, "Meeting not started"},
      {-65000007, "Meeting ended"},
      {-65000008, "Modifying meeting info has controlled by anti-spam system."},
      {-65000009, "Meeting started. Restrict modification."},
      {-65000010, "Other terminals have been already in the call."},
      {-65000011, "Other terminals have been already in the call."},
      {-65000012, "The time for scheduled meeting cannot be earlier than the current time."},
      {-65000013, "Block from initiating meeting"},
      {-65000014, "Member exceeds limit. Failed to join meeting."},
      {-65000015, "Server error"},
      {-65000016, "Meeting name exceeds length limit."},
      {-65000017, "Request failed"},
      {-65000018, "Version too low"},
      {-65000019, "Exceed attachment amount limit"},
      {-65000020, "Incorrect parameter"},
      {-65000021, "zfp qiut. Terminal error."},
      {-65000022, "Low version. Control error."},
      // No text of their own.
      {0, "Meeting error"},
      {18923, "Meeting error"},
      {18949, "Meeting error"},
      {-65000023, "Meeting error"},
      {-64999999, "Meeting error"},
  };
  for (const Case& c : cases) {
    showErrorMessage(c.code, "Enter Meeting");
    ToastWidget2* toast = Bottom();
    // Ends the test on a null toast, since the lines below dereference it.
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), QString::fromUtf8(c.text)) << c.code;
    EXPECT_TRUE(toast->isVisible()) << c.code;
    EXPECT_FALSE(toast->hasIcon()) << c.code;
    EXPECT_EQ(toast->anchor(), main_widget_) << c.code;
    EXPECT_EQ(toast->position(), ToastWidget2::POSITION_BOTTOM);
  }
  EXPECT_EQ(ToastWidget2::toastAt(ToastWidget2::POSITION_CENTER), nullptr);
  EXPECT_EQ(ToastWidget2::toastAt(ToastWidget2::POSITION_TOP), nullptr);
}

TEST_F(ShowErrorMessageTest, ContextGoesToTheLogOnly) {
  ScopedLogCapture log;
  // The last character takes three UTF-8 bytes and must come out of the QString and into the log
  // as the same bytes.
  showErrorMessage(-65000014, QString::fromUtf8("Create Meeting \xE4\xBC\x9A"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           "[meeting_utils::ShowErrorMessage] errcode:-65000014 Create Meeting "
                           "\xE4\xBC\x9A"));
  ASSERT_NE(Bottom(), nullptr);
  EXPECT_EQ(Bottom()->text(), "Member exceeds limit. Failed to join meeting.");
}

TEST_F(ShowErrorMessageTest, TranslatedWithTheInstalledCatalogue) {
  QTranslator translator;
  ASSERT_TRUE(translator.load(":/translations/zh_CN/zuv_zh.qm"));
  QCoreApplication::installTranslator(&translator);
  showErrorMessage(-65000007, "Enter Meeting");
  // Copied before the second call changes what the bottom position shows. A missing toast gives an
  // empty string, which fails the comparison instead of crashing.
  const QString shown = Bottom() ? Bottom()->text() : QString();
  showErrorMessage(12345, "Enter Meeting");
  const QString fallback = Bottom() ? Bottom()->text() : QString();
  QCoreApplication::removeTranslator(&translator);
  EXPECT_EQ(shown, QString::fromUtf8("会议已结束"));
  EXPECT_EQ(fallback, QString::fromUtf8("会议错误"));
}

// With the host widget hidden the toast object still exists and can be queried, but it must not be
// visible.
TEST_F(ShowErrorMessageTest, HiddenMeetingWindowShowsNothing) {
  main_widget_->hide();
  showErrorMessage(-65000006, "Subscribe Meeting");
  ASSERT_NE(Bottom(), nullptr);
  EXPECT_FALSE(Bottom()->isVisible());
}

}  // namespace
}  // namespace zuv
