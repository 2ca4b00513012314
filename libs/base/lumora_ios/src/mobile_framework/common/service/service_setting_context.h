// service::ServiceSettingContext: how code that holds a settings service
// reaches the key-value file behind it.
//
//   service::ServiceSettingContext* settings = grand_setting_service;
//   std::string text = settings->storage->GetValue(TypedStorageKey<std::string>("1038"));
//
// Threading: the settings service's thread.

#ifndef COMMON_SERVICE_SERVICE_SETTING_CONTEXT_H_
#define COMMON_SERVICE_SERVICE_SETTING_CONTEXT_H_

class TypedKeyValueStorage;

namespace service {

struct ServiceSettingContext {
  // The service's own storage; set by the service, never null afterwards.
  TypedKeyValueStorage* storage = nullptr;
};

}  // namespace service

#endif  // COMMON_SERVICE_SERVICE_SETTING_CONTEXT_H_
