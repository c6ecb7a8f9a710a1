#pragma once

// The start-up of both programs around what only a platform's main does (its window system, the
// login process): one sequence for every platform, so that no main repeats another's steps.
//
// lumirack:       BeginMonitorProgram, then the platform's toolkit and the login process, then
//                 RunMonitorProgram.
// lumirack-login: BeginProgram, then the platform's toolkit, then RunLoginProgram.

#include <functional>
#include <memory>
#include <optional>

#include "app/demo_service.h"
#include "app/options.h"
#include "login/hand_over.h"
#include "ui/window.h"

namespace lumirack {

// The exit status of lumirack-login when its window was closed without a login.
inline constexpr int kLoginClosedStatus = 1;

// The first steps of both programs, before any toolkit: keeps the session's secrets out of crash
// dumps, reaches the console the program was started from, reads the options and sets the
// session's hosts. A bad option: "<name>: <reason>" on stderr, with the usage when `usage`, and
// nullopt (end with status 2).
std::optional<Options> BeginProgram(int argc, char** argv, const char* name, bool usage);

// lumirack-login's run: the login window until the login watch has the session, which `handOver`
// sends to the program (false when it could not), or until the window is closed. Returns the exit
// status: 0 handed over, kLoginClosedStatus closed, 2 the hand-over failed.
int RunLoginProgram(Toolkit& ui, const std::function<bool(const HandOver&)>& handOver);

// What the monitor program's first steps leave for the rest of its run.
struct MonitorStart {
  Options options;
  std::optional<int> exitStatus;  // set: the program is done and ends with it
  std::shared_ptr<void> demo;     // keeps the stand-in service of --demo up while it is held
};

// The monitor program's first steps, before any toolkit: BeginProgram's, then --help or --version
// printed, the data folder (the program's own folder when `portable` and writable), --export-csv
// written, the end signals taken, the journals of runs that ended without their close made into
// run logs, and the demo service started with the session's hosts pointed at it, signing in as
// `demoSignIn` says.
MonitorStart BeginMonitorProgram(int argc, char** argv, bool portable, DemoSignIn demoSignIn);

// The monitor program once the login has handed `session` over: the session's cookies and token,
// the run ended as the close box ends it at a signal (message boxes then go to stderr, and a poll
// that waits on the service is cut after a second), the tray, then the monitor window until the
// last window has gone. Returns the exit status.
int RunMonitorProgram(Toolkit& ui, const HandOver& session);

}  // namespace lumirack
