// Keeps the display awake through the desktop's screen saver service on
// the session bus (org.freedesktop.ScreenSaver: Inhibit / UnInhibit).
// Where no session bus or no such service runs, Inhibit() logs a line and
// holds nothing.
//
//   desktop::DisplaySleepInhibitor inhibitor;
//   inhibitor.Inhibit("lumora-meeting", "Desktop connection active");
//   ...
//   inhibitor.Release();   // also on destruction
//
// Threading: the thread that made the object (Qt D-Bus calls are blocking).

#ifndef DESKTOP_DISPLAY_SLEEP_H_
#define DESKTOP_DISPLAY_SLEEP_H_

#include <stdint.h>

#include <QString>

class QDBusConnection;

namespace desktop {

// The reason the program gives while it keeps the display awake (a call,
// a share, the camera).
constexpr char kDesktopConnectionReason[] = "Desktop connection active";

class DisplaySleepInhibitor {
 public:
  // On the session bus.
  DisplaySleepInhibitor();
  // On the bus named |connection_name| (an existing QDBusConnection); tests
  // pass a private bus.
  explicit DisplaySleepInhibitor(const QString& connection_name);
  ~DisplaySleepInhibitor();
  DisplaySleepInhibitor(const DisplaySleepInhibitor&) = delete;
  DisplaySleepInhibitor& operator=(const DisplaySleepInhibitor&) = delete;

  // True when the service granted the inhibition (or one is held already).
  bool Inhibit(const QString& application, const QString& reason);
  // Gives a held inhibition back; nothing when none is held.
  void Release();
  bool held() const { return held_; }

 private:
  QDBusConnection Bus() const;

  QString connection_name_;
  bool held_ = false;
  uint32_t cookie_ = 0;
};

}  // namespace desktop

#endif  // DESKTOP_DISPLAY_SLEEP_H_
