/*
 * Steps a PollHealth by one poll's transport outcome, and tells whether that step starts or ends a
 * failing stretch.
 */
#include "processing/poll_health.h"

namespace lumirack {

PollHealth NextHealth(const PollHealth& health, const HttpOutcome& outcome, double moment) {
  PollHealth next;
  next.status = outcome.status;
  // A working fetch resets the failure, the count and the start moment to their zero values,
  // keeping only the status.
  if (outcome.failure == HttpFailure::kNone) {
    next.state = PollState::kWorking;
    return next;
  }
  const bool already = health.state == PollState::kFailing;
  next.state = PollState::kFailing;
  next.failure = outcome.failure;
  // From working or unknown, failures at moments 10 and 11 give a count of 1 and then 2, both
  // since moment 10.
  next.failuresInRow = already ? health.failuresInRow + 1 : 1;
  next.failingSince = already ? health.failingSince : moment;
  return next;
}

bool FailingStarts(const PollHealth& before, const PollHealth& after) {
  return before.state != PollState::kFailing && after.state == PollState::kFailing;
}

bool FailingEnds(const PollHealth& before, const PollHealth& after) {
  return before.state == PollState::kFailing && after.state != PollState::kFailing;
}

}  // namespace lumirack
