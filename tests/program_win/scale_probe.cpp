// Measures another program's window as the display shows it, in the display's own pixels (this
// program is DPI aware, so Wine scales nothing for it): the scaled-display test's eyes and hands.
// Each command finds a shown top-level window whose title begins with TITLE, waiting up to 60 s.
//
//   scale_probe layout TITLE     prints "dpi D", "window W H", then one line a child control:
//                                "X Y W H NEED TEXT", its place in the window's client area and
//                                the width its text needs in the control's font (0 without text)
//   scale_probe click TITLE X Y  clicks with the mouse at X,Y of the client area (display pixels)
//   scale_probe enabled TITLE X Y
//                                succeeds when the control at X,Y is enabled
//
// Texts cross as UTF-8; the exit status is 0 on success, 1 when the window is not there in time.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "top_windows.h"

namespace {

using top_windows::TextOf;
using top_windows::Utf8;
using top_windows::WaitShown;

// The width a single-line text needs in the system's message font at the definitions' 12 pixels,
// scaled to the display: the font the windows were laid out for. Another process's own font
// cannot be read here (Wine gives no other process's font objects).
int Needed(const std::wstring& text, int dpi) {
  if (text.empty() || text.find(L'\n') != std::wstring::npos) return 0;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONTW face = metrics.lfMessageFont;
  face.lfHeight = -MulDiv(12, dpi, 96);
  face.lfWidth = 0;
  HFONT font = CreateFontIndirectW(&face);
  HDC screen = GetDC(nullptr);
  HGDIOBJ before = SelectObject(screen, font);
  SIZE size{};
  GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(screen, before);
  ReleaseDC(nullptr, screen);
  DeleteObject(font);
  return size.cx;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: scale_probe COMMAND TITLE [X Y]\n", stderr);
    return 2;
  }
  SetProcessDPIAware();
  const std::wstring command = argv[1];
  const HWND window = WaitShown(argv[2]);
  if (!window) {
    std::fprintf(stderr, "scale_probe: no window \"%s\"\n", Utf8(argv[2]).c_str());
    return 1;
  }
  if (command == L"layout") {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    std::printf("dpi %d\n", dpi);
    ReleaseDC(nullptr, screen);
    RECT outer{};
    GetWindowRect(window, &outer);
    std::printf("window %ld %ld\n", outer.right - outer.left, outer.bottom - outer.top);
    std::vector<HWND> children;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      children.push_back(c);
    }
    for (HWND child : children) {
      RECT r{};
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
      const std::wstring text = TextOf(child);
      std::wstring line = std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
                          std::to_wstring(r.right - r.left) + L" " +
                          std::to_wstring(r.bottom - r.top) + L" " +
                          std::to_wstring(Needed(text, dpi)) + L" " + text;
      const std::string utf8 = Utf8(line) + "\n";
      std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    }
    return 0;
  }
  if (argc < 5) return 2;
  POINT at{_wtoi(argv[3]), _wtoi(argv[4])};
  if (command == L"enabled") {
    HWND control = ChildWindowFromPointEx(window, at, CWP_SKIPINVISIBLE);
    return control && control != window && IsWindowEnabled(control) ? 0 : 1;
  }
  if (command == L"click") {
    ClientToScreen(window, &at);
    SetForegroundWindow(window);
    SetCursorPos(at.x, at.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    return SendInput(2, input, sizeof input[0]) == 2 ? 0 : 1;
  }
  return 2;
}
