#include "login/login_util.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/guid.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "common/network_monitor/network_monitor.h"
#include "login/auth/aes_envelope.h"
#include "login/auth/psw_hash.h"
#include "login/proto/login_keys.pb.h"
#include "login/proto/login_keys_util.h"
#include "protocol/task/app_version_text.h"
#include "network/typed_key_value_storage.h"

namespace LoginUtil {

namespace {

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Runs the envelope in |encrypt| or decrypt direction over a string.
int RunEnvelope(bool encrypt, const std::string& key, const std::string& in, std::string* out) {
  // The envelope reads 16 key bytes; a shorter key would be read past.
  if (!out || key.size() < AesEnvelope::kKeySize)
    return AesEnvelope::kNullArgument;
  if (in.size() > UINT32_MAX)
    return AesEnvelope::kBadInput;
  unsigned char* buffer = nullptr;
  uint32_t length = 0;
  const uint32_t in_len = static_cast<uint32_t>(in.size());
  const int rc = encrypt ? AesEnvelope::Encrypt(Bytes(key), Bytes(in), in_len, &buffer, &length,
                                                AesEnvelope::kOptionsAll)
                         : AesEnvelope::Decrypt(Bytes(key), Bytes(in), in_len, &buffer, &length,
                                                AesEnvelope::kOptionsAll);
  if (rc == AesEnvelope::kOk)
    out->assign(reinterpret_cast<const char*>(buffer), length);
  free(buffer);
  return rc;
}

std::mutex& DeviceIdLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

std::string& DeviceIdInMemory() {
  static std::string* id = new std::string();
  return *id;
}

// The private folder and file modes of files that hold secrets.
constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

struct Version {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

Version ParseVersion(const std::string& text) {
  Version v;
  // Parts that are missing stay 0; a fourth part is not read.
  sscanf(text.c_str(), "%d.%d.%d", &v.major, &v.minor, &v.patch);
  return v;
}

int CompareVersions(const Version& a, const Version& b) {
  if (a.major != b.major)
    return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor)
    return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch)
    return a.patch < b.patch ? -1 : 1;
  return 0;
}

// The first line of a firmware table file, trimmed; empty when unreadable.
std::string ReadFirmwareText(const char* name) {
  std::string text;
  if (!base::ReadFileToString(base::FilePath("/sys/class/dmi/id").Append(name), &text))
    return std::string();
  const size_t end = text.find('\n');
  if (end != std::string::npos)
    text.resize(end);
  return std::string(base::TrimWhitespaceASCII(text, base::TRIM_ALL));
}

Version KernelVersion() {
  struct utsname names;
  if (uname(&names) != 0)
    return Version();
  return ParseVersion(names.release);
}

struct PecType {
  int32_t pec;
  int32_t type;
};

const PecType kPecTypes[] = {
    {0, 0},         {3, 4},         {4, 2},         {9, 3},         {11, 3},
    {14, 24},       {5200, 24},     {1000, 7},      {1001, 8},      {1002, 9},
    {1003, 41},     {1004, 42},     {2000, 13},     {2001, 14},     {2002, 15},
    {2003, 16},     {2004, 17},     {2005, 18},     {2006, 19},     {2007, 20},
    {2008, 21},     {2009, 22},     {2010, 106},    {2011, 114},    {3000, 10},
    {3001, 11},     {3002, 54},     {3007, 108},    {3008, 109},    {3009, 112},
    {4000, 23},     {4001, 23},     {4002, 23},     {18020000, 107}, {18020001, 104},
    {18020002, 105},
};

constexpr int32_t kUnknownLoginErrorType = 26;
constexpr uint32_t kPwdHashRounds = 100;
constexpr uint32_t kPwdKeyRounds = 20000;

}  // namespace

int AuthAesEncrypt(const std::string& key, const std::string& plain, std::string* out) {
  const int rc = RunEnvelope(true, key, plain, out);
  if (rc != AesEnvelope::kOk)
    LOG(ERROR) << "LoginUtil AuthAesEncrypt failed! ret: " << rc;
  return rc;
}

int AuthAesDecrypt(const std::string& key, const std::string& cipher, std::string* out) {
  const int rc = RunEnvelope(false, key, cipher, out);
  if (rc != AesEnvelope::kOk)
    LOG(ERROR) << "LoginUtil AuthAesDecryptfailed! ret: " << rc;
  return rc;
}

std::string GetDeviceID(const std::string& /*seed*/) {
  std::lock_guard<std::mutex> hold(DeviceIdLock());
  std::string& id = DeviceIdInMemory();
  if (!id.empty())
    return id;
  base::FilePath app_dir;
  if (!base::PathService::Get(base::DIR_APP_DATA, &app_dir)) {
    id = base::GenerateGUID();
    // The id is a device secret: only its length goes to the log.
    LOG(ERROR) << "LoginUtil GetDeviceID could not get app dir! random device_id size: "
               << id.size();
    return id;
  }
  const base::FilePath dir = app_dir.Append("Device");
  base::CreateDirectory(dir);
  chmod(dir.value().c_str(), kPrivateDirMode);
  // An existing file written before its mode was kept private.
  chmod(dir.Append("device.cache").value().c_str(), kPrivateFileMode);
  const TypedStorageKey<std::string> kDeviceId("DEVICEID", "");
  TypedKeyValueStorage storage(dir.Append("device.cache"));
  id = storage.GetValue(kDeviceId);
  if (id.empty()) {
    id = base::GenerateGUID();
    storage.SetValue(kDeviceId, id);
    storage.CommitPendingWrite();
  }
  return id;
}

std::string GetClientIp() {
  return "127.0.0.1";
}

