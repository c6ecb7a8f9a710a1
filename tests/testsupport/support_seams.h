#pragma once

// The seams of the support layer: the HTTP limits and the abandoned web calls.

#include "support/http.h"
#include "testsupport/seam_guard.h"

namespace lumirack::testing {

// Keeps the HTTP limits a test lowers (so that a fault shows quickly) to that test, and leaves
// web calls allowed.
class HttpLimitsSeam {
 public:
  HttpLimitsSeam() : saved_(HttpLimitsForTesting()) {}
  ~HttpLimitsSeam() {
    HttpLimitsForTesting() = saved_;
    AbandonWebCalls(false);
  }
  HttpLimitsSeam(const HttpLimitsSeam&) = delete;
  HttpLimitsSeam& operator=(const HttpLimitsSeam&) = delete;

  HttpLimits& Limits() { return HttpLimitsForTesting(); }

 private:
  HttpLimits saved_;
};

using SupportSeams = SeamGuard<HttpLimitsSeam>;

}  // namespace lumirack::testing
