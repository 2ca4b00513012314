// The decisions a long-lived TCP connection takes from outside its own code:
// time-outs and buffer sizes (TcpConnectionConfiguration) and when to
// reconnect, send a keep-alive or open a further socket in parallel
// (TimingStrategy). The TCP connection publishes them under its own name:
//
//   class TcpConnection ... {
//    public:
//     using Configuration = TcpConnectionConfiguration;
//   };
//
// so owners write network::TcpConnection::Configuration::TimingStrategy.
//
//   auto* config = connection->GetConfiguration();
//   config->read_timeout_ms = 30000;
//   config->SetTimingStrategy(std::make_unique<
//       network::IncrementalTimingStrategy<1000, 270000, 500, 2, 128, false>>());
//
// IncrementalTimingStrategy doubles (by its factor) an interval after every
// failure up to a cap, and returns both intervals to their first values
// after any success. With the default instance a connection that keeps
// failing waits 2000, 4000, 8000, 16000, 32000, 32000 ... ms between
// connects, and its keep-alive interval goes 270000, 540000, ... 8640000 ms.
//
// All intervals are milliseconds; kNever (4294967295) means "never".
//
// Threading: the connection's thread (client thread 7) only.

#ifndef NETWORK_TCP_CONNECTION_CONFIGURATION_H_
#define NETWORK_TCP_CONNECTION_CONFIGURATION_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace network {

class TcpConnectionConfiguration final {
 public:
  class TimingStrategy {
   public:
    static constexpr uint32_t kNever = 4294967295u;

    virtual ~TimingStrategy() = default;

    // Delay before the next reconnect; kNever gives up.
    virtual uint32_t GetReconnectInterval() = 0;
    // Told after a connect succeeded (true) or after every parallel attempt
    // of one connect failed (false); answers the new reconnect interval.
    virtual uint32_t OnConnectResult(bool success) = 0;
    // Delay of the keep-alive armed after each successful read.
    virtual uint32_t GetKeepAliveInterval() = 0;
    // Told when a heartbeat was written or answered (true) or failed
    // (false); answers the new keep-alive interval.
    virtual uint32_t OnHeartbeatResult(bool success) = 0;
    // Delay before the next parallel socket; kNever turns parallel
    // connecting off.
    virtual uint32_t GetMultiSocketDelay() = 0;
    // Asked after a connect succeeded; the connection ignores the answer.
    virtual uint32_t GetRemainingDelay(bool connected) = 0;
    // The connect to |address| failed.
    virtual void OnAddressFailed(const std::string& address) = 0;
  };

  // Starts with the defaults below and the default timing strategy.
  TcpConnectionConfiguration();
  TcpConnectionConfiguration(const TcpConnectionConfiguration&) = delete;
  TcpConnectionConfiguration& operator=(const TcpConnectionConfiguration&) = delete;
  ~TcpConnectionConfiguration();

  TimingStrategy* GetTimingStrategy() const { return timing_strategy_.get(); }
  // Replaces (and deletes) the current strategy; null restores the default.
  void SetTimingStrategy(std::unique_ptr<TimingStrategy> strategy);

  // Given to each task at creation; 0 would mean no time-out.
  uint32_t task_timeout_ms = 60000;
  // Longest silence while a task waits for its response.
  uint32_t read_timeout_ms = 20000;
  // How long a request-response connection waits for the answer to the
  // probe it sends after a read time-out.
  uint32_t keep_alive_reply_timeout_ms = 3000;
  // Size of each socket read.
  uint64_t read_buffer_size = 102400;
  // Largest piece of a task's bytes handed to one socket write.
  uint64_t write_chunk_size = 102400;

 private:
  std::unique_ptr<TimingStrategy> timing_strategy_;
};

// Intervals that grow by |kFactor| after each failure, up to |kCap| times
// their first value, and return to the first values after any success.
// |kMultiSocketDelay| is the fixed answer for parallel sockets. Only
// kFlag = false is used; it changes nothing here.
template <unsigned kFirstReconnect,
          unsigned kFirstKeepAlive,
          unsigned kMultiSocketDelay,
          int kFactor,
          int kCap,
          bool kFlag>
class IncrementalTimingStrategy : public TcpConnectionConfiguration::TimingStrategy {
 public:
  static_assert(kFactor >= 1 && kCap >= 1, "intervals never shrink");

  IncrementalTimingStrategy() = default;
  ~IncrementalTimingStrategy() override = default;

  uint32_t GetReconnectInterval() override { return reconnect_interval_; }

  uint32_t OnConnectResult(bool success) override {
    if (success) {
      ResetIntervals();
    } else {
      reconnect_interval_ = Grow(reconnect_interval_, kFirstReconnect);
    }
    return reconnect_interval_;
  }

  uint32_t GetKeepAliveInterval() override { return keep_alive_interval_; }

  uint32_t OnHeartbeatResult(bool success) override {
    if (success) {
      ResetIntervals();
    } else {
      keep_alive_interval_ = Grow(keep_alive_interval_, kFirstKeepAlive);
    }
    return keep_alive_interval_;
  }

  uint32_t GetMultiSocketDelay() override { return kMultiSocketDelay; }
  uint32_t GetRemainingDelay(bool connected) override { return kMultiSocketDelay; }
  void OnAddressFailed(const std::string& address) override {}

 private:
  // Computed in 64 bits so a large interval cannot wrap below its cap.
  static uint32_t Grow(uint32_t current, uint32_t first) {
    const uint64_t grown = static_cast<uint64_t>(current) * kFactor;
    const uint64_t cap = static_cast<uint64_t>(first) * kCap;
    return static_cast<uint32_t>(std::min<uint64_t>({grown, cap, kNever}));
  }

  void ResetIntervals() {
    reconnect_interval_ = kFirstReconnect;
    keep_alive_interval_ = kFirstKeepAlive;
  }

  uint32_t reconnect_interval_ = kFirstReconnect;
  uint32_t keep_alive_interval_ = kFirstKeepAlive;
};

// The strategy every TCP connection starts with: reconnects 1 s up to 32 s,
// keep-alives 270 s up to 8640 s, no parallel sockets.
using DefaultTcpTimingStrategy =
    IncrementalTimingStrategy<1000, 270000, 4294967295u, 2, 32, false>;

// The base of the long links' policies: reconnects up to 128 s, keep-alives
// up to 34560 s, a parallel socket every 500 ms.
using MultiSocketTcpTimingStrategy =
    IncrementalTimingStrategy<1000, 270000, 500, 2, 128, false>;

}  // namespace network

#endif  // NETWORK_TCP_CONNECTION_CONFIGURATION_H_
