// The hidden start-up window, a developer window: start-up creates it and
// never shows it. Its buttons ask the main client for the meeting quit
// tips, start a voice meeting with a fixed set of test accounts, and open
// the debug window. The popup DaemonWindow is never created.
//
//   auto* window = new zuv::ZuvMainWindow();
//   window->setAttribute(Qt::WA_DeleteOnClose);
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_MAIN_WINDOW_H_
#define UI_MAIN_ZUV_MAIN_WINDOW_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "logic/voiptalk/meeting/service/meeting_listener.h"
#include "rapidjson/document.h"

class QPushButton;

namespace zuv {

class ZuvMainWindow final : public QMainWindow, public meeting::MeetingListener {
 public:
  ZuvMainWindow();
  ~ZuvMainWindow() override;

  void updateWindowTitle();
  bool hasLogin() const;
  // Nothing is made.
  void createDeamon() {}
  // Without a logged-in account: a notice box; else an immediate meeting
  // with the test accounts.
  void startMeeting(int type);

  // Slots of the buttons.
  void onLogin();
  void onStartAudioMeeting();
  void onStartVideoMeeting();
  void onTestClick();
  void onLoginWindowClose();

  // meeting::MeetingListener:
  void OnIncomingCall(const std::shared_ptr<meeting::MeetingInfo>& info, const std::string& text) override;

  // The accounts an immediate meeting of this window invites.
  static const std::vector<uint64_t>& TestMemberVids();

 private:
  QPushButton* createLoginButton();
  QPushButton* createStartAudioMeetingButton();
  QPushButton* createStartVideoMeetingButton();
  QPushButton* createTestButton();
};

// Reads the main client's answer to "lumora_rwConferenceQuitKey" and logs
// whether the quit tips were read.
void ReadConferenceQuitTips(const rapidjson::Value& reply);

// Leaves the ask window where it is.
void AdjustAskWindowPosition(QWidget* ask_window);

// A popup that nothing creates.
class DaemonWindow final : public QWidget {
 public:
  DaemonWindow();
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_MAIN_WINDOW_H_
