// ProfileConfigFetcher: an account's corporation and system configuration
// from the server ("get_all_config", command id 99), what changed in it,
// the upgrade prompt and the app commands that the server pushes.
//
//   ProfileConfigFetcher fetcher(&host, settings_storage,
//                                std::unique_ptr<AllConfigSender>(
//                                    new CommonProtocolAllConfigSender(io_context)));
//   fetcher.Load(service_notifier);     // at profile load
//
// The host is the account profile: its user record, the stored
// configurations, where new ones are stored, and the global settings of
// its settings object. The storage is the profile's "setting.json"; this
// object keeps there "UpdateAlertKey<appversion_control>" (Base64 of
// allconfig::updateAlertInfo) and "kSystemSettingLastFetchTime<uin>"
// (seconds). Notifications go to the bus of the calling thread; the
// corporation configuration (24) and the system configuration (34) also
// to client thread 7, for the protocol back ends there. Time is read from
// base::Time::Now().
//
// Pushed refetches are throttled per key: at most one at once and one
// deferred run in any 10 seconds (keys 2104 global items, 1 corporation
// configuration).
//
// Threading: client thread 0 (the profile's thread); requests run on
// client thread 7 and answer here, dropped once this object is gone.

#ifndef PROFILE_PROFILE_CONFIG_FETCHER_H_
#define PROFILE_PROFILE_CONFIG_FETCHER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/memory/weak_ptr.h"
#include "base/threading/thread_checker.h"
#include "common/lumora_thread.h"
#include "common/service/service_notifier.h"
#include "common/throttling_util/throttling_util.h"
#include "model/proto/qdx_allconfig.pb.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/protobuf_src/corpinfo.pb.h"
#include "setting/proto/allconfig.pb.h"

class TypedKeyValueStorage;

namespace pb {
class Message;
}  // namespace pb

namespace protocol {
class IOContext;
}  // namespace protocol

namespace lumora {

// Sends one "get_all_config" request and answers on the calling thread
// with the task's error code (0: delivered), the server's result code and
// the reply.
class AllConfigSender {
 public:
  using Callback =
      base::Callback<void(int error_code, int result_code, const CPlx_Jvk::GetAllConfigRsp& reply)>;

  static constexpr int kCommandId = 99;
  static const char kTaskName[];  // "get_all_config"

  virtual ~AllConfigSender() = default;
  // |allow_long_connection|: the corporation's switch for CGIs over the
  // long connection.
  virtual void Send(const CPlx_Jvk::GetAllConfigReq& request,
                    bool allow_long_connection,
                    const Callback& done) = 0;
};

// The account's CGI road: each request gets its own CommonProtocol over
// the profile's IO context, kept until the reply.
class CommonProtocolAllConfigSender final : public AllConfigSender {
 public:
  // |io_context| (not owned) outlives the sender.
  explicit CommonProtocolAllConfigSender(protocol::IOContext* io_context);
  void Send(const CPlx_Jvk::GetAllConfigReq& request,
            bool allow_long_connection,
            const Callback& done) override;

 private:
  protocol::IOContext* const io_context_;
};

class ProfileConfigFetcher final : public base::ThreadChecker {
 public:
  // The account profile's side.
  class Host {
   public:
    virtual const CPlx_Jvk::UserInfo& GetUserInfo() = 0;
    // The stored configurations.
    virtual const CPlx_Jvk::CorpConfig& GetCorpConfig() = 0;
    virtual const allconfig::systemconfig& GetSystemConfig() = 0;
    virtual void SaveCorpConfig(const CPlx_Jvk::CorpConfig& config) = 0;
    virtual void SaveSystemConfig(const allconfig::systemconfig& config) = 0;
    // The settings object's "get_global"; |done| may be null.
    virtual void GetGlobalConfig(const base::Callback<void(bool)>& done) = 0;
    virtual void MigrateSettingsVersion() = 0;
    // A text in the settings file, with its change notification.
    virtual void SetStringValue(const std::string& key, const std::string& value) = 0;

