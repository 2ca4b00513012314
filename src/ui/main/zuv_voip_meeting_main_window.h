// The meeting main window, as far as the shell uses it: the meeting joiner
// opens it with show options, hands it new options once the room is
// joined, passes it the commands the main client pushes and closes it
// after a failed join. Until the meeting window lands, the build links a
// placeholder implementation (main/placeholders, see README.md): a plain
// window that shows the meeting's topic and state.
//
//   zuv::ZuvVoipMeetingMainWindowShowOptions options{1, meeting_info};
//   auto* window = new zuv::ZuvVoipMeetingMainWindow(options);
//   window->setProcLifeDelegate(app);
//   window->setAttribute(Qt::WA_DeleteOnClose);
//   ...
//   window->didCloseWindow();   // closes it and tells the delegate
//
// Threading: the Qt main thread (client thread 0) only.

#ifndef UI_MAIN_ZUV_VOIP_MEETING_MAIN_WINDOW_H_
#define UI_MAIN_ZUV_VOIP_MEETING_MAIN_WINDOW_H_

#include <map>
#include <memory>
#include <string>

#include <QWidget>

class QLabel;

namespace meeting {
struct MeetingInfo;
}

namespace zuv {

class ProcLifeDelegate;

struct ZuvVoipMeetingMainWindowShowOptions {
  // How the window was asked for; the meeting joiner always sets 1.
  int show_kind = 0;
  std::shared_ptr<meeting::MeetingInfo> meeting_info;
};

class ZuvVoipMeetingMainWindow final : public QWidget {
 public:
  explicit ZuvVoipMeetingMainWindow(const ZuvVoipMeetingMainWindowShowOptions& options,
                                    QWidget* parent = nullptr);
  ~ZuvVoipMeetingMainWindow() override;

  ZuvVoipMeetingMainWindow(const ZuvVoipMeetingMainWindow&) = delete;
  ZuvVoipMeetingMainWindow& operator=(const ZuvVoipMeetingMainWindow&) = delete;

  // Not owned; told when the window closes. May be null.
  void setProcLifeDelegate(ProcLifeDelegate* delegate) { delegate_ = delegate; }

  // Keeps new options, as when the room has been joined.
  void signalNewOptions(const ZuvVoipMeetingMainWindowShowOptions& options);
  // A command the main client pushed, with its arguments.
  void onLumoraInvoke(const std::string& command, const std::map<std::string, std::string>& args);
  // Closes the window and tells the delegate: the meeting ends here.
  void didCloseWindow();

  const ZuvVoipMeetingMainWindowShowOptions& options() const { return options_; }

 protected:
  // Closing the window ends the meeting: the delegate is told.
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowOptions();

  ZuvVoipMeetingMainWindowShowOptions options_;
  ProcLifeDelegate* delegate_ = nullptr;
  QLabel* topic_label_ = nullptr;
  QLabel* state_label_ = nullptr;
  bool closing_ = false;
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_VOIP_MEETING_MAIN_WINDOW_H_
