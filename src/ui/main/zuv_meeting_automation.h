// Drives the meeting windows without a user, for the demo and the
// end-to-end tests: saves pictures of each window, starts a screen or a
// document share, turns the presented document's pages and sends the
// host's controls, each at a time the script gives.
//
// Only a program started with the automation switch ("--automation", see
// main/run_args.h; the stand-in main client passes it) makes one; a program a person
// starts reads none of these variables and does none of this:
//
//   LUMORA_WINDOW_GRAB_DIR=/tmp/shots   pictures into this (existing) folder,
//   LUMORA_WINDOW_GRAB_NAME=ada           named ada-0001.png, ...
//   LUMORA_WINDOW_GRAB_SECONDS=3          every 3 s (1..3600)
//   LUMORA_SHARE_SCREEN_AFTER_SECONDS=10  the whole screen, 10 s after the
//                                         window first shows (0..3600)
//   LUMORA_SHARE_DOCUMENT_AFTER_SECONDS=10  the picker's document, likewise
//   LUMORA_SHARE_DOCUMENT_TURN_SECONDS=6  the presenter's next page every 6 s
//   LUMORA_HOST_CONTROLS=12:4:3:10,...    SECONDS:TYPE:SUBTYPE:SCENE, as the
//                                         host, against every other member
//
// The script is read once, when the automation is made. The automation
// watches the application's events for the first show of a meeting window
// and of a presenter's document layout; neither knows of it.
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_MEETING_AUTOMATION_H_
#define UI_MAIN_ZUV_MEETING_AUTOMATION_H_

#include <stdint.h>

#include <vector>

#include <QObject>
#include <QProcessEnvironment>
#include <QString>

namespace zuv {

class ZuvVoipDocumentLayout;
class ZuvVoipMeetingMainWindow;

struct MeetingAutomationScript {
  struct HostControl {
    int seconds = 0;
    uint32_t type = 0;
    uint32_t subtype = 0;
    int32_t scene = 0;
  };

  static constexpr int kNever = -1;

  QString grabFolder;  // empty: no pictures
  QString grabName;
  int grabSeconds = 3;
  int shareScreenAfterSeconds = kNever;
  int shareDocumentAfterSeconds = kNever;
  int turnPagesSeconds = kNever;  // kNever or 1..3600
  std::vector<HostControl> hostControls;

  // The script |environment| holds; values out of range or malformed are
  // logged and left out.
  static MeetingAutomationScript FromEnvironment(const QProcessEnvironment& environment);
};

class ZuvMeetingAutomation final : public QObject {
 public:
  // Watches |application|'s events; lives as long as |application|.
  ZuvMeetingAutomation(const MeetingAutomationScript& script, QObject* application);
  ZuvMeetingAutomation(const ZuvMeetingAutomation&) = delete;
  ZuvMeetingAutomation& operator=(const ZuvMeetingAutomation&) = delete;

  const MeetingAutomationScript& script() const { return script_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void driveWindow(ZuvVoipMeetingMainWindow* window);
  void turnPages(ZuvVoipDocumentLayout* layout);
  void scheduleHostControl(ZuvVoipMeetingMainWindow* window, const MeetingAutomationScript::HostControl& step);

  const MeetingAutomationScript script_;
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_MEETING_AUTOMATION_H_
