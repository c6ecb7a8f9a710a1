#pragma once

// What the program test's drivers share: finding another program's shown top-level windows by
// the beginning of their titles, reading texts, and printing them as UTF-8.

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace top_windows {

// How long a driver waits for a window before it gives up.
constexpr auto kWaitLimit = std::chrono::seconds(60);

std::string Utf8(const std::wstring& wide);

// Prints `text` and a line end on standard output, in UTF-8.
void Print(const std::wstring& text);

// The window's text, asked by message (a hung window hangs the caller).
std::wstring TextOf(HWND hwnd);

// A shown top-level window whose title begins with `title`, or nullptr.
HWND FindShown(const std::wstring& title);

// What `find` gives once it gives something, or nothing after kWaitLimit.
template <typename F>
auto WaitFor(F find) -> decltype(find()) {
  const auto end = std::chrono::steady_clock::now() + kWaitLimit;
  for (;;) {
    if (auto found = find()) return found;
    if (std::chrono::steady_clock::now() > end) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline HWND WaitShown(const std::wstring& title) {
  return WaitFor([&] { return FindShown(title); });
}

}  // namespace top_windows
