#include "common/runtime/application.h"

#include <QCoreApplication>

#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/memory/singleton.h"
#include "base/path_service.h"
#include "common/app_state/app_notification_center.h"
#include "common/app_state/app_state_manager.h"
#include "common/runtime/protobuf_log_handler.h"
#include "conversation/protocol/bigcdn/transfer_settings.h"
#include "network/http_dns_settings.h"
#include "network/net_flow_stat.h"
#include "network/network_context.h"
#include "network/network_type.h"
#include "protocol/gap/gap_settings.h"
#include "protocol/httpdns/chttp_dns_resolver.h"
#include "profile/profile_manager_impl.h"
#include "protocol/task/cgi_endpoint_settings.h"

namespace lumora {

namespace {

// Runs on client thread 7: the statistics keep their file in the user's
// application data folder.
void CreateNetFlowStatInstance() {
  base::FilePath app_data;
  base::PathService::Get(base::DIR_APP_DATA, &app_data);
  network::NetFlowStat::CreateInstance(app_data.value());
}

constexpr char kCgiEndpointSettingsFile[] = "cgi_endpoints.json";

// The framework CGIs' host and the SOCKS5 account of the tasks that ask
// for one. HTTP DNS takes its CGI service host from here, so this comes
// first. Without the file CGIs have no host to go to.
void InstallCgiEndpointSettingsFile() {
  network::CgiEndpointSettings settings;
  std::string error;
  if (!network::LoadCgiEndpointSettings(base::FilePath(kCgiEndpointSettingsFile), &settings, &error))
    return;
  network::InstallCgiEndpointSettings(settings);
}

constexpr char kHttpDnsSettingsFile[] = "httpdns_settings.json";

// The deployment's HTTP DNS servers, key and service hosts. Without the
// file the resolver knows no server and every lookup falls back to the
// system resolver.
void InstallHttpDnsSettingsFile() {
  network::HttpDnsSettings settings;
  std::string error;
  if (!network::LoadHttpDnsSettings(base::FilePath(kHttpDnsSettingsFile), &settings, &error))
    return;
  network::InstallHttpDnsSettings(std::make_shared<const network::HttpDnsSettings>(settings));
}

constexpr char kTransferSettingsFile[] = "transfer_settings.json";

// The big CDN's HTTPS port. Without the file uploads go to port 443.
void InstallTransferSettingsFile() {
  if (!base::PathExists(base::FilePath(kTransferSettingsFile)))
    return;
  conversation::protocol::TransferSettings settings;
  std::string error;
  if (!conversation::protocol::LoadTransferSettings(base::FilePath(kTransferSettingsFile),
                                                    &settings, &error)) {
    return;
  }
  conversation::protocol::InstallTransferSettings(settings);
}

constexpr char kGapSettingsFile[] = "gap_settings.json";

// The GAP host, port and the servers' RSA key of the long connection.
// Without the file no GAP connection is made and CGIs go over HTTP.
void InstallGapSettingsFile() {
  GapSettings settings;
  std::string error;
  if (!LoadGapSettings(base::FilePath(kGapSettingsFile), &settings, &error))
    return;
  InstallGapSettings(std::make_shared<const GapSettings>(settings));
}

// The network type the monitor keeps, for the transport layer below.
int32_t ReadMonitorNetType() {
  return g_net_type.load();
}

// Qt's event loop runs once the start-up has returned to it: the
// application has finished launching.
void NotifyDidFinishLaunching() {
  AppNotificationCenter::GetInstance()->DidFinishLaunching();
}

// Makes |observer| watch |identifier|'s tasks from that thread; the posted
// task holds a reference until it ran.
template <class Observer>
scoped_refptr<Observer> StartTaskObserver(LumoraThread::ID identifier) {
  scoped_refptr<Observer> observer = new Observer();
  LumoraThread::PostTask(identifier, FROM_HERE_WITH_EXPLICIT_FUNCTION("Init"),
                         base::Bind(&Observer::AttachToCurrentLoop, observer));
  return observer;
}

}  // namespace

// static
Application* Application::GetInstance() {
  return base::Singleton<ApplicationImpl>::get();
}

ApplicationImpl::ApplicationImpl() = default;

ApplicationImpl::~ApplicationImpl() = default;

void ApplicationImpl::Init() {
  LOG(WARNING) << "app start, ver " << GetClientVersion();
  google::protobuf::SetLogHandler(&LogProtobufMessage);

  db_thread_observer_ = StartTaskObserver<DBThreadObserver>(LumoraThread::DB);
  db_features_thread_observer_ =
      StartTaskObserver<DBFeaturesThreadObserver>(LumoraThread::DB_FEATURES);
  db_user_thread_observer_ = StartTaskObserver<DBUserThreadObserver>(LumoraThread::DB_USER);

  base::AppStateManager::GetInstance();
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE_WITH_EXPLICIT_FUNCTION("DidFinishLaunching"),
                         base::Bind(&NotifyDidFinishLaunching));
  InstallCgiEndpointSettingsFile();
  InstallHttpDnsSettingsFile();
  InstallGapSettingsFile();
  InstallTransferSettingsFile();
  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&CHttpDnsResolver::Create);
  LumoraThread::PostTask(LumoraThread::IO,
                         FROM_HERE_WITH_EXPLICIT_FUNCTION("CreateNetFlowStatInstance"),
                         base::Bind(&CreateNetFlowStatInstance));

  setting_manager_.reset(new SettingManager());
  network_monitor_.reset(new NetworkMonitorIOS());
  network::SetNetworkTypeSource(&ReadMonitorNetType);
  profile_manager_.reset(new ProfileManagerImpl());
}

ProfileManager* ApplicationImpl::GetProfileManager() {
  return profile_manager_.get();
}

SettingManager* ApplicationImpl::GetSettingManager() {
  return setting_manager_.get();
}

NetworkMonitor* ApplicationImpl::GetNetworkMonitor() {
  return network_monitor_.get();
}

void ApplicationImpl::Uninit(bool /*notify*/) {
  if (!profile_manager_)
    return;
  profile_manager_->UnloadCurrentProfile();
  profile_manager_->ClearProfiles();
  profile_manager_.reset();
}

std::string GetClientVersion() {
  if (QCoreApplication::instance()) {
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
      return version.toStdString();
  }
  return LUMORA_CLIENT_VERSION;
}

}  // namespace lumora
