#include "common/placeholders/service_placeholders.h"

namespace lumora {

namespace {

talk::TalkService* g_talk_service = nullptr;
meeting::MeetingService* g_meeting_service = nullptr;

}  // namespace

std::list<service::ServiceBase*> BusinissServiceMgr::Reset(service::ServiceContext* context) {
  talk::TalkService* old_talk = g_talk_service;
  g_talk_service = context ? new talk::TalkService(context) : nullptr;
  delete old_talk;
  meeting::MeetingService* old_meeting = g_meeting_service;
  g_meeting_service = context ? new meeting::MeetingService(context) : nullptr;
  delete old_meeting;
  if (!context)
    return {};
  return {g_talk_service, g_meeting_service};
}

}  // namespace lumora
