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
// Threading: any thread; the device id is computed once under a lock.

#ifndef LOGIN_LOGIN_UTIL_H_
#define LOGIN_LOGIN_UTIL_H_

#include <string>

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

// Forgets the id held in memory, so the next GetDeviceID reads the file
// again.
void ResetDeviceIdForTesting();

}  // namespace LoginUtil

#endif  // LOGIN_LOGIN_UTIL_H_
