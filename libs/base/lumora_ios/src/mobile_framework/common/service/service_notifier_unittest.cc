/*
 * Exercises the order, removal and nesting rules of the notifier with registrants that write to a
 * shared journal. A registrant hands out a callback bound to a weak pointer, and its optional
 * action lets a test remove records, register more or notify again from inside a running pass. The
 * fixture's Notify() returns what one outermost pass journaled, and record_count() then shows what
 * was purged.
 */
#include "common/service/service_notifier.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/memory/weak_ptr.h"
#include "gtest/gtest.h"

namespace {

using service::ServiceNotifier;
using Record = ServiceNotifier::Record;

// Journals "<name>:<details>" and runs an optional action with its record.
class Registrant final {
 public:
  Registrant(const std::string& name, std::vector<std::string>* journal)
      : name_(name), journal_(journal) {}

  // Bound weakly, so a callback that outlives its registrant does nothing when run.
  ServiceNotifier::Callback Callback() {
    return base::Bind(&Registrant::OnEvent, weak_factory_.GetWeakPtr());
  }

  // |details| must point to a std::string, whatever the event type. The entry is written before
  // the action runs, so entries from a nested pass come after it.
  void OnEvent(const std::shared_ptr<Record>& record, const void* details) {
    journal_->push_back(name_ + ":" + *static_cast<const std::string*>(details));
    if (action)
      action(record);
  }

  std::function<void(const std::shared_ptr<Record>&)> action;

 private:
  const std::string name_;
  std::vector<std::string>* const journal_;
  // Declared last so that it is destroyed first, invalidating the weak pointers before the other
  // members go.
  base::WeakPtrFactory<Registrant> weak_factory_{this};
};

class ServiceNotifierTest : public testing::Test {
 protected:
  // Clears the journal first, so an action that notifies from within a pass has to call
  // notifier_.Notify() directly or it would wipe the outer pass's entries.
  std::vector<std::string> Notify(int type, const std::string& details) {
    journal_.clear();
    notifier_.Notify(type, &details);
    return journal_;
  }

  std::vector<std::string> journal_;
  ServiceNotifier notifier_;
};

TEST_F(ServiceNotifierTest, RecordsOfTheTypeRunInOrderOfRegistration) {
  Registrant a("a", &journal_), b("b", &journal_), c("c", &journal_);
  notifier_.Register(1001, a.Callback());     // handle dropped at once
  notifier_.Register(1002, b.Callback());
  auto kept = notifier_.Register(1001, c.Callback());
  EXPECT_EQ(1001, kept->type);
  EXPECT_FALSE(kept->removed);

  EXPECT_EQ((std::vector<std::string>{"a:m1", "c:m1"}), Notify(1001, "m1"));
  EXPECT_EQ(std::vector<std::string>{"b:m2"}, Notify(1002, "m2"));
  EXPECT_TRUE(Notify(1010, "none").empty());
  EXPECT_EQ((std::vector<std::string>{"a:m3", "c:m3"}), Notify(1001, "m3"))
      << "dropping the handle does not end a registration";
  EXPECT_EQ(3u, notifier_.record_count());
}

// In the first pass |self| marks records one and three. The third is already marked when the pass
// reaches it, so "later" never runs, and the purge at the end leaves one record of three.
TEST_F(ServiceNotifierTest, RemovedRecordsAreSkippedAndPurgedAtTheEndOfThePass) {
  Registrant self("self", &journal_), other("other", &journal_), later("later", &journal_);
  auto self_record = notifier_.Register(1001, self.Callback());
  notifier_.Register(1001, other.Callback());
  auto later_record = notifier_.Register(1001, later.Callback());
  // |self| ends its own registration and the last one's.
  self.action = [&later_record](const std::shared_ptr<Record>& record) {
    record->removed = true;
    later_record->removed = true;
  };
  EXPECT_EQ((std::vector<std::string>{"self:m1", "other:m1"}), Notify(1001, "m1"));
  EXPECT_EQ(1u, notifier_.record_count());
  EXPECT_EQ(std::vector<std::string>{"other:m2"}, Notify(1001, "m2"));

  // A removal seen by a pass of another type is purged by it too.
  auto gone = notifier_.Register(1003, self.Callback());
  gone->removed = true;
  // No record has type 1002, yet the pass still walks the whole list and notices the marked one,
  // so the count drops from 2 to 1.
  Notify(1002, "x");
  EXPECT_EQ(1u, notifier_.record_count());
}

TEST_F(ServiceNotifierTest, RecordRegisteredDuringAPassRunsInThatPass) {
  Registrant first("first", &journal_), added("added", &journal_), other("other", &journal_);
  first.action = [this, &added, &other](const std::shared_ptr<Record>& record) {
    notifier_.Register(1001, added.Callback());
    notifier_.Register(1002, other.Callback());
    // Without this, the second pass would run |first| again and register |added| a second time,
    // giving "first:m2", "added:m2", "added:m2".
    record->removed = true;  // once
  };
  notifier_.Register(1001, first.Callback());
  EXPECT_EQ((std::vector<std::string>{"first:m1", "added:m1"}), Notify(1001, "m1"));
  EXPECT_EQ((std::vector<std::string>{"added:m2"}), Notify(1001, "m2"));
}

TEST_F(ServiceNotifierTest, RegistrantGoneMeansNothingRuns) {
  auto registrant = std::make_unique<Registrant>("gone", &journal_);
  notifier_.Register(1001, registrant->Callback());
  registrant.reset();
  EXPECT_TRUE(Notify(1001, "m").empty());
  // Losing the registrant does not set |removed|, so no pass purges the record.
  EXPECT_EQ(1u, notifier_.record_count()) << "the record stays for the notifier's life";
}

// The inner pass sees the outer record marked and requests a purge, but the depth only falls from
// 2 to 1, so the record stays linked while the outer iterator rests on it. The purge follows once
// "tail" has run and the depth reaches 0, leaving two records.
TEST_F(ServiceNotifierTest, NestedPassesPurgeOnlyWhenTheOutermostEnds) {
  Registrant outer("outer", &journal_), inner("inner", &journal_), tail("tail", &journal_);
  const std::string nested_details = "nested";
  outer.action = [this, &nested_details](const std::shared_ptr<Record>& record) {
    record->removed = true;
    notifier_.Notify(1002, &nested_details);  // must not unlink the outer pass's record
  };
  notifier_.Register(1001, outer.Callback());
  notifier_.Register(1002, inner.Callback());
  notifier_.Register(1001, tail.Callback());
  EXPECT_EQ((std::vector<std::string>{"outer:m", "inner:nested", "tail:m"}), Notify(1001, "m"));
  EXPECT_EQ(2u, notifier_.record_count());
}

}  // namespace
