#pragma once

// Browser controls on the system's WebBrowser control (IWebBrowser2), in a host window of their
// own: in the current document mode (IE11, set for this executable before the first control is
// made), silent (no script-error or security dialogs), starting at the given address. Only the
// login executable links this; it initialises OLE on the window thread first.

#include <string>

#include "ui/win32/browser_control.h"

namespace lumirack {

BrowserMaker WebBrowserMaker();

// The registry value that puts the WebBrowser control of `executableName` ("lumirack-login.exe")
// in IE11 mode: under HKEY_CURRENT_USER, read by the control when it is created. False when it
// could not be written (the control then runs in its default mode).
bool SetBrowserEmulation(const std::wstring& executableName);

}  // namespace lumirack
