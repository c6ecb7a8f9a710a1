// Drives the windows of another program as a user would, by the messages the controls answer: the
// Windows program test's hands and eyes. Each command finds a shown top-level window whose title
// begins with TITLE (waiting up to 60 s), and controls by a point of its client area in the
// window definitions' units (the display at 100 %).
//
//   window_driver wait TITLE             prints the texts of the window and of its children
//   window_driver gone TITLE             waits until no such window is shown
//   window_driver text TITLE X Y         prints the text of the control at X,Y
//   window_driver set TITLE X Y TEXT     sets the text of the control at X,Y
//   window_driver click TITLE X Y        clicks the button at X,Y (posted: its handler may wait)
//   window_driver ok TITLE               clicks the window's one button (a message box's OK)
//   window_driver close TITLE            asks the window to close, as its close box does
//   window_driver endsession TITLE       the end of the user's session, sent to every top-level
//                                        window of the window's process, shown or not
//   window_driver pid TITLE              prints the Windows process id of the window's process
//   window_driver probe TITLE MS LIMIT   for MS milliseconds, asks the window every 50 ms for its
//                                        text and fails when an answer takes LIMIT ms or more
//
// Texts cross as UTF-8; the exit status is 0 on success, 1 when the window or control is not
// there in time.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "top_windows.h"

namespace {

using top_windows::FindShown;
using top_windows::Print;
using top_windows::TextOf;
using top_windows::Utf8;
using top_windows::WaitShown;
using top_windows::kWaitLimit;

HWND ControlAt(HWND window, int x, int y) {
  return ChildWindowFromPointEx(window, POINT{x, y}, CWP_SKIPINVISIBLE);
}

std::vector<HWND> Children(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(
      window,
      [](HWND hwnd, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: window_driver COMMAND TITLE [X Y] [TEXT]\n", stderr);
    return 2;
  }
  const std::wstring command = argv[1];
  const std::wstring title = argv[2];
  if (command == L"gone") {
    const auto end = std::chrono::steady_clock::now() + kWaitLimit;
    while (FindShown(title)) {
      if (std::chrono::steady_clock::now() > end) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }
  const HWND window = WaitShown(title);
  if (!window) {
    std::fprintf(stderr, "window_driver: no window \"%s\"\n", Utf8(title).c_str());
    return 1;
  }
  if (command == L"wait") {
    Print(TextOf(window));
    for (HWND child : Children(window)) Print(TextOf(child));
    return 0;
  }
  if (command == L"ok") {
    for (HWND child : Children(window)) {
      wchar_t name[32] = {};
      GetClassNameW(child, name, 32);
      if (lstrcmpiW(name, L"Button") == 0) return PostMessageW(child, BM_CLICK, 0, 0) ? 0 : 1;
    }
    return 1;
  }
  if (command == L"pid") {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    std::printf("%lu\n", static_cast<unsigned long>(process));
    return 0;
  }
  if (command == L"close") return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
  if (command == L"endsession") {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    struct Search {
      DWORD process;
      std::vector<HWND> windows;
    } search{process, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          DWORD owner = 0;
          GetWindowThreadProcessId(hwnd, &owner);
          if (owner == s->process) s->windows.push_back(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    // As the system does: every window is asked first, then every window is told.
    for (HWND hwnd : search.windows) {
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000,
                          &answer);
    }
    for (HWND hwnd : search.windows) {
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000,
                          &answer);
    }
    return 0;
  }
  if (command == L"probe" && argc >= 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(_wtoi(argv[3]));
    const UINT limit = static_cast<UINT>(_wtoi(argv[4]));
    int probes = 0;
    while (std::chrono::steady_clock::now() < end) {
      DWORD_PTR answer = 0;
      if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, limit, &answer)) {
        std::fprintf(stderr, "window_driver: no answer within %u ms after %d probes\n", limit,
                     probes);
        return 1;
      }
      ++probes;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }
  if (argc < 5) return 2;
  const HWND control = ControlAt(window, _wtoi(argv[3]), _wtoi(argv[4]));
  if (!control || control == window) {
    std::fputs("window_driver: no control there\n", stderr);
    return 1;
  }
  if (command == L"text") {
    Print(TextOf(control));
    return 0;
  }
  if (command == L"set" && argc >= 6) {
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[5]));
    return 0;
  }
  if (command == L"click") {
    // What a click tells the window, as BM_CLICK would, but without its press and release: those
    // take the mouse capture and the focus, which a window that is still being activated (a
    // dialog just shown) can take back in between, and the click is lost.
    if (!IsWindowEnabled(control) || !IsWindowEnabled(window)) return 0;  // as a click does
    return PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                        reinterpret_cast<LPARAM>(control))
               ? 0
               : 1;
  }
  return 2;
}
