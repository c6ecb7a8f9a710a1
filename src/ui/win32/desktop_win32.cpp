// What the Win32 toolkit offers besides windows: a window brought to the front, the tray icon and
// the save-file question.

#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <memory>
#include <string>

#include "ui/win32/tray_win32.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/win32_toolkit.h"
#include "ui/win32/win32_window.h"

namespace lumirack {
namespace {

std::string Utf8FromWide(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace

bool Win32Toolkit::BringToFront(std::string_view id) {
  Win32Window* window = Find(id);
  if (!window || !window->Handle()) return false;
  ShowWindow(window->Handle(), IsIconic(window->Handle()) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window->Handle());
  return true;
}

std::unique_ptr<TrayIcon> Win32Toolkit::MakeTrayIcon() {
  // Every Windows desktop has a notification area.
  return std::make_unique<Win32TrayIcon>();
}

std::optional<std::string> Win32Toolkit::ChooseSaveFile(const std::string& caption,
                                                        const std::string& filter,
                                                        const std::string& suggested) {
  // "CSV 表格 (*.csv)" becomes the dialog's pair of the name and the pattern in parentheses.
  std::wstring name = WideFromUtf8(filter);
  std::wstring pattern = L"*.*";
  const std::size_t open = name.rfind(L'('), close = name.rfind(L')');
  if (open != std::wstring::npos && close != std::wstring::npos && close > open + 1) {
    pattern = name.substr(open + 1, close - open - 1);
  }
  std::wstring filters = name + L'\0' + pattern + L'\0' + L'\0';
  std::wstring file = WideFromUtf8(suggested);
  file.resize(32768, L'\0');
  const std::wstring title = WideFromUtf8(caption);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFilter = filters.c_str();
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrDefExt = L"csv";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) return std::nullopt;
  file.resize(wcslen(file.c_str()));
  return Utf8FromWide(file);
}

}  // namespace lumirack
