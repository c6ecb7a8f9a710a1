#pragma once

// Waits for the Win32 tests: serve the toolkit's messages as its loops do until a condition holds
// or the time is up, and run an action on the window thread a while later, from inside whatever
// loop is then running (a modal window's, a message box's).

#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <utility>

#include "ui/win32/win32_toolkit.h"

namespace lumirack::testing_support {

inline bool WaitUntil(Win32Toolkit& toolkit, const std::function<bool()>& done,
                      int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) toolkit.Dispatch(message);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Serves the messages for `ms` milliseconds.
inline void Serve(Win32Toolkit& toolkit, int ms) {
  WaitUntil(
      toolkit, [] { return false; }, ms);
}

// Runs `action` once, `ms` milliseconds from now, on this thread's next loop.
inline void After(int ms, std::function<void()> action) {
  static std::map<UINT_PTR, std::function<void()>> pending;
  const UINT_PTR id =
      SetTimer(nullptr, 0, static_cast<UINT>(ms), [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        auto it = pending.find(id);
        if (it == pending.end()) return;
        const std::function<void()> run = std::move(it->second);
        pending.erase(it);
        run();
      });
  pending[id] = std::move(action);
}

// The text of a window as another program reads it.
inline std::wstring WindowText(HWND hwnd) {
  wchar_t text[1024] = {};
  SendMessageW(hwnd, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  return text;
}

}  // namespace lumirack::testing_support
