/*
 * Checks which services a manager creates, how it passes events on to them and in which order it
 * deletes them. The recording factory and the services it makes write into one journal owned by
 * the fixture, so the order of its entries is what the tests compare. A fixture test starts with a
 * manager on which Init() has not run yet; it calls Init() if it needs services, can empty the
 * journal with Take(), then acts and looks at what was added. The last test uses the default
 * factory instead and checks the typed getters against the real classes.
 */
#include "common/service/service_manager_impl.h"

#include <stdint.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/service/framework_services.h"
#include "common/service/service_base.h"
#include "common/service/service_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"

namespace {

using lumora::FrameworkService;

// Journals its events as "<name>:<event>".
class RecordingService final : public service::ServiceBase {
 public:
  // |journal| is not owned and must outlive the service, because the destructor still writes to
  // it.
  RecordingService(service::ServiceContext* context,
                   const std::string& name,
                   std::vector<std::string>* journal)
      : ServiceBase(context), name(name), journal_(journal) {}
  ~RecordingService() override { Record("deleted"); }

  void OnLoginSuccess(bool restored) override {
    Record(std::string("login(") + (restored ? "restored" : "fresh") + ")");
  }
  void OnSessionInvalid() override { Record("invalid"); }
  void OnAccountSwitched(uint64_t previous_vid) override {
    Record("switched(" + std::to_string(previous_vid) + ")");
  }

  // Public so that a test can read the order of the manager's list after casting its entries down
  // from ServiceBase.
  const std::string name;

 private:
  void Record(const std::string& event) { journal_->push_back(name + ":" + event); }

  std::vector<std::string>* const journal_;
};

// There is no default case, so a compiler that checks switches over enums can point out an
// enumerator without a name. The names become journal prefixes and must match those in
// kDeliveryOrder.
const char* NameOf(FrameworkService kind) {
  switch (kind) {
    case FrameworkService::kHttp2:
      return "http2";
    case FrameworkService::kLogin:
      return "login";
    case FrameworkService::kPush:
      return "push";
    case FrameworkService::kAppointment:
      return "appointment";
    case FrameworkService::kMeetingMessage:
      return "message";
    case FrameworkService::kMeetingReport:
      return "report";
    case FrameworkService::kBztFileManager:
      return "files";
  }
  return "?";
}

// Makes recording services, and journals each creation and business reset.
class RecordingFactory final : public lumora::ServiceFactory {
 public:
  explicit RecordingFactory(std::vector<std::string>* journal) : journal_(journal) {}

  // Journals before constructing, so creations appear in the order in which the manager asks for
  // them. The caller owns the result, unlike the two business services, which stay with the
  // factory.
  std::unique_ptr<service::ServiceBase> CreateService(FrameworkService kind,
                                                      service::ServiceContext* context) override {
    journal_->push_back(std::string("create ") + NameOf(kind));
    return std::make_unique<RecordingService>(context, NameOf(kind), journal_);
  }

  // Serves both start and teardown: the old pair is deleted first, then a null |context| ends the
  // call with an empty list, while a real one yields a new pair. The factory keeps ownership, so
  // the returned pointers are valid only until the next call. A first call journals "reset",
  // "create talk", "create meeting"; a teardown call after it journals "reset(null)",
  // "talk:deleted", "meeting:deleted".
  std::list<service::ServiceBase*> ResetBusinessServices(
      lumora::BusinissServiceMgr* registry,
      service::ServiceContext* context) override {
    journal_->push_back(context ? "reset" : "reset(null)");
    EXPECT_NE(nullptr, registry);
    delete talk_;
    // Cleared at once because the null-context path returns without assigning a new object, and
    // another call would then delete the old one twice.
    talk_ = nullptr;
    delete meeting_;
    meeting_ = nullptr;
    if (!context)
      return {};
    journal_->push_back("create talk");
    talk_ = new RecordingService(context, "talk", journal_);
    journal_->push_back("create meeting");
    meeting_ = new RecordingService(context, "meeting", journal_);
    return {talk_, meeting_};
  }

