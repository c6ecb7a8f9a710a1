#pragma once

// The login layer's seam: what follows a successful login.

#include <functional>
#include <utility>

#include "login/login_window.h"
#include "testsupport/session_seams.h"

namespace lumirack::testing {

// The monitor loader a test installs; none afterwards.
class MonitorLoaderSeam {
 public:
  MonitorLoaderSeam() = default;
  ~MonitorLoaderSeam() { lumirack::SetMonitorLoader({}); }
  MonitorLoaderSeam(const MonitorLoaderSeam&) = delete;
  MonitorLoaderSeam& operator=(const MonitorLoaderSeam&) = delete;

  void SetMonitorLoader(std::function<void(Window& login)> loader) {
    lumirack::SetMonitorLoader(std::move(loader));
  }
};

using LoginSeams = SeamGuard<HttpLimitsSeam, SessionSeam, MonitorLoaderSeam>;

}  // namespace lumirack::testing
