// The registrations of one object with its thread's notification bus,
// removed all together when the object goes away.
//
//   class JoinWatcher final : public content::NotificationObserver {
//    public:
//     JoinWatcher() {
//       registrations_.Add(this, NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT,
//                          content::NotificationService::AllSources());
//     }
//     void Observe(...) override;
//    private:
//     NotificationRegistrationList registrations_;  // last member
//   };
//
// Each (observer, type, source) is kept once: adding a registration that is
// already there changes nothing, and one removal ends it. Removing a
// registration that does not exist is reported with an ERROR line and
// changes nothing.
//
// Threading: use it on the one client thread whose bus the owner registers
// with, and destroy it there.

#ifndef COMMON_NOTIFICATION_NOTIFICATION_REGISTRATION_LIST_H_
#define COMMON_NOTIFICATION_NOTIFICATION_REGISTRATION_LIST_H_

#include <stdint.h>

#include <vector>

#include "base/macros.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_source.h"

class NotificationRegistrationList final {
 public:
  NotificationRegistrationList();
  // Removes every registration.
  ~NotificationRegistrationList();

  // Registers with the calling thread's bus. On a thread without a bus
  // nothing is registered and an ERROR line says so.
  void Add(content::NotificationObserver* observer,
           int type,
           const content::NotificationSource& source);
  void Remove(content::NotificationObserver* observer,
              int type,
              const content::NotificationSource& source);
  void RemoveAll();

  bool IsEmpty() const { return records_.empty(); }
  bool IsRegistered(content::NotificationObserver* observer,
                    int type,
                    const content::NotificationSource& source) const;

 private:
  struct Record {
    content::NotificationObserver* observer;
    int type;
    uintptr_t source_key;
  };

  std::vector<Record>::iterator Find(content::NotificationObserver* observer,
                                     int type,
                                     const content::NotificationSource& source);

  std::vector<Record> records_;  // in order of registration

  DISALLOW_COPY_AND_ASSIGN(NotificationRegistrationList);
};

#endif  // COMMON_NOTIFICATION_NOTIFICATION_REGISTRATION_LIST_H_
