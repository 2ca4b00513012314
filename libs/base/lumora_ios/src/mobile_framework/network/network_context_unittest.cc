/*
 * Runs the context against a temporary documents folder and checks what it leaves on disk and how
 * long its objects live. The fixture installs a nested at-exit manager, which the singleton
 * created in a test is tied to. Destroying that manager deletes the singleton, so a test can play
 * a restart and then look at the file. The resolver tests watch lifetime through weak pointers,
 * and a stub resolver that reports its own directory shows which factory and folder were used.
 */
#include "network/network_context.h"

#include <string>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"

namespace {

// Each test gets its own documents folder and its own context instance; the
// test's thread stands for client thread 7.
class NetworkContextTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(documents_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_USER_DOCUMENTS, documents_.GetPath()));
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    exit_manager_ = std::make_unique<base::ShadowingAtExitManager>();
  }
  void TearDown() override {
    // The manager goes first because it deletes the context, which writes its pending changes
    // while the thread redirection and the documents override still stand.
    exit_manager_.reset();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    base::PathService::RemoveOverride(base::DIR_USER_DOCUMENTS);
  }

  // Deletes the instance as process exit would, writing its file.
  void Restart() {
    // At-exit managers nest like a stack, so the old one must be gone before the next is built.
    // The assignment alone would construct the new one first.
    exit_manager_.reset();
    exit_manager_ = std::make_unique<base::ShadowingAtExitManager>();
  }

  // Spells the path out instead of asking the context, so a changed directory or file name makes
  // the tests fail.
  base::FilePath KvFile() const {
    return documents_.GetPath().Append("Network").Append("network_general_kv.cache");
  }

  base::MessageLoop loop_;
  // Removes the folder when the fixture is destroyed, which is after TearDown() has let the
  // context write its file.
  base::ScopedTempDir documents_;
  std::unique_ptr<base::ShadowingAtExitManager> exit_manager_;
};

TEST_F(NetworkContextTest, OneInstance) {
  NetworkContextImpl* context = NetworkContextImpl::GetInstance();
  EXPECT_EQ(context, NetworkContextImpl::GetInstance());
  // Nothing is created until the first key-value call.
  EXPECT_FALSE(base::PathExists(documents_.GetPath().Append("Network")));
}

TEST_F(NetworkContextTest, KeyValuesSurviveARestart) {
  NetworkContext* context = NetworkContextImpl::GetInstance();
  EXPECT_EQ("", context->GetValue("upload/abc"));
  context->SetValue("upload/abc", "offset=4096");
  context->SetValue("upload/def", "offset=0");
  context->DeleteKeyValue("upload/def");
  // Deleting an absent key is allowed and, as the exact file text below shows, leaves no entry
  // behind.
  context->DeleteKeyValue("never-set");
  EXPECT_EQ("offset=4096", context->GetValue("upload/abc"));

  Restart();
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(KvFile(), &text));
  EXPECT_EQ(R"({"upload/abc":"offset=4096"})", text);
  context = NetworkContextImpl::GetInstance();
  EXPECT_EQ("offset=4096", context->GetValue("upload/abc"));
  EXPECT_EQ("", context->GetValue("upload/def"));
}

TEST_F(NetworkContextTest, ReadingAnAbsentKeyCreatesNothing) {
  EXPECT_EQ("", NetworkContextImpl::GetInstance()->GetValue("missing"));
  Restart();
  // The directory exists, but nothing was ever written.
  EXPECT_TRUE(base::DirectoryExists(documents_.GetPath().Append("Network")));
  EXPECT_FALSE(base::PathExists(KvFile()));
}

TEST_F(NetworkContextTest, ResolverIsSharedWhileHeldAndRenewedAfterRelease) {
  NetworkContext* context = NetworkContextImpl::GetInstance();
  scoped_refptr<HttpDnsResolver> first = context->GetHttpDnsResolver();
  ASSERT_TRUE(first);
  EXPECT_EQ(first, context->GetHttpDnsResolver());
  base::WeakPtr<HttpDnsResolver> watch = first->AsWeakPtr();
  // This drops the last reference; the temporary one from the comparison above ended with its
  // statement.
  first = nullptr;
  // The context kept no reference: the resolver is gone.
  EXPECT_FALSE(watch);
  scoped_refptr<HttpDnsResolver> second = context->GetHttpDnsResolver();
  // The test does not compare the new address with the old one, since the allocator may hand out
  // the same memory again.
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->AsWeakPtr());
}

TEST_F(NetworkContextTest, ResolverKnowsNoAddressesYet) {
  scoped_refptr<HttpDnsResolver> resolver =
      NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
  EXPECT_TRUE(resolver->GetHostIPs("example.org").empty());
  EXPECT_TRUE(resolver->GetConfigIPs("example.org").empty());
  // The counts start at -1 so that the zeros below prove the resolver wrote them.
  int dns = -1;
  int config = -1;
  EXPECT_TRUE(resolver->GetAllHostIPs("example.org", &dns, &config).empty());
  EXPECT_EQ(0, dns);
  EXPECT_EQ(0, config);
  int answer = -1;
  resolver->AsyncResolveHost("example.org",
                             base::Bind([](int* out, int code) { *out = code; }, &answer));
  // No message loop is run before this check, so the empty resolver must have called back before
  // AsyncResolveHost() returned.
  EXPECT_EQ(0, answer);
}

// A resolver that knows one address, made by an installed factory.
class OneAddressResolver final : public HttpDnsResolver {
 public:
  explicit OneAddressResolver(const base::FilePath& directory) : directory_(directory) {}
  std::vector<std::string> GetHostIPs(const std::string&) override {
    // Reports the directory it was made with as its one address, so a test can read back what the
    // factory received.
    return {directory_.value()};
  }
  std::vector<std::string> GetConfigIPs(const std::string&) override { return {}; }
  std::vector<std::string> GetAllHostIPs(const std::string& host, int*, int*) override {
    return GetHostIPs(host);
  }
  void AsyncResolveHost(const std::string&, const base::Callback<void(int)>&) override {}

  static scoped_refptr<HttpDnsResolver> Create(const base::FilePath& directory) {
    return new OneAddressResolver(directory);
  }

 private:
  // Private, so that a resolver goes away by releasing its references and cannot be put on the
  // stack or deleted directly by a test.
  ~OneAddressResolver() override = default;
  base::FilePath directory_;
};

TEST_F(NetworkContextTest, InstalledFactoryMakesTheResolverInTheNetworkDirectory) {
  NetworkContextImpl* context = NetworkContextImpl::GetInstance();
  context->SetHttpDnsResolverFactory(&OneAddressResolver::Create);
  scoped_refptr<HttpDnsResolver> resolver = context->GetHttpDnsResolver();
  const base::FilePath directory = documents_.GetPath().Append("Network");
  EXPECT_EQ((std::vector<std::string>{directory.value()}), resolver->GetHostIPs("h"));
  EXPECT_TRUE(base::DirectoryExists(directory));
  // The factory is asked only when no resolver is alive. If this reference were kept, the last
  // check would get the old resolver and its address despite the restored default.
  resolver = nullptr;
  context->SetHttpDnsResolverFactory(nullptr);
  EXPECT_TRUE(context->GetHttpDnsResolver()->GetHostIPs("h").empty());
}

}  // namespace
