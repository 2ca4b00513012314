// libFuzzer target: the network layer's files of its own, read back as a
// damaged or foreign file would hold them. The first input byte chooses
// (its value modulo 2); the rest is the file:
//   0  the traffic counters ("netflowstat.dat", NetFlowStat), which must
//      keep no day older than they keep and write back what they hold;
//   1  the host records ("netcontext/netcontext.json", NetContext), whose
//      round robin then runs over every host the file names.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/test/fuzz_scratch_folder.h"
#include "base/time/time.h"
#include "common/lumora_thread_impl.h"
#include "network/http_dns_resolver.h"
#include "network/http_dns_settings.h"
#include "network/http_mock_connection.h"
#include "network/net_context.h"
#include "network/net_flow_stat.h"
#include "network/network_context.h"
#include "network/proto/net_flow_stat.pb.h"

namespace {

constexpr char kGapHost[] = "gap.lumora.invalid";
constexpr char kMailHost[] = "mail.lumora.invalid";

// Answers every host with two addresses and one configured one.
class FixedResolver final : public HttpDnsResolver {
 public:
  std::vector<std::string> GetHostIPs(const std::string&) override { return {"10.0.0.1", "10.0.0.2"}; }
  std::vector<std::string> GetConfigIPs(const std::string&) override { return {"10.0.9.9"}; }
  std::vector<std::string> GetAllHostIPs(const std::string& host, int* dns_count,
                                         int* config_count) override {
    std::vector<std::string> all = GetHostIPs(host);
    *dns_count = static_cast<int>(all.size());
    for (const std::string& ip : GetConfigIPs(host))
      all.push_back(ip);
    *config_count = static_cast<int>(all.size()) - *dns_count;
    return all;
  }
  void AsyncResolveHost(const std::string&, const base::Callback<void(int)>&) override {}

  static scoped_refptr<HttpDnsResolver> Create(const base::FilePath&) { return new FixedResolver(); }

 private:
  ~FixedResolver() override = default;
};

struct Environment {
  Environment() : folder(base::test::FuzzScratchFolder("net_files_fuzzer")) {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    if (!base::PathService::Override(base::DIR_USER_DOCUMENTS, folder))
      abort();
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop.task_runner());
    NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&FixedResolver::Create);
    network::SetGapServerHost(kGapHost);
    network::HttpDnsSettings settings;
    settings.mail_host = kMailHost;
    network::InstallHttpDnsSettings(std::make_shared<const network::HttpDnsSettings>(settings));
    network::SetCgiServerHost("cgi.lumora.invalid:8443");
  }

  base::AtExitManager exit_manager;
  base::MessageLoop loop;
  const base::FilePath folder;
};

void WriteWhole(const base::FilePath& path, const uint8_t* data, size_t size) {
  if (base::WriteFile(path, reinterpret_cast<const char*>(data), static_cast<int>(size)) !=
      static_cast<int>(size)) {
    abort();
  }
}

// 2024-03-10 12:00 UTC.
base::Time Now() {
  return base::Time::FromTimeT(1710072000);
}

// Each day's key and counters, in order.
std::vector<std::pair<uint32_t, std::vector<std::pair<std::string, uint64_t>>>> Days(
    const pb::NetFlowStat& counters) {
  std::vector<std::pair<uint32_t, std::vector<std::pair<std::string, uint64_t>>>> days;
  for (const pb::NetFlowStorage& day : counters.storage()) {
    days.emplace_back(day.time(), std::vector<std::pair<std::string, uint64_t>>());
    for (const pb::NetFlowItem& item : day.item())
      days.back().second.emplace_back(item.statkey(), item.databytes());
  }
  return days;
}

void Counters(const Environment& environment, const uint8_t* data, size_t size) {
  WriteWhole(environment.folder.Append(network::NetFlowStat::kFileName), data, size);
  network::NetFlowStat::Environment hooks;
  hooks.clock = base::Bind(&Now);
  hooks.reachability = base::Bind([] { return 1; });
  hooks.report = base::Bind([](int32_t, const std::string&, int64_t) {});
  scoped_refptr<network::NetFlowStat> stat = new network::NetFlowStat(environment.folder, hooks);
  const uint32_t oldest = network::NetFlowStat::DayKey(
      Now() - base::TimeDelta::FromDays(network::NetFlowStat::kKeptDays - 1));
  for (const pb::NetFlowStorage& day : stat->counters().storage()) {
    if (day.time() < oldest)
      __builtin_trap();  // an old day survived the load
  }
  stat->Append(network::NetFlowStat::kTotalFlow, 1);
  std::string written;
  if (!stat->SerializeData(&written))
    __builtin_trap();
  // A foreign file's unknown bytes are written back as they came, and may
  // stop a later parse there; the days and their counters must come back.
  pb::NetFlowStat reread;
  reread.ParseFromString(written);
  if (Days(reread) != Days(stat->counters()))
    __builtin_trap();  // what is written does not read back
  stat = nullptr;
  base::RunLoop().RunUntilIdle();
}

void HostRecords(const Environment& environment, const uint8_t* data, size_t size) {
  const base::FilePath directory = environment.folder.Append("netcontext");
  if (!base::CreateDirectory(directory))
    abort();
  WriteWhole(directory.Append("netcontext.json"), data, size);
  NetContext context(environment.folder);
  for (const char* host : {kGapHost, kMailHost, "cgi.lumora.invalid", "other.lumora.invalid"}) {
    for (int i = 0; i < 4; ++i) {
      const std::string ip = context.GetNextIP(host);
      context.GetSocketStatus(host);
      if (!ip.empty() && i == 1)
        context.SetFailedIPOfHost(host, ip);
    }
    context.ResetIPListStatus(host);
  }
  base::RunLoop().RunUntilIdle();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Environment* environment = new Environment();
  if (size == 0)
    return 0;
  if (data[0] % 2 == 0)
    Counters(*environment, data + 1, size - 1);
  else
    HostRecords(*environment, data + 1, size - 1);
  return 0;
}
