// service::ServiceNotifier: the profile's event list between its services.
// One service registers a callback for an integer event type; another
// notifies that type with a pointer to details whose meaning the type fixes.
//
//   // The meeting service, for meeting control messages:
//   context->GetServiceNotifier()->Register(
//       1001, base::Bind(&MeetingService::OnControlMessage, AsWeakPtr()));
//
//   // The meeting message service, for each synced message:
//   notifier->Notify(1001, &message);   // |message| lives through the call
//
// Registrations are shared records: the list keeps one reference and the
// registrant gets another, which it may keep or drop (the registration
// lasts as long as the notifier either way). Setting a record's |removed|
// ends it: it is skipped, and dropped from the list when the notification
// pass that sees it ends (the outermost one, when passes nest).
// Callbacks run in order of registration; one registered during a pass
// runs in that same pass when its type matches.
//
// Event types: 1001, 1002, 1003 synced meeting messages (details: the
// message record), 1010 logout starts (details: an empty value).
//
// Threading: client thread 0 only; no lock.

#ifndef COMMON_SERVICE_SERVICE_NOTIFIER_H_
#define COMMON_SERVICE_SERVICE_NOTIFIER_H_

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <memory>

#include "base/callback.h"
#include "base/macros.h"

namespace service {

class ServiceNotifier final {
 public:
  struct Record;
  // Gets its own record and the details.
  using Callback = base::Callback<void(const std::shared_ptr<Record>&, const void*)>;

  struct Record {
    Record(int32_t type, const Callback& callback) : type(type), callback(callback) {}

    const int32_t type;
    bool removed = false;
    const Callback callback;
  };

  ServiceNotifier();
  // Drops the list's references.
  ~ServiceNotifier();

  std::shared_ptr<Record> Register(int type, const Callback& callback);
  // Runs the callback of every live record of |type|; nothing for a type
  // without registrations.
  void Notify(int type, const void* details);

  // Records in the list, removed ones that wait for the end of a pass
  // included.
  size_t record_count() const { return records_.size(); }

 private:
  void PurgeRemoved();

  std::list<std::shared_ptr<Record>> records_;
  int notify_depth_ = 0;
  bool purge_pending_ = false;

  DISALLOW_COPY_AND_ASSIGN(ServiceNotifier);
};

}  // namespace service

#endif  // COMMON_SERVICE_SERVICE_NOTIFIER_H_
