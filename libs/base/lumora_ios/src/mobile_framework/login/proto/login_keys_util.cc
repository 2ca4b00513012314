#include "login/proto/login_keys_util.h"

#include "login/proto/login_keys.pb.h"

namespace lumora {

bool IsLoginKeysComplete(const LoginKeys& keys) {
  return keys.vid() != 0 && !keys.sk2().empty() && !keys.hkey().empty();
}

}  // namespace lumora
