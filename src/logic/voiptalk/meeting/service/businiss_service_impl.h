// The meeting side's business-service registry: one process-wide pair of
// the talk service and the meeting service, remade whenever a profile's
// service manager resets it (lumora::BusinissServiceMgr), so the pair
// always belongs to the profile whose registry was initialised last.
//
//   // What the service manager's factory does on Init and at its end:
//   std::list<service::ServiceBase*> made = registry->Reset(context);
//   registry->Reset(nullptr);
//
//   meeting::MeetingService* meeting = businiss::GetMeetingService();
//
// Threading: client thread 0; the registry itself is made once, under a
// thread-safe static guard, and never freed.

#ifndef LOGIC_VOIPTALK_MEETING_SERVICE_BUSINISS_SERVICE_IMPL_H_
#define LOGIC_VOIPTALK_MEETING_SERVICE_BUSINISS_SERVICE_IMPL_H_

#include <list>
#include <memory>

#include "logic/voiptalk/voipsdk/protocol/talk_common_protocol.h"

namespace meeting {
class MeetingService;
}  // namespace meeting
namespace service {
class ServiceBase;
class ServiceContext;
}  // namespace service
namespace talk {
class TalkService;
}  // namespace talk

namespace businiss {

class BusinissServiceImpl final {
 public:
  static BusinissServiceImpl* GetInstance();

  BusinissServiceImpl(const BusinissServiceImpl&) = delete;
  BusinissServiceImpl& operator=(const BusinissServiceImpl&) = delete;

  // With a context: a new talk service, then a new meeting service, each
  // replacing (and deleting) its predecessor; returns (talk, meeting).
  // Without: deletes both and returns an empty list.
  std::list<service::ServiceBase*> Reset(service::ServiceContext* context);

  // The signalling endpoints the next talk services are made with.
  void set_talk_settings(const TalkProtocolSettings& settings) { talk_settings_ = settings; }

  talk::TalkService* talk_service() const { return talk_service_.get(); }
  meeting::MeetingService* meeting_service() const { return meeting_service_.get(); }

 private:
  BusinissServiceImpl();
  ~BusinissServiceImpl();

  TalkProtocolSettings talk_settings_;
  std::unique_ptr<talk::TalkService> talk_service_;
  std::unique_ptr<meeting::MeetingService> meeting_service_;
};

// The current services, null before the first reset and after a reset
// without context.
talk::TalkService* GetTalkService();
meeting::MeetingService* GetMeetingService();

}  // namespace businiss

#endif  // LOGIC_VOIPTALK_MEETING_SERVICE_BUSINISS_SERVICE_IMPL_H_
