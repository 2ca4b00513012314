/*
 * Drives the tuner through scripted runs of steps and checks interval and state after each one.
 * The scripts depend on order, since every step builds on the state the previous ones left, and
 * several scripts may continue on the same tuner. Between them they cover the start of a run, both
 * bounds and changes of direction.
 */
#include "network/heart_beat_tuner.h"

#include <vector>

#include "gtest/gtest.h"

namespace {

enum Step { kUp, kDown };

struct Expect {
  Step step;
  int32_t interval;
  HeartBeatTuner::State state;
};

// Checks the returned interval against the getter as well, so the two cannot drift apart. The step
// index in the message restarts at 0 for each script.
void RunScript(HeartBeatTuner* tuner, const std::vector<Expect>& script) {
  for (size_t i = 0; i < script.size(); ++i) {
    const int32_t got = script[i].step == kUp ? tuner->StepUp() : tuner->StepDown();
    EXPECT_EQ(script[i].interval, got) << "step " << i;
    EXPECT_EQ(script[i].interval, tuner->GetInterval()) << "step " << i;
    EXPECT_EQ(script[i].state, tuner->GetState()) << "step " << i;
  }
}

TEST(HeartBeatTunerTest, ThirdSuccessInARowStartsRisingTo890AndBackTo270) {
  // Only the address matters: the tuner keeps the pointer as an identity and does not read through
  // it.
  int policy = 0;
  HeartBeatTuner tuner(&policy, HeartBeatTuner::MinInterval());
  EXPECT_EQ(270, tuner.GetInterval());
  EXPECT_EQ(HeartBeatTuner::kStateNew, tuner.GetState());
  RunScript(&tuner, {{kUp, 270, HeartBeatTuner::kStateRising},
               {kUp, 270, HeartBeatTuner::kStateRising},
               {kUp, 330, HeartBeatTuner::kStateIncreasing},
               {kUp, 390, HeartBeatTuner::kStateIncreasing}});
  // 390 + 8 * 60 = 870, then the cap.
  for (int i = 0; i < 8; ++i)
    tuner.StepUp();
  EXPECT_EQ(870, tuner.GetInterval());
  RunScript(&tuner, {{kUp, 890, HeartBeatTuner::kStateIncreasing},
               {kUp, 890, HeartBeatTuner::kStateIncreasing}});
  // 890 falls by 80 from the third failure on: 810 ... 330, then the floor.
  RunScript(&tuner, {{kDown, 890, HeartBeatTuner::kStateFalling},
               {kDown, 890, HeartBeatTuner::kStateFalling},
               {kDown, 810, HeartBeatTuner::kStateDecreasing}});
  for (int i = 0; i < 6; ++i)
    tuner.StepDown();
  EXPECT_EQ(330, tuner.GetInterval());
  // 330 - 80 would be 250, so the floor gives 270, and a further failure leaves it there.
  RunScript(&tuner, {{kDown, 270, HeartBeatTuner::kStateDecreasing},
               {kDown, 270, HeartBeatTuner::kStateDecreasing}});
}

// Starts the fall from a value that is not a whole number of steps above the floor: 450, 370, 290,
// and then 210 is raised to 270.
TEST(HeartBeatTunerTest, FromFourHundredFiftyFailuresStopAtTheFloor) {
  HeartBeatTuner tuner(nullptr, 270);
  RunScript(&tuner, {{kUp, 270, HeartBeatTuner::kStateRising},
               {kUp, 270, HeartBeatTuner::kStateRising},
               {kUp, 330, HeartBeatTuner::kStateIncreasing},
               {kUp, 390, HeartBeatTuner::kStateIncreasing},
               {kUp, 450, HeartBeatTuner::kStateIncreasing},
               {kDown, 450, HeartBeatTuner::kStateFalling},
               {kDown, 450, HeartBeatTuner::kStateFalling},
               {kDown, 370, HeartBeatTuner::kStateDecreasing},
               {kDown, 290, HeartBeatTuner::kStateDecreasing},
               {kDown, 270, HeartBeatTuner::kStateDecreasing}});
}

TEST(HeartBeatTunerTest, OneStepTheOtherWayEndsARunWithoutMovingTheInterval) {
  HeartBeatTuner tuner(nullptr, 270);
  for (int i = 0; i < 4; ++i)
    tuner.StepUp();
  ASSERT_EQ(390, tuner.GetInterval());
  // Alternating steps never make a run of three.
  for (int i = 0; i < 10; ++i) {
    // Each call only turns the direction and sets the count back to 1, even the first one, which
    // leaves an increasing run. The loop ends on a success, so the script below begins with the
    // second success of a run, and the failure after it makes three new ones necessary.
    EXPECT_EQ(390, tuner.StepDown());
    EXPECT_EQ(390, tuner.StepUp());
  }
  // A failure inside a rising run restarts the count of successes.
  RunScript(&tuner, {{kUp, 390, HeartBeatTuner::kStateRising},
               {kDown, 390, HeartBeatTuner::kStateFalling},
               {kUp, 390, HeartBeatTuner::kStateRising},
               {kUp, 390, HeartBeatTuner::kStateRising},
               {kUp, 450, HeartBeatTuner::kStateIncreasing}});
}

}  // namespace
