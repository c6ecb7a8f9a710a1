// Reads and uses the program's icon as the shell shows it: Wine's system tray, which stands alone
// on a desktop without one of its own (as under Xvfb with openbox) and holds each icon in a window
// of its own. The tray test's hands and eyes beside window_driver.exe; each command waits up to
// 60 s for what it needs.
//
//   tray_driver shown          waits until an icon is shown
//   tray_driver gone           waits until no icon is shown
//   tray_driver tip            points at the icon and prints the tooltip the shell shows, a
//                              carriage return in it as "<CR>"
//   tray_driver colour [RRGGBB]
//                              prints the colour at the icon's centre, as RRGGBB; given one,
//                              waits for it and fails when another stays
//   tray_driver click left|right
//                              clicks the icon with that mouse button
//   tray_driver choose N       picks entry N (from 0, separators not counted) of the shown menu
//                              with the keyboard, as a user does; Wine reads no other process's
//                              menu, so a test sees what an entry does, not its caption
//   tray_driver minimize TITLE minimizes the shown window whose title begins with TITLE
//   tray_driver iconic TITLE   succeeds when that window is minimized
//   tray_driver save TITLE FILE
//                              answers the save-file dialog TITLE with FILE (a Windows path)
//
// Texts cross as UTF-8; the exit status is 0 on success, 1 when what is needed is not there in
// time.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "top_windows.h"

namespace {

using top_windows::Print;
using top_windows::TextOf;
using top_windows::WaitFor;

// The shown icon in Wine's own tray window.
HWND Icon() {
  HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  if (!tray || !IsWindowVisible(tray)) return nullptr;
  HWND icon = FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr);
  return icon && IsWindowVisible(icon) ? icon : nullptr;
}

POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The tooltip window of the process that shows the icon.
HWND TipOf(HWND icon) {
  DWORD shell = 0, owner = 0;
  GetWindowThreadProcessId(icon, &shell);
  HWND tip = nullptr;
  while ((tip = FindWindowExW(nullptr, tip, L"tooltips_class32", nullptr))) {
    GetWindowThreadProcessId(tip, &owner);
    if (owner == shell) return tip;
  }
  return nullptr;
}

HWND Shown(const std::wstring& title) {
  struct Search {
    const std::wstring* title;
    HWND found;
  } search{&title, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t text[256] = {};
        if (!IsWindowVisible(hwnd) || !InternalGetWindowText(hwnd, text, 256)) return TRUE;
        if (std::wstring(text).rfind(*s->title, 0) != 0) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A shown window of the popup menus' class.
HWND Menu() {
  HWND menu = nullptr;
  while ((menu = FindWindowExW(nullptr, menu, L"#32768", nullptr))) {
    if (IsWindowVisible(menu)) return menu;
  }
  return nullptr;
}

void Send(INPUT input) { SendInput(1, &input, sizeof input); }

void Key(WORD key) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  Send(input);
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  Send(input);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void Click(POINT at, bool right) {
  SetCursorPos(at.x, at.y);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  Send(input);
  input.mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  Send(input);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: tray_driver COMMAND [ARG]\n", stderr);
    return 2;
  }
  const std::wstring command = argv[1];
  if (command == L"gone") return WaitFor([] { return Icon() == nullptr; }) ? 0 : 1;
  if (command == L"choose" && argc >= 3) {
    const HWND menu = WaitFor(Menu);
    if (!menu) {
      std::fputs("tray_driver: no menu\n", stderr);
      return 1;
    }
    // The menu opens with no entry selected; Down selects the first, and skips separators.
    SetForegroundWindow(menu);
    for (int i = 0; i <= _wtoi(argv[2]); ++i) Key(VK_DOWN);
    Key(VK_RETURN);
    return WaitFor([] { return Menu() == nullptr; }) ? 0 : 1;
  }
  if (command == L"save" && argc >= 4) {
    const std::wstring title = argv[2];
    const HWND dialog = WaitFor([&title] { return Shown(title); });
    if (!dialog) return 1;
    // The file name box: an edit box or, in later versions of the dialog, a combo box.
    HWND name = nullptr;
    for (int id : {0x47c, 0x480}) {
      if (!name) name = GetDlgItem(dialog, id);
    }
    if (!name) {
      std::fputs("tray_driver: no file name box\n", stderr);
      return 1;
    }
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]));
    return PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0) ? 0 : 1;
  }
  if ((command == L"minimize" || command == L"iconic") && argc >= 3) {
    const std::wstring title = argv[2];
    const HWND window = WaitFor([&title] { return Shown(title); });
    if (!window) return 1;
    if (command == L"minimize") {
      ShowWindow(window, SW_MINIMIZE);
      return WaitFor([window] { return IsIconic(window) != FALSE; }) ? 0 : 1;
    }
    return IsIconic(window) ? 0 : 1;
  }
  const HWND icon = WaitFor(Icon);
  if (!icon) {
    std::fputs("tray_driver: no icon\n", stderr);
    return 1;
  }
  if (command == L"shown") return 0;
  const POINT centre = CentreOf(icon);
  if (command == L"colour") {
    // Drawn some time after it changed: read until it is the colour asked for, or the same twice.
    const std::wstring wanted = argc >= 3 ? argv[2] : L"";
    HDC screen = GetDC(nullptr);
    wchar_t shown[8] = {}, last[8] = {};
    WaitFor([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      lstrcpyW(last, shown);
      const COLORREF c = GetPixel(screen, centre.x, centre.y);
      swprintf(shown, 8, L"%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
      return wanted.empty() ? lstrcmpW(shown, last) == 0 : wanted == shown;
    });
    ReleaseDC(nullptr, screen);
    Print(shown);
    return wanted.empty() || wanted == shown ? 0 : 1;
  }
  if (command == L"tip") {
    // The tip shows when the pointer comes to rest on the icon, with the text of that moment.
    const HWND tip = TipOf(icon);
    if (!tip) return 1;
    SetCursorPos(centre.x + 400, centre.y + 400);
    WaitFor([tip] { return !IsWindowVisible(tip); });
    // Moved a pixel now and then: a pointer that came to rest before the shell saw it move
    // there shows no tip.
    int moves = 0;
    if (!WaitFor([&] {
          if (IsWindowVisible(tip)) return true;
          if (moves++ % 25 == 0) SetCursorPos(centre.x + moves / 25 % 2, centre.y);
          return false;
        })) {
      std::fputs("tray_driver: no tooltip\n", stderr);
      return 1;
    }
    // A carriage return, which a tip's lines must not hold, shows as "<CR>".
    std::wstring text;
    for (wchar_t c : TextOf(tip)) text += c == L'\r' ? std::wstring(L"<CR>") : std::wstring(1, c);
    Print(text);
    SetCursorPos(centre.x + 400, centre.y + 400);
    return 0;
  }
  if (command == L"click" && argc >= 3) {
    Click(centre, std::wstring(argv[2]) == L"right");
    return 0;
  }
  return 2;
}
