/*
 * Checks the address record alone first, with lists and counts set by hand, and then the whole
 * context on top of a fake resolver. The fake reads its answers from a table the fixture owns and
 * publishes through a global pointer, so a test can change what a host resolves to while a context
 * is alive. The fixture installs the fake and the service hosts in process-wide state before a
 * test builds its context, and takes them back afterwards. Seed files are written under a
 * temporary data directory before the context is built, because only the constructor reads them.
 */
#include "network/net_context.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/test/own_file_damage.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/http_dns_resolver.h"
#include "network/http_dns_settings.h"
#include "network/http_mock_connection.h"
#include "network/network_context.h"
#include "network/tcp_dns_info.h"

namespace {

using Ips = std::vector<std::string>;

// --- TcpDnsInfo --------------------------------------------------------------

std::vector<std::string> Take(TcpDnsInfo* info, int count) {
  // Each call moves the record on, so the result shows the order of hand-outs, and the calls also
  // count as used addresses for GetStatus.
  std::vector<std::string> ips;
  for (int i = 0; i < count; ++i)
    ips.push_back(info->GetNextIP());
  return ips;
}

// The counts are passed separately from the list and need not match its length. With {"a", "b",
// "c"}, 2, 1 the record holds three addresses and is told that two are answers and one is
// configured.
void Fill(TcpDnsInfo* info, const Ips& ips, int32_t answers, int32_t configured) {
  for (const std::string& ip : ips)
    info->AddIP(ip);
  info->UpdateCounts(answers, configured);
}

TEST(TcpDnsInfoTest, RoundRobinSkipsFailedAddresses) {
  TcpDnsInfo info;
  // The second "b" is dropped, so the list has three entries and the fourth hand-out below wraps
  // round to "a".
  Fill(&info, {"a", "b", "c", "b"}, 3, 0);
  EXPECT_EQ((Ips{"a", "b", "c"}), info.ip_list());
  EXPECT_EQ((Ips{"a", "b", "c", "a"}), Take(&info, 4));

  TcpDnsInfo failed_b;
  Fill(&failed_b, {"a", "b", "c"}, 3, 0);
  // Marking the same address twice leaves one mark.
  failed_b.SetFailedIPOfHost("b");
  failed_b.SetFailedIPOfHost("b");
  EXPECT_EQ((Ips{"b"}), failed_b.failed_list());
  EXPECT_EQ((Ips{"a", "c", "a", "c"}), Take(&failed_b, 4));
}

TEST(TcpDnsInfoTest, AllFailedGivesTheMarkerAndTheAddressAtThePosition) {
  ScopedLogCapture log;
  TcpDnsInfo info;
  Fill(&info, {"a", "b"}, 2, 0);
  info.SetFailedIPOfHost("a");
  info.SetFailedIPOfHost("b");
  // With both addresses marked, the position stays where it is, so three calls give the same text.
  EXPECT_EQ((Ips{"zelko a", "zelko a", "zelko a"}), Take(&info, 3));
  EXPECT_EQ(TcpDnsInfo::kStatusNoneLeft, info.GetStatus());
  // Used stays at 2, the size of the list, after three calls, which puts the status at none left.
  EXPECT_EQ(2, info.used_count());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "GetNextIP failed return ip = zelko a"));

  // After one hand-out the position is 1, and the marker carries b.
  TcpDnsInfo moved;
  Fill(&moved, {"a", "b"}, 2, 0);
  EXPECT_EQ("a", moved.GetNextIP());
  moved.SetFailedIPOfHost("a");
  moved.SetFailedIPOfHost("b");
  EXPECT_EQ("zelko b", moved.GetNextIP());

  // A reset drops the marks and the used count together; without the second the status would stay
  // at none left.
  info.ResetIPListStatus();
  EXPECT_TRUE(info.failed_list().empty());
  EXPECT_EQ(TcpDnsInfo::kStatusAnswersLeft, info.GetStatus());
  EXPECT_EQ("a", info.GetNextIP());
}

