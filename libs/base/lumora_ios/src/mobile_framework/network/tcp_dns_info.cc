#include "network/tcp_dns_info.h"

#include <algorithm>

#include "base/logging.h"

const char TcpDnsInfo::kAllFailedMarker[] = "zelko ";

void TcpDnsInfo::AddIP(const std::string& ip) {
  if (std::find(ip_list_.begin(), ip_list_.end(), ip) == ip_list_.end())
    ip_list_.push_back(ip);
}

void TcpDnsInfo::UpdateCounts(int32_t answer_count, int32_t configured_count) {
  answer_count_ = answer_count;
  configured_count_ = configured_count;
  if (answer_count == 0 && configured_count > 0 && used_count_ < configured_count)
    status_ = kStatusConfiguredLeft;
}

std::string TcpDnsInfo::GetNextIP() {
  if (ip_list_.empty()) {
    status_ = kStatusNoneLeft;
    return std::string();
  }
  const int32_t size = static_cast<int32_t>(ip_list_.size());
  if (FailedListedCount() >= ip_list_.size()) {
    used_count_ = size;
    status_ = kStatusNoneLeft;
    const std::string& ip = PositionInList() ? ip_list_[current_ip_pos_] : ip_list_.front();
    const std::string result = kAllFailedMarker + ip;
    LOG(WARNING) << "GetNextIP failed return ip = " << result;
    return result;
  }
  // Ends: fewer listed addresses are marked than the list holds.
  while (true) {
    if (!PositionInList()) {
      status_ = kStatusNoneLeft;
      return std::string();
    }
    const int32_t index = current_ip_pos_;
    current_ip_pos_ = (current_ip_pos_ + 1) % size;
    const std::string& ip = ip_list_[index];
    if (IsFailed(ip))
      continue;
    LOG(WARNING) << "GetNextIP ok return ip = " << ip;
    last_handed_out_ = index;
    ++used_count_;
    if (used_count_ < answer_count_)
      status_ = kStatusAnswersLeft;
    else if (used_count_ < size)
      status_ = kStatusConfiguredLeft;
    else
      status_ = kStatusNoneLeft;
    return ip;
  }
}

void TcpDnsInfo::SetFailedIPOfHost(const std::string& ip) {
  LOG(WARNING) << "SetFailedIPOfHost ip = " << ip;
  if (!IsFailed(ip))
    failed_list_.push_back(ip);
}

void TcpDnsInfo::MarkCurrentIPFailed() {
  // The position already points past the address in use, so the address
  // to blame is the one handed out last.
  if (ip_list_.empty() || FailedListedCount() >= ip_list_.size() || last_handed_out_ < 0 ||
      last_handed_out_ >= static_cast<int32_t>(ip_list_.size())) {
    return;
  }
  const std::string& ip = ip_list_[last_handed_out_];
  if (!IsFailed(ip))
    failed_list_.push_back(ip);
}

void TcpDnsInfo::ResetIPListStatus() {
  LOG(WARNING) << "ResetIPListStatus";
  failed_list_.clear();
  current_ip_pos_ = 0;
  used_count_ = 0;
  last_handed_out_ = -1;
  if (answer_count_ > 0)
    status_ = kStatusAnswersLeft;
  else if (configured_count_ <= 0)
    status_ = kStatusNoneLeft;
  else
    status_ = kStatusConfiguredLeft;
}

void TcpDnsInfo::SetFileRecord(const std::string& host,
                               int32_t current_ip_pos,
                               int32_t heart_beat_timespan,
                               int32_t fetch_time,
                               int32_t socket_status) {
  host_ = host;
  current_ip_pos_ = current_ip_pos;
  heart_beat_timespan_ = heart_beat_timespan;
  fetch_time_ = fetch_time;
  socket_status_ = socket_status;
}

bool TcpDnsInfo::IsFailed(const std::string& ip) const {
  return std::find(failed_list_.begin(), failed_list_.end(), ip) != failed_list_.end();
}

size_t TcpDnsInfo::FailedListedCount() const {
  size_t count = 0;
  for (const std::string& ip : ip_list_) {
    if (IsFailed(ip))
      ++count;
  }
  return count;
}

bool TcpDnsInfo::PositionInList() const {
  return current_ip_pos_ >= 0 && current_ip_pos_ < static_cast<int32_t>(ip_list_.size());
}
