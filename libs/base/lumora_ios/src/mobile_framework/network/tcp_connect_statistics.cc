/*
 * Turns connect results into throttled statistics reports, kept apart for three kinds of
 * connection. The Record methods pick a State and hand it to RecordInto, which drops a repeat of
 * the last failure, buffers the result under a text key and, when the throttle says so, flushes
 * the counts to Report. Report takes the keys apart again and fills one report per distinct key.
 * The three kinds share the reporter pointer, but not the buffer or the last failure.
 */
#include "network/tcp_connect_statistics.h"

#include <map>
#include <utility>
#include <vector>

#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/time/time.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "network/DetectLocalIPStack.h"
#include "network/net_errors.h"

namespace network {
namespace {

// Buffers keyed records and lets them out when |limit| are buffered or the
// oldest is |window| old.
class StatisticsThrottle final {
 public:
  StatisticsThrottle(base::TimeDelta window, size_t limit) : window_(window), limit_(limit) {}

  // The number of buffered records when it is time to flush, else 0.
  size_t Add(const std::string& key) {
    const base::TimeTicks now = base::TimeTicks::Now();
    records_.emplace_back(now, key);
    // Age is checked only here, with no timer behind it, so a record that has grown old waits for
    // the next Add. With a limit of 1 the first condition holds at once and Add returns 1.
    if (records_.size() >= limit_ || now - records_.front().first >= window_)
      return records_.size();
    return 0;
  }

  // Distinct keys with their counts, in key order; empties the buffer.
  std::map<std::string, int> Flush() {
    std::map<std::string, int> counts;
    for (const auto& record : records_)
      ++counts[record.second];
    records_.clear();
    return counts;
  }

  void Clear() { records_.clear(); }

 private:
  const base::TimeDelta window_;
  const size_t limit_;
  std::vector<std::pair<base::TimeTicks, std::string>> records_;
};

struct State {
  explicit State(const char* category_name) : category(category_name) {}
  const std::string category;
  StatisticsThrottle throttle{
      base::TimeDelta::FromSeconds(TcpConnectStatistics::kThrottleWindowSeconds),
      TcpConnectStatistics::kThrottleLimit};
  std::string last_failure_key;
};

// The statistics facade's immediate report; discarded on this platform.
void ReportThroughFacade(const ConnectStatisticsReport& report) {
  QdxOssUtil::LogImmediatelyWithPlatform(report.report_id, report.key, report.event_name,
                                         report.count, report.category, std::string(), 0,
                                         report.net_error, report.error_name, std::string(),
                                         std::string(), 0);
}

// Shared by both kinds of connection.
ConnectStatisticsReporter g_reporter = &ReportThroughFacade;

State& GetState() {
  // Created at the first use and never deleted, so no destructor runs at exit.
  static State* state = new State("TCP_conn");
  return *state;
}

State& GetHttpState() {
  static State* state = new State("NEW_HTTP_conn");
  return *state;
}

State& GetHttp2State() {
  static State* state = new State("HTTP2_conn");
  return *state;
}

void Report(const State& state, const std::map<std::string, int>& counts) {
  // Read once, so the whole batch goes to the same reporter even if a call installs another.
  ConnectStatisticsReporter reporter = g_reporter;
  for (const auto& entry : counts) {
    // "2_-118" splits into 2 and -118, since the minus sign is no separator; a key of another form
    // is skipped.
    std::vector<std::string> parts =
        base::SplitString(entry.first, "_", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
    int ip_type = 0;
    int net_error = 0;
    if (parts.size() != 2 || !base::StringToInt(parts[0], &ip_type) ||
        !base::StringToInt(parts[1], &net_error)) {
      continue;
    }
    ConnectStatisticsReport report;
    const bool ok = net_error >= 0;
    // A type other than IPv6 counts as ipv4, also 0. An IPv6 failure in the "TCP_conn" state is
    // named "TCP_conn_ipv6_fail".
    const char* family = ip_type == EIPType_IPv6 ? "ipv6" : "ipv4";
    report.report_id = ok ? TcpConnectStatistics::kSuccessReportId
                          : TcpConnectStatistics::kFailureReportId;
    report.key = TcpConnectStatistics::kReportKey;
    report.event_name = state.category + "_" + family + (ok ? "_succ" : "_fail");
    report.count = entry.second;
    report.category = state.category;
    report.net_error = ok ? 0 : net_error;
    if (!ok)
      report.error_name = net::ErrorToShortString(net_error);
    if (reporter)
      reporter(report);
  }
}

void RecordInto(State& state, int ip_type, int net_error) {
  const std::string key = std::to_string(ip_type) + "_" + std::to_string(net_error);
  if (net_error < 0) {
    // Only the latest failure is compared: codes -102, -102, -118, -102 on one family give three
    // reports, as just the second equals the one before it.
    if (key == state.last_failure_key)
      return;
    state.last_failure_key = key;
  }
  if (state.throttle.Add(key) == 0)
    return;
  Report(state, state.throttle.Flush());
  // A success flushed with the records lets the next failure through.
  if (net_error >= 0)
    state.last_failure_key.clear();
}

}  // namespace

void TcpConnectStatistics::Record(int ip_type, int net_error) {
  RecordInto(GetState(), ip_type, net_error);
}

void TcpConnectStatistics::RecordHttp(int ip_type, int net_error) {
  RecordInto(GetHttpState(), ip_type, net_error);
}

void TcpConnectStatistics::RecordHttp2(int ip_type, int net_error) {
  RecordInto(GetHttp2State(), ip_type, net_error);
}

void TcpConnectStatistics::SetReporter(ConnectStatisticsReporter reporter) {
  g_reporter = reporter;
}

// Leaves an installed reporter in place.
void TcpConnectStatistics::ResetForTesting() {
  for (State* state : {&GetState(), &GetHttpState(), &GetHttp2State()}) {
    state->throttle.Clear();
    state->last_failure_key.clear();
  }
}

}  // namespace network
