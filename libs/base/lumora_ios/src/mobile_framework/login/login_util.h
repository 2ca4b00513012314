// LoginUtil: free functions of the login layer: the identity of this client
// as the servers see it and the envelope of the plain parts of login
// requests and replies.
//
//   std::string sealed;
//   if (LoginUtil::AuthAesEncrypt(keys.sk2(), plain, &sealed) != 0)
//     return Fail();                       // logged; |sealed| untouched
//   req.set_guid(LoginUtil::GetDeviceID(std::string()));
//
// The device id is kept under "DEVICEID" in "Device/device.cache" below the
// application data folder, created as a random GUID on first use, and
// fixed in memory for the life of the process.
//
// The device id is a secret of the device: it is never logged, and the
// file is readable by its owner only, in a folder only the owner may open.
//
//   if (!LoginUtil::IsCurrentVersionInRange(min, max)) ...;
//   AuthError error = LoginUtil::ToAuthError(task_result, /*stage=*/600);
//
// Threading: any thread; the device id is computed once under a lock.

#ifndef LOGIN_LOGIN_UTIL_H_
#define LOGIN_LOGIN_UTIL_H_

#include <cstdint>
#include <string>

#include "login/session/auth_error.h"
#include "protocol/task/login_error.h"

namespace lumora {
class GrandLoginKeys;
class LoginKeys;
}  // namespace lumora

namespace LoginUtil {

// The AES envelope with both options (filler and checksum) under the first
// 16 bytes of |key|: 0 or the envelope's negative code (-2 for a key
// shorter than 16 bytes). |out| is written only on success.
int AuthAesEncrypt(const std::string& key, const std::string& plain, std::string* out);
int AuthAesDecrypt(const std::string& key, const std::string& cipher, std::string* out);

// The device id; |seed| is not used.
std::string GetDeviceID(const std::string& seed);
// "127.0.0.1"
std::string GetClientIp();
// Empty on this platform.
std::string GetDeviceName();
std::string GetChannelData();

// The process-wide client version text, "short.build".
std::string GetAppVersion();
// "%d.%d.%d" of the kernel release; "0.0.0" when it cannot be read.
std::string GetOSVersion();
// "linux " and the same three numbers.
std::string GetOSDescription();
// "Linux".
std::string GetPlatform();
// The machine's product name and maker as the firmware tables report
// them; empty when they are not readable.
std::string GetDeviceModel();
std::string GetManufacturer();
// The first of the user's preferred languages ("en-US"), or empty.
std::string GetPreferredLanguage();
// Seconds since the epoch as decimal text.
std::string GetCurrentTimeString();
// Empty on this platform.
std::string GetCurrentNetworkName();
std::string GetApiDeviceId();
std::string GetOaid();
std::string GetAttributionId();
std::string GetAndroidId();
// 4 on Wi-Fi, else 2.
int32_t GetNetType();

// True when the current version lies within [min, max]; an empty bound is
// open. Versions compare as "%d.%d.%d" (missing parts 0, a fourth ignored).
bool IsCurrentVersionInRange(const std::string& min, const std::string& max);
// The same test for a given current version.
bool IsVersionInRange(const std::string& current, const std::string& min, const std::string& max);

// vid set, sk2 and hkey non-empty.
bool IsLoginKeysValid(const lumora::LoginKeys& keys);
// Clears the secrets (tgt, sk1, alt, al_key, sk2, st, hkey, unionid,
// vid_token); vid, device id and the rest stay.
void ClearLoginKeys(lumora::LoginKeys* keys);
// Clears everything but version, deviceid and gid, which stay set.
void ClearGrandLoginKeys(lumora::GrandLoginKeys* keys);

// A task result as a login result: the pec mapped to the login error type
// (26 for any pec outside the table), code and message copied.
AuthError ToAuthError(const LoginError& result, int32_t stage);

// The password-hash exchange: a 16-byte hash of |password| (100 rounds),
// a key derived from it (20000 rounds) into |key_out|, and |data| sealed
// under that key into |out|. 0 or the negative code of the failed step;
// the outputs are written only on success.
int AuthPwdHashEncrypt(uint64_t id,
                       const std::string& data,
                       const std::string& password,
                       std::string* key_out,
                       std::string* out);
int AuthPwdHashDecrypt(const std::string& key, const std::string& cipher, std::string* out);

// Forgets the id held in memory, so the next GetDeviceID reads the file
// again.
void ResetDeviceIdForTesting();

}  // namespace LoginUtil

#endif  // LOGIN_LOGIN_UTIL_H_
