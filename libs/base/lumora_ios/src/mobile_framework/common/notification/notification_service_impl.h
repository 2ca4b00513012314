// The notification bus of one thread (see notification_service.h).
//
//   content::NotificationServiceImpl bus;   // now the thread's bus
//   bus.AddObserver(&observer, NOTIFICATION_NETWORK_CHANGED,
//                   content::NotificationService::AllSources());
//   bus.Notify(NOTIFICATION_NETWORK_CHANGED, content::Source<Monitor>(&monitor),
//              content::NotificationService::NoDetails());
//
// Delivery calls four groups of observers, in this order, each group only
// when its list exists when the group is reached:
//   1. all types, all sources (skipped when the posted source is null);
//   2. all types, the posted source;
//   3. the posted type, all sources (skipped when the posted source is null);
//   4. the posted type, the posted source.
// Within a group observers are called in order of registration; an observer
// in several matching groups is called once per group.
//
// Changes during a delivery: an observer removed from a list being walked
// is not called afterwards in that pass (its list is compacted, never
// deleted, while it is walked); an observer added to a list being walked is
// called later in the same pass; a notification posted from inside
// Observe() is delivered at once, nested.
//
// Not thread-safe: a bus is used only on its own thread. It does not own
// its observers.

#ifndef COMMON_NOTIFICATION_NOTIFICATION_SERVICE_IMPL_H_
#define COMMON_NOTIFICATION_NOTIFICATION_SERVICE_IMPL_H_

#include <stdint.h>

#include <map>
#include <memory>

#include "base/macros.h"
#include "base/observer_list.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_service.h"

namespace content {

class NotificationServiceImpl final : public NotificationService {
 public:
  // The calling thread's bus, or null.
  static NotificationServiceImpl* current();

  // Becomes the calling thread's bus, replacing the pointer to any earlier
  // one.
  NotificationServiceImpl();
  // Clears the thread's bus pointer and drops every registration.
  ~NotificationServiceImpl() override;

  // Registers |observer| for |type| (0: all types) from |source| (null: all
  // sources). An observer already registered for the pair is not added
  // again. A null observer is a programming error and ends the process.
  void AddObserver(NotificationObserver* observer, int type, const NotificationSource& source);

  // Unregisters |observer| from the pair. A pair that has no registration
  // is reported with an ERROR line and changes nothing.
  void RemoveObserver(NotificationObserver* observer,
                      int type,
                      const NotificationSource& source);

  void Notify(int type,
              const NotificationSource& source,
              const NotificationDetails& details) override;

  // Whether a list exists for the pair (it may be empty while it waits to
  // be dropped).
  bool HasListForTesting(int type, const NotificationSource& source) const;

 private:
  using ObserverList = base::ObserverList<NotificationObserver>;
  using SourceMap = std::map<uintptr_t, std::unique_ptr<ObserverList>>;
  using TypeMap = std::map<int, SourceMap>;

  // The list of the pair, or null.
  ObserverList* FindList(int type, uintptr_t source_key) const;
  // Delivers |type| to the list registered under (|list_type|, |source_key|).
  void NotifyList(int list_type,
                  uintptr_t source_key,
                  int type,
                  const NotificationSource& source,
                  const NotificationDetails& details);

  TypeMap observers_;

  DISALLOW_COPY_AND_ASSIGN(NotificationServiceImpl);
};

}  // namespace content

#endif  // COMMON_NOTIFICATION_NOTIFICATION_SERVICE_IMPL_H_
