#pragma once

// The monitor layer's seam, the run observer, with those of the layers it stands on.

#include "monitor/run_status.h"
#include "testsupport/session_seams.h"
#include "testsupport/storage_seams.h"

namespace lumirack::testing {

// The run observer a test installs; none afterwards.
class RunObserverSeam {
 public:
  RunObserverSeam() = default;
  ~RunObserverSeam() { lumirack::SetRunObserver(nullptr); }
  RunObserverSeam(const RunObserverSeam&) = delete;
  RunObserverSeam& operator=(const RunObserverSeam&) = delete;

  void SetRunObserver(RunObserver* observer) { lumirack::SetRunObserver(observer); }
};

using MonitorSeams =
    SeamGuard<HttpLimitsSeam, SessionSeam, DataFolderSeam, ClockSeam, RunObserverSeam>;

}  // namespace lumirack::testing
