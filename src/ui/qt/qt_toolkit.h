#pragma once

// The Qt backend of the window toolkit. A QApplication must exist before a QtToolkit is made.

#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <string_view>
#include <vector>

#include "ui/qt/browser_control.h"
#include "ui/window.h"

namespace lumirack {

class QtWindow;

// Widgets alone need no GL: without this the X11 GLX set-up loads the GL driver (with a software
// one, some 50 MB) into a process that runs for hours. Unless already set; call before the
// QApplication is made, in a process that shows no browser.
void PrepareQtEnvironment();

// Lets only Qt's critical and fatal messages through to stderr: its warnings and debug lines
// (a missing XDG_RUNTIME_DIR, the engine's set-up) are no news to the user.
void KeepQtQuiet();

class QtToolkit : public Toolkit {
 public:
  QtToolkit();
  ~QtToolkit() override;

  Window* Load(const WindowDef& def, bool modal) override;
  void ShowMessage(const Text& text) override;
  int Run() override;

  void RunAside(const std::function<void()>& work) override;
  // While RunAside waits: a window's close request is kept here and made again after it.
  bool Aside() const { return aside_; }
  void DeferClose(QtWindow* window);
  // Told `true` when RunAside begins to wait for its work and `false` once the work is done.
  void SetAsideWatch(std::function<void(bool waiting)> watch) { asideWatch_ = std::move(watch); }

  // Asks every window to close, the newest first, as their close boxes do, after dismissing a
  // message box that is up. Close requests wait for RunAside as any do.
  void CloseAll();

  // With a hook set, message boxes go to it and are never shown, so a test is never blocked.
  void SetMessageHook(std::function<void(const Text&)> hook);

  // With it, each window reports on stderr the moment it is first shown.
  void SetVerbose(bool verbose) { verbose_ = verbose; }
  bool verbose() const { return verbose_; }

  // What makes browser controls; without one a browser control is an empty area.
  void SetBrowserMaker(BrowserMaker maker) { browserMaker_ = std::move(maker); }
  const BrowserMaker& browserMaker() const { return browserMaker_; }

  // The windows alive now, oldest first; the last loaded with this id, or nullptr.
  const std::vector<QtWindow*>& Windows() const { return windows_; }
  QtWindow* Find(std::string_view id) const;

 private:
  friend class QtWindow;
  void WindowGone(QtWindow* window);

  std::vector<QtWindow*> windows_;
  std::vector<QPointer<QtWindow>> deferredCloses_;
  QPointer<QMessageBox> messageBox_;
  bool aside_ = false;
  std::function<void(const Text&)> messageHook_;
  std::function<void(bool)> asideWatch_;
  BrowserMaker browserMaker_;
  bool verbose_ = false;
  bool running_ = false;
};

}  // namespace lumirack
