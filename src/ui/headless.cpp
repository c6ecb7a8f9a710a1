/*
 * Stands in for an on-screen toolkit with windows kept only in memory. Each window copies its
 * control definitions and holds their text, enabled and checked state, timer period and browser
 * cookie; typing, clicks, presses, timer ticks and closing run the handlers its definition names.
 * The toolkit owns the windows. Dispatch counts how deeply handlers nest and how many run on each
 * window, so a window asked to close goes only once the handlers involved have returned, after its
 * closing handler runs. Modal loads and Run use actions queued by OnNextModal and DuringRun, then
 * close windows themselves, so a program can run to its end without input.
 */
#include "ui/headless.h"

#include <algorithm>
#include <utility>

#include "support/charset.h"
#include "ui/toolkit_rules.h"

namespace lumirack {
namespace {

const Text kCrLf = "\r\n";

// Keeps what an integer box accepts from the keyboard, a whole character at a time, so the
// second byte of a two-byte character never passes as a digit.
Text FilterInteger(const Text& text) {
  // Keeps only the integer characters, so "1a2" becomes "12", and drops each two-byte character
  // whole.
  Text out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsLeadByte(text[i])) {
      // Skips the trailing byte too; that byte can fall in the ASCII range and would otherwise be
      // tested as a digit.
      ++i;
      continue;
    }
    if (IsIntegerInput(static_cast<unsigned char>(text[i]))) out += text[i];
  }
  return out;
}

// Used for single-line boxes: a typed break is dropped and the text on both sides is joined.
Text WithoutLineBreaks(const Text& text) {
  Text out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

// ---- HeadlessWindow ----

HeadlessWindow::HeadlessWindow(HeadlessToolkit& toolkit, const WindowDef& def)
    : toolkit_(toolkit), def_(def), title_(Gbk(def.title)) {
  // Each control starts with its definition's content converted to GBK and its definition's
  // enabled flag; checked state, period and cookie keep the Control defaults.
  controls_.reserve(def.controls.size());
  for (const ControlDef& cd : def.controls) {
    Control c;
    c.def = cd;
    c.text = Gbk(cd.content);
    c.enabled = cd.enabled;
    controls_.push_back(std::move(c));
  }
}

const std::string& HeadlessWindow::Id() const { return def_.id; }

Toolkit& HeadlessWindow::Ui() const { return toolkit_; }

void HeadlessWindow::SetTitle(const Text& title) {
  // A title change between Destroy and the closing handler is recorded as the window id followed
  // by ":" with no control name.
  if (destroyPending_ && !destroying_) toolkit_.writesAfterClose_.push_back(def_.id + ":");
  title_ = title;
}

Text HeadlessWindow::Title() const { return title_; }

// Every miss is reported to the toolkit through NoteUnknown, so a misspelt control name is logged
// rather than silently ignored; the caller still gets null.
HeadlessWindow::Control* HeadlessWindow::Find(std::string_view name) {
  for (Control& c : controls_)
    if (c.def.name == name) return &c;
  toolkit_.NoteUnknown(name);
  return nullptr;
}

const HeadlessWindow::Control* HeadlessWindow::Find(std::string_view name) const {
  for (const Control& c : controls_)
    if (c.def.name == name) return &c;
  toolkit_.NoteUnknown(name);
  return nullptr;
}

// Every write goes through here, so a change made after the window asked to go, but before its
// closing handler starts, is recorded as "id:control".
HeadlessWindow::Control* HeadlessWindow::FindToWrite(std::string_view name) {
  if (destroyPending_ && !destroying_) {
    toolkit_.writesAfterClose_.push_back(def_.id + ":" + std::string(name));
  }
  return Find(name);
}

bool HeadlessWindow::HasControl(std::string_view control) const {
  return std::any_of(controls_.begin(), controls_.end(),
                     [&](const Control& c) { return c.def.name == control; });
}

Text HeadlessWindow::GetText(std::string_view control) const {
  const Control* c = Find(control);
  return c ? c->text : Text{};
}

void HeadlessWindow::SetText(std::string_view control, const Text& text) {
  if (Control* c = FindToWrite(control)) c->text = text;
}

void HeadlessWindow::SetEnabled(std::string_view control, bool enabled) {
  if (Control* c = FindToWrite(control)) c->enabled = enabled;
}

bool HeadlessWindow::IsEnabled(std::string_view control) const {
  const Control* c = Find(control);
  return c && c->enabled;
}

bool HeadlessWindow::IsChecked(std::string_view box) const {
  const Control* c = Find(box);
  return c && c->def.kind == ControlKind::kCheckBox && c->checked;
}

void HeadlessWindow::SetChecked(std::string_view box, bool checked) {
  Control* c = Find(box);
  if (c && c->def.kind == ControlKind::kCheckBox) c->checked = checked;
}

void HeadlessWindow::SetTimerPeriod(std::string_view timer, int periodMs) {
  if (Control* c = FindToWrite(timer)) c->periodMs = TimerPeriodOf(periodMs);
}

int HeadlessWindow::TimerPeriod(std::string_view timer) const {
  const Control* c = Find(timer);
  return c ? c->periodMs : 0;
}

int HeadlessWindow::LineCount(std::string_view box) const {
  const Control* c = Find(box);
  if (!c || c->def.kind != ControlKind::kEdit) return 0;  // as the boxes on screen: no lines
  // One line more than there are CRLF pairs, so an empty box counts as one line and "a\r\nb\r\n"
  // counts as three.
  int count = 1;
  for (std::size_t at = c->text.find(kCrLf); at != Text::npos; at = c->text.find(kCrLf, at + 2))
    ++count;
  return count;
}

Text HeadlessWindow::LineText(std::string_view box, int index) const {
  const Control* c = Find(box);
  if (!c || c->def.kind != ControlKind::kEdit || index < 0) return {};
  // Steps past `index` CRLF pairs: index 1 of "a\r\nb" starts at offset 3 and runs to the end,
  // giving "b"; an index past the last line gives empty.
  std::size_t begin = 0;
  for (int i = 0; i < index; ++i) {
    const std::size_t at = c->text.find(kCrLf, begin);
    if (at == Text::npos) return {};
    begin = at + 2;
  }
  const std::size_t end = c->text.find(kCrLf, begin);
  return c->text.substr(begin, end == Text::npos ? Text::npos : end - begin);
}

void HeadlessWindow::AppendText(std::string_view box, const Text& text) {
  if (Control* c = FindToWrite(box)) c->text += text;
}

Text HeadlessWindow::Location(std::string_view browser) const {
  const Control* c = Find(browser);
  return c ? c->text : Text{};
}

Text HeadlessWindow::Cookie(std::string_view browser) const {
  const Control* c = Find(browser);
  return c ? c->cookie : Text{};
}

void HeadlessWindow::Destroy() {
  // Asking twice changes nothing. The current handler depth is recorded: called from a handler at
  // depth 1, the window waits until depth drops to 0; called outside any handler it can go at
  // once.
  if (destroying_ || destroyPending_) return;
  destroyPending_ = true;
  pendingDepth_ = toolkit_.depth_;
  toolkit_.SweepDestroyed();
}

// ---- HeadlessToolkit ----

HeadlessToolkit::HeadlessToolkit() = default;
HeadlessToolkit::~HeadlessToolkit() = default;

bool HeadlessToolkit::IsLive(const HeadlessWindow* window) const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [&](const std::unique_ptr<HeadlessWindow>& w) { return w.get() == window; });
}