TEST(TcpDnsInfoTest, MarksOfAddressesOutsideTheListDoNotMakeItAllFailed) {
  TcpDnsInfo info;
  Fill(&info, {"a", "b", "c"}, 3, 0);
  // Addresses the system resolver gave, which the list does not hold.
  info.SetFailedIPOfHost("x");
  info.SetFailedIPOfHost("y");
  // Three marks now stand against a list of three, yet only "a" is in the list. Comparing the two
  // sizes would call the list exhausted; b and c must still come.
  info.SetFailedIPOfHost("a");
  EXPECT_EQ((Ips{"b", "c", "b"}), Take(&info, 3));
}

TEST(TcpDnsInfoTest, StatusFollowsTheUsedCountAgainstBothCounts) {
  TcpDnsInfo info;
  Fill(&info, {"a", "b", "c"}, 2, 1);
  // With 2 answers and 1 configured address: one used is below 2, giving 1; two used is no longer
  // below 2 but below 2 + 1, giving 3; three used reaches the total, giving 4.
  const int32_t expected[] = {1, 3, 4};
  for (int32_t status : expected) {
    EXPECT_NE("", info.GetNextIP());
    EXPECT_EQ(status, info.GetStatus());
  }

  // Only configured addresses: status 3 until they are used up.
  TcpDnsInfo configured;
  Fill(&configured, {"a"}, 0, 1);
  EXPECT_EQ(TcpDnsInfo::kStatusConfiguredLeft, configured.GetStatus());
  EXPECT_EQ("a", configured.GetNextIP());
  EXPECT_EQ(TcpDnsInfo::kStatusNoneLeft, configured.GetStatus());
  configured.ResetIPListStatus();
  EXPECT_EQ(TcpDnsInfo::kStatusConfiguredLeft, configured.GetStatus());

  // Zero used against a total of zero already means none left, and a reset cannot change that.
  TcpDnsInfo empty;
  EXPECT_EQ("", empty.GetNextIP());
  EXPECT_EQ(TcpDnsInfo::kStatusNoneLeft, empty.GetStatus());
  empty.ResetIPListStatus();
  EXPECT_EQ(TcpDnsInfo::kStatusNoneLeft, empty.GetStatus());
}

TEST(TcpDnsInfoTest, MarkCurrentIPFailedBlamesTheAddressHandedOutLast) {
  TcpDnsInfo info;
  Fill(&info, {"a", "b", "c"}, 3, 0);
  // Nothing handed out yet: nothing to blame.
  info.MarkCurrentIPFailed();
  EXPECT_TRUE(info.failed_list().empty());
  EXPECT_EQ("a", info.GetNextIP());
  info.MarkCurrentIPFailed();
  EXPECT_EQ((Ips{"a"}), info.failed_list());
  EXPECT_EQ((Ips{"b", "c", "b"}), Take(&info, 3));
  // The last of b, c, b was b, so b joins a in the failed list although c was handed out in
  // between.
  info.MarkCurrentIPFailed();
  EXPECT_EQ((Ips{"a", "b"}), info.failed_list());
  // The reset also forgets which address was handed out last, so the mark that follows has nothing
  // to blame.
  info.ResetIPListStatus();
  info.MarkCurrentIPFailed();
  EXPECT_TRUE(info.failed_list().empty());
}

TEST(TcpDnsInfoTest, APositionOutsideTheListGivesNothing) {
  TcpDnsInfo info;
  Fill(&info, {"a", "b"}, 2, 0);
  // Position 7 points past a list of two. The record then gives an empty address and the status
  // none left, although nothing is marked, until a reset puts the position back to the start.
  info.SetFileRecord("h", 7, 0, 0, 0);
  EXPECT_EQ("", info.GetNextIP());
  EXPECT_EQ(TcpDnsInfo::kStatusNoneLeft, info.GetStatus());
  info.ResetIPListStatus();
  EXPECT_EQ("a", info.GetNextIP());
}

// --- NetContext --------------------------------------------------------------

