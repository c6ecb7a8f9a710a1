/*
 * Registers a monitor loader that, given the login window, loads the monitor window's definition
 * into that window's own UI.
 */
#include "app/startup.h"
#include "login/login_window.h"
#include "monitor/monitor_window.h"

namespace lumirack {

void LoginOpensMonitor() {
  SetMonitorLoader([](Window& login) { login.Ui().Load(MonitorWindowDefinition(), false); });
}

}  // namespace lumirack
