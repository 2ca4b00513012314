// One-shot delayed calls of the tile lists (taking a member who left off
// a list a few seconds later), started through one seam so that tests can
// run them in virtual time.
//
//   zuv::StartDelayedCall(3000, this, [this, member] { check(member); });
//
// A call with a |context| is dropped when the context is destroyed first;
// one without runs regardless (bind it weakly yourself). Calls run on the
// Qt main thread, on a coarse timer.
//
// Threading: the Qt main thread only.

#ifndef UI_COMPONENT_DELAYED_CALL_H_
#define UI_COMPONENT_DELAYED_CALL_H_

#include <functional>

class QObject;

namespace zuv {

using DelayedCallStarter =
    std::function<void(int msec, QObject* context, std::function<void()> call)>;

void StartDelayedCall(int msec, QObject* context, std::function<void()> call);

// Replaces how delayed calls are started; an empty starter restores Qt's
// timers. Returns the previous starter.
DelayedCallStarter SetDelayedCallStarterForTesting(DelayedCallStarter starter);

}  // namespace zuv

#endif  // UI_COMPONENT_DELAYED_CALL_H_
