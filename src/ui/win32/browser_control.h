#pragma once

// The browser control as a Win32 window sees it. The engine behind it (the system's WebBrowser
// control) is hosted by a library that only the login executable links; a toolkit without a
// browser maker shows an empty area in its place, whose address and cookies are empty.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "support/text.h"

namespace lumirack {

class BrowserControl {
 public:
  virtual ~BrowserControl() = default;
  // The child window that shows the page; the parent window places it.
  virtual HWND Handle() const = 0;
  virtual Text Location() const = 0;  // the page's address, GBK
  virtual Text Cookie() const = 0;    // what document.cookie of the current page gives, GBK
};

// Makes the control as a child of `parent`, starting at `address`. The window keeps the control
// and lets it go before its own window is destroyed.
using BrowserMaker =
    std::function<std::unique_ptr<BrowserControl>(HWND parent, const std::wstring& address)>;

}  // namespace lumirack
