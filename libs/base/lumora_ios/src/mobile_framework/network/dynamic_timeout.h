// The dynamic time-out adapts the connect and read-write time-outs of the
// hand-made HTTP/1.1 connections and the HTTP/2 connection to how the
// network behaved lately. Every finished request on those channels reports
// its outcome; a ring of the last 10 outcomes drives three states:
//
//   NONE --(>= 4 time-outs among the last 10)--> LOW   (long time-outs)
//   NONE --(10 good among the last 10)---------> HIGH  (short time-outs)
//   HIGH --(one time-out)----------------------> NONE  (time-outs kept)
//   LOW  --(6 good in a row)-------------------> NONE  (time-outs kept)
//   any  --(ResetDynamicTimeout)---------------> NONE  (base values)
//
// "Good" means success that was also fast for the network type and the
// request size. HIGH and LOW re-apply their values after every result, so a
// change of network type shows on the next result.
//
//   network::UpdateDynamicTimeout(code, connect_ms, total_ms, bytes);
//   timer.Start(network::GetDynamicRWTimeout());
//
// The free functions use one process-wide DynamicTimeout; tests make their
// own. The network type comes from network::GetNetworkType().
//
// Threading: client thread 7 only; no lock.

#ifndef NETWORK_DYNAMIC_TIMEOUT_H_
#define NETWORK_DYNAMIC_TIMEOUT_H_

#include <cstdint>
#include <vector>

namespace network {

// The last |capacity| outcomes: 1 good, 0 neither good nor a time-out,
// -1 a time-out. Unwritten entries hold 0.
class TaskResultRecoder {
 public:
  explicit TaskResultRecoder(int32_t capacity);
  TaskResultRecoder(const TaskResultRecoder&) = delete;
  TaskResultRecoder& operator=(const TaskResultRecoder&) = delete;
  virtual ~TaskResultRecoder();

  // |outcome| 1 success, -1 time-out, 0 anything else. A success is stored
  // as 1 only when it was fast for the current network type, else as 0.
  void AddResult(int32_t outcome, int64_t connect_ms, int64_t total_ms, int64_t bytes);
  // How many of the |n| most recent entries equal |value|.
  int32_t CountLast(int32_t n, int32_t value) const;

 private:
  std::vector<int32_t> entries_;
  int32_t capacity_;
  int32_t position_ = 0;  // index of the next write
};

class DynamicTimeout final {
 public:
  enum State : int32_t {
    kStateLow = -1,
    kStateNone = 0,
    kStateHigh = 1,
  };

  DynamicTimeout();
  DynamicTimeout(const DynamicTimeout&) = delete;
  DynamicTimeout& operator=(const DynamicTimeout&) = delete;

  void Update(int32_t error_code, int64_t connect_ms, int64_t total_ms, int64_t bytes);
  void Reset();

  int64_t rw_timeout_ms() const { return rw_timeout_ms_; }
  int64_t connect_timeout_ms() const { return connect_timeout_ms_; }
  int32_t state() const { return state_; }

 private:
  void Apply(int64_t rw_wifi, int64_t connect_wifi, int64_t rw_cellular, int64_t connect_cellular);

  int64_t rw_timeout_ms_ = 10000;
  int64_t connect_timeout_ms_ = 10000;
  int32_t state_ = kStateNone;
  TaskResultRecoder recorder_{10};
};

// The process-wide dynamic time-out.
void UpdateDynamicTimeout(int32_t error_code, int64_t connect_ms, int64_t total_ms, int64_t bytes);
void ResetDynamicTimeout();
int64_t GetDynamicRWTimeout();
int64_t GetDynamicConnectTimeout();

}  // namespace network

#endif  // NETWORK_DYNAMIC_TIMEOUT_H_
