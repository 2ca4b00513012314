/*
 * Starts one-shot calls through a replaceable function held in a single static, and falls back to
 * Qt's coarse timers when that is empty.
 */
#include "ui/component/delayed_call.h"

#include <utility>

#include <QTimer>

namespace zuv {

namespace {

DelayedCallStarter& Starter() {
  static DelayedCallStarter starter;
  return starter;
}

}  // namespace

void StartDelayedCall(int msec, QObject* context, std::function<void()> call) {
  if (Starter()) {
    Starter()(msec, context, std::move(call));
    return;
  }
  if (context)
    QTimer::singleShot(msec, Qt::CoarseTimer, context, std::move(call));
  else
    QTimer::singleShot(msec, Qt::CoarseTimer, std::move(call));
}

DelayedCallStarter SetDelayedCallStarterForTesting(DelayedCallStarter starter) {
  // A moved-from function has no defined content, so the assignment below must follow.
  DelayedCallStarter previous = std::move(Starter());
  Starter() = std::move(starter);
  return previous;
}

}  // namespace zuv
