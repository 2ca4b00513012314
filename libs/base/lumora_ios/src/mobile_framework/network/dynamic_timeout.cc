/*
 * Turns the outcome of each finished request into the connect and read-write time-outs for later
 * ones. Update grades the result, stores it in the ring and only then lets the state machine count
 * recent entries, so the newest result takes part in the decision. Apply picks the pair for the
 * current network and stores it; the getters return what was stored last. The free functions
 * forward to one shared instance, so their callers feed and read the same state.
 */
#include "network/dynamic_timeout.h"

#include "base/logging.h"
#include "network/network_type.h"
#include "network/protocol_error_code.h"

namespace network {
namespace {

// No network is not Wi-Fi here, so below 300000 bytes IsFast gives it the wider limits, while
// Apply treats it as Wi-Fi.
bool IsWifi() {
  return GetNetworkType() == kNetworkTypeWifi;
}

// Whether a successful request was fast enough to count as good.
bool IsFast(int64_t connect_ms, int64_t total_ms, int64_t bytes) {
  const bool wifi = IsWifi();
  const int64_t connect_limit = wifi ? 500 : 800;
  int64_t total_limit;
  if (bytes <= 9999)
    total_limit = wifi ? 1000 : 1500;
  else if (bytes <= 299999)
    total_limit = wifi ? 3000 : 5000;
  else
    total_limit = (bytes / 200000) * 1000;
  return connect_ms <= connect_limit && total_ms <= total_limit;
}

DynamicTimeout& ProcessDynamicTimeout() {
  // Lives for the process; read and written on client thread 7 only.
  static DynamicTimeout* instance = new DynamicTimeout();
  return *instance;
}

}  // namespace

// A capacity of zero or less becomes 1, so there is an entry to write and the index steps stay in
// range.
TaskResultRecoder::TaskResultRecoder(int32_t capacity)
    : entries_(capacity > 0 ? capacity : 1, 0), capacity_(capacity > 0 ? capacity : 1) {}

TaskResultRecoder::~TaskResultRecoder() = default;

void TaskResultRecoder::AddResult(int32_t outcome,
                                  int64_t connect_ms,
                                  int64_t total_ms,
                                  int64_t bytes) {
  int32_t stored = outcome;
  if (outcome == 1 && !IsFast(connect_ms, total_ms, bytes))
    stored = 0;
  entries_[position_] = stored;
  position_ = position_ + 1 < capacity_ ? position_ + 1 : 0;
}

// position_ is the next write, so the index steps back before each read. With capacity 3 and four
// results added, position_ is 1 and the reads go 0, 2, 1.
int32_t TaskResultRecoder::CountLast(int32_t n, int32_t value) const {
  if (n <= 0)
    return 0;
  int32_t count = 0;
  int32_t index = position_;
  for (int32_t i = 0; i < n; ++i) {
    index = index == 0 ? capacity_ - 1 : index - 1;
    if (entries_[index] == value)
      ++count;
  }
  return count;
}

DynamicTimeout::DynamicTimeout() = default;

void DynamicTimeout::Update(int32_t error_code,
                            int64_t connect_ms,
                            int64_t total_ms,
                            int64_t bytes) {
  LOG(INFO) << "[dynamic_timeout] pec: " << error_code << " connect time: " << connect_ms
            << " total time: " << total_ms << " total bytes: " << bytes;
  int32_t outcome = 0;
  if (error_code == PROTOCOL_ERROR_OK)
    outcome = 1;
  else if (error_code == PROTOCOL_ERROR_TIMEOUT)
    outcome = -1;
  recorder_.AddResult(outcome, connect_ms, total_ms, bytes);

  switch (state_) {
    case kStateNone:
      // The time-outs need not be consecutive. Unwritten entries hold 0, so four time-outs at the
      // very start are enough, while HIGH needs ten real results.
      if (recorder_.CountLast(10, -1) >= 4) {
        LOG(WARNING) << "[dynamic_timeout] NONE->LOW";
        state_ = kStateLow;
        Apply(20000, 20000, 25000, 20000);
      } else if (recorder_.CountLast(10, 1) == 10) {
        LOG(WARNING) << "[dynamic_timeout] NONE->HIGH";
        state_ = kStateHigh;
        Apply(5000, 5000, 10000, 10000);
      }
      break;
    case kStateHigh:
      // This time-out stays in the ring, so three more among the next nine results lead on to LOW.
      if (error_code == PROTOCOL_ERROR_TIMEOUT) {
        LOG(WARNING) << "[dynamic_timeout] HIGH->NONE";
        state_ = kStateNone;
      } else {
        Apply(5000, 5000, 10000, 10000);
      }
      break;
    case kStateLow:
      // Older time-outs remain in the ring. After four time-outs and six good results the state is
      // NONE, yet one more time-out overwrites the oldest and makes four of ten again, which
      // returns to LOW.
      if (recorder_.CountLast(6, 1) == 6) {
        LOG(WARNING) << "[dynamic_timeout] LOW->NONE";
        state_ = kStateNone;
      } else {
        Apply(20000, 20000, 25000, 20000);
      }
      break;
    default:
      break;
  }
}

void DynamicTimeout::Reset() {
  state_ = kStateNone;
  Apply(10000, 10000, 20000, 15000);
}

void DynamicTimeout::Apply(int64_t rw_wifi,
                           int64_t connect_wifi,
                           int64_t rw_cellular,
                           int64_t connect_cellular) {
  // Not reachable counts as Wi-Fi here.
  const bool cellular = GetNetworkType() == kNetworkTypeCellular;
  // The chosen numbers are stored, not the network type, so in NONE a change of network has no
  // effect until a transition or Reset.
  rw_timeout_ms_ = cellular ? rw_cellular : rw_wifi;
  connect_timeout_ms_ = cellular ? connect_cellular : connect_wifi;
}

void UpdateDynamicTimeout(int32_t error_code, int64_t connect_ms, int64_t total_ms, int64_t bytes) {
  ProcessDynamicTimeout().Update(error_code, connect_ms, total_ms, bytes);
}

void ResetDynamicTimeout() {
  ProcessDynamicTimeout().Reset();
}

int64_t GetDynamicRWTimeout() {
  return ProcessDynamicTimeout().rw_timeout_ms();
}

int64_t GetDynamicConnectTimeout() {
  return ProcessDynamicTimeout().connect_timeout_ms();
}

}  // namespace network
