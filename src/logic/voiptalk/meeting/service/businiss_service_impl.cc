/*
 * Keeps the process's one talk service and one meeting service and remakes them on each reset with
 * a context. Every lumora::BusinissServiceMgr forwards to the same singleton, so a second
 * profile's reset deletes the first profile's pair. Pointers from the getters or from Reset are
 * borrowed and last only until the next reset.
 */
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"

#include "common/service/businiss_service_mgr.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/voipsdk/talk_service.h"

namespace businiss {

// static
BusinissServiceImpl* BusinissServiceImpl::GetInstance() {
  // Never freed: services may still be reset from static teardown paths.
  static BusinissServiceImpl* const instance = new BusinissServiceImpl();
  return instance;
}

BusinissServiceImpl::BusinissServiceImpl() = default;
// Defined here, where both service types are complete. The header only declares them, and
// unique_ptr needs the full type to delete.
BusinissServiceImpl::~BusinissServiceImpl() = default;

std::list<service::ServiceBase*> BusinissServiceImpl::Reset(service::ServiceContext* context) {
  if (!context) {
    talk_service_.reset();
    meeting_service_.reset();
    return {};
  }
  // The new service is constructed before the old one is deleted, so the two exist side by side
  // for a moment.
  talk_service_.reset(new talk::TalkService(context, talk_settings_));
  meeting_service_.reset(new meeting::MeetingService(context));
  return {talk_service_.get(), meeting_service_.get()};
}

talk::TalkService* GetTalkService() {
  return BusinissServiceImpl::GetInstance()->talk_service();
}

meeting::MeetingService* GetMeetingService() {
  return BusinissServiceImpl::GetInstance()->meeting_service();
}

}  // namespace businiss

namespace lumora {

std::list<service::ServiceBase*> BusinissServiceMgr::Reset(service::ServiceContext* context) {
  return businiss::BusinissServiceImpl::GetInstance()->Reset(context);
}

}  // namespace lumora
