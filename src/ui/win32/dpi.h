#pragma once

// The display's scale as a Win32 window sees it. The process is aware of the scale (per display
// where the system offers that), so windows are laid out at it instead of being stretched.

#include <windows.h>

namespace lumirack {

// The scale the window definitions were made for.
inline constexpr int kDefinedDpi = 96;

// Makes the process aware of the display's scale, per display where the system can, unless the
// executable's manifest has already said so.
void BecomeDpiAware();

// The dots per inch of the primary display, and of the display a window is on.
UINT SystemDpi();
UINT DpiOf(HWND window);

}  // namespace lumirack
