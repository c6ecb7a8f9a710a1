// The window contract on the headless backend: the user's doings through its simulation, time as
// the ticks of the running timers.

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/headless.h"
#include "window_contract.h"

namespace lumirack::contract {
namespace {

class HeadlessDriver {
 public:
  static constexpr bool kThreads = false;
  static constexpr bool kInputWhileAside = false;

  HeadlessDriver() {
    ui_.OnMessage([this](const Text& text) {
      if (boxActions_.empty()) return;
      const auto action = std::move(boxActions_.front());
      boxActions_.pop_front();
      action(BoxSeen{text, std::nullopt, std::nullopt});
    });
  }

  Toolkit& Ui() { return ui_; }
  Window* Show(const WindowDef& def) { return ui_.Load(def, false); }
  Window* Newest(std::string_view id) { return ui_.Find(id); }
  std::size_t WindowCount() { return ui_.WindowCount(); }

  void Type(Window& w, std::string_view box, const Text& text) { ui_.Type(Of(w), box, text); }
  void Paste(Window& w, std::string_view box, const Text& text) { ui_.Paste(Of(w), box, text); }
  void Click(Window& w, std::string_view control) {
    HeadlessWindow& window = Of(w);
    // The click may close the window, and its definition with it: nothing of it is read after.
    for (const ControlDef& c : window.Definition().controls) {
      if (c.name != control) continue;
      if (c.kind == ControlKind::kHyperlink) {
        ui_.Press(window, control);
      } else {
        ui_.Click(window, control);
      }
      return;
    }
  }
  void PressEsc(Window& w, std::string_view) { ui_.Escape(Of(w)); }
  void PressCloseBox(Window& w) { ui_.Escape(Of(w)); }

  // Time passes as rounds in which every running timer ticks once.
  bool WaitUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 100; ++round) {
      if (done()) return true;
      Serve();
    }
    return done();
  }
  void Serve() {
    for (HeadlessWindow* window : ui_.Windows()) {
      if (!ui_.IsLive(window)) continue;
      // A tick may close the window: the names are taken first, and each tick asks again.
      std::vector<std::string> timers;
      for (const ControlDef& c : window->Definition().controls) {
        if (c.kind == ControlKind::kTimer) timers.push_back(c.name);
      }
      for (const std::string& timer : timers) {
        if (ui_.IsLive(window)) ui_.Fire(*window, timer);
      }
    }
  }

  void WhenModal(std::function<void(Window&)> action) {
    ui_.OnNextModal([action = std::move(action)](HeadlessWindow& w) { action(w); });
  }
  void WhileBoxIsUp(std::function<void(const BoxSeen&)> action) {
    boxActions_.push_back(std::move(action));
  }
  void After(int, std::function<void()> action) { ui_.DuringRun(std::move(action)); }
  void ClickFromAnotherThread(Window&, std::string_view) {}
  void CloseBoxFromAnotherThread(Window&) {}

 private:
  static HeadlessWindow& Of(Window& w) { return static_cast<HeadlessWindow&>(w); }

  HeadlessToolkit ui_;
  std::deque<std::function<void(const BoxSeen&)>> boxActions_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Headless, WindowContract, HeadlessDriver);

}  // namespace
}  // namespace lumirack::contract
