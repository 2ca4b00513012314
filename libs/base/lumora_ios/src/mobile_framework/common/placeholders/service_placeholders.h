// Placeholders of the account's services, until their areas land (see
// README.md). Each service is a bare service::ServiceBase that keeps the
// base's empty hooks.

#ifndef COMMON_PLACEHOLDERS_SERVICE_PLACEHOLDERS_H_
#define COMMON_PLACEHOLDERS_SERVICE_PLACEHOLDERS_H_

#include "common/service/service_base.h"

namespace appointment2 {
class appointmentService2 final : public service::ServiceBase {
 public:
  explicit appointmentService2(service::ServiceContext* context) : ServiceBase(context) {}
};
}  // namespace appointment2

#endif  // COMMON_PLACEHOLDERS_SERVICE_PLACEHOLDERS_H_