 private:
  std::vector<std::string>* const journal_;
  RecordingService* talk_ = nullptr;
  RecordingService* meeting_ = nullptr;
};

// The business pair comes first, in the order the factory returns it, then the framework's seven
// in creation order. Creation itself runs the other way round: the seven first, the pair last.
const std::vector<std::string> kDeliveryOrder = {"talk",        "meeting", "http2",
                                                 "login",       "push",    "appointment",
                                                 "message",     "report",  "files"};

// Member order matters. The thread scopes look up the current task runner when they are
// constructed, so loop_ precedes them. manager_ is last and thus destroyed first, while the
// journal and context it was given still exist; thread_seven_ goes later and runs the deletions
// queued by then, for which it needs loop_ alive.
class ServiceManagerTest : public testing::Test {
 protected:
  ServiceManagerTest()
      : manager_(lumora::CreateServiceManager(
            &context_, std::make_unique<RecordingFactory>(&journal_))) {}

  // Swapping empties the journal for the next step, while the vector stays at the address that the
  // factory and services hold.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(journal_);
    return taken;
  }

  base::MessageLoop loop_;
  ScopedThreadZero thread_zero_;
  ScopedThreadSeven thread_seven_;
  FakeServiceContext context_;
  std::vector<std::string> journal_;
  std::unique_ptr<lumora::ServiceManager> manager_;
};

TEST_F(ServiceManagerTest, InitCreatesItsOwnServicesThenPutsTheBusinessOnesInFront) {
  manager_->Init();
  EXPECT_EQ((std::vector<std::string>{"create http2", "create login", "create push",
                                      "create appointment", "create message", "create report",
                                      "create files", "reset", "create talk", "create meeting"}),
            Take());
  std::vector<std::string> services;
  for (service::ServiceBase* service : manager_->GetBusinissServices()) {
    // The downcast holds because every service in this list was made by RecordingFactory.
    services.push_back(static_cast<RecordingService*>(service)->name);
    EXPECT_EQ(&context_, service->GetContext());
  }
  EXPECT_EQ(kDeliveryOrder, services);
}

TEST_F(ServiceManagerTest, EventsReachEveryServiceInDeliveryOrder) {
  manager_->Init();
  Take();
  // The account id in the last case is larger than 32 bits can hold, so a narrowing on the way
  // would show: cut to its low 32 bits, 0x1c00000000000042 would arrive as 66.
  struct {
    std::function<void(lumora::ServiceManager*)> send;
    const char* event;
  } const cases[] = {
      {[](lumora::ServiceManager* m) { m->OnLoginSuccess(true); }, "login(restored)"},
      {[](lumora::ServiceManager* m) { m->OnLoginSuccess(false); }, "login(fresh)"},
      {[](lumora::ServiceManager* m) { m->OnSessionInvalid(); }, "invalid"},
      {[](lumora::ServiceManager* m) { m->OnAccountSwitched(0x1c00000000000042ull); },
       "switched(2017612633061982274)"},
  };
  for (const auto& test : cases) {
    // For "invalid" this builds "talk:invalid", "meeting:invalid" and so on to "files:invalid". A
    // service that is skipped, called twice or called out of turn therefore fails the comparison.
    std::vector<std::string> expected;
    for (const std::string& name : kDeliveryOrder)
      expected.push_back(name + ":" + test.event);
    test.send(manager_.get());
    EXPECT_EQ(expected, Take()) << test.event;
  }
}

