// The observer interface of the notification bus.
//
//   class Heartbeat final : public content::NotificationObserver {
//    public:
//     Heartbeat() {
//       registrations_.Add(this, NOTIFICATION_PROFILE_IO_DATA_TGTINVALID,
//                          content::NotificationService::AllSources());
//     }
//     void Observe(int type, const content::NotificationSource& source,
//                  const content::NotificationDetails& details) override;
//    private:
//     NotificationRegistrationList registrations_;  // unregisters on destruction
//   };
//
// Observe() runs on the thread whose bus the observer registered with.

#ifndef COMMON_NOTIFICATION_NOTIFICATION_OBSERVER_H_
#define COMMON_NOTIFICATION_NOTIFICATION_OBSERVER_H_

namespace content {

class NotificationDetails;
class NotificationSource;

class NotificationObserver {
 public:
  virtual void Observe(int type,
                       const NotificationSource& source,
                       const NotificationDetails& details) = 0;

 protected:
  virtual ~NotificationObserver() = default;
};

}  // namespace content

#endif  // COMMON_NOTIFICATION_NOTIFICATION_OBSERVER_H_
