#include "reachability/netlink_reachability.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/threading/thread_task_runner_handle.h"
#include "gtest/gtest.h"

namespace reachability {
namespace {

// A private network namespace, kept by a descriptor. Objects are made in
// it on a short-lived thread that joins it; commands run in it through
// iproute2's `ip` in a child process that joins it.
class ScopedNetworkNamespace final {
 public:
  ~ScopedNetworkNamespace() {
    if (fd_ >= 0)
      close(fd_);
  }

  // False, with the reason, when this process may not make one.
  bool Create(std::string* why) {
    std::thread([this, why] {
      if (unshare(CLONE_NEWNET) != 0) {
        *why = std::string("unshare(CLONE_NEWNET): ") + strerror(errno);
        return;
      }
      fd_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
      if (fd_ < 0)
        *why = std::string("/proc/thread-self/ns/net: ") + strerror(errno);
    }).join();
    return fd_ >= 0;
  }

  template <class Function>
  void RunInside(Function function) {
    std::thread([this, &function] {
      if (setns(fd_, CLONE_NEWNET) == 0)
        function();
    }).join();
  }

  // Runs `ip <args>` inside; true when it exits with 0.
  bool Ip(const std::vector<std::string>& args, bool quiet = false) {
    std::vector<char*> argv;
    std::string program = IpPath();
    argv.push_back(&program[0]);
    std::vector<std::string> copies = args;
    for (std::string& arg : copies)
      argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
      return false;
    if (child == 0) {
      if (setns(fd_, CLONE_NEWNET) != 0)
        _exit(126);
      if (quiet) {
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0)
          dup2(null_fd, STDERR_FILENO);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // A link-layer interface named |name|: a dummy one, or one end of a veth
  // pair on kernels built without the dummy driver.
  bool AddInterface(const std::string& name) {
    return Ip({"link", "add", name, "type", "dummy"}, true) ||
           Ip({"link", "add", name, "type", "veth", "peer", "name", name + "p"});
  }

  static std::string IpPath() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
      if (access(path, X_OK) == 0)
        return path;
    }
    return std::string();
  }

 private:
  int fd_ = -1;
};

struct InterfaceCase {
  const char* interface;
  NetworkStatus status;
};

void PrintTo(const InterfaceCase& param, std::ostream* out) {
  *out << param.interface;
}

template <class Base>
class NotifierFixture : public Base {
 public:
  void OnChanged(bool reachable) {
    changes_.push_back(reachable);
    if (!quit_.is_null())
      quit_.Run();
  }

 protected:
  // Runs the loop until the notifier posts or |limit| passes.
  bool WaitForChange() {
    const base::TimeDelta limit = base::TimeDelta::FromSeconds(60);
    const size_t before = changes_.size();
    base::RunLoop run_loop;
    quit_ = run_loop.QuitClosure();
    base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(FROM_HERE, run_loop.QuitClosure(), limit);
    run_loop.Run();
    quit_.Reset();
    return changes_.size() > before;
  }