std::string GetDeviceName() {
  return std::string();
}

std::string GetChannelData() {
  return std::string();
}

std::string GetAppVersion() {
  return network::GetAppVersionText();
}

std::string GetOSVersion() {
  const Version v = KernelVersion();
  return base::StringPrintf("%d.%d.%d", v.major, v.minor, v.patch);
}

std::string GetOSDescription() {
  const Version v = KernelVersion();
  return base::StringPrintf("linux %d.%d.%d", v.major, v.minor, v.patch);
}

std::string GetPlatform() {
  return "Linux";
}

std::string GetDeviceModel() {
  return ReadFirmwareText("product_name");
}

std::string GetManufacturer() {
  return ReadFirmwareText("sys_vendor");
}

std::string GetPreferredLanguage() {
  // The same order the C library uses for messages.
  std::string text;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (value && *value) {
      text = value;
      break;
    }
  }
  text = text.substr(0, text.find(':'));
  text = text.substr(0, text.find('.'));
  text = text.substr(0, text.find('@'));
  if (text == "C" || text == "POSIX")
    return std::string();
  std::replace(text.begin(), text.end(), '_', '-');
  return text;
}

std::string GetCurrentTimeString() {
  return base::StringPrintf("%lld", static_cast<long long>(time(nullptr)));
}

std::string GetCurrentNetworkName() {
  return std::string();
}

std::string GetApiDeviceId() {
  return std::string();
}

std::string GetOaid() {
  return std::string();
}

std::string GetAttributionId() {
  return std::string();
}

std::string GetAndroidId() {
  return std::string();
}

int32_t GetNetType() {
  return GetCurrentNetType();
}

bool IsCurrentVersionInRange(const std::string& min, const std::string& max) {
  return IsVersionInRange(GetAppVersion(), min, max);
}

bool IsVersionInRange(const std::string& current, const std::string& min, const std::string& max) {
  if (min.empty() && max.empty())
    return true;
  const Version now = ParseVersion(current);
  if (!min.empty() && CompareVersions(now, ParseVersion(min)) < 0)
    return false;
  if (!max.empty() && CompareVersions(now, ParseVersion(max)) > 0)
    return false;
  return true;
}

bool IsLoginKeysValid(const lumora::LoginKeys& keys) {
  return lumora::IsLoginKeysComplete(keys);
}

void ClearLoginKeys(lumora::LoginKeys* keys) {
  if (!keys)
    return;
  keys->clear_tgt();
  keys->clear_sk1();
  keys->clear_alt();
  keys->clear_al_key();
  keys->clear_sk2();
  keys->clear_st();
  keys->clear_hkey();
  keys->clear_unionid();
  keys->clear_vid_token();
}

void ClearGrandLoginKeys(lumora::GrandLoginKeys* keys) {
  if (!keys)
    return;
  const uint32_t version = keys->version();
  const std::string deviceid = keys->deviceid();
  const uint64_t gid = keys->gid();
  keys->Clear();
  keys->set_version(version);
  keys->set_deviceid(deviceid);
  keys->set_gid(gid);
}

AuthError ToAuthError(const LoginError& result, int32_t stage) {
  AuthError error;
  error.type = kUnknownLoginErrorType;
  for (const PecType& entry : kPecTypes) {
    if (entry.pec == result.pec) {
      error.type = entry.type;
      break;
    }
  }
  error.code = result.error_code;
  error.message = result.error_msg;
  error.stage = stage;
  return error;
}

int AuthPwdHashEncrypt(uint64_t id,
                       const std::string& data,
                       const std::string& password,
                       std::string* key_out,
                       std::string* out) {
  if (!key_out || !out || data.size() > UINT32_MAX)
    return AesEnvelope::kNullArgument;
  std::string hash;
  int rc = GenPswHash(id, reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                      kPwdHashRounds, &hash);
  if (rc != 0) {
    LOG(ERROR) << "LoginUtil AuthPwdHashEncrypt GenPswHash failed! ret: " << rc;
    return rc;
  }
  std::string key;
  std::string trace;
  unsigned char* sealed = nullptr;
  uint32_t sealed_len = 0;
  rc = PswHashEncrypt(id, Bytes(data), static_cast<uint32_t>(data.size()), Bytes(hash), hash.size(),
                      kPwdKeyRounds, &key, &sealed, &sealed_len, &trace);
  if (rc != 0) {
    LOG(ERROR) << "LoginUtil AuthPwdHashEncrypt failed! ret: " << rc << " err msg: " << trace;
    free(sealed);
    return rc;
  }
  key_out->swap(key);
  out->assign(reinterpret_cast<const char*>(sealed), sealed_len);
  free(sealed);
  return 0;
}

int AuthPwdHashDecrypt(const std::string& key, const std::string& cipher, std::string* out) {
  if (!out || cipher.size() > UINT32_MAX)
    return AesEnvelope::kNullArgument;
  std::string trace;
  unsigned char* plain = nullptr;
  uint32_t plain_len = 0;
  const int rc = PswHashDecrypt(Bytes(cipher), static_cast<uint32_t>(cipher.size()), key, &plain,
                                &plain_len, &trace);
  if (rc != 0) {
    LOG(ERROR) << "LoginUtil AuthPwdHashDecrypt failed! ret: " << rc << " err msg: " << trace;
    free(plain);
    return rc;
  }
  out->assign(reinterpret_cast<const char*>(plain), plain_len);
  free(plain);
  return 0;
}

void ResetDeviceIdForTesting() {
  std::lock_guard<std::mutex> hold(DeviceIdLock());
  DeviceIdInMemory().clear();
}

}  // namespace LoginUtil
