#pragma once

// The browser control as a Qt window sees it. The engine behind it lives in a library of its own
// that only the login executable links; a toolkit without a browser maker shows an empty area.

#include <QWidget>
#include <functional>

#include "support/text.h"

namespace lumirack {

class BrowserControl {
 public:
  virtual ~BrowserControl() = default;
  virtual QWidget* Widget() = 0;
  virtual Text Location() const = 0;  // the page's address, GBK
  virtual Text Cookie() const = 0;    // what document.cookie of the current page gives, GBK
};

// Makes the control as a child of `parent`, starting at `address`; the parent owns the widget.
using BrowserMaker = std::function<BrowserControl*(QWidget* parent, const QString& address)>;

}  // namespace lumirack
