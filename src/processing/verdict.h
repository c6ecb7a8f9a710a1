#pragma once

namespace lumirack {

// The decision on a join request; the order is the order of the rules.
enum class Verdict {
  kBlacklisted,     // rejected: on the blacklist
  kNotWhitelisted,  // rejected: a whitelist is set and does not hold the applicant
  kWrongAnswer,     // rejected: an answer is expected and the applicant's differs
  kApproved,
};

}  // namespace lumirack
