// The notification bus: a sender posts a notification of an integer type
// with a source and details, and every observer registered for that type
// (or for all types, type 0) and that source (or for all sources, the null
// source) is called at once, on the sender's thread.
//
// There is one bus per client thread: the runtime makes the main thread's,
// and each client thread 1 to 9 makes its own when it starts. A
// notification therefore reaches only observers registered on the thread
// where it is posted; a sender that must reach another thread posts a task
// there and notifies again.
//
//   content::NotificationService::current()->Notify(
//       NOTIFICATION_NETWORK_CHANGED, content::Source<NetworkMonitor>(this),
//       content::Details<const NetworkChange>(&change));
//
// Observers register through NotificationRegistrationList.

#ifndef COMMON_NOTIFICATION_NOTIFICATION_SERVICE_H_
#define COMMON_NOTIFICATION_NOTIFICATION_SERVICE_H_

#include "common/notification/notification_details.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_types.h"

namespace content {

class NotificationService {
 public:
  // The calling thread's bus, or null on a thread that has none (any
  // thread that is not a client thread).
  static NotificationService* current();

  // The source that matches every source.
  static NotificationSource AllSources() { return NotificationSource(nullptr); }
  static NotificationDetails NoDetails() { return NotificationDetails(); }

  virtual ~NotificationService() = default;

  // Calls the matching observers of this thread at once. Details must stay
  // valid for the duration of the call.
  virtual void Notify(int type,
                      const NotificationSource& source,
                      const NotificationDetails& details) = 0;
};

}  // namespace content

#endif  // COMMON_NOTIFICATION_NOTIFICATION_SERVICE_H_
