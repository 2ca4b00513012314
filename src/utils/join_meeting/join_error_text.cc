#include "utils/join_meeting/join_error_text.h"

#include <QCoreApplication>

#include "utils/meeting_utils/error_message.h"

namespace zuv {

namespace {

const char kNetworkText[] =
    QT_TRANSLATE_NOOP("QObject", "Network exception. Check your network connection.");

}  // namespace

JoinErrorText JoinErrorTextForCode(int code) {
  // The transport's own codes: the network is at fault, and a message box
  // says so.
  if ((code >= 1 && code <= 9) || code == 11)
    return {QCoreApplication::translate("QObject", kNetworkText), true};
  // The server's codes share the meeting's error table.
  return {errorMessageText(code), false};
}

}  // namespace zuv
