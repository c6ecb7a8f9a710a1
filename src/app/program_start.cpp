/*
 * Holds the opening steps shared by both programs, and the login program's run, which turns the
 * login window's hand-over into an exit status.
 */
#include "app/program_start.h"

#include <cstdio>
#include <string>

#include "app/console.h"
#include "app/ending.h"
#include "app/startup.h"
#include "login/login_window.h"
#include "session/session_state.h"

namespace lumirack {

std::optional<Options> BeginProgram(int argc, char** argv, const char* name, bool usage) {
  ProtectSessionSecrets();
  ReachStartingConsole();
  std::string error;
  std::optional<Options> options = ParseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "%s: %s\n%s", name, error.c_str(), usage ? UsageText().c_str() : "");
    return std::nullopt;
  }
  Session().loginHost = options->loginHost;
  Session().serviceHost = options->serviceHost;
  return options;
}

int RunLoginProgram(Toolkit& ui, const std::function<bool(const HandOver&)>& handOver) {
  int status = kLoginClosedStatus;
  // The lambda holds `status` by reference; it becomes 0 or 2 only when the loader is called, and
  // otherwise stays kLoginClosedStatus.
  SetMonitorLoader([&](Window&) { status = handOver({Session().cookies, Session().bkn}) ? 0 : 2; });
  RunProgram(ui, LoginWindowDefinition());
  // Cleared so that no loader is left referring to this frame's `status` once the function
  // returns.
  SetMonitorLoader({});
  return status;
}

}  // namespace lumirack
