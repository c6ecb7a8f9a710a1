#pragma once

// How the program ends besides its close box: on SIGTERM, SIGINT or SIGHUP (a logout, a shutdown,
// Ctrl+C, a closed terminal) it ends the run as the close box does, saving the profile and the
// run log. Further signals wait for that (a desktop's logout sends several, one right after the
// other), except while a poll waits on the service: then a second signal ends the process at
// once, the journal keeping the lines. And no core file ever holds the session's cookies.

#include <functional>

namespace lumirack {

// Marks the process as not dumpable (a crash leaves no core file, and other processes of the
// user cannot read its memory) and sets its core-size limit to 0, which every process it starts
// inherits. Call first thing in main, before any other process is started.
void ProtectSessionSecrets();

// Takes SIGTERM, SIGINT and SIGHUP from now on. Until EndRunOnSignals is called, a signal ends
// the process at once with status 0 (there is nothing to save yet). Call once, before any thread
// starts.
void TakeEndSignals();

// From now on the first signal runs `endRun` on the window thread, from the event loop (never
// inside the signal handler); a later one ends the process at once only while a poll waits (see
// SetPollWaiting), and is otherwise left to wait for the end `endRun` began. Needs a
// QCoreApplication.
void EndRunOnSignals(std::function<void()> endRun);

// Whether a poll waits on the service now. Safe to call from any thread.
void SetPollWaiting(bool waiting);

}  // namespace lumirack
