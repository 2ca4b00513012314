#include "common/notification/notification_service_impl.h"

#include <functional>
#include <string>
#include <vector>

#include "common/logging/logging_test_util.h"
#include "common/notification/notification_registration_list.h"
#include "gtest/gtest.h"

namespace {

using content::NotificationService;
using content::NotificationSource;

// Appends "<name>:<type>" to a shared journal and runs an optional action.
class JournalObserver final : public content::NotificationObserver {
 public:
  JournalObserver(const std::string& name, std::vector<std::string>* journal)
      : name_(name), journal_(journal) {}

  void Observe(int type,
               const content::NotificationSource& /*source*/,
               const content::NotificationDetails& /*details*/) override {
    journal_->push_back(name_ + ":" + std::to_string(type));
    if (action_)
      action_(type);
  }

  void set_action(std::function<void(int)> action) { action_ = std::move(action); }

 private:
  const std::string name_;
  std::vector<std::string>* const journal_;
  std::function<void(int)> action_;
};

class NotificationServiceTest : public testing::Test {
 protected:
  NotificationServiceTest()
      : all_types_all_sources_("A", &journal_),
        all_types_source_("B", &journal_),
        type_all_sources_("C", &journal_),
        type_source_("D", &journal_),
        other_("E", &journal_) {}

  std::vector<std::string> Deliver(int type, const NotificationSource& source) {
    journal_.clear();
    bus_.Notify(type, source, NotificationService::NoDetails());
    return journal_;
  }

  int sender_ = 0;  // its address is the source
  const NotificationSource source_{&sender_};
  std::vector<std::string> journal_;
  content::NotificationServiceImpl bus_;
  JournalObserver all_types_all_sources_;
  JournalObserver all_types_source_;
  JournalObserver type_all_sources_;
  JournalObserver type_source_;
  JournalObserver other_;
};

TEST_F(NotificationServiceTest, BusIsTheThreadsCurrentOne) {
  EXPECT_EQ(&bus_, content::NotificationServiceImpl::current());
  EXPECT_EQ(&bus_, NotificationService::current());
  {
    content::NotificationServiceImpl replacement;
    EXPECT_EQ(&replacement, NotificationService::current());
  }
  EXPECT_EQ(nullptr, NotificationService::current()) << "the replaced pointer is not restored";
}

TEST_F(NotificationServiceTest, GroupsAreDeliveredInOrder) {
  // Registered in reverse order of delivery: the groups, not the
  // registrations, decide.
  bus_.AddObserver(&type_source_, 5, source_);
  bus_.AddObserver(&type_all_sources_, 5, NotificationService::AllSources());
  bus_.AddObserver(&all_types_source_, NOTIFICATION_ALL, source_);
  bus_.AddObserver(&all_types_all_sources_, NOTIFICATION_ALL, NotificationService::AllSources());
  bus_.AddObserver(&other_, 6, source_);

  EXPECT_EQ((std::vector<std::string>{"A:5", "B:5", "C:5", "D:5"}), Deliver(5, source_));
  EXPECT_EQ((std::vector<std::string>{"A:7", "B:7"}), Deliver(7, source_));
  int stranger = 0;
  EXPECT_EQ((std::vector<std::string>{"A:5", "C:5"}), Deliver(5, NotificationSource(&stranger)));
  // The null source reaches the all-sources lists once each, through the
  // groups of the posted source.
  EXPECT_EQ((std::vector<std::string>{"A:5", "C:5"}),
            Deliver(5, NotificationService::AllSources()));
}

TEST_F(NotificationServiceTest, RegistrationOrderWithinAGroupAndOnePerGroup) {
  bus_.AddObserver(&type_source_, 5, source_);
  bus_.AddObserver(&other_, 5, source_);
  bus_.AddObserver(&type_source_, 5, source_);  // already there
  bus_.AddObserver(&type_source_, NOTIFICATION_ALL, NotificationService::AllSources());
  EXPECT_EQ((std::vector<std::string>{"D:5", "D:5", "E:5"}), Deliver(5, source_))
      << "once for each matching group, in order of registration";
}

TEST_F(NotificationServiceTest, RemovalDuringDelivery) {
  bus_.AddObserver(&type_all_sources_, 5, NotificationService::AllSources());
  bus_.AddObserver(&type_source_, 5, NotificationService::AllSources());
  bus_.AddObserver(&other_, 5, NotificationService::AllSources());
  // C removes itself and D, which comes after it in the same pass.
  type_all_sources_.set_action([this](int) {
    bus_.RemoveObserver(&type_all_sources_, 5, NotificationService::AllSources());
    bus_.RemoveObserver(&type_source_, 5, NotificationService::AllSources());
  });
  EXPECT_EQ((std::vector<std::string>{"C:5", "E:5"}), Deliver(5, source_));
  EXPECT_EQ((std::vector<std::string>{"E:5"}), Deliver(5, source_));

  // The last observer leaving during a delivery keeps the list until a
  // later removal.
  other_.set_action(
      [this](int) { bus_.RemoveObserver(&other_, 5, NotificationService::AllSources()); });
  EXPECT_EQ((std::vector<std::string>{"E:5"}), Deliver(5, source_));
  EXPECT_TRUE(bus_.HasListForTesting(5, NotificationService::AllSources()));
  EXPECT_TRUE(Deliver(5, source_).empty());
  bus_.RemoveObserver(&other_, 5, NotificationService::AllSources());
  EXPECT_FALSE(bus_.HasListForTesting(5, NotificationService::AllSources()));
}

TEST_F(NotificationServiceTest, ListRemovedByAnEarlierGroupIsSkipped) {
  bus_.AddObserver(&all_types_all_sources_, NOTIFICATION_ALL, NotificationService::AllSources());
  bus_.AddObserver(&type_source_, 5, source_);
  all_types_all_sources_.set_action(
      [this](int) { bus_.RemoveObserver(&type_source_, 5, source_); });
  EXPECT_EQ((std::vector<std::string>{"A:5"}), Deliver(5, source_));
  EXPECT_FALSE(bus_.HasListForTesting(5, source_));
}

TEST_F(NotificationServiceTest, AdditionAndNestingDuringDelivery) {
  bus_.AddObserver(&type_all_sources_, 5, NotificationService::AllSources());
  bus_.AddObserver(&type_source_, 5, NotificationService::AllSources());
  bus_.AddObserver(&other_, 6, NotificationService::AllSources());
  type_all_sources_.set_action([this](int type) {
    if (type != 5)
      return;
    // Joins the list being walked: called later in this pass.
    bus_.AddObserver(&all_types_source_, 5, NotificationService::AllSources());
    // Delivered at once, inside this one.
    bus_.Notify(6, source_, NotificationService::NoDetails());
  });
  EXPECT_EQ((std::vector<std::string>{"C:5", "E:6", "D:5", "B:5"}), Deliver(5, source_));
}

TEST_F(NotificationServiceTest, RemovingWhatIsNotRegisteredLogsAnError) {
  ScopedTestLogFile log;
  bus_.AddObserver(&type_source_, 5, source_);
  bus_.RemoveObserver(&type_source_, 9, source_);
  bus_.RemoveObserver(&type_source_, 5, NotificationService::AllSources());
  EXPECT_TRUE(log.HasLine(":E:", "removing a notification observer that is not registered: type 9"));
  EXPECT_EQ(std::vector<std::string>{"D:5"}, Deliver(5, source_)) << "nothing else changed";
}

TEST(NotificationServiceDeathTest, NullObserverEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        content::NotificationServiceImpl bus;
        bus.AddObserver(nullptr, 5, NotificationService::AllSources());
      },
      "Check failed: observer");
}

