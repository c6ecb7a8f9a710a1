// A small console tool for the Windows package check: finds the program's windows under Wine by
// their titles and reads or closes them through window messages, as a user's clicks would.
//
//   window_probe answer TITLE SECONDS   presses the first button of the dialog titled TITLE
//   window_probe texts PREFIX SECONDS [CLASS]
//                                       prints the text of each edit box (or each control of
//                                       CLASS) of the window whose title starts with PREFIX, one
//                                       a line, CR and LF as \r \n
//   window_probe title PREFIX SECONDS   prints that window's whole title
//   window_probe close PREFIX           asks that window to close (WM_CLOSE)
//   window_probe click PREFIX SECONDS CAPTION
//                                       clicks that window's button captioned CAPTION
//   window_probe settext PREFIX SECONDS N TEXT
//                                       sets the text of its Nth edit box (from 0) to TEXT
//
// Titles are given in UTF-8 (the command line arrives as UTF-16); the output is UTF-8. Exit
// status 1 when no such window appeared within SECONDS.

#include <windows.h>

#include <string>
#include <vector>

namespace {

struct Search {
  std::wstring title;
  bool prefix = false;
  HWND found = nullptr;
};

std::wstring TextOf(HWND window) {
  // Messages rather than GetWindowText, which reads no other process's controls.
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT n =
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (!IsWindowVisible(window)) return TRUE;
  const std::wstring title = TextOf(window);
  const bool match = search->prefix ? title.starts_with(search->title) : title == search->title;
  if (!match) return TRUE;
  search->found = window;
  return FALSE;
}

HWND WaitFor(const std::wstring& title, bool prefix, int seconds) {
  for (int i = 0; i <= seconds * 10; ++i) {
    Search search{title, prefix};
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(100);
  }
  return nullptr;
}

void Print(const std::wstring& text) {
  std::wstring line;
  for (wchar_t c : text) {
    if (c == L'\r') {
      line += L"\\r";
    } else if (c == L'\n') {
      line += L"\\n";
    } else {
      line += c;
    }
  }
  line += L'\n';
  const int n = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), n,
                      nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written,
            nullptr);
}

BOOL CALLBACK CollectChildren(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

std::vector<HWND> ChildrenOfClass(HWND parent, const wchar_t* wanted) {
  std::vector<HWND> all;
  EnumChildWindows(parent, CollectChildren, reinterpret_cast<LPARAM>(&all));
  std::vector<HWND> matching;
  for (HWND child : all) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (lstrcmpiW(name, wanted) == 0) matching.push_back(child);
  }
  return matching;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring command = argv[1];
  const std::wstring title = argv[2];
  const int seconds = argc > 3 ? _wtoi(argv[3]) : 0;
  if (command == L"answer") {
    HWND box = WaitFor(title, false, seconds);
    if (!box) return 1;
    const std::vector<HWND> buttons = ChildrenOfClass(box, L"Button");
    if (buttons.empty()) return 1;
    SendMessageW(buttons.front(), BM_CLICK, 0, 0);
    return 0;
  }
  HWND window = WaitFor(title, true, seconds);
  if (!window) return 1;
  if (command == L"texts") {
    for (HWND child : ChildrenOfClass(window, argc > 4 ? argv[4] : L"Edit")) Print(TextOf(child));
    return 0;
  }
  if (command == L"title") {
    Print(TextOf(window));
    return 0;
  }
  if (command == L"click" && argc > 4) {
    for (HWND button : ChildrenOfClass(window, L"Button")) {
      if (TextOf(button) != argv[4]) continue;
      // Posted: the click may open a modal window, which would hold a sent message.
      PostMessageW(button, BM_CLICK, 0, 0);
      return 0;
    }
    return 1;
  }
  if (command == L"settext" && argc > 5) {
    const std::vector<HWND> edits = ChildrenOfClass(window, L"Edit");
    const std::size_t n = static_cast<std::size_t>(_wtoi(argv[4]));
    if (n >= edits.size()) return 1;
    SendMessageW(edits[n], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[5]));
    return 0;
  }
  if (command == L"close") {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
  }
  return 2;
}
