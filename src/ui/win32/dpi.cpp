#include "ui/win32/dpi.h"

namespace lumirack {
namespace {

// Looked up at run time: the functions came with later versions of Windows than the program runs
// on.
template <typename F>
F UserFunction(const char* name) {
  return reinterpret_cast<F>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

void BecomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  const auto perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
  if (auto set = UserFunction<SetContext>("SetProcessDpiAwarenessContext")) {
    if (set(perMonitorV2)) return;
    if (GetLastError() == ERROR_ACCESS_DENIED) return;  // the manifest decided already
  }
  if (auto set = UserFunction<BOOL(WINAPI*)()>("SetProcessDPIAware")) set();
}

UINT SystemDpi() {
  if (auto get = UserFunction<UINT(WINAPI*)()>("GetDpiForSystem")) {
    if (const UINT dpi = get()) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kDefinedDpi;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefinedDpi;
}

UINT DpiOf(HWND window) {
  if (auto get = UserFunction<UINT(WINAPI*)(HWND)>("GetDpiForWindow")) {
    if (const UINT dpi = get(window)) return dpi;
  }
  return SystemDpi();
}

}  // namespace lumirack
