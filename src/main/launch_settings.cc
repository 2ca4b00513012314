/*
 * Turns the fields of a launch command into process-wide settings and a choice of road. A field's
 * presence is mostly checked apart from its value, so an absent field and one set to zero or empty
 * can act differently. The functions keep no state of their own: flags, proxy and docker name go
 * into the AppCommon singleton, and the docker name also into the SettingManager passed in.
 */
#include "main/launch_settings.h"

#include "base/logging.h"
#include "profile/app_common.h"
#include "setting/setting_manager.h"
#include "voip_app.pb.h"

namespace zuv {

const char kCatalogueSimpleChinese[] = ":/translations/zh_CN/zuv_zh.qm";
const char kCatalogueTraditionalChinese[] = ":/translations/zh_HK/zuv_zh.qm";

namespace {

constexpr uint32_t kLanguageSimpleChinese = 1;
constexpr uint32_t kLanguageTraditionalChinese = 2;
constexpr uint32_t kCmdStartMeeting = 0;
constexpr uint32_t kMeetingTypeStartNow = 1;

}  // namespace

std::string LaunchCatalogue(const voipapp::CmdInfo& command) {
  if (!command.has_config()) {
    LOG(WARNING) << "CmdInfo:no config, translate into SimpleChinese by default";
    return kCatalogueSimpleChinese;
  }
  if (!command.config().has_language()) {
    LOG(WARNING) << "CmdInfo.config:no language item, translate into SimpleChinese by default";
    return kCatalogueSimpleChinese;
  }
  switch (command.config().language()) {
    case kLanguageSimpleChinese:
      return kCatalogueSimpleChinese;
    case kLanguageTraditionalChinese:
      return kCatalogueTraditionalChinese;
    // Language 0 or 7, for instance, ends here: an explicit language without a catalogue gives an
    // empty text, while a missing one gives the zh_CN path above.
    default:
      return std::string();
  }
}

void ApplyLaunchFlags(const voipapp::CmdInfo& command) {
  if (!command.has_config())
    return;
  app_common::AppCommon* app = app_common::AppCommon::GetInstance();
  // The field's presence is not checked: a config without it turns the public flag off, and any
  // non-zero value, such as 5, is stored as 1. The debug flag below stays as it was when its field
  // is absent.
  app->SetPublicVersion(command.config().is_public_ver() != 0 ? 1 : 0);
  if (command.config().has_is_debug_mode())
    app->SetDebugMode(command.config().is_debug_mode());
}

void ApplyLaunchNetworkSettings(const voipapp::CmdInfo& command, SettingManager* settings) {
  app_common::AppCommon* app = app_common::AppCommon::GetInstance();
  if (command.has_proxy_info()) {
    const voipapp::NetworkProxyInfo& from = command.proxy_info();
    app_common::ProxyInfo proxy;
    proxy.server = from.server();
    proxy.port = static_cast<int32_t>(from.port());
    proxy.user_name = from.username();
    proxy.password = from.password();
    proxy.type = static_cast<int32_t>(from.type());
    app->SetProxyInfo(proxy);
    // The account's name and password stay out of the log.
    LOG(WARNING) << "[logic] launch proxy type " << proxy.type
                 << (app->GetProxyInfo() ? " kept" : " not kept, no proxy");
  }
  if (command.has_config() && command.config().has_docker_name()) {
    const std::string& docker = command.config().docker_name();
    if (settings)
      settings->SelectDockerID(docker);
    app->SetDockerName(docker);
  }
}

LaunchRoad ChooseLaunchRoad(const voipapp::CmdInfo& command) {
  const voipapp::MeetingInfo& meeting = command.meeting_info();
  if (meeting.force_use_add())
    return LaunchRoad::kJoin;
  // Stands before the check of the meeting id, so a start-now command without an sdkbuffer creates
  // a meeting even when it carries id 880001.
  if (command.cmd_type() == kCmdStartMeeting && meeting.sdkbuffer().empty() &&
      meeting.meeting_type() == kMeetingTypeStartNow) {
    return LaunchRoad::kCreateThenJoin;
  }
  if (meeting.meeting_id() != 0)
    return LaunchRoad::kJoin;
  return LaunchRoad::kNone;
}

}  // namespace zuv
