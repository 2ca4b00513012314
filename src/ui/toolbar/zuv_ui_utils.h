// The meeting windows' shared helpers: the main window's default size per
// layout, the boxes that explain a PV control answer, the quit question,
// the document picker and the cursor position, and the wall clock.
//
//   QSize size = zuv::UiUtils::GetWindowDefaultSize(zuv::ZuvMainLayoutShowType::kInMeeting, window);
//   if (!zuv::UiUtils::ShowPVControlRespResultMsg(toolbar, resp))
//     zuv::UiUtils::ShowPVControlRespResultType(toolbar, tr("..."));
//
// Every box goes through RunMessageBox, which tests may replace.
//
// Threading: the Qt main thread only (timeSinceEpochMillisec: any).

#ifndef UI_TOOLBAR_ZUV_UI_UTILS_H_
#define UI_TOOLBAR_ZUV_UI_UTILS_H_

#include <stdint.h>

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

namespace meeting {
struct MeetingInfo;
namespace cgi {
namespace pb {
class PVControlResp;
}  // namespace pb
}  // namespace cgi
}  // namespace meeting

namespace zuv {

enum ZuvMainLayoutShowType {
  kMeetingNotStarted = 0,
  kInMeeting = 1,
  kScreenSharing = 2,
  kDocPresentation = 3,
  kDocLoading = 4,
};

class UiUtils {
  Q_DECLARE_TR_FUNCTIONS(zuv::UiUtils)

 public:
  // What a box shows; |icon| 1 is the information icon, 0 none.
  struct Box {
    QWidget* parent = nullptr;
    QString title;
    QString body;
    QString ok;
    QString cancel;
    int icon = 0;
  };
  // Replaces every box of this file and of the panels that use RunMessageBox
  // by |hook|, which returns the box's result (1 the first button); an
  // empty hook restores the real boxes.
  static void setMessageBoxHookForTesting(std::function<int(const Box&)> hook);
  // Runs |box| modally; 1 when its first button closed it.
  static int RunMessageBox(const Box& box);

  static QSize GetWindowDefaultSize(ZuvMainLayoutShowType type, QWidget* widget);
  static ZuvMainLayoutShowType GetWindowShowType();
  // The server's own refusal text, unless the request was granted; true
  // when a box was shown.
  static bool ShowPVControlRespResultMsg(QWidget* parent, const meeting::cgi::pb::PVControlResp& resp);
  // |text| with the single button "Get it"; false for an empty text.
  static bool ShowPVControlRespResultType(QWidget* parent, const QString& text);
  // 0 end the meeting, 1 transfer the host role and quit, 2 cancelled.
  static int showQuitMeetingMessageBox(QWidget* parent, std::shared_ptr<meeting::MeetingInfo>& meeting);
  // The picked path, or empty.
  static QString selectFileForShareDocument(QWidget* parent);
  static QPoint Get96DpiCursorPos(double scale);
};

// Milliseconds since 1970-01-01 00:00 UTC.
int64_t timeSinceEpochMillisec();

}  // namespace zuv

#endif  // UI_TOOLBAR_ZUV_UI_UTILS_H_
