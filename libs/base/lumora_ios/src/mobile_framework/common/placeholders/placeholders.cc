#include <atomic>

#include "base/bind.h"
#include "base/logging.h"
#include "common/lumora_thread.h"
#include "common/placeholders/network_placeholders.h"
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
