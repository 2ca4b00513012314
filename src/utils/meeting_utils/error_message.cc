/*
 * Finds the text for an error code by scanning a constant table and translates it at the moment of
 * the call. showErrorMessage logs the code with its context first, then hands just the text from
 * errorMessageText to the toast. The table is the sole data they share, so a new code needs one
 * new row there and nothing else.
 */
#include "utils/meeting_utils/error_message.h"

#include <QObject>

#include "base/logging.h"
#include "ui/base/toast_widget2.h"

namespace zuv {

namespace {

// |text| is the untranslated source literal: QT_TRANSLATE_NOOP marks it for the translation tools
// and leaves the string as it is.
struct CodeText {
  int code;
  const char* text;
};

// Source texts as the catalogues hold them, in the context QObject.
constexpr CodeText kMessages[] = {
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
    {-65000008,
     QT_TRANSLATE_NOOP("QObject", "Modifying meeting info has controlled by anti-spam system.")},
    {-65000009, QT_TRANSLATE_NOOP("QObject", "Meeting started. Restrict modification.")},
    {-65000010, QT_TRANSLATE_NOOP("QObject", "Other terminals have been already in the call.")},
    {-65000011, QT_TRANSLATE_NOOP("QObject", "Other terminals have been already in the call.")},
    {-65000012, QT_TRANSLATE_NOOP("QObject",
                                  "The time for scheduled meeting cannot be earlier than the "
                                  "current time.")},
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

}  // namespace

// The tr() context must match the one in the table, otherwise the catalogue lookup misses and the
// English source is shown.
QString errorMessageText(int code) {
  for (const CodeText& entry : kMessages) {
    if (entry.code == code)
      return QObject::tr(entry.text);
  }
  // Reached by each code without a row, 0 included: 18922 has its own text, 18923 ends here.
  return QObject::tr("Meeting error");
}

void showErrorMessage(int code, const QString& context) {
  // The number is logged because texts can repeat: -65000003 and -65000015 both read "Server
  // error". The temporary from toUtf8() lives until the end of the statement, so its pointer stays
  // valid while it is streamed.
  LOG(WARNING) << "[meeting_utils::ShowErrorMessage] errcode:" << code << " "
               << context.toUtf8().constData();
  ToastWidget2::showTip(errorMessageText(code), ToastWidget2::ICON_NONE,
                        ToastWidget2::POSITION_BOTTOM, false, 20, nullptr);
}

}  // namespace zuv