class NotificationRegistrationListTest : public NotificationServiceTest {};

TEST_F(NotificationRegistrationListTest, KeepsOneRecordPerRegistrationAndRemovesAllAtTheEnd) {
  {
    NotificationRegistrationList registrations;
    EXPECT_TRUE(registrations.IsEmpty());
    registrations.Add(&type_source_, 5, source_);
    registrations.Add(&type_source_, 5, source_);
    registrations.Add(&other_, 6, NotificationService::AllSources());
    EXPECT_TRUE(registrations.IsRegistered(&type_source_, 5, source_));
    EXPECT_FALSE(registrations.IsRegistered(&type_source_, 5, NotificationService::AllSources()));
    EXPECT_EQ(std::vector<std::string>{"D:5"}, Deliver(5, source_));

    // One removal ends the registration; a second is an error, not a crash.
    ScopedTestLogFile log;
    registrations.Remove(&type_source_, 5, source_);
    EXPECT_FALSE(registrations.IsRegistered(&type_source_, 5, source_));
    EXPECT_TRUE(Deliver(5, source_).empty());
    registrations.Remove(&type_source_, 5, source_);
    EXPECT_TRUE(log.HasLine(":E:", "removing a notification registration that does not exist"));
    EXPECT_EQ(std::vector<std::string>{"E:6"}, Deliver(6, source_));
  }
  EXPECT_TRUE(Deliver(6, source_).empty()) << "the destructor removed the rest";
  EXPECT_FALSE(bus_.HasListForTesting(6, NotificationService::AllSources()));
}

TEST(NotificationRegistrationListNoBusTest, ThreadWithoutBusRegistersNothing) {
  ASSERT_EQ(nullptr, NotificationService::current());
  std::vector<std::string> journal;
  JournalObserver observer("X", &journal);
  ScopedTestLogFile log;
  NotificationRegistrationList registrations;
  registrations.Add(&observer, 5, NotificationService::AllSources());
  EXPECT_TRUE(registrations.IsEmpty());
  EXPECT_TRUE(log.HasLine(":E:", "on a thread without a notification service"));
}

}  // namespace
