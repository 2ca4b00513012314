#include "common/notification/notification_service_impl.h"

#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/threading/thread_local.h"

namespace content {

namespace {

base::LazyInstance<base::ThreadLocalPointer<NotificationServiceImpl>>::Leaky g_current_bus =
    LAZY_INSTANCE_INITIALIZER;

constexpr uintptr_t kAllSourcesKey = 0;

}  // namespace

// static
NotificationService* NotificationService::current() {
  return NotificationServiceImpl::current();
}

// static
NotificationServiceImpl* NotificationServiceImpl::current() {
  return g_current_bus.Pointer()->Get();
}

NotificationServiceImpl::NotificationServiceImpl() {
  g_current_bus.Pointer()->Set(this);
}

NotificationServiceImpl::~NotificationServiceImpl() {
  if (g_current_bus.Pointer()->Get() == this)
    g_current_bus.Pointer()->Set(nullptr);
  observers_.clear();
}

void NotificationServiceImpl::AddObserver(NotificationObserver* observer,
                                          int type,
                                          const NotificationSource& source) {
  CHECK(observer);
  std::unique_ptr<ObserverList>& list = observers_[type][source.map_key()];
  if (!list)
    list.reset(new ObserverList());
  list->AddObserver(observer);
}

void NotificationServiceImpl::RemoveObserver(NotificationObserver* observer,
                                             int type,
                                             const NotificationSource& source) {
  auto type_it = observers_.find(type);
  SourceMap::iterator source_it;
  if (type_it == observers_.end() ||
      (source_it = type_it->second.find(source.map_key())) == type_it->second.end()) {
    LOG(ERROR) << "removing a notification observer that is not registered: type " << type
               << " source " << source.map_key();
    return;
  }
  ObserverList* list = source_it->second.get();
  list->RemoveObserver(observer);
  // A list being walked keeps its emptied slots until the walk ends, so
  // it never looks empty here while a delivery uses it.
  if (!list->might_have_observers()) {
    type_it->second.erase(source_it);
    if (type_it->second.empty())
      observers_.erase(type_it);
  }
}

NotificationServiceImpl::ObserverList* NotificationServiceImpl::FindList(
    int type,
    uintptr_t source_key) const {
  auto type_it = observers_.find(type);
  if (type_it == observers_.end())
    return nullptr;
  auto source_it = type_it->second.find(source_key);
  return source_it == type_it->second.end() ? nullptr : source_it->second.get();
}

void NotificationServiceImpl::NotifyList(int list_type,
                                         uintptr_t source_key,
                                         int type,
                                         const NotificationSource& source,
                                         const NotificationDetails& details) {
  ObserverList* list = FindList(list_type, source_key);
  if (!list)
    return;
  for (NotificationObserver& observer : *list)
    observer.Observe(type, source, details);
}

void NotificationServiceImpl::Notify(int type,
                                     const NotificationSource& source,
                                     const NotificationDetails& details) {
  const bool all_sources = source.map_key() == kAllSourcesKey;
  // Each group's list is looked up afresh: an earlier group's observer may
  // have removed it.
  if (!all_sources)
    NotifyList(NOTIFICATION_ALL, kAllSourcesKey, type, source, details);
  NotifyList(NOTIFICATION_ALL, source.map_key(), type, source, details);
  if (!all_sources)
    NotifyList(type, kAllSourcesKey, type, source, details);
  NotifyList(type, source.map_key(), type, source, details);
}

bool NotificationServiceImpl::HasListForTesting(int type,
                                                const NotificationSource& source) const {
  return FindList(type, source.map_key()) != nullptr;
}

}  // namespace content
