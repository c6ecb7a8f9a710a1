#include <windows.h>

#include "sim/stop_request.h"

namespace lumirack::sim {
namespace {

HANDLE stopEvent = nullptr;

// Runs on a thread of its own that the system starts; the main thread does the stopping.
BOOL WINAPI OnConsoleEvent(DWORD) {
  SetEvent(stopEvent);
  return TRUE;
}

}  // namespace

void HoldStopRequests() {
  stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WaitForStopRequest() { WaitForSingleObject(stopEvent, INFINITE); }

}  // namespace lumirack::sim
