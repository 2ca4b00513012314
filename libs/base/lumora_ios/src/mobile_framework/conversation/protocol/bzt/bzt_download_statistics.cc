/*
 * Turns the values gathered during one download into a report line and supplies the small
 * calculations that go with it. CurrentDevice takes a snapshot from LoginUtil, FinishForReport
 * copies it in and settles the times, and DownloadLine then joins the fields. FinishForReport has
 * to run before DownloadLine and once per object, because it overwrites start_time with its value
 * in seconds.
 */
#include "conversation/protocol/bzt/bzt_download_statistics.h"

#include "conversation/protocol/bzt/bzt_transfer_helpers.h"
#include "login/login_util.h"

// static
BztDownloadStatistics::Device BztDownloadStatistics::CurrentDevice() {
  Device device;
  device.device_model = LoginUtil::GetDeviceModel();
  device.manufacturer = LoginUtil::GetManufacturer();
  device.platform = LoginUtil::GetPlatform();
  device.os_version = LoginUtil::GetOSVersion();
  device.net_type = static_cast<uint32_t>(LoginUtil::GetNetType());
  return device;
}

void BztDownloadStatistics::FinishForReport(uint64_t now_ms,
                                            int64_t target_length,
                                            const Device& device) {
  device_model = device.device_model;
  manufacturer = device.manufacturer;
  platform = device.platform;
  os_version = device.os_version;
  // Taken while start_time still holds milliseconds: a start of 5000 and a now_ms of 7500 give a
  // duration of 2500, then 5 and 7 as the two times in seconds.
  duration = now_ms - start_time;
  start_time /= 1000;
  end_time = now_ms / 1000;
  net_type = device.net_type;
  if (target_length >= 0)
    file_size = static_cast<uint64_t>(target_length);
  transfer_start = 0;
  reserved = 0;
}

std::string BztDownloadStatistics::DownloadLine() const {
  const std::string s = ",";
  return std::to_string(record_kind) + s + EscapeStatText(device_model) + s +
         EscapeStatText(manufacturer) + s + EscapeStatText(platform) + s +
         EscapeStatText(os_version) + s + std::to_string(stage) + s + std::to_string(start_time) +
         s + std::to_string(end_time) + s + std::to_string(duration) + s +
         std::to_string(net_type) + s + EscapeStatText(file_extension) + s +
         std::to_string(file_size) + s + std::to_string(url_cgi_cost) + s +
         std::to_string(url_cgi_error) + s + std::to_string(url_cgi_head_error) + s +
         EscapeStatText(request_file_id) + s + EscapeStatText(download_url) + s +
         std::to_string(reply_status) + s + std::to_string(resume_kind) + s +
         std::to_string(transfer_start) + s + std::to_string(reserved) + s +
         std::to_string(transfer_error);
}

uint64_t DownloadSpeedKiB(uint64_t bytes, uint64_t elapsed_ms) {
  if (elapsed_ms == 0)
    return 0;
  // Multiplying first keeps the precision: 4096 bytes in 500 ms are 8192 bytes per second, so 8.
  return bytes * 1000 / elapsed_ms / 1024;
}

int64_t BigCdnOrBzt(const std::string& file_id) {
  return file_id.find("*1*") != std::string::npos ? 1 : 0;
}
