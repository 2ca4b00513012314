#include <atomic>

#include "base/bind.h"
#include "base/logging.h"
#include "common/lumora_thread.h"
#include "common/placeholders/network_placeholders.h"
#include "common/placeholders/service_placeholders.h"
#include "common/placeholders/setting_manager_placeholder.h"

// static
NetworkContextImpl* NetworkContextImpl::GetInstance() {
  static NetworkContextImpl* instance = new NetworkContextImpl();
  return instance;
}

namespace network {

namespace {

std::atomic<NetFlowStat*> g_net_flow_stat{nullptr};

}  // namespace

// static
void NetFlowStat::CreateInstance(const base::FilePath& directory) {
  if (!LumoraThread::CurrentlyOn(LumoraThread::IO)) {
    LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                           base::Bind(&NetFlowStat::CreateInstance, directory));
    return;
  }
  if (!g_net_flow_stat.load())
    g_net_flow_stat.store(new NetFlowStat(directory));
}

// static
NetFlowStat* NetFlowStat::GetInstance() {
  return g_net_flow_stat.load();
}

}  // namespace network

void SettingManager::SelectDockerID(const std::string& docker_id) {
  LOG(WARNING) << "SelectDockerID: " << docker_id;
  docker_id_ = docker_id;
}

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
