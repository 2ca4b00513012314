#include "utils/join_meeting/join_error_text.h"

#include <QCoreApplication>

namespace zuv {

namespace {

struct CodeText {
  int code;
  const char* text;
};

// The server's codes; the source texts are the catalogues' keys and stay
// as they are, spelling included.
const CodeText kCodeTexts[] = {
    {18900, QT_TRANSLATE_NOOP("QObject", "Incorrect return value")},
    {18920, QT_TRANSLATE_NOOP("QObject", "Meeting disabled")},
    {18921, QT_TRANSLATE_NOOP("QObject", "Other terminals has answered.")},
    {18922, QT_TRANSLATE_NOOP("QObject", "Other terminals has hung up.")},
    {18950, QT_TRANSLATE_NOOP("QObject", "Meeting disabled or mismatched")},
    {-65000000, QT_TRANSLATE_NOOP("QObject", "Meeting full. Failed to join meeting.")},
    {-65000001, QT_TRANSLATE_NOOP("QObject", "Removed from meeting. Failed to join meeting.")},
    {-65000002, QT_TRANSLATE_NOOP("QObject", "Not a member.Failed to join meeting.")},
    {-65000003, QT_TRANSLATE_NOOP("QObject", "Server error")},
    {-65000004, QT_TRANSLATE_NOOP("QObject", "Meeting status exception. Not in progress.")},
    {-65000005, QT_TRANSLATE_NOOP("QObject", "Meeting expired 24 hours")},
    {-65000006, QT_TRANSLATE_NOOP("QObject", "Meeting not started")},
    {-65000007, QT_TRANSLATE_NOOP("QObject", "Meeting ended")},
    {-65000008, QT_TRANSLATE_NOOP("QObject",
                                  "Modifying meeting info has controlled by anti-spam system.")},
    {-65000009, QT_TRANSLATE_NOOP("QObject", "Meeting started. Restrict modification.")},
    {-65000010, QT_TRANSLATE_NOOP("QObject", "Other terminals have been already in the call.")},
    {-65000011, QT_TRANSLATE_NOOP("QObject", "Other terminals have been already in the call.")},
    {-65000012, QT_TRANSLATE_NOOP(
                    "QObject",
                    "The time for scheduled meeting cannot be earlier than the current time.")},
    {-65000013, QT_TRANSLATE_NOOP("QObject", "Block from initiating meeting")},
    {-65000014, QT_TRANSLATE_NOOP("QObject", "Member exceeds limit. Failed to join meeting.")},
    {-65000015, QT_TRANSLATE_NOOP("QObject", "Server error")},
    {-65000016, QT_TRANSLATE_NOOP("QObject", "Meeting name exceeds length limit.")},
    {-65000017, QT_TRANSLATE_NOOP("QObject", "Request failed")},
    {-65000018, QT_TRANSLATE_NOOP("QObject", "Version too low")},
    {-65000019, QT_TRANSLATE_NOOP("QObject", "Exceed attachment amount limit")},
    {-65000020, QT_TRANSLATE_NOOP("QObject", "Incorrect parameter")},
    {-65000021, QT_TRANSLATE_NOOP("QObject", "zfp qiut. Terminal error.")},
    {-65000022, QT_TRANSLATE_NOOP("QObject", "Low version. Control error.")},
};

const char kNetworkText[] =
    QT_TRANSLATE_NOOP("QObject", "Network exception. Check your network connection.");
const char kOtherText[] = QT_TRANSLATE_NOOP("QObject", "Meeting error");

QString Translated(const char* text) {
  return QCoreApplication::translate("QObject", text);
}

}  // namespace

JoinErrorText JoinErrorTextForCode(int code) {
  if ((code >= 1 && code <= 9) || code == 11)
    return {Translated(kNetworkText), true};
  for (const CodeText& entry : kCodeTexts) {
    if (entry.code == code)
      return {Translated(entry.text), false};
  }
  return {Translated(kOtherText), false};
}

}  // namespace zuv
