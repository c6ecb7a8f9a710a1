#pragma once

// How the monitor window and its poll host change the run status (monitor/run_status.h). Each
// tells the observer; the window operations run on the window thread.

#include "processing/verdict.h"
#include "support/http.h"
#include "ui/window.h"

namespace lumirack::tally {

void Opened();
void Started(Window& window);
void Stopped(Window& window);
void Polled(Window& window, const HttpOutcome& outcome);
// Whether the last results line reached the journal; true when this starts a failing stretch.
bool JournalWritten(Window& window, bool written);
void Decided(Verdict verdict, bool taken);
void QuitNoticed();
void Closed();

}  // namespace lumirack::tally
