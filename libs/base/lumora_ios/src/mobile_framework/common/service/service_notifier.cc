#include "common/service/service_notifier.h"

namespace service {

ServiceNotifier::ServiceNotifier() = default;

ServiceNotifier::~ServiceNotifier() = default;

std::shared_ptr<ServiceNotifier::Record> ServiceNotifier::Register(int type,
                                                                   const Callback& callback) {
  auto record = std::make_shared<Record>(type, callback);
  records_.push_back(record);
  return record;
}

void ServiceNotifier::Notify(int type, const void* details) {
  ++notify_depth_;
  // Appending keeps list iterators valid, so records registered by a
  // callback are reached in this pass; nothing is unlinked while a pass
  // runs.
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    // Kept alive through its callback, whatever the registrant does.
    const std::shared_ptr<Record> record = *it;
    if (record->type == type && !record->removed)
      record->callback.Run(record, details);
    if (record->removed)
      purge_pending_ = true;
  }
  if (--notify_depth_ == 0 && purge_pending_)
    PurgeRemoved();
}

void ServiceNotifier::PurgeRemoved() {
  purge_pending_ = false;
  records_.remove_if([](const std::shared_ptr<Record>& record) { return record->removed; });
}

}  // namespace service