// What the fake resolver answers: per host, the answer part and the
// configured part of GetAllHostIPs.
struct Table {
  std::map<std::string, Ips> answers;
  std::map<std::string, Ips> configured;
  // Counts calls of GetAllHostIPs, the only resolver method the context calls for addresses.
  int asked = 0;
};
// Global because the resolver factory is a plain function that receives only a path. It points at
// the fixture's table_ between SetUp and TearDown; the resolver reads through it unchecked, so no
// lookup may happen outside that span.
Table* g_table = nullptr;

class TableResolver final : public HttpDnsResolver {
 public:
  std::vector<std::string> GetHostIPs(const std::string& host) override {
    // operator[] gives an empty list for a host the test never set, which stands for a host
    // without addresses.
    return g_table->answers[host];
  }
  std::vector<std::string> GetConfigIPs(const std::string& host) override {
    return g_table->configured[host];
  }
  std::vector<std::string> GetAllHostIPs(const std::string& host,
                                         int* dns_count,
                                         int* config_count) override {
    ++g_table->asked;
    Ips all = GetHostIPs(host);
    *dns_count = static_cast<int>(all.size());
    // Configured addresses are appended after the answers without removing repeats. Two answers
    // and one configured address give a list of three with the counts 2 and 1, the second being
    // the total less the first.
    for (const std::string& ip : GetConfigIPs(host))
      all.push_back(ip);
    *config_count = static_cast<int>(all.size()) - *dns_count;
    return all;
  }
  // Does nothing and never runs the callback.
  void AsyncResolveHost(const std::string&, const base::Callback<void(int)>&) override {}

  static scoped_refptr<HttpDnsResolver> Create(const base::FilePath&) {
    // The raw pointer turns into a scoped_refptr on return, which takes the first reference; the
    // private destructor below leaves deletion to the reference count.
    return new TableResolver();
  }

 private:
  ~TableResolver() override = default;
};

class NetContextTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(documents_.CreateUniqueTempDir());
    ASSERT_TRUE(data_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_USER_DOCUMENTS, documents_.GetPath()));
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    // Set before the factory is installed, so that a resolver made by it finds its table.
    g_table = &table_;
    NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&TableResolver::Create);
    network::HttpDnsSettings settings;
    network::SetGapServerHost("gap.lumora.invalid");
    settings.mail_host = "mail.lumora.invalid";
    network::InstallHttpDnsSettings(std::make_shared<const network::HttpDnsSettings>(settings));
    // The host is set with a port, while the tests look for its record under "cgi.lumora.invalid":
    // records are keyed by the bare name.
    network::SetCgiServerHost("cgi.lumora.invalid:8443");
  }
  // These settings belong to the process, not the fixture, and would leak into the next test. The
  // factory is removed before g_table is cleared.
  void TearDown() override {
    network::InstallHttpDnsSettings(nullptr);
    network::SetCgiServerHost("");
    network::SetGapServerHost("");
    NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(nullptr);
    g_table = nullptr;
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    base::PathService::RemoveOverride(base::DIR_USER_DOCUMENTS);
  }

  // Replaces the file of an earlier call, and has to run before the context under test is built. A
  // failed ASSERT here ends only this helper, not the test that called it.
  void WriteFile(const std::string& text) {
    const base::FilePath dir = data_.GetPath().Append("netcontext");
    ASSERT_TRUE(base::CreateDirectory(dir));
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(dir.Append("netcontext.json"), text.data(), text.size()));
  }

  // Declared first and so destroyed last: callbacks registered with it during a test run after the
  // other members are gone.
  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoop loop_;
  base::ScopedTempDir documents_;
  base::ScopedTempDir data_;
  Table table_;
};

// The same name as the GAP host set in SetUp and the "host" in the seed texts; they have to change
// together.
constexpr char kGap[] = "gap.lumora.invalid";

TEST_F(NetContextTest, HostWithoutAddressesGivesNothingAndStatusFour) {
  NetContext context(data_.GetPath());
  EXPECT_TRUE(base::DirectoryExists(data_.GetPath().Append("netcontext")));
  EXPECT_EQ("", context.GetNextIP(kGap));
  EXPECT_EQ(TcpDnsInfo::kStatusNoneLeft, context.GetSocketStatus(kGap));
  // Neither call makes a record for a host without addresses, so the lookup at the end still finds
  // none.
  context.ResetIPListStatus(kGap);
  context.SetFailedIPOfHost(kGap, "10.0.0.1");
  EXPECT_EQ(nullptr, context.FindRecord(kGap));
}