// The order is spelled out in full because the framework's services do not simply mirror their
// creation: http2, login, push and appointment are created in that order but deleted as login,
// appointment, http2, push.
TEST_F(ServiceManagerTest, DestructionDeletesBusinessServicesThenOwnInReverse) {
  manager_->Init();
  Take();
  manager_.reset();
  EXPECT_EQ((std::vector<std::string>{"reset(null)", "talk:deleted", "meeting:deleted",
                                      "files:deleted", "report:deleted", "message:deleted",
                                      "login:deleted", "appointment:deleted", "http2:deleted",
                                      "push:deleted"}),
            Take());
}

// Events sent before Init() find no receiver. Destroying such a manager must not call the factory
// either, which would leave "reset(null)" in the journal.
TEST_F(ServiceManagerTest, WithoutInitNothingIsThere) {
  EXPECT_TRUE(manager_->GetBusinissServices().empty());
  EXPECT_EQ(nullptr, manager_->GetLoginService());
  EXPECT_EQ(nullptr, manager_->GetHttp2Service());
  manager_->OnLoginSuccess(true);
  manager_->OnSessionInvalid();
  manager_->OnAccountSwitched(7);
  manager_.reset();
  EXPECT_TRUE(journal_.empty()) << "no events and no reset of the business registry";
}

// Init() has run, so these null results do not come from an empty list: a service named "login" is
// in it, yet GetLoginService() does not return it. The keys include both ends of the 64-bit range.
TEST_F(ServiceManagerTest, NoServiceByKeyAndFakesAreNoTypedServices) {
  manager_->Init();
  for (uint64_t key : {uint64_t{0}, uint64_t{1}, uint64_t{1001},
                       std::numeric_limits<uint64_t>::max()})
    EXPECT_EQ(nullptr, manager_->GetServiceByKey(key)) << key;
  // The typed getters answer only for the real classes.
  EXPECT_EQ(nullptr, manager_->GetLoginService());
  EXPECT_EQ(nullptr, manager_->GetPushService());
}

TEST_F(ServiceManagerTest, SecondInitIsRefused) {
  manager_->Init();
  Take();
  // Opened after the first Init(), so a captured error can only stem from the second.
  ScopedLogCapture log;
  manager_->Init();
  EXPECT_TRUE(journal_.empty());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "ServiceManager Init called again"));
  // Two business services plus seven of the framework: the list neither doubled nor shrank.
  EXPECT_EQ(9u, manager_->GetBusinissServices().size());
}

TEST(DefaultServiceManagerTest, GettersHandOutTheServicesOfTheList) {
  base::MessageLoop loop;
  ScopedThreadZero thread_zero;
  ScopedThreadSeven thread_seven;
  FakeServiceContext context;
  // The framework alone has no business services: those come with the
  // factory the application installs.
  std::unique_ptr<lumora::ServiceManager> manager(lumora::CreateServiceManager(&context));
  manager->Init();
  const std::list<service::ServiceBase*>& services = manager->GetBusinissServices();
  // Must be an ASSERT, since the indexing below would run past the end of a shorter list.
  ASSERT_EQ(7u, services.size());
  const std::vector<service::ServiceBase*> at(services.begin(), services.end());
  EXPECT_EQ(at[0], static_cast<service::ServiceBase*>(manager->GetHttp2Service()));
  EXPECT_EQ(at[1], static_cast<service::ServiceBase*>(manager->GetLoginService()));
  EXPECT_EQ(at[2], static_cast<service::ServiceBase*>(manager->GetPushService()));
  EXPECT_EQ(at[3], static_cast<service::ServiceBase*>(manager->GetAppointmentService()));
  EXPECT_EQ(at[4], static_cast<service::ServiceBase*>(manager->GetMeetingMessageService()));
  EXPECT_NE(nullptr, dynamic_cast<meeting::MeetingReportService*>(at[5]));
  EXPECT_EQ(at[6], static_cast<service::ServiceBase*>(manager->GetBztFileManager()));
  // Needed besides the comparisons above, which would also hold if a getter and its list entry
  // were both null.
  for (service::ServiceBase* service : at)
    EXPECT_NE(nullptr, service);
}

}  // namespace
