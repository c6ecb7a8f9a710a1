#pragma once

// The session layer's seam: the one session record.

#include <utility>

#include "session/session_state.h"
#include "testsupport/support_seams.h"

namespace lumirack::testing {

// A fresh session for the test; the one before it comes back afterwards.
class SessionSeam {
 public:
  SessionSeam() : saved_(std::move(Session())) { Session() = SessionState{}; }
  ~SessionSeam() { Session() = std::move(saved_); }
  SessionSeam(const SessionSeam&) = delete;
  SessionSeam& operator=(const SessionSeam&) = delete;

 private:
  SessionState saved_;
};

using SessionSeams = SeamGuard<HttpLimitsSeam, SessionSeam>;
// The processing layer adds no seam of its own.
using ProcessingSeams = SessionSeams;

}  // namespace lumirack::testing