// The saved host records as a FIFO, a link to a device, a directory or
// over their bound load nothing, at once, and the context answers as
// without a file. The FIFO's open used to hold the network's start.
TEST_F(NetContextTest, ARecordFileThatIsNoRegularFileLoadsNothing) {
  table_.answers[kGap] = {"10.0.0.1"};
  const std::string path = data_.GetPath().Append("netcontext").Append("netcontext.json").value();
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    // The child returns an empty string for success and otherwise the reason for the failure.
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::test::PlaceOwnFileDamage(path, damage, 4 << 20))  // its bound
        return "cannot place the file";
      NetContext context(data_.GetPath());
      // The answer comes from the table alone, which shows that the context still asks its
      // resolver after the load gave nothing.
      if (context.GetNextIP(kGap) != "10.0.0.1")
        return "the context does not answer";
      return "";
    }));
    // Deletes recursively because one kind of damage is a directory, and the path must be free for
    // the next kind.
    ASSERT_TRUE(base::DeleteFile(base::FilePath(path), true));
  }
}

// Host records that cannot be read now (no descriptor left) load nothing
// with a WARNING naming the file, and stay as they are: the next context
// is seeded from them.
TEST_F(NetContextTest, RecordsThatCannotBeReadNowAreNamedAndSeedTheNextContext) {
  const std::string text = R"({"": [{"host": "gap.lumora.invalid", "ip_list": ["10.0.0.5"],
      "current_ip_pos": 0, "heart_beat_timespan": 330, "fetch_time": 1, "socket_status": 1}]})";
  WriteFile(text);
  const base::FilePath path = data_.GetPath().Append("netcontext").Append("netcontext.json");
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    ScopedLogCapture log;
    {
      // The inner block limits the unreadable state to the first context; the check of the file's
      // text and the second context need to read again. The log capture sits outside it to keep
      // the warning.
      base::test::ScopedOwnFilesUnreadable unreadable;
      NetContext context(data_.GetPath());
      // The preload would make a record for this host even without an address, so a null here
      // shows that loading stopped before both the file's records and the preload.
      if (context.FindRecord(kGap))
        return "the unread file seeded a record";
    }
    if (!log.Contains(logging::LOG_WARNING, path.value() + " cannot be read"))
      return "no warning names the file";
    std::string kept;
    if (!base::ReadFileToString(path, &kept) || kept != text)
      return "the file changed";
    NetContext again(data_.GetPath());
    if (!again.FindRecord(kGap))
      return "the next context is not seeded";
    return "";
  }));
}

TEST_F(NetContextTest, AnswersThenConfiguredAddressesInRoundRobin) {
  table_.answers[kGap] = {"10.0.0.1", "10.0.0.2"};
  table_.configured[kGap] = {"10.0.9.9"};
  NetContext context(data_.GetPath());
  // Asking for the status already makes the record, with counts 2 and 1, but uses up no address.
  EXPECT_EQ(TcpDnsInfo::kStatusAnswersLeft, context.GetSocketStatus(kGap));
  EXPECT_EQ("10.0.0.1", context.GetNextIP(kGap));
  EXPECT_EQ(TcpDnsInfo::kStatusAnswersLeft, context.GetSocketStatus(kGap));
  EXPECT_EQ("10.0.0.2", context.GetNextIP(kGap));
  // Two used has reached the 2 answers but not the total of 3, so only the configured address is
  // left.
  EXPECT_EQ(TcpDnsInfo::kStatusConfiguredLeft, context.GetSocketStatus(kGap));
  context.SetFailedIPOfHost(kGap, "10.0.9.9");
  EXPECT_EQ("10.0.0.1", context.GetNextIP(kGap));

  // A new answer joins the list; the list never shrinks.
  table_.answers[kGap] = {"10.0.0.3"};
  EXPECT_EQ("10.0.0.2", context.GetNextIP(kGap));
  EXPECT_EQ("10.0.0.3", context.GetNextIP(kGap));
  EXPECT_EQ((Ips{"10.0.0.1", "10.0.0.2", "10.0.9.9", "10.0.0.3"}),
            context.FindRecord(kGap)->ip_list());

  context.SetFailedIPOfHost(kGap, "10.0.0.1");
  context.SetFailedIPOfHost(kGap, "10.0.0.2");
  context.SetFailedIPOfHost(kGap, "10.0.0.3");
  EXPECT_EQ("zelko 10.0.0.1", context.GetNextIP(kGap));
  EXPECT_EQ(TcpDnsInfo::kStatusNoneLeft, context.GetSocketStatus(kGap));
  context.ResetIPListStatus(kGap);
  EXPECT_EQ("10.0.0.1", context.GetNextIP(kGap));
}

