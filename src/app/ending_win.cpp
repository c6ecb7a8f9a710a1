// How the program ends on Windows besides its close box: Ctrl+C, Ctrl+Break or a closed console
// (when it was started from one), and the end of the user's session (WM_QUERYENDSESSION and
// WM_ENDSESSION, which every top-level window gets) end the run as the close box does. taskkill
// without /F sends the windows WM_CLOSE, their close box. A crash, taskkill /F or a power cut
// leave the journal, recovered at the next start.

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "app/ending.h"

namespace lumirack {
namespace {

constexpr UINT kEndRunMessage = WM_APP + 0x200;
constexpr wchar_t kWatchClass[] = L"LumirackEndingWatch";

// How long the end of a session waits for the windows' closing handlers (the system allows a
// program about 5 s before it asks the user, and ends it after that).
constexpr DWORD kSessionEndLimitMs = 4500;

std::atomic<bool> running{false};  // a run is up that an ending must end through its close
std::atomic<int> received{0};
std::atomic<bool> pollWaiting{false};
std::atomic<HWND> watch{nullptr};
std::function<void()> endRun;  // touched on the window thread only

// Whether a shown window of this thread other than `except` is left.
bool WindowsLeft(HWND except) {
  struct Search {
    HWND except;
    bool found;
  } search{except, false};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (hwnd == s->except || !IsWindowVisible(hwnd)) return TRUE;
        s->found = true;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void RunEnd() {
  if (!endRun) return;
  const std::function<void()> end = std::exchange(endRun, {});
  end();
}

LRESULT CALLBACK WatchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kEndRunMessage:
      RunEnd();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION: {
      if (!wParam) return 0;  // the end was called off
      // The process may be ended as soon as this returns: the closing handlers (the profile and
      // the run log) run before it does.
      RunEnd();
      const ULONGLONG until = GetTickCount64() + kSessionEndLimitMs;
      while (WindowsLeft(hwnd) && GetTickCount64() < until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
          if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
          }
          TranslateMessage(&m);
          DispatchMessageW(&m);
        }
      }
      // The message was sent, not posted: the program's loop, which waits for a posted one,
      // sees that its windows have gone only when another comes.
      PostMessageW(hwnd, WM_NULL, 0, 0);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (!running.load()) ExitProcess(0);  // nothing to save yet
  if (received.fetch_add(1) > 0) {
    // The closing steps have begun: only a poll that waits on the service is not worth
    // waiting for, the journal keeping its lines.
    if (pollWaiting.load()) TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
  }
  PostMessageW(watch.load(), kEndRunMessage, 0, 0);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // A closed console, a logoff or a shutdown ends the process when this returns: wait here
  // until the closing steps have ended it, as far as the system lets.
  Sleep(10000);
  return TRUE;
}

}  // namespace

void ProtectSessionSecrets() {
  // No fault dialog and no report for this process or those it starts, which inherit the mode.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  // Error reporting takes no dump of this program; the exclusion is the user's own setting.
  if (HMODULE wer = LoadLibraryW(L"wer.dll")) {
    using Exclude = HRESULT(WINAPI*)(PCWSTR, BOOL);
    if (auto exclude = reinterpret_cast<Exclude>(
            reinterpret_cast<void*>(GetProcAddress(wer, "WerAddExcludedApplication")))) {
      wchar_t path[MAX_PATH * 2];
      const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
      if (n > 0 && n < MAX_PATH * 2) exclude(path, FALSE);
    }
  }
  // An exception nobody handles ends the process at once, before error reporting is reached.
  SetUnhandledExceptionFilter([](EXCEPTION_POINTERS* e) -> LONG {
    TerminateProcess(GetCurrentProcess(), e->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
  });
  // abort() (a failed check of the stack protector among others) reports nothing either: the C
  // runtime this links (msvcrt) has no switch for its message, so SIGABRT ends the process first.
  std::signal(SIGABRT, [](int) { TerminateProcess(GetCurrentProcess(), 3); });
}

void TakeEndSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void EndRunOnSignals(std::function<void()> end) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WatchProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kWatchClass;
  RegisterClassW(&windowClass);
  // A hidden top-level window, not a message-only one: only those hear of the session's end.
  HWND hwnd = CreateWindowExW(0, kWatchClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              windowClass.hInstance, nullptr);
  if (!hwnd) return;
  endRun = std::move(end);
  watch = hwnd;
  running = true;
}

void SetPollWaiting(bool waiting) { pollWaiting = waiting; }

}  // namespace lumirack