  base::MessageLoop loop_;
  std::vector<bool> changes_;
  base::Closure quit_;
};

using NetlinkReachabilityTest = NotifierFixture<testing::TestWithParam<InterfaceCase>>;
using NetlinkReachabilityMoveTest = NotifierFixture<testing::Test>;

TEST_P(NetlinkReachabilityTest, DefaultRouteThroughANewInterfaceIsReported) {
  const InterfaceCase& param = GetParam();
  ASSERT_FALSE(ScopedNetworkNamespace::IpPath().empty())
      << "iproute2's ip is not installed (scripts/setup installs iproute2): it sets up the test's "
         "interfaces";
  ScopedNetworkNamespace ns;
  std::string why;
  ASSERT_TRUE(ns.Create(&why)) << "no private network namespace (" << why
                               << "); this test changes routes only inside one";

  std::unique_ptr<NetlinkReachability> internet;
  ns.RunInside([&internet] { internet.reset(new NetlinkReachability()); });
  ASSERT_TRUE(internet);
  ASSERT_TRUE(internet->is_valid());
  // A new namespace has only its loopback, which is down.
  EXPECT_EQ(kNotReachable, internet->CurrentStatus());
  ASSERT_TRUE(internet->StartNotifier(
      base::Bind(&NetlinkReachabilityTest::OnChanged, base::Unretained(this))));

  // Events that leave the status as it was: the loopback comes up and
  // carries a default route, a new interface appears and comes up.
  ASSERT_TRUE(ns.Ip({"link", "set", "lo", "up"}));
  ASSERT_TRUE(ns.Ip({"route", "add", "default", "dev", "lo"}));
  ASSERT_TRUE(ns.AddInterface(param.interface)) << "cannot add a test interface";
  ASSERT_TRUE(ns.Ip({"link", "set", param.interface, "up"}));

  ASSERT_TRUE(ns.Ip({"route", "add", "default", "dev", param.interface, "metric", "10"}));
  ASSERT_TRUE(WaitForChange()) << "no change reported for the new default route";
  EXPECT_EQ(std::vector<bool>{true}, changes_) << "events before the route posted nothing";
  EXPECT_EQ(param.status, internet->CurrentStatus());

  // A route that is no default route changes nothing; losing the default
  // route does. Had the first posted, it would come first.
  ASSERT_TRUE(ns.Ip({"route", "add", "10.9.0.0/16", "dev", param.interface}));
  ASSERT_TRUE(ns.Ip({"route", "del", "default", "dev", param.interface}));
  ASSERT_TRUE(WaitForChange()) << "no change reported for the removed default route";
  EXPECT_EQ((std::vector<bool>{true, false}), changes_);
  EXPECT_EQ(kNotReachable, internet->CurrentStatus());

  // Taking the interface down after a new default route ends it again.
  ASSERT_TRUE(ns.Ip({"route", "add", "default", "dev", param.interface, "metric", "10"}));
  ASSERT_TRUE(WaitForChange());
  ASSERT_TRUE(ns.Ip({"link", "set", param.interface, "down"}));
  ASSERT_TRUE(WaitForChange()) << "no change reported for the interface going down";
  EXPECT_EQ((std::vector<bool>{true, false, true, false}), changes_);

  // After the notifier stops, nothing more arrives.
  internet->StopNotifier();
  ASSERT_TRUE(ns.Ip({"link", "set", param.interface, "up"}));
  ASSERT_TRUE(ns.Ip({"route", "add", "default", "dev", param.interface, "metric", "10"}));
  EXPECT_EQ(param.status, internet->CurrentStatus());
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(4u, changes_.size());
}

INSTANTIATE_TEST_SUITE_P(Interfaces,
                         NetlinkReachabilityTest,
                         testing::Values(InterfaceCase{"wwan0", kReachableViaWWAN},
                                         InterfaceCase{"eth7", kReachableViaWiFi}),
                         [](const testing::TestParamInfo<InterfaceCase>& info) {
                           return std::string(info.param.interface);
                         });

// Wired to another wired link, or a new gateway: the status stays 2, but
// the machine's network changed and the long links must hear of it.
TEST_F(NetlinkReachabilityMoveTest, AMoveToAnotherDefaultRouteOfTheSameKindIsReported) {
  ASSERT_FALSE(ScopedNetworkNamespace::IpPath().empty())
      << "iproute2's ip is not installed (scripts/setup installs iproute2): it sets up the test's "
         "interfaces";
  ScopedNetworkNamespace ns;
  std::string why;
  ASSERT_TRUE(ns.Create(&why)) << "no private network namespace (" << why
                               << "); this test changes routes only inside one";
  std::unique_ptr<NetlinkReachability> internet;
  ns.RunInside([&internet] { internet.reset(new NetlinkReachability()); });
  ASSERT_TRUE(internet && internet->is_valid());
  for (const char* name : {"eth7", "eth8"}) {
    ASSERT_TRUE(ns.AddInterface(name)) << "cannot add a test interface";
    ASSERT_TRUE(ns.Ip({"link", "set", name, "up"}));
  }
  ASSERT_TRUE(ns.Ip({"address", "add", "10.1.0.5/24", "dev", "eth7"}));
  ASSERT_TRUE(ns.Ip({"address", "add", "10.2.0.5/24", "dev", "eth8"}));
  ASSERT_TRUE(internet->StartNotifier(
      base::Bind(&NetlinkReachabilityMoveTest::OnChanged, base::Unretained(this))));

  ASSERT_TRUE(ns.Ip({"route", "add", "default", "via", "10.1.0.1", "dev", "eth7", "metric", "10"}));
  ASSERT_TRUE(WaitForChange()) << "no change reported for the first default route";
  // A better route through the other wired link.
  ASSERT_TRUE(ns.Ip({"route", "add", "default", "via", "10.2.0.1", "dev", "eth8", "metric", "5"}));
  ASSERT_TRUE(WaitForChange()) << "no change reported for the move to eth8";
  EXPECT_EQ(kReachableViaWiFi, internet->CurrentStatus());
  // Back to eth7 when that route goes.
  ASSERT_TRUE(ns.Ip({"route", "del", "default", "dev", "eth8"}));
  ASSERT_TRUE(WaitForChange()) << "no change reported for the move back to eth7";
  // The same link, another gateway.
  ASSERT_TRUE(
      ns.Ip({"route", "replace", "default", "via", "10.1.0.2", "dev", "eth7", "metric", "10"}));
  ASSERT_TRUE(WaitForChange()) << "no change reported for the new gateway";
  EXPECT_EQ((std::vector<bool>{true, true, true, true}), changes_);
  // A route that is not a default one still changes nothing: had it posted,
  // its notice would come before the loss of the last default route.
  ASSERT_TRUE(ns.Ip({"route", "add", "10.9.0.0/16", "dev", "eth8"}));
  ASSERT_TRUE(ns.Ip({"route", "del", "default", "dev", "eth7"}));
  ASSERT_TRUE(WaitForChange()) << "no change reported for the lost default route";
  EXPECT_EQ((std::vector<bool>{true, true, true, true, false}), changes_);
  internet->StopNotifier();
}

TEST(NetlinkReachabilityNotifierTest, NeedsAThreadWithALoop) {
  NetlinkReachability internet;
  ASSERT_TRUE(internet.is_valid());
  // This thread has no message loop: there is nowhere to post to.
  EXPECT_FALSE(internet.StartNotifier(base::Bind([](bool) {})));
}

}  // namespace
}  // namespace reachability
