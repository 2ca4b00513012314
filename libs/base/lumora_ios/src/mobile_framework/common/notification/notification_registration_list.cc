#include "common/notification/notification_registration_list.h"

#include <algorithm>

#include "base/logging.h"
#include "common/notification/notification_service_impl.h"

namespace {

content::NotificationSource SourceOf(uintptr_t key) {
  return content::NotificationSource(reinterpret_cast<const void*>(key));
}

}  // namespace

NotificationRegistrationList::NotificationRegistrationList() {
  // The bus is made by the thread, before any registering object; looking
  // it up here keeps that order visible.
  content::NotificationServiceImpl::current();
}

NotificationRegistrationList::~NotificationRegistrationList() {
  RemoveAll();
}

std::vector<NotificationRegistrationList::Record>::iterator NotificationRegistrationList::Find(
    content::NotificationObserver* observer,
    int type,
    const content::NotificationSource& source) {
  const uintptr_t key = source.map_key();
  return std::find_if(records_.begin(), records_.end(), [&](const Record& record) {
    return record.observer == observer && record.type == type && record.source_key == key;
  });
}

void NotificationRegistrationList::Add(content::NotificationObserver* observer,
                                       int type,
                                       const content::NotificationSource& source) {
  content::NotificationServiceImpl* bus = content::NotificationServiceImpl::current();
  if (!bus) {
    LOG(ERROR) << "notification registration for type " << type
               << " on a thread without a notification service";
    return;
  }
  if (Find(observer, type, source) != records_.end())
    return;
  records_.push_back(Record{observer, type, source.map_key()});
  bus->AddObserver(observer, type, source);
}

void NotificationRegistrationList::Remove(content::NotificationObserver* observer,
                                          int type,
                                          const content::NotificationSource& source) {
  auto it = Find(observer, type, source);
  if (it == records_.end()) {
    LOG(ERROR) << "removing a notification registration that does not exist: type " << type;
    return;
  }
  records_.erase(it);
  if (content::NotificationServiceImpl* bus = content::NotificationServiceImpl::current())
    bus->RemoveObserver(observer, type, source);
}

void NotificationRegistrationList::RemoveAll() {
  if (records_.empty())
    return;
  content::NotificationServiceImpl* bus = content::NotificationServiceImpl::current();
  if (bus) {
    for (const Record& record : records_)
      bus->RemoveObserver(record.observer, record.type, SourceOf(record.source_key));
  } else {
    LOG(ERROR) << records_.size()
               << " notification registrations dropped on a thread without a notification "
                  "service";
  }
  records_.clear();
}

bool NotificationRegistrationList::IsRegistered(content::NotificationObserver* observer,
                                                int type,
                                                const content::NotificationSource& source) const {
  return const_cast<NotificationRegistrationList*>(this)->Find(observer, type, source) !=
         records_.end();
}
