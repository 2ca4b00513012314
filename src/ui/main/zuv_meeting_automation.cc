#include "ui/main/zuv_meeting_automation.h"

#include <memory>

#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "model/current_login.h"
#include "model/pv_control.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main/zuv_window_grabber.h"
#include "ui/main_controller/main_controller.h"
#include "ui/share_doc/zuv_voip_document_layout.h"
#include "ui/widgets/floating_scroll_bar.h"

namespace zuv {

namespace {

constexpr int kMaxSeconds = 3600;
// Marks an object the automation already drives: a window or a layout
// shown again gets no second set of timers.
constexpr char kDrivenProperty[] = "lumora_automation_driven";

// The whole seconds |name| holds within [lowest, kMaxSeconds], else kNever
// (logged when the variable is set but unusable).
int SecondsOf(const QProcessEnvironment& environment, const char* name, int lowest) {
  if (!environment.contains(QLatin1String(name)))
    return MeetingAutomationScript::kNever;
  bool ok = false;
  const int seconds = environment.value(QLatin1String(name)).toInt(&ok);
  if (!ok || seconds < lowest || seconds > kMaxSeconds) {
    LOG(ERROR) << "[automation] " << name << ": not a number of seconds in [" << lowest << ", "
               << kMaxSeconds << "]";
    return MeetingAutomationScript::kNever;
  }
  return seconds;
}

std::vector<MeetingAutomationScript::HostControl> HostControlsOf(const QString& script) {
  std::vector<MeetingAutomationScript::HostControl> steps;
  for (const QString& entry : script.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList parts = entry.split(QLatin1Char(':'));
    bool ok[4] = {false, false, false, false};
    MeetingAutomationScript::HostControl step;
    if (parts.size() == 4) {
      step.seconds = parts[0].toInt(&ok[0]);
      step.type = parts[1].toUInt(&ok[1]);
      step.subtype = parts[2].toUInt(&ok[2]);
      step.scene = parts[3].toInt(&ok[3]);
    }
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || step.seconds < 0 || step.seconds > kMaxSeconds) {
      LOG(ERROR) << "[automation] LUMORA_HOST_CONTROLS: bad entry " << entry.toStdString();
      continue;
    }
    steps.push_back(step);
  }
  return steps;
}

bool MarkDriven(QObject* object) {
  if (object->property(kDrivenProperty).toBool())
    return false;
  object->setProperty(kDrivenProperty, true);
  return true;
}

}  // namespace

constexpr int MeetingAutomationScript::kNever;

// static
MeetingAutomationScript MeetingAutomationScript::FromEnvironment(const QProcessEnvironment& environment) {
  MeetingAutomationScript script;
  script.grabFolder = environment.value(QStringLiteral("LUMORA_WINDOW_GRAB_DIR"));
  script.grabName = environment.value(QStringLiteral("LUMORA_WINDOW_GRAB_NAME"));
  const int grabSeconds = SecondsOf(environment, "LUMORA_WINDOW_GRAB_SECONDS", 1);
  if (grabSeconds != kNever)
    script.grabSeconds = grabSeconds;
  script.shareScreenAfterSeconds = SecondsOf(environment, "LUMORA_SHARE_SCREEN_AFTER_SECONDS", 0);
  script.shareDocumentAfterSeconds = SecondsOf(environment, "LUMORA_SHARE_DOCUMENT_AFTER_SECONDS", 0);
  script.turnPagesSeconds = SecondsOf(environment, "LUMORA_SHARE_DOCUMENT_TURN_SECONDS", 1);
  script.hostControls = HostControlsOf(environment.value(QStringLiteral("LUMORA_HOST_CONTROLS")));
  return script;
}

ZuvMeetingAutomation::ZuvMeetingAutomation(const MeetingAutomationScript& script, QObject* application)
    : QObject(application), script_(script) {
  application->installEventFilter(this);
}

