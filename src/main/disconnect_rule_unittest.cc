#include "main/disconnect_rule.h"

#include <vector>

#include "gtest/gtest.h"

namespace zuv {
namespace {

using Outcome = DisconnectRule::Outcome;

struct Loss {
  bool main_client_alive;
  bool in_meeting;
  Outcome expected;
};

TEST(DisconnectRuleTest, SequencesOfLosses) {
  struct Case {
    const char* name;
    std::vector<Loss> losses;
  };
  const Case cases[] = {
      {"two strikes outside a meeting",
       {{true, false, Outcome::kTolerated}, {true, false, Outcome::kQuit}}},
      {"every later loss quits",
       {{true, false, Outcome::kTolerated},
        {true, false, Outcome::kQuit},
        {true, false, Outcome::kQuit}}},
      {"a meeting never quits and does not count",
       {{true, true, Outcome::kStayInMeeting},
        {true, true, Outcome::kStayInMeeting},
        {true, false, Outcome::kTolerated},
        {true, true, Outcome::kStayInMeeting},
        {true, false, Outcome::kQuit}}},
      {"main client gone quits at once",
       {{false, false, Outcome::kQuitMainClientGone}}},
      {"main client gone quits in a meeting too",
       {{false, true, Outcome::kQuitMainClientGone}}},
      {"the count survives a gone main client",
       {{true, false, Outcome::kTolerated},
        {false, false, Outcome::kQuitMainClientGone},
        {true, false, Outcome::kQuit}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisconnectRule rule;
    for (size_t i = 0; i < c.losses.size(); ++i) {
      const Loss& loss = c.losses[i];
      EXPECT_EQ(loss.expected, rule.OnDisconnected(loss.main_client_alive, loss.in_meeting))
          << "loss " << i;
    }
  }
}

TEST(DisconnectRuleTest, CountsOnlyLossesOutsideAMeeting) {
  DisconnectRule rule;
  rule.OnDisconnected(true, true);
  rule.OnDisconnected(false, false);
  EXPECT_EQ(0, rule.count());
  rule.OnDisconnected(true, false);
  rule.OnDisconnected(true, false);
  EXPECT_EQ(2, rule.count());
}

}  // namespace
}  // namespace zuv
