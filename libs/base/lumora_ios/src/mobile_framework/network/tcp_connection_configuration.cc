#include "network/tcp_connection_configuration.h"

namespace network {

TcpConnectionConfiguration::TcpConnectionConfiguration()
    : timing_strategy_(std::make_unique<DefaultTcpTimingStrategy>()) {}

TcpConnectionConfiguration::~TcpConnectionConfiguration() = default;

void TcpConnectionConfiguration::SetTimingStrategy(
    std::unique_ptr<TimingStrategy> strategy) {
  // The connection asks the strategy at every step; never leave it without.
  timing_strategy_ = strategy ? std::move(strategy)
                              : std::make_unique<DefaultTcpTimingStrategy>();
}

}  // namespace network