bool ZuvMeetingAutomation::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    if (auto* window = qobject_cast<ZuvVoipMeetingMainWindow*>(watched)) {
      if (MarkDriven(window))
        driveWindow(window);
    } else if (auto* layout = qobject_cast<ZuvVoipDocumentLayout*>(watched)) {
      if (layout->isPresenter() && MarkDriven(layout))
        turnPages(layout);
    }
  }
  return QObject::eventFilter(watched, event);
}

void ZuvMeetingAutomation::driveWindow(ZuvVoipMeetingMainWindow* window) {
  // Logged here, not when made: the program's first lines come before its
  // log file exists.
  LOG(WARNING) << "[automation] driving the meeting window: pictures "
               << (script_.grabFolder.isEmpty() ? "no" : "yes") << ", host controls "
               << script_.hostControls.size();
  if (!script_.grabFolder.isEmpty())
    new ZuvWindowGrabber(window, script_.grabFolder, script_.grabName, script_.grabSeconds);
  const std::weak_ptr<MainController> weak = window->controller();
  if (script_.shareDocumentAfterSeconds != MeetingAutomationScript::kNever) {
    LOG(WARNING) << "[automation] presenting a document in " << script_.shareDocumentAfterSeconds << " s";
    QTimer::singleShot(script_.shareDocumentAfterSeconds * 1000, window, [weak] {
      if (std::shared_ptr<MainController> controller = weak.lock())
        controller->shareMyDocument();
    });
  }
  if (script_.shareScreenAfterSeconds != MeetingAutomationScript::kNever) {
    LOG(WARNING) << "[automation] sharing the screen in " << script_.shareScreenAfterSeconds << " s";
    QTimer::singleShot(script_.shareScreenAfterSeconds * 1000, window, [weak] {
      if (std::shared_ptr<MainController> controller = weak.lock())
        controller->shareMyScreen();
    });
  }
  for (const MeetingAutomationScript::HostControl& step : script_.hostControls)
    scheduleHostControl(window, step);
}

void ZuvMeetingAutomation::turnPages(ZuvVoipDocumentLayout* layout) {
  if (script_.turnPagesSeconds == MeetingAutomationScript::kNever)
    return;
  LOG(WARNING) << "[automation] turning the document's pages every " << script_.turnPagesSeconds << " s";
  auto* timer = new QTimer(layout);
  timer->setInterval(script_.turnPagesSeconds * 1000);
  // As a click on the next thumbnail does; the last page ends the turns.
  connect(timer, &QTimer::timeout, layout, [layout, timer] {
    QListWidget* list = layout->thumbnailList();
    const int next = list->currentRow() + 1;
    if (next >= list->count()) {
      timer->stop();
      return;
    }
    list->setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
  });
  timer->start();
}

void ZuvMeetingAutomation::scheduleHostControl(ZuvVoipMeetingMainWindow* window,
                                               const MeetingAutomationScript::HostControl& step) {
  LOG(WARNING) << "[automation] host control " << step.type << "/" << step.subtype << " in " << step.seconds
               << " s";
  const std::weak_ptr<MainController> weak = window->controller();
  QTimer::singleShot(step.seconds * 1000, window, [weak, step] {
    std::shared_ptr<MainController> controller = weak.lock();
    meeting::MeetingService* service = controller ? controller->meetingService() : nullptr;
    if (!service || !controller->meeting().isMePresenter())
      return;
    PvControlInfo info;
    info.control_type = step.type;
    info.subtype = step.subtype;
    info.scene = step.scene;
    for (const auto& member : controller->meeting().meetingMembers()) {
      if (member.first != login::GetCurrentLoginVid())
        info.vids.push_back(member.first);
    }
    LOG(WARNING) << "[automation] host control " << step.type << "/" << step.subtype << " for "
                 << info.vids.size() << " members";
    service->MeetingControl(
        *GetPvControlReq(info),
        base::Bind([](long long error, const std::string&, const meeting::cgi::pb::PVControlResp& resp) {
          LOG(WARNING) << "[automation] host control answered " << error << " result_type:" << resp.result_type();
        }));
  });
}

}  // namespace zuv
