// lumora::BusinissServiceMgr: the meeting side's business-service registry
// as the service manager holds it. It has no state; its Reset belongs to the
// meeting side, which defines it with its registry (the talk service and
// the meeting service), and only that side's ServiceFactory calls it. The
// framework's own factory makes no business services.
//
// Threading: client thread 0, like the service manager.

#ifndef COMMON_SERVICE_BUSINISS_SERVICE_MGR_H_
#define COMMON_SERVICE_BUSINISS_SERVICE_MGR_H_

#include <list>

namespace service {
class ServiceBase;
class ServiceContext;
}  // namespace service

namespace lumora {

class BusinissServiceMgr final {
 public:
  // Deletes the current talk and meeting services; with a context makes new
  // ones (talk first) and returns them in that order.
  std::list<service::ServiceBase*> Reset(service::ServiceContext* context);
};

}  // namespace lumora

#endif  // COMMON_SERVICE_BUSINISS_SERVICE_MGR_H_