   protected:
    virtual ~Host() = default;
  };

  using CorpConfigCallback = base::Callback<void(bool, const CPlx_Jvk::CorpConfig&)>;
  using SystemConfigCallback = base::Callback<void(bool, const allconfig::systemconfig&)>;
  using IndustryCallback = base::Callback<void(int, const allconfig::IndustryInfoList&)>;

  // The service notifier's type of app-command messages.
  static constexpr int kAppCommandRecordType = 1001;
  static constexpr int64_t kThrottleSeconds = 10;
  static constexpr int64_t kThrottleKeyGlobalItems = 2104;
  static constexpr int64_t kThrottleKeyCorpConfig = 1;

  // |host| and |storage| (not owned) outlive this object.
  ProfileConfigFetcher(Host* host,
                       TypedKeyValueStorage* storage,
                       std::unique_ptr<AllConfigSender> sender);
  ProfileConfigFetcher(const ProfileConfigFetcher&) = delete;
  ProfileConfigFetcher& operator=(const ProfileConfigFetcher&) = delete;
  ~ProfileConfigFetcher();

  // Fetches the corporation and system configuration and the global
  // settings, broadcasts the stored system configuration and listens to
  // the app commands of |notifier| (may be null) until it goes.
  void Load(service::ServiceNotifier* notifier);

  // |done| may be null.
  void FetchCorpConfig(const CorpConfigCallback& done);
  void FetchSystemConfig(const SystemConfigCallback& done);
  void FetchIndustyInfo(const IndustryCallback& done);
  // Fetches the system configuration when its interval has passed since
  // the last fetch without an upgrade (or that time lies in the future).
  void FetchSystemConfigIfDue();
  void ApplyLogEncryptFlag(const allconfig::systemconfig& config);
  // Compares with the stored configuration, stores, notifies.
  void OnFetchCorpConfig(const CPlx_Jvk::CorpConfig& config);
  // Whether the prompt of a suggested upgrade is due; records it when so.
  bool ShouldShowUpdateAlert(const allconfig::systemconfig& config);
  // Sends the stored system configuration (34) on threads 0 and 7.
  void BroadcastSystemConfig();
  void OnAppCommand(const pb::Message& message);

  static void PostToMultiThreads(const base::Closure& closure,
                                 const std::vector<LumoraThread::ID>& threads);

 private:
  void OnCorpConfigReply(const CorpConfigCallback& done,
                         int error_code,
                         int result_code,
                         const CPlx_Jvk::GetAllConfigRsp& reply);
  void OnSystemConfigReply(const SystemConfigCallback& done,
                           int error_code,
                           int result_code,
                           const CPlx_Jvk::GetAllConfigRsp& reply);
  void OnIndustryReply(const IndustryCallback& done,
                       int error_code,
                       int result_code,
                       const CPlx_Jvk::GetAllConfigRsp& reply);
  void OnLoadCorpConfig(bool success, const CPlx_Jvk::CorpConfig& config);
  void OnLoadGlobalConfig(bool success);
  void OnAppCommandRecord(const std::shared_ptr<service::ServiceNotifier::Record>& record,
                          const void* details);
  void OnPushedSystemConfig(bool success, const allconfig::systemconfig& config);
  void RefreshGlobalItems();
  void RefreshCorpConfig();
  void Send(const CPlx_Jvk::GetAllConfigReq& request, const AllConfigSender::Callback& done);
  void Notify(int type);
  std::string LastFetchTimeKey();

  Host* const host_;
  TypedKeyValueStorage* const storage_;
  std::unique_ptr<AllConfigSender> sender_;
  std::shared_ptr<service::ServiceNotifier::Record> app_command_registration_;
  ThrottlingUtil<int64_t> throttle_;
  base::WeakPtrFactory<ProfileConfigFetcher> weak_factory_{this};
};

}  // namespace lumora

#endif  // PROFILE_PROFILE_CONFIG_FETCHER_H_