void HeadlessToolkit::Dispatch(HeadlessWindow& window, const std::string& control, Event event) {
  const Handler* found = FindHandler(window.def_, control, event);
  if (!found) return;
  // Copied so the call does not depend on the handler table entry while the handler runs and may
  // change windows.
  const Handler handler = *found;
  // Depth and busy counts bracket the call, so SweepDestroyed cannot remove this window, or one
  // that asked to go from inside this call, while it is still running.
  ++depth_;
  ++window.busy_;
  handler(window);
  --window.busy_;
  --depth_;
  SweepDestroyed();
}

// A window asked to go is destroyed once no handler of it runs and the handler that asked has
// returned; its closing handler runs first.
void HeadlessToolkit::SweepDestroyed() {
  // Picks one window at a time and rescans after each, since a closing handler may destroy or load
  // other windows and invalidate the list.
  for (;;) {
    HeadlessWindow* due = nullptr;
    for (const auto& w : windows_) {
      if (w->destroyPending_ && !w->destroying_ && w->busy_ == 0 &&
          (w->pendingDepth_ == 0 || depth_ < w->pendingDepth_)) {
        due = w.get();
        break;
      }
    }
    if (!due) return;
    // Set before the closing handler so writes made from it are not recorded and Destroy or Escape
    // from it do nothing.
    due->destroying_ = true;
    Dispatch(*due, "", Event::kClosing);
    windows_.erase(
        std::find_if(windows_.begin(), windows_.end(),
                     [&](const std::unique_ptr<HeadlessWindow>& w) { return w.get() == due; }));
  }
}

// The creation handler may already destroy the window; a non-modal load then returns null instead
// of a pointer to a removed window.
Window* HeadlessToolkit::Load(const WindowDef& def, bool modal) {
  windows_.push_back(std::make_unique<HeadlessWindow>(*this, def));
  HeadlessWindow* window = windows_.back().get();
  Dispatch(*window, "", Event::kCreated);
  if (!modal) return IsLive(window) ? window : nullptr;

  // One queued action is used per modal load, in queue order; with none queued the dialog closes
  // untouched, like pressing Escape.
  if (IsLive(window) && !modalActions_.empty()) {
    const auto action = std::move(modalActions_.front());
    modalActions_.pop_front();
    action(*window);
  }
  // A modal window never outlives Load, so the result is always null.
  if (IsLive(window)) Escape(*window);
  return nullptr;
}

