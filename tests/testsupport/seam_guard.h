#pragma once

// The one guard for the program's seams, the process-wide settings that tests replace: a test
// fixture holds one for the seams its layer can reach (the aliases in the *_seams.h headers) and
// sets them through it; whatever the test changed is put back when the guard goes, even after a
// failed assertion, so no test leaks a setting into the next.
//
// Each part is header-only and sits with its layer, so a test executable still links only its
// own layer and those below it.

namespace lumirack::testing {

template <typename... Parts>
class SeamGuard : public Parts... {
 public:
  SeamGuard() = default;
  SeamGuard(const SeamGuard&) = delete;
  SeamGuard& operator=(const SeamGuard&) = delete;
};

}  // namespace lumirack::testing
