#pragma once

// The start-up sequence, the one every process of the program and every test runs: from the
// toolkit to the first window, the loop, and the exit clean-up.

#include "ui/window.h"

namespace lumirack {

// Creates the empty message-block list, registers the exit clean-up (once per process), loads
// `first` as the first window, not modal, runs the loop until the last window has gone and then
// runs the clean-up. Returns the loop's result.
int RunProgram(Toolkit& ui, const WindowDef& first);

// Releases the session's texts and message blocks; leaves the poll lock, which lives as long as
// the process. Safe to run more than once.
void ExitCleanUp();

// The login, once it has the session, loads the monitor window in the same process and toolkit.
void LoginOpensMonitor();

}  // namespace lumirack