TEST_F(NetContextTest, OnlyConfiguredAddressesGiveStatusThree) {
  table_.configured[kGap] = {"10.0.9.9"};
  NetContext context(data_.GetPath());
  EXPECT_EQ(TcpDnsInfo::kStatusConfiguredLeft, context.GetSocketStatus(kGap));
  EXPECT_EQ("10.0.9.9", context.GetNextIP(kGap));
  EXPECT_EQ(TcpDnsInfo::kStatusNoneLeft, context.GetSocketStatus(kGap));
}

TEST_F(NetContextTest, TunersAreFoundByTheirStrategy) {
  table_.answers[kGap] = {"10.0.0.1", "10.0.0.2"};
  NetContext context(data_.GetPath());
  // Only the addresses of these two variables matter: the context compares strategies as pointers
  // and never reads through them.
  int policy = 0;
  int other_policy = 0;
  EXPECT_EQ(270, context.AddHeartBeatTuner(kGap, &policy));
  EXPECT_EQ(270, context.AddHeartBeatTuner(kGap, &other_policy));  // kept
  // other_policy was not stored, since the host already had a tuner, so its steps answer the
  // minimum and leave the tuner of policy alone.
  EXPECT_EQ(270, context.StepUpHeartBeat(&other_policy));
  EXPECT_EQ(270, context.StepDownHeartBeat(&other_policy));
  EXPECT_EQ(270, context.GetHeartBeatInterval(&other_policy));

  // The first two steps keep 270, and from the third on each adds 60: 330, 390, 450.
  const int32_t ups[] = {270, 270, 330, 390, 450};
  for (int32_t interval : ups)
    EXPECT_EQ(interval, context.StepUpHeartBeat(&policy));
  EXPECT_EQ(450, context.GetHeartBeatInterval(&policy));

  // Failures: the fourth in a row (already decreasing) first blames the
  // address in use.
  EXPECT_EQ("10.0.0.1", context.GetNextIP(kGap));
  // Two failures keep 450 and the third takes off 80. The tuner was not yet decreasing when that
  // third step began, so no address is blamed; the fourth goes from 370 to 290 and marks 10.0.0.1.
  const int32_t downs[] = {450, 450, 370};
  for (int32_t interval : downs)
    EXPECT_EQ(interval, context.StepDownHeartBeat(&policy));
  EXPECT_TRUE(context.FindRecord(kGap)->failed_list().empty());
  EXPECT_EQ(290, context.StepDownHeartBeat(&policy));
  EXPECT_EQ((Ips{"10.0.0.1"}), context.FindRecord(kGap)->failed_list());
  EXPECT_EQ("10.0.0.2", context.GetNextIP(kGap));
  EXPECT_EQ("10.0.0.2", context.GetNextIP(kGap));
}

