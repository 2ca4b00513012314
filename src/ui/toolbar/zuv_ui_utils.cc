#include "ui/toolbar/zuv_ui_utils.h"

#include <chrono>

#include <QAbstractButton>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "model/current_login.h"
#include "ui/widgets/custom_message_box.h"
#include "ui/widgets/owned_modal.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {

namespace {

std::function<int(const UiUtils::Box&)>& BoxHook() {
  static std::function<int(const UiUtils::Box&)> hook;
  return hook;
}

constexpr int kShareState = 1;
constexpr int kScreenState = 2;

}  // namespace

// static
void UiUtils::setMessageBoxHookForTesting(std::function<int(const Box&)> hook) {
  BoxHook() = std::move(hook);
}

// static
int UiUtils::RunMessageBox(const Box& box) {
  if (BoxHook())
    return BoxHook()(box);
  return CustomMessageBox::showNormalMessageBox(box.parent, box.title, box.body, box.ok, box.cancel,
                                                static_cast<CustomMessageBox::IconType>(box.icon));
}

// static
QSize UiUtils::GetWindowDefaultSize(ZuvMainLayoutShowType type, QWidget* widget) {
  QSize size;
  switch (type) {
    case kScreenSharing:
    case kDocPresentation:
    case kDocLoading:
      size = QSize(1008, 684);
      break;
    case kInMeeting: {
      meeting::MeetingService* service = GetCurrentMeetingInterface();
      std::shared_ptr<meeting::MeetingInfo> info = service ? service->GetMeetingInfo() : nullptr;
      size = info && info->meeting_type != 0 ? QSize(903, 720) : QSize(572, 690);
      break;
    }
    case kMeetingNotStarted:
      size = QSize(572, 690);
      break;
    default:
      return QSize(-1, -1);
  }
  QScreen* screen = widget ? widget->screen() : nullptr;
  if (screen && size.height() > screen->availableSize().height())
    size.setHeight(screen->availableSize().height());
  return size;
}

// static
ZuvMainLayoutShowType UiUtils::GetWindowShowType() {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  const int state = service ? service->CurrentShareState() : 0;
  if (state == kShareState)
    return kDocPresentation;
  if (state == kScreenState)
    return kScreenSharing;
  return kInMeeting;
}

// static
bool UiUtils::ShowPVControlRespResultMsg(QWidget* parent, const meeting::cgi::pb::PVControlResp& resp) {
  if (resp.result_type() == 1 || !resp.has_result_msg() || resp.result_msg().empty())
    return false;
  Box box;
  box.parent = parent;
  // The server's text may have a translation of its own.
  const QByteArray text = QByteArray::fromStdString(resp.result_msg());
  box.title = QCoreApplication::translate("QObject", text.constData());
  box.ok = QCoreApplication::translate("QObject", "OK");
  box.icon = CustomMessageBox::InfoIcon;
  RunMessageBox(box);
  return true;
}

// static
bool UiUtils::ShowPVControlRespResultType(QWidget* parent, const QString& text) {
  if (text.isEmpty())
    return false;
  Box box;
  box.parent = parent;
  box.title = text;
  box.ok = tr("Get it");
  box.icon = CustomMessageBox::InfoIcon;
  RunMessageBox(box);
  return true;
}

// static
int UiUtils::showQuitMeetingMessageBox(QWidget* parent, std::shared_ptr<meeting::MeetingInfo>& meeting) {
  const bool host = meeting && meeting->conference.presenter_vid() == login::GetCurrentLoginVid();
  const QString end = tr("End meeting");
  const QString transfer = tr("Transfer host role and quit");
  if (BoxHook()) {
    Box box;
    box.parent = parent;
    box.title = tr("End the meeting?");
    box.body = host ? tr("If only the host wants to quit the meeting, the host role must be "
                         "transferred to other members first.")
                    : QString();
    box.cancel = tr("Cancel");
    // The hook answers with the chosen button: 1 transfer, 0 end, other: cancel.
    const int chosen = BoxHook()(box);
    return chosen == 1 && host ? 1 : chosen == 0 ? 0 : 2;
  }
  auto* box = new CustomMessageBox(
      parent, tr("End the meeting?"),
      host ? tr("If only the host wants to quit the meeting, the host role must be "
                "transferred to other members first.")
           : QString(),
      QString(), tr("Cancel"), QIcon());
  QPushButton* endButton = CustomMessageBox::redButton(end);
  box->addButton(endButton);
  QPushButton* transferButton = nullptr;
  if (host) {
    transferButton = CustomMessageBox::redBorderButton(transfer);
    box->addButton(transferButton);
  }
  QAbstractButton* clicked = nullptr;
  if (ExecOwnedModal(box, [&] { clicked = box->clickedButton(); }) != 1)
    return 2;
  if (transferButton && clicked == transferButton)
    return 1;
  if (clicked == endButton)
    return 0;
  return 2;
}

// static
QString UiUtils::selectFileForShareDocument(QWidget* parent) {
  auto* dialog = new QFileDialog(parent, QString());
  dialog->setDirectory(QStringLiteral("."));
  dialog->setNameFilter(tr("All Files") +
                        QStringLiteral("(*.doc *.docx *.xls *.xlsx *.ppt *.pptx *.png *.jpg *.jpeg "
                                       "*.bmp *.pdf *.txt)"));
  QStringList chosen;
  if (ExecOwnedModal(dialog, [&] { chosen = dialog->selectedFiles(); }) != QDialog::Accepted ||
      chosen.isEmpty())
    return QString();
  return chosen.first();
}

// static
QPoint UiUtils::Get96DpiCursorPos(double scale) {
  QPoint pos = QCursor::pos();
  QScreen* screen = QGuiApplication::screenAt(pos);
  if (screen && screen != QGuiApplication::primaryScreen() && scale != 0) {
    pos = QPoint(static_cast<int>(pos.x() / scale), static_cast<int>(pos.y() / scale));
  }
  return pos;
}

int64_t timeSinceEpochMillisec() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1000;
}

}  // namespace zuv
