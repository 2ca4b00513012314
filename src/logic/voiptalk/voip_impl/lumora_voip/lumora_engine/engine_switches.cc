/*
 * Passes each request straight to lumora's global options and keeps no copy, so two reads in a row
 * may fall on either side of an update.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/engine_switches.h"

#include "profile/account_config.h"

namespace imeeting {

bool HasSwitchProfile() {
  return lumora::GlobalOptionsSnapshot().Get() != nullptr;
}

int64_t GetSwitchInt64(const std::string& name) {
  return lumora::OptionToInt64(lumora::GlobalOptionString(name));
}

std::map<std::string, int64_t> GetSwitchesWithPrefix(const std::string& prefix) {
  return lumora::GlobalOptionsInt64ByPrefix(prefix);
}

}  // namespace imeeting