TEST_F(NetContextTest, FileRecordsSeedTheListsAndPreloadTheServiceHosts) {
  table_.answers["cgi.lumora.invalid"] = {"10.1.0.1"};
  table_.answers["mail.lumora.invalid"] = {};
  table_.answers[kGap] = {"10.0.0.7"};
  // Only the first element is usable. The others lack a key, have an empty list, hold the position
  // as a string, or are no object, and each must be skipped without stopping the load.
  WriteFile(R"({"": [
    {"host": "gap.lumora.invalid", "ip_list": ["10.0.0.5", 7, "10.0.0.6"], "current_ip_pos": 1,
     "heart_beat_timespan": 330, "fetch_time": 1700000000, "socket_status": 1},
    {"host": "no-status.invalid", "ip_list": ["10.2.0.1"], "current_ip_pos": 0,
     "heart_beat_timespan": 330, "fetch_time": 1700000000},
    {"host": "empty-list.invalid", "ip_list": [], "current_ip_pos": 0,
     "heart_beat_timespan": 330, "fetch_time": 1700000000, "socket_status": 1},
    {"host": "bad-type.invalid", "ip_list": ["10.3.0.1"], "current_ip_pos": "0",
     "heart_beat_timespan": 330, "fetch_time": 1700000000, "socket_status": 1},
    "not an object"
  ]})");
  NetContext context(data_.GetPath());
  const TcpDnsInfo* gap = context.FindRecord(kGap);
  ASSERT_NE(nullptr, gap);
  EXPECT_EQ((Ips{"10.0.0.5", "10.0.0.6", "10.0.0.7"}), gap->ip_list());
  EXPECT_EQ("gap.lumora.invalid", gap->host());
  EXPECT_EQ(1, gap->current_ip_pos());
  EXPECT_EQ(330, gap->heart_beat_timespan());
  EXPECT_EQ(1700000000, gap->fetch_time());
  EXPECT_EQ(1, gap->socket_status());
  EXPECT_EQ(nullptr, context.FindRecord("no-status.invalid"));
  EXPECT_EQ(nullptr, context.FindRecord("empty-list.invalid"));
  EXPECT_EQ(nullptr, context.FindRecord("bad-type.invalid"));
  ASSERT_NE(nullptr, context.FindRecord("cgi.lumora.invalid"));
  EXPECT_EQ((Ips{"10.1.0.1"}), context.FindRecord("cgi.lumora.invalid")->ip_list());
  // The host name inside a record is filled in only from the file, so a preloaded one leaves it
  // empty.
  EXPECT_EQ("", context.FindRecord("cgi.lumora.invalid")->host());
  // A preloaded host with no address still gets its (empty) record.
  ASSERT_NE(nullptr, context.FindRecord("mail.lumora.invalid"));
  // The round robin goes on from the stored position.
  EXPECT_EQ("10.0.0.6", context.GetNextIP(kGap));
}

TEST_F(NetContextTest, UnusableFilesLoadNothing) {
  // Gives the CGI host an address, so that a preload that should not run would show up as a
  // record.
  table_.answers["cgi.lumora.invalid"] = {"10.1.0.1"};
  const char* const files[] = {
      // The records under another key.
      R"({"records": [{"host": "gap.lumora.invalid", "ip_list": ["10.0.0.5"], "current_ip_pos": 0,
          "heart_beat_timespan": 330, "fetch_time": 1, "socket_status": 1}]})",
      // Shorter than 32 bytes.
      R"({"": []})",
      // Not JSON.
      "this is not JSON at all, not even close to it",
      // Not an object.
      R"(["gap.lumora.invalid", "10.0.0.5", "and more text"])",
  };
  // The short text is valid JSON, so only its size keeps it out. The other three pass the size
  // check and fail later, at the key lookup, the parse and the root type.
  for (const char* text : files) {
    WriteFile(text);
    NetContext context(data_.GetPath());
    EXPECT_EQ(nullptr, context.FindRecord(kGap)) << text;
    // No preload either: it runs only after a file loads.
    EXPECT_EQ(nullptr, context.FindRecord("cgi.lumora.invalid")) << text;
  }
}

TEST_F(NetContextTest, TheContextKeepsTheProcessResolver) {
  NetContext context(data_.GetPath());
  scoped_refptr<HttpDnsResolver> resolver = NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
  // Taken after the context is built and the resolver fetched, so the difference below counts just
  // the one lookup made by GetSocketStatus.
  const int asked = table_.asked;
  context.GetSocketStatus(kGap);
  EXPECT_EQ(asked + 1, table_.asked);
}

}  // namespace
