// Placeholders of the account's services and of the meeting side's
// business-service registry, until their areas land (see README.md). Each
// service is a bare service::ServiceBase that keeps the base's empty hooks;
// the registry's reset makes and deletes the two business placeholders as
// the real registry does with its services.

#ifndef COMMON_PLACEHOLDERS_SERVICE_PLACEHOLDERS_H_
#define COMMON_PLACEHOLDERS_SERVICE_PLACEHOLDERS_H_

#include <list>

#include "common/service/service_base.h"

namespace appointment2 {
class appointmentService2 final : public service::ServiceBase {
 public:
  explicit appointmentService2(service::ServiceContext* context) : ServiceBase(context) {}
};
}  // namespace appointment2

namespace meeting {
class MeetingService final : public service::ServiceBase {
 public:
  explicit MeetingService(service::ServiceContext* context) : ServiceBase(context) {}
};
}  // namespace meeting

namespace talk {
class TalkService final : public service::ServiceBase {
 public:
  explicit TalkService(service::ServiceContext* context) : ServiceBase(context) {}
};
}  // namespace talk

class BztFileManager final : public service::ServiceBase {
 public:
  explicit BztFileManager(service::ServiceContext* context) : ServiceBase(context) {}
};

namespace lumora {

// The business services are process-wide: they belong to the profile whose
// registry reset them last.
class BusinissServiceMgr final {
 public:
  // Deletes the current talk and meeting services; with a context makes new
  // ones (talk first) and returns them in that order.
  std::list<service::ServiceBase*> Reset(service::ServiceContext* context);
};

}  // namespace lumora

#endif  // COMMON_PLACEHOLDERS_SERVICE_PLACEHOLDERS_H_
