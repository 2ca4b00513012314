// The GAP host reached through its HTTP DNS answer: the real resolver asks
// the stand-in HTTP DNS server, the connection's network context hands the
// answer out, and the session comes up with the stand-in GAP server.

#include <memory>
#include <string>

#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"
#include "network/network_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/gap/gap_server_test_util.h"
#include "protocol/gap/gap_settings.h"
#include "protocol/gap/gap_tcp_connection.h"
#include "protocol/httpdns/chttp_dns_resolver.h"
#include "protocol/httpdns/httpdns_standin_test_util.h"

namespace {

// No system resolver knows this name.
constexpr char kGapHost[] = "gap.lumora.invalid";

void CountRun(int* runs, int result) {
  ++*runs;
}

class GapHttpDnsTest : public HttpDnsTest {
 protected:
  void TearDown() override {
    hub_ = nullptr;
    InstallGapSettings(nullptr);
    HttpDnsTest::TearDown();
  }

  scoped_refptr<GapHubLogicTCP> hub_;
};

TEST_F(GapHttpDnsTest, TheGapHostIsReachedThroughItsAnswer) {
  gap_test::GapServerPeer server;
  ASSERT_TRUE(server.Start()) << server.error();
  InstallSettings({kGapHost});
  dns_.SetAnswer(kGapHost, {"127.0.0.1"}, {}, 600);
  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&CHttpDnsResolver::Create);
  scoped_refptr<HttpDnsResolver> resolver = NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
  int runs = 0;
  resolver->AsyncResolveHost(kGapHost, base::Bind(&CountRun, &runs));
  ASSERT_TRUE(Pump([&] { return runs == 1; }));

  GapSettings settings = gap_test::TestGapSettings(server.port());
  settings.host = kGapHost;
  InstallGapSettings(std::make_shared<GapSettings>(settings));
  base::ScopedTempDir data;
  ASSERT_TRUE(data.CreateUniqueTempDir());
  hub_ = new GapHubLogicTCP(0, 0, GapHubLogicTCP::MessageCallback(), GapHubLogicTCP::ConnectedCallback(),
                            GapHubLogicTCP::TypingCallback(), 6, 2);
  hub_->SetDataPath(data.GetPath());
  hub_->Start();
  ASSERT_TRUE(Pump([&] { return hub_->IsAvailableForCgi(); }));
  EXPECT_EQ("127.0.0.1", hub_->connection()->peer_address());
  EXPECT_EQ(1u, server.Received(0x8000).size());
}

}  // namespace
