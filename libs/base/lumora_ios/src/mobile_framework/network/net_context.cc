/*
 * Routes calls about a host to its address record, and calls about a timing policy to the
 * heartbeat tuner registered with that pointer. Both maps are keyed by host name, which lets a
 * failing heartbeat mark an address of the same host. The constructor fetches the resolver and
 * then seeds the records from the file; afterwards records are made on demand from the resolver's
 * list. Later answers are added to a host's record, not put in its place, so its marks and round
 * robin position survive changing answers.
 */
#include "network/net_context.h"

#include <cstdio>

#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/values.h"
#include "network/http_dns_resolver.h"
#include "network/http_dns_settings.h"
#include "network/network_context.h"

namespace {

constexpr char kDirectoryName[] = "netcontext";
constexpr char kFileName[] = "netcontext.json";
constexpr size_t kMinFileSize = 32;
// The file holds a few host records; a larger one is not ours.
constexpr size_t kMaxFileSize = 4u << 20;

// The whole file, or false when it is missing, is no regular file, cannot
// be read or is too large. The file is never touched: one that cannot be
// read now seeds the next context.
bool ReadWholeFile(const base::FilePath& path, std::string* text) {
  const base::OwnFileStatus status = base::ReadOwnFile(path, kMaxFileSize, text);
  if (status != base::OwnFileStatus::kOk && status != base::OwnFileStatus::kMissing)
    LOG(WARNING) << "network context " << path.value() << " " << base::OwnFileStatusText(status);
  return status == base::OwnFileStatus::kOk;
}

}  // namespace

NetContext::NetContext(const base::FilePath& data_directory)
    : file_path_(data_directory.Append(kDirectoryName).Append(kFileName)) {
  base::CreateDirectory(data_directory.Append(kDirectoryName));
  // Must come before LoadFile, whose preload asks resolver_ for addresses. The context keeps this
  // reference for its whole life.
  resolver_ = NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
  LoadFile();
}

// Defined here because the header only forward-declares HttpDnsResolver, and releasing resolver_
// needs the full type.
NetContext::~NetContext() = default;

int32_t NetContext::AddHeartBeatTuner(const std::string& host, const void* strategy) {
  // The host is the key, so a second strategy for the same host is not stored: it gets the first
  // tuner's interval here, and its later steps answer MinInterval() unless another host's tuner
  // carries it.
  std::unique_ptr<HeartBeatTuner>& tuner = tuners_[host];
  if (!tuner)
    tuner = std::make_unique<HeartBeatTuner>(strategy, HeartBeatTuner::MinInterval());
  return tuner->GetInterval();
}

HeartBeatTuner* NetContext::FindTuner(const void* strategy) const {
  for (const auto& entry : tuners_) {
    if (entry.second->strategy() == strategy)
      return entry.second.get();
  }
  return nullptr;
}

int32_t NetContext::StepUpHeartBeat(const void* strategy) {
  HeartBeatTuner* tuner = FindTuner(strategy);
  return tuner ? tuner->StepUp() : HeartBeatTuner::MinInterval();
}

// Walks the map itself instead of calling FindTuner, because it also needs the host name to reach
// the address record.
int32_t NetContext::StepDownHeartBeat(const void* strategy) {
  for (const auto& entry : tuners_) {
    HeartBeatTuner* tuner = entry.second.get();
    if (tuner->strategy() != strategy)
      continue;
    // The state is read before the step, so the step that turns the tuner to decreasing blames no
    // address, and the next one does. With an interval going 450, 450, 370, 290, only the step to
    // 290 marks the address.
    if (tuner->GetState() == HeartBeatTuner::kStateDecreasing) {
      auto record = records_.find(entry.first);
      if (record != records_.end())
        record->second->MarkCurrentIPFailed();
    }
    return tuner->StepDown();
  }
  return HeartBeatTuner::MinInterval();
}

int32_t NetContext::GetHeartBeatInterval(const void* strategy) const {
  HeartBeatTuner* tuner = FindTuner(strategy);
  return tuner ? tuner->GetInterval() : HeartBeatTuner::MinInterval();
}

std::vector<std::string> NetContext::ResolverList(const std::string& host,
                                                  int32_t* answer_count,
                                                  int32_t* configured_count) {
  *answer_count = 0;
  *configured_count = 0;
  if (!resolver_)
    return {};
  int dns = 0;
  int config = 0;
  std::vector<std::string> ips = resolver_->GetAllHostIPs(host, &dns, &config);
  *answer_count = dns;
  *configured_count = config;
  return ips;
}

TcpDnsInfo* NetContext::GetOrCreateRecord(const std::string& host,
                                          const std::vector<std::string>& ips) {
  // operator[] leaves an empty slot for a new host, filled at once so that no null record stays in
  // the map. records_ owns the returned pointer, which stays valid as long as the host's entry
  // does.
  std::unique_ptr<TcpDnsInfo>& record = records_[host];
  if (!record)
    record = std::make_unique<TcpDnsInfo>();
  for (const std::string& ip : ips)
    record->AddIP(ip);
  return record.get();
}

