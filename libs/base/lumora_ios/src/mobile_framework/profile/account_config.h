// The account configuration's option lookups, the process-wide snapshots
// of the current account's options, and the step that turns the global
// options into the network switches of the CGI layer.
//
//   lumora::OptionMap table = lumora::BuildOptionMap(corp_cache.Get().options());
//   std::string size = lumora::CorpOptionString(table, "urgentsendmaxsize");
//   lumora::GlobalOptionsSnapshot().Set(lumora::BuildOptionMap(system.options()));
//   lumora::ApplyNetworkSwitches("Update", uin, system);
//
// Lookups of the global options read this thread's copy of the snapshot,
// so they are cheap on any thread.

#ifndef PROFILE_ACCOUNT_CONFIG_H_
#define PROFILE_ACCOUNT_CONFIG_H_

#include <cstdint>
#include <map>
#include <string>

#include <google/protobuf/repeated_field.h>

#include "profile/global_snapshot.h"

namespace CPlx_Jvk {
class CorpConfig;
class config_option;
}  // namespace CPlx_Jvk

namespace allconfig {
class systemconfig;
}

namespace lumora {

using OptionMap = std::map<std::string, std::string>;
using OptionList = google::protobuf::RepeatedPtrField<CPlx_Jvk::config_option>;

// Adds |options| to |table| in list order: a later entry of a key wins.
void MergeOptions(const OptionList& options, OptionMap* table);
OptionMap BuildOptionMap(const OptionList& options);

const OptionMap& GlobalConfigDefaults();

// The current account's global options and corporation configuration.
GlobalSnapshot<OptionMap>& GlobalOptionsSnapshot();
GlobalSnapshot<CPlx_Jvk::CorpConfig>& CorpConfigSnapshot();

// Whole decimal numbers only; anything else reads 0.
int64_t OptionToInt64(const std::string& text);
uint32_t OptionToUint32(const std::string& text);
// "true" or "1", ignoring case and surrounding spaces.
bool OptionToBool(const std::string& text);

// From |table|, else the corporation defaults, else "".
std::string CorpOptionString(const OptionMap& table, const std::string& key);
// From this thread's copy of the global snapshot, else the defaults, else "".
std::string GlobalOptionString(const std::string& key);
// Every global option starting with |prefix| whose value is a whole number;
// the defaults are not consulted. An empty prefix gives an empty map.
std::map<std::string, int64_t> GlobalOptionsInt64ByPrefix(const std::string& prefix);

// The server's switch to log in over the long TCP connection, as the last
// switch step read it.
int64_t ServerLoginByTcpSwitch();

// Reads the global options and |system|'s short-link flag, sets the
// login-by-TCP switch at once and the network switches on client thread 7.
void ApplyNetworkSwitches(const std::string& reason, uint64_t uin,
                          const allconfig::systemconfig& system);

}  // namespace lumora

#endif  // PROFILE_ACCOUNT_CONFIG_H_
