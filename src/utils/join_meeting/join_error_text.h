// What a failed join shows for its error code: the server's meeting codes
// (18900 to 18950 and -65000000 to -65000022) have texts of their own,
// codes 1 to 9 and 11 are network failures shown in a message box, and
// every other code shows "Meeting error". The texts are translated in the
// context "QObject".
//
//   zuv::JoinErrorText shown = zuv::JoinErrorTextForCode(code);
//   if (shown.message_box) ... else ...
//
// Threading: any thread once the application's translators are installed.

#ifndef UTILS_JOIN_MEETING_JOIN_ERROR_TEXT_H_
#define UTILS_JOIN_MEETING_JOIN_ERROR_TEXT_H_

#include <QString>

namespace zuv {

struct JoinErrorText {
  QString text;
  // A message box with one OK button rather than a toast tip.
  bool message_box = false;
};

JoinErrorText JoinErrorTextForCode(int code);

}  // namespace zuv

#endif  // UTILS_JOIN_MEETING_JOIN_ERROR_TEXT_H_
