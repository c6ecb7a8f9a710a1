#pragma once

// A window of the Qt backend: a fixed-size top-level widget built afresh from its definition, the
// controls reached by their names through the Window operations.

#include <QWidget>
#include <map>
#include <string>
#include <string_view>

#include "ui/window.h"

class QLabel;
class QTimer;

namespace lumirack {

class BrowserControl;
class QtToolkit;

// The title-bar boxes an X11 window manager gives `window`, as Motif hints: a fixed border and a
// title bar, the system menu and close box with `closeBox`, the minimize box with `minimizeBox`,
// never a maximize box, resize handles or resizing. Call once the native window exists and before
// it is mapped (from its showEvent): the manager reads the hints when it takes the window.
void SetTitleBarBoxes(QWidget& window, bool closeBox, bool minimizeBox);

class QtWindow : public QWidget, public Window {
  Q_OBJECT

 public:
  QtWindow(const WindowDef& def, QtToolkit& toolkit);
  ~QtWindow() override;

  const std::string& Id() const override;
  Toolkit& Ui() const override;
  void SetTitle(const Text& title) override;
  Text Title() const override;
  Text GetText(std::string_view control) const override;
  void SetText(std::string_view control, const Text& text) override;
  void SetEnabled(std::string_view control, bool enabled) override;
  bool IsEnabled(std::string_view control) const override;
  bool IsChecked(std::string_view box) const override;
  void SetChecked(std::string_view box, bool checked) override;
  void SetTimerPeriod(std::string_view timer, int periodMs) override;
  int TimerPeriod(std::string_view timer) const override;
  int LineCount(std::string_view box) const override;
  Text LineText(std::string_view box, int index) const override;
  void AppendText(std::string_view box, const Text& text) override;
  Text Location(std::string_view browser) const override;
  Text Cookie(std::string_view browser) const override;
  void Destroy() override;
  bool Closed() const override { return closing_; }

  void RunHandler(const std::string& control, Event event);

  // The widget behind a control, for tests; nullptr for unknown names and timers.
  QWidget* Control(std::string_view name) const;
  QTimer* Timer(std::string_view name) const;
  // The size the window is to have with its frame.
  QSize OuterSize() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  struct TimerSlot {
    QTimer* timer = nullptr;
    int periodMs = 0;
    bool busy = false;
  };

  void CreateControl(const ControlDef& control);
  void FitLabel(QLabel* label, const ControlDef& control);
  void Tick(const std::string& name);
  void Finish();
  void FitFrame();

  WindowDef def_;
  QtToolkit& toolkit_;
  std::map<std::string, QWidget*, std::less<>> controls_;
  std::map<std::string, TimerSlot, std::less<>> timers_;
  std::map<std::string, BrowserControl*, std::less<>> browsers_;  // owned as widgets
  bool closing_ = false;
  int busy_ = 0;                 // handlers of this window now running, nested
  bool deleteWhenIdle_ = false;  // closed while a handler ran: deleted once it returns
  bool finishWhenIdle_ = false;  // destroyed from a handler: finished once it returns
  bool centred_ = false;
  bool shownOnce_ = false;
};

}  // namespace lumirack
