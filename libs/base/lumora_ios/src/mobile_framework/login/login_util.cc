#include "login/login_util.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/guid.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "login/auth/aes_envelope.h"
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
    LOG(ERROR) << "LoginUtil GetDeviceID could not get app dir! random device_id: " << id;
    return id;
  }
  const base::FilePath dir = app_dir.Append("Device");
  base::CreateDirectory(dir);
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

void ResetDeviceIdForTesting() {
  std::lock_guard<std::mutex> hold(DeviceIdLock());
  DeviceIdInMemory().clear();
}

}  // namespace LoginUtil
