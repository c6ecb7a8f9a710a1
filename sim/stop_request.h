#pragma once

// How lumirack-sim is told to stop: SIGINT or SIGTERM on Linux (stop_request_posix.cpp); Ctrl+C,
// Ctrl+Break or the closing of its console on Windows (stop_request_win.cpp).

namespace lumirack::sim {

// Called first, before any thread starts, so that the requests reach WaitForStopRequest alone.
void HoldStopRequests();

// Returns once a stop has been asked for.
void WaitForStopRequest();

}  // namespace lumirack::sim
