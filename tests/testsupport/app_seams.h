#pragma once

// Every seam, for the tests of the program as a whole.

#include "testsupport/login_seams.h"
#include "testsupport/monitor_seams.h"

namespace lumirack::testing {

using AppSeams = SeamGuard<HttpLimitsSeam, SessionSeam, DataFolderSeam, ClockSeam, RunObserverSeam,
                           MonitorLoaderSeam>;

}  // namespace lumirack::testing
