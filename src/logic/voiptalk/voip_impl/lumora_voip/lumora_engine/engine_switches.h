// The server switches that tune the family engine, read from the current
// account's global options (published when a profile loads and whenever
// the server's configuration is updated, with the built-in defaults
// behind). A missing, empty or non-numeric switch reads 0.
//
// Threading: any thread.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_ENGINE_SWITCHES_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_ENGINE_SWITCHES_H_

#include <stdint.h>

#include <map>
#include <string>

namespace imeeting {

// False until an account's options were published.
bool HasSwitchProfile();
int64_t GetSwitchInt64(const std::string& name);
// Every switch named |prefix|… whose value is a whole number, by name.
std::map<std::string, int64_t> GetSwitchesWithPrefix(const std::string& prefix);

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_ENGINE_SWITCHES_H_
