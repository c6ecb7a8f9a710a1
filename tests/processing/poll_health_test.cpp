/*
 * Checks NextHealth, which folds one poll outcome into a PollHealth, and the FailingStarts and
 * FailingEnds predicates, which compare the health before and after one poll. The first test
 * starts from a default health, feeds whole sequences of outcomes, and compares only the final
 * value. The second test steps through the outcomes one at a time. It checks that a failing
 * stretch is reported as starting exactly once and ending exactly once.
 */
#include "processing/poll_health.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumirack {
namespace {

// The transport failures (refused, timed out) carry status 0; an error page keeps the status it
// came with.
HttpOutcome Ok() { return {HttpFailure::kNone, 200}; }
HttpOutcome Refused() { return {HttpFailure::kNoConnection, 0}; }
HttpOutcome Error500() { return {HttpFailure::kErrorStatus, 500}; }
HttpOutcome TimedOut() { return {HttpFailure::kTimedOut, 0}; }

// Each sequence of poll outcomes, fed one a day from day 1, and the health it leaves.
TEST(PollHealth, FollowsTheOutcomesOfThePolls) {
  // The expected health's values run in this order: state, last failure kind, last status,
  // failures in the current stretch, and the day that stretch began. For example, Ok, Refused,
  // Error500 and TimedOut on days 1 to 4 leave three failures in a stretch that began on day 2.
  struct Case {
    const char* name;
    std::vector<HttpOutcome> outcomes;
    PollHealth expected;
  };
  const Case cases[] = {
      {"no poll yet", {}, {}},
      {"one that works", {Ok()}, {PollState::kWorking, HttpFailure::kNone, 200, 0, 0}},
      {"one failure", {Refused()}, {PollState::kFailing, HttpFailure::kNoConnection, 0, 1, 1}},
      {"failures count in a row from the first",
       {Ok(), Refused(), Error500(), TimedOut()},
       {PollState::kFailing, HttpFailure::kTimedOut, 0, 3, 2}},
      {"the last failure names the kind",
       {Refused(), Error500()},
       {PollState::kFailing, HttpFailure::kErrorStatus, 500, 2, 1}},
      {"one poll that works ends the stretch",
       {Refused(), Refused(), Ok()},
       {PollState::kWorking, HttpFailure::kNone, 200, 0, 0}},
      {"a new stretch counts afresh",
       {Refused(), Refused(), Ok(), Error500()},
       {PollState::kFailing, HttpFailure::kErrorStatus, 500, 1, 4}},
  };
  for (const Case& c : cases) {
    PollHealth health;
    double day = 1;
    // day++ gives outcome i (counted from 0) day i+1, so the start day in the expected value shows
    // which outcome opened the stretch.
    for (const HttpOutcome& outcome : c.outcomes) health = NextHealth(health, outcome, day++);
    EXPECT_EQ(health, c.expected) << c.name;
  }
}

// A stretch starts with its first failure and ends with the first poll that works: once each,
// however many polls fail in between.
TEST(PollHealth, StretchStartsAndEndsOnce) {
  const std::vector<HttpOutcome> outcomes = {Ok(), Refused(), Error500(), Refused(),
                                             Ok(), Ok(),      TimedOut(), Ok()};
  // The failures at indexes 2 and 3 continue the stretch opened at 1. The Ok at 5 ends nothing,
  // because the stretch already ended at 4.
  const std::vector<int> starts = {0, 1, 0, 0, 0, 0, 1, 0};
  const std::vector<int> ends = {0, 0, 0, 0, 1, 0, 0, 1};
  PollHealth health;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    // The day is fixed here because only the transitions are checked, not the start day.
    const PollHealth next = NextHealth(health, outcomes[i], 1);
    EXPECT_EQ(FailingStarts(health, next), starts[i] == 1) << i;
    EXPECT_EQ(FailingEnds(health, next), ends[i] == 1) << i;
    health = next;
  }
}

}  // namespace
}  // namespace lumirack
