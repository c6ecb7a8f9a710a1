#pragma once

// Whether the polls work: a plain value, changed only by NextHealth with the outcome of each
// poll's fetch as the transport told it. Nothing here reads the service's markup, so an expired
// sign-in shows only as what the transport sees (an error status, a redirect to another host).

#include "support/http.h"

namespace lumirack {

enum class PollState {
  kUnknown,  // no poll has run yet
  kWorking,  // the last poll's fetch was answered
  kFailing,  // the last poll's fetch failed, and `failuresInRow` before it too
};

struct PollHealth {
  PollState state = PollState::kUnknown;
  HttpFailure failure = HttpFailure::kNone;  // of the last poll, while failing
  long status = 0;                           // of the last poll's final response
  int failuresInRow = 0;                     // 0 unless failing
  double failingSince = 0;                   // the first failing poll's moment (OLE date)

  bool operator==(const PollHealth&) const = default;
};

// The health after a poll whose fetch ended with `outcome`, at `moment`.
PollHealth NextHealth(const PollHealth& health, const HttpOutcome& outcome, double moment);

// Whether the step from `before` to `after` starts a failing stretch, or ends one.
bool FailingStarts(const PollHealth& before, const PollHealth& after);
bool FailingEnds(const PollHealth& before, const PollHealth& after);

}  // namespace lumirack
