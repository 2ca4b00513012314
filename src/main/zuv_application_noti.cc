// The application members that meet the main client's notifications, and
// the version texts.

#include "base/logging.h"
#include "main/launch_info.h"
#include "main/noti_observer.h"
#include "main/version.h"
#include "main/zuv_application.h"

void ZuvApplication::RegistMacNoti() {
  LOG(WARNING) << "RegistMacNoti";
  ZuvApplicationNotiObserver* observer = ZuvApplicationNotiObserver::sharedInstance();
  // Set before registering, so that the observer already knows this object when the first
  // notification can arrive.
  observer->setMainappPtr(this);
  observer->registDistNotis();
  zuv::printMacLaunchInfo();
}

void ZuvApplication::UnRegistMacNoti() {
  LOG(WARNING) << "UnRegistMacNoti";
  ZuvApplicationNotiObserver* observer = ZuvApplicationNotiObserver::sharedInstance();
  observer->setMainappPtr(nullptr);
  observer->unregistDistNotis();
}

void ZuvApplication::DoMacMeetingProtoNoti(const std::string& text) {
  if (text.empty()) {
    LOG(WARNING) << "DoMacMeetingProtoNoti, protoInfo empty";
    return;
  }
  // Marked as coming from the main client's link, so a proxy or docker name in it waits until the
  // command is accepted, instead of applying at once as from the command line.
  HandleLaunchCommand(text, LaunchOrigin::kMainClientLink);
}

// static
std::string ZuvApplication::GetShortVersionMac() {
  return zuv::ShortVersionFrom(zuv::BundleShortVersion());
}

// static
std::string ZuvApplication::GetMyVersionMac() {
  static std::string* version = new std::string();
  // The text is built on the first call and kept; while it is still empty, the next call tries
  // again.
  if (version->empty())
    *version = zuv::FullVersionFrom(zuv::BundleShortVersion(), zuv::BundleVersion());
  return *version;
}