std::string NetContext::GetNextIP(const std::string& host) {
  int32_t answers = 0;
  int32_t configured = 0;
  const std::vector<std::string> ips = ResolverList(host, &answers, &configured);
  auto found = records_.find(host);
  TcpDnsInfo* record = nullptr;
  // A known host takes this path even when the resolver has nothing now: its counts follow the new
  // answer, but addresses gathered earlier stay in its list. An unknown host gets a record only
  // when there is an address to put in it.
  if (found != records_.end()) {
    record = found->second.get();
    record->UpdateCounts(answers, configured);
    for (const std::string& ip : ips)
      record->AddIP(ip);
  } else {
    if (ips.empty())
      return std::string();
    record = GetOrCreateRecord(host, ips);
    record->UpdateCounts(answers, configured);
  }
  return record->GetNextIP();
}

void NetContext::SetFailedIPOfHost(const std::string& host, const std::string& ip) {
  auto found = records_.find(host);
  if (found != records_.end())
    found->second->SetFailedIPOfHost(ip);
}

void NetContext::ResetIPListStatus(const std::string& host) {
  auto found = records_.find(host);
  if (found != records_.end()) {
    // A known host is reset without asking the resolver, so its counts stay those of the last
    // update.
    found->second->ResetIPListStatus();
    return;
  }
  int32_t answers = 0;
  int32_t configured = 0;
  const std::vector<std::string> ips = ResolverList(host, &answers, &configured);
  if (ips.empty())
    return;
  TcpDnsInfo* record = GetOrCreateRecord(host, ips);
  record->UpdateCounts(answers, configured);
  record->ResetIPListStatus();
}

int32_t NetContext::GetSocketStatus(const std::string& host) {
  int32_t answers = 0;
  int32_t configured = 0;
  const std::vector<std::string> ips = ResolverList(host, &answers, &configured);
  auto found = records_.find(host);
  if (found != records_.end()) {
    // Only the counts: the addresses join the record when one is asked for.
    found->second->UpdateCounts(answers, configured);
    return found->second->GetStatus();
  }
  if (ips.empty())
    return TcpDnsInfo::kStatusNoneLeft;
  TcpDnsInfo* record = GetOrCreateRecord(host, ips);
  record->UpdateCounts(answers, configured);
  return record->GetStatus();
}

const TcpDnsInfo* NetContext::FindRecord(const std::string& host) const {
  auto found = records_.find(host);
  return found == records_.end() ? nullptr : found->second.get();
}

void NetContext::LoadFile() {
  records_.clear();
  file_text_.clear();
  // Missing, short or malformed files load nothing, silently.
  if (!ReadWholeFile(file_path_, &file_text_) || file_text_.size() < kMinFileSize)
    return;
  std::unique_ptr<base::DictionaryValue> root =
      base::DictionaryValue::From(base::JSONReader::Read(file_text_));
  const base::Value* list_value = nullptr;
  const base::ListValue* list = nullptr;
  if (!root || !root->GetWithoutPathExpansion(list_key_, &list_value) ||
      !list_value->GetAsList(&list)) {
    return;
  }
  for (const auto& element : *list) {
    const base::DictionaryValue* record = nullptr;
    if (element->GetAsDictionary(&record))
      LoadRecord(*record);
  }

  const std::shared_ptr<const network::HttpDnsSettings> settings = network::GetHttpDnsSettings();
  // Runs after the file's records, so that their addresses keep the front of the list, where the
  // stored position points. The counts are dropped here; GetNextIP and GetSocketStatus set fresh
  // ones before they use the record.
  for (const std::string& host :
       {network::HttpDnsCgiHost(), settings->mail_host, network::GetGapServerHost()}) {
    if (host.empty())
      continue;
    int32_t answers = 0;
    int32_t configured = 0;
    GetOrCreateRecord(host, ResolverList(host, &answers, &configured));
  }
}

void NetContext::LoadRecord(const base::DictionaryValue& record) {
  const base::Value* host = nullptr;
  const base::Value* ip_value = nullptr;
  const base::ListValue* ip_list = nullptr;
  const base::Value* position = nullptr;
  const base::Value* timespan = nullptr;
  const base::Value* fetch_time = nullptr;
  const base::Value* status = nullptr;
  // All six keys are checked before a record is made, so a rejected element leaves nothing behind.
  // ip_list->empty() is reached only once GetAsList has set the pointer.
  if (!record.GetWithoutPathExpansion("host", &host) || !host->is_string() ||
      !record.GetWithoutPathExpansion("ip_list", &ip_value) || !ip_value->GetAsList(&ip_list) ||
      ip_list->empty() || !record.GetWithoutPathExpansion("current_ip_pos", &position) ||
      !position->is_int() || !record.GetWithoutPathExpansion("heart_beat_timespan", &timespan) ||
      !timespan->is_int() || !record.GetWithoutPathExpansion("fetch_time", &fetch_time) ||
      !fetch_time->is_int() || !record.GetWithoutPathExpansion("socket_status", &status) ||
      !status->is_int()) {
    return;
  }
  std::vector<std::string> ips;
  for (const auto& ip : *ip_list) {
    if (ip->is_string())
      ips.push_back(ip->GetString());
  }
  TcpDnsInfo* info = GetOrCreateRecord(host->GetString(), ips);
  info->SetFileRecord(host->GetString(), position->GetInt(), timespan->GetInt(),
                      fetch_time->GetInt(), status->GetInt());
}
