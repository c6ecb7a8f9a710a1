#pragma once

// Restores the HTTP limits that a test lowered, so that a fault shows quickly there and nowhere
// else.

#include "support/http.h"

namespace lumirack::testing {

class LimitsGuard {
 public:
  LimitsGuard() : saved_(HttpLimitsForTesting()) {}
  ~LimitsGuard() { HttpLimitsForTesting() = saved_; }
  LimitsGuard(const LimitsGuard&) = delete;
  LimitsGuard& operator=(const LimitsGuard&) = delete;

 private:
  HttpLimits saved_;
};

}  // namespace lumirack::testing