void HeadlessToolkit::ShowMessage(const Text& text) {
  messages_.push_back(text);
  if (messageHook_) messageHook_(text);
}

int HeadlessToolkit::Run() {
  // Queued run actions go first; only when none remain is the newest window closed.
  while (!windows_.empty()) {
    if (!runActions_.empty()) {
      const auto action = std::move(runActions_.front());
      runActions_.pop_front();
      action();
      continue;
    }
    const std::size_t before = windows_.size();
    Escape(*windows_.back());
    // A closing handler that keeps loading windows must not keep the loop alive forever.
    if (windows_.size() >= before) windows_.pop_back();
  }
  runActions_.clear();
  return 0;
}

void HeadlessToolkit::Type(HeadlessWindow& window, std::string_view box, const Text& text) {
  HeadlessWindow::Control* c = window.Find(box);
  if (!c || c->def.kind != ControlKind::kEdit || !c->enabled) return;
  // Typing is filtered as the keyboard would be: integer boxes keep digits only and single-line
  // boxes lose line breaks.
  Text typed = c->def.integerOnly ? FilterInteger(text) : text;
  if (!c->def.multiLine) typed = WithoutLineBreaks(typed);
  c->text += typed;
}

void HeadlessToolkit::Paste(HeadlessWindow& window, std::string_view box, const Text& text) {
  HeadlessWindow::Control* c = window.Find(box);
  if (!c || c->def.kind != ControlKind::kEdit || !c->enabled) return;
  // Unlike Type, pasting into a single-line box keeps only the text before the first CR or LF and
  // applies no integer filter.
  c->text += c->def.multiLine ? text : text.substr(0, text.find_first_of("\r\n"));
}

void HeadlessToolkit::SetText(HeadlessWindow& window, std::string_view control, const Text& text) {
  window.SetText(control, text);
}

bool HeadlessToolkit::Click(HeadlessWindow& window, std::string_view button) {
  HeadlessWindow::Control* c = window.Find(button);
  if (!c || !c->enabled) return false;
  // A check box flips before its click handler runs, so the handler reads the new state.
  if (c->def.kind == ControlKind::kCheckBox) {
    c->checked = !c->checked;
  } else if (c->def.kind != ControlKind::kButton) {
    return false;
  }
  Dispatch(window, c->def.name, Event::kClicked);
  return true;
}

bool HeadlessToolkit::Press(HeadlessWindow& window, std::string_view hyperlink) {
  const HeadlessWindow::Control* c = window.Find(hyperlink);
  if (!c || c->def.kind != ControlKind::kHyperlink || !c->enabled) return false;
  Dispatch(window, c->def.name, Event::kPressed);
  return true;
}

bool HeadlessToolkit::Fire(HeadlessWindow& window, std::string_view timer) {
  const HeadlessWindow::Control* c = window.Find(timer);
  // A timer whose period is zero or below counts as stopped and does not tick.
  if (!c || c->def.kind != ControlKind::kTimer || c->periodMs <= 0) return false;
  Dispatch(window, c->def.name, Event::kTick);
  return true;
}

void HeadlessToolkit::Escape(HeadlessWindow& window) {
  // Depth 0 makes the window due as soon as none of its handlers run, unlike Destroy, which waits
  // for the asking handler to return.
  if (window.destroying_) return;
  window.destroyPending_ = true;
  window.pendingDepth_ = 0;
  SweepDestroyed();
}

void HeadlessToolkit::CloseAll() {
  std::vector<HeadlessWindow*> open;
  // Snapshot newest first; a closing handler may remove other windows, so each is checked for
  // being live before it is closed.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) open.push_back(it->get());
  for (HeadlessWindow* window : open) {
    if (IsLive(window)) Escape(*window);
  }
}

void HeadlessToolkit::SetLocation(HeadlessWindow& window, std::string_view browser,
                                  const Text& address) {
  HeadlessWindow::Control* c = window.Find(browser);
  if (c && c->def.kind == ControlKind::kBrowser) c->text = address;
}

void HeadlessToolkit::SetCookie(HeadlessWindow& window, std::string_view browser,
                                const Text& cookie) {
  HeadlessWindow::Control* c = window.Find(browser);
  if (c && c->def.kind == ControlKind::kBrowser) c->cookie = cookie;
}

std::vector<HeadlessWindow*> HeadlessToolkit::Windows() const {
  std::vector<HeadlessWindow*> live;
  for (const auto& w : windows_) live.push_back(w.get());
  return live;
}

HeadlessWindow* HeadlessToolkit::Find(std::string_view id) const {
  return NewestWithId(windows_, id);
}

// Actions are kept in order and each modal Load takes the oldest one.
void HeadlessToolkit::OnNextModal(std::function<void(HeadlessWindow&)> action) {
  modalActions_.push_back(std::move(action));
}

// Runs from Run before it closes any window; whatever is still queued once the last window is gone
// is discarded.
void HeadlessToolkit::DuringRun(std::function<void()> action) {
  runActions_.push_back(std::move(action));
}

}  // namespace lumirack
