// The one short notice that a failed meeting request (appointment, room
// creation, adding members, joining) ends in: the request's error code
// turned into a translated text, shown as a toast at the bottom of the
// meeting window so that it never blocks the flow that failed.
//
//   zuv::showErrorMessage(error, QStringLiteral("Enter Meeting"));
//
// |context| names the failed step for the log only; it is never shown.
// Threading: GUI thread only.

#ifndef UTILS_MEETING_UTILS_ERROR_MESSAGE_H_
#define UTILS_MEETING_UTILS_ERROR_MESSAGE_H_

#include <QString>

namespace zuv {

// The translated text for |code| ("Meeting error" for codes without one).
QString errorMessageText(int code);

void showErrorMessage(int code, const QString& context);

}  // namespace zuv

#endif  // UTILS_MEETING_UTILS_ERROR_MESSAGE_H_
