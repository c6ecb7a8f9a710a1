/*
 * Tests the headless toolkit, which loads windows from WindowDef values and lets a test drive them
 * by control name. Each test builds its window from the Edit, Of and Sample helpers and stores
 * handlers in the definition's map, keyed by control name and event. It then calls toolkit methods
 * such as Click, Press, Fire, Escape, Load and Run, which deliver events to those handlers or
 * refuse them. The checks cover the browser's address and cookie, line splitting, which controls
 * take which events, modal loads driven by queued actions, the run loop, and the record of
 * messages and unknown names.
 */
#include "ui/headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/charset.h"

namespace lumirack {
namespace {

// Only the edit-specific flags are set; every other field keeps ControlDef's defaults.
ControlDef Edit(const std::string& name, bool multiLine = false, bool integerOnly = false) {
  ControlDef c;
  c.kind = ControlKind::kEdit;
  c.name = name;
  c.multiLine = multiLine;
  c.integerOnly = integerOnly;
  return c;
}

// content is a label's or check box's caption or a browser's starting address; enabled false gives
// the disabled 按钮2 and 选择框2 of Sample.
ControlDef Of(ControlKind kind, const std::string& name, const std::string& content = {},
              bool enabled = true) {
  ControlDef c;
  c.kind = kind;
  c.name = name;
  c.content = content;
  c.enabled = enabled;
  return c;
}

// A small window with one control of each kind the tests need.
WindowDef Sample(const std::string& id = "Sample") {
  // The id lets one layout be loaded as several windows that can be told apart, as Find("A") does
  // in the run test.
  WindowDef def;
  def.id = id;
  def.controls = {Of(ControlKind::kLabel, "标签", "群号："),
                  Edit("单行"),
                  Edit("多行", true),
                  Edit("整数", false, true),
                  Of(ControlKind::kButton, "按钮1"),
                  Of(ControlKind::kButton, "按钮2", "", false),
                  Of(ControlKind::kHyperlink, "链接"),
                  Of(ControlKind::kTimer, "时钟1"),
                  Of(ControlKind::kBrowser, "浏览", "http://a/"),
                  Of(ControlKind::kCheckBox, "选择框1", "桌面通知"),
                  Of(ControlKind::kCheckBox, "选择框2", "", false)};
  return def;
}

// The browser control holds what the test sets: it starts at its definition's address.
TEST(HeadlessToolkit, BrowserStartsAtItsAddressAndTakesWhatTheTestSets) {
  HeadlessToolkit ui;
  auto* w = static_cast<HeadlessWindow*>(ui.Load(Sample(), false));
  // The browser starts at its definition's content, and its cookie starts empty.
  EXPECT_EQ(w->Location("浏览"), "http://a/");
  EXPECT_EQ(w->Cookie("浏览"), "");
  ui.SetLocation(*w, "浏览", "http://b/");
  ui.SetCookie(*w, "浏览", "skey=1");
  EXPECT_EQ(w->Location("浏览"), "http://b/");
  EXPECT_EQ(w->Cookie("浏览"), "skey=1");
  ui.SetLocation(*w, "单行", "http://c/");  // no browser: nothing happens
  EXPECT_EQ(w->GetText("单行"), "");
}

// Unlike the boxes on screen, a lone LF or CR breaks no line here.
TEST(HeadlessToolkit, LinesSplitOnCrLfOnly) {
  // Each case pairs a text with the lines expected from it; a fresh toolkit per case keeps one
  // case's text out of the next.
  struct Case {
    const char* name;
    Text text;
    std::vector<Text> lines;
  };
  // In the second case only the one CR LF splits, so the lone LF stays in the first line and the
  // trailing CR stays in the second: two lines.
  const Case cases[] = {
      {"lone LF and CR do not break", "1\n2\r3", {"1\n2\r3"}},
      {"CR LF among them does", "1\n2\r\n3\r", {"1\n2", "3\r"}},
  };
  for (const Case& c : cases) {
    HeadlessToolkit ui;
    Window* w = ui.Load(Sample(), false);
    w->SetText("多行", c.text);
    ASSERT_EQ(w->LineCount("多行"), static_cast<int>(c.lines.size())) << c.name;
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(w->LineText("多行", static_cast<int>(i)), c.lines[i]) << c.name << " line " << i;
    // Asking for the line just past the last reads empty rather than failing.
    EXPECT_EQ(w->LineText("多行", static_cast<int>(c.lines.size())), "") << c.name;
  }
}

TEST(HeadlessToolkit, EventsReachOnlyEnabledButtonsAndRunningTimers) {
  HeadlessToolkit ui;
  std::vector<std::string> seen;
  WindowDef def = Sample();
  // name is captured by value, so each handler records its own button even after the loop variable
  // has moved on.
  for (const char* name : {"按钮1", "按钮2"})
    def.handlers[{name, Event::kClicked}] = [&, name](Window&) { seen.push_back(name); };
  def.handlers[{"链接", Event::kPressed}] = [&](Window&) { seen.push_back("链接"); };
  def.handlers[{"时钟1", Event::kTick}] = [&](Window&) { seen.push_back("时钟1"); };
  auto* w = static_cast<HeadlessWindow*>(ui.Load(def, false));

  EXPECT_TRUE(ui.Click(*w, "按钮1"));
  // 按钮2 is defined disabled, so the click is refused and its handler never runs.
  EXPECT_FALSE(ui.Click(*w, "按钮2"));
  EXPECT_TRUE(ui.Press(*w, "链接"));
  // A hyperlink answers Press but not Click, so the same control refuses a click.
  EXPECT_FALSE(ui.Click(*w, "链接"));
  EXPECT_FALSE(ui.Click(*w, "选择框2"));  // a disabled check box
  // The timer has no period yet, so Fire is refused until SetTimerPeriod gives it one.
  EXPECT_FALSE(ui.Fire(*w, "时钟1"));
  w->SetTimerPeriod("时钟1", 100);
  EXPECT_TRUE(ui.Fire(*w, "时钟1"));
  // A negative period is stored as 0, which stops the timer again.
  w->SetTimerPeriod("时钟1", -5);
  EXPECT_EQ(w->TimerPeriod("时钟1"), 0);
  EXPECT_FALSE(ui.Fire(*w, "时钟1"));
  // Only the three accepted events reached a handler, in the order they were delivered.
  EXPECT_EQ(seen, (std::vector<std::string>{"按钮1", "链接", "时钟1"}));
}

TEST(HeadlessToolkit, ModalLoadRunsTheQueuedActionThenClosesAsByEsc) {
  HeadlessToolkit ui;
  int closings = 0;
  WindowDef dialog = Sample("Dialog");
  // An empty control name keys a handler on the window itself, here its closing event.
  dialog.handlers[{"", Event::kClosing}] = [&](Window&) { ++closings; };
  dialog.handlers[{"按钮1", Event::kClicked}] = [](Window& w) { w.Destroy(); };

  std::string seen;
  // The queued action runs once the modal window is loaded; its click destroys the window, Load
  // returns nullptr, and closing has run once.
  ui.OnNextModal([&](HeadlessWindow& w) {
    seen = w.Id();
    ui.Click(w, "按钮1");
  });
  EXPECT_EQ(ui.Load(dialog, true), nullptr);
  EXPECT_EQ(seen, "Dialog");
  EXPECT_EQ(closings, 1);

  // This action leaves the window open, so the toolkit closes it as Esc would, the second closing;
  // the next Load has no action and is closed the same way, making three.
  ui.OnNextModal([](HeadlessWindow& w) { w.SetText("单行", "left open"); });
  EXPECT_EQ(ui.Load(dialog, true), nullptr);  // closed by Esc after the action
  EXPECT_EQ(ui.Load(dialog, true), nullptr);  // no action queued
  EXPECT_EQ(closings, 3);
  EXPECT_EQ(ui.WindowCount(), 0u);
}

TEST(HeadlessToolkit, RunEndsWithTheLastWindowAndClosesWhatActionsLeaveOpen) {
  HeadlessToolkit ui;
  std::vector<std::string> closed;
  WindowDef a = Sample("A");
  a.handlers[{"", Event::kClosing}] = [&](Window&) { closed.push_back("A"); };
  WindowDef b = Sample("B");
  b.handlers[{"", Event::kClosing}] = [&](Window&) { closed.push_back("B"); };
  ui.Load(a, false);
  ui.Load(b, false);
  // The action closes A as Esc would; B stays open until Run closes it, so Run returns 0 with
  // closings in the order A, B.
  ui.DuringRun([&] { ui.Escape(*ui.Find("A")); });
  EXPECT_EQ(ui.Run(), 0);
  EXPECT_EQ(closed, (std::vector<std::string>{"A", "B"}));
}

TEST(HeadlessToolkit, RecordsMessagesAndUnknownControlNames) {
  HeadlessToolkit ui;
  Text shownDuring;
  // The hook sees each message as it is shown, so after two messages it holds the last one.
  ui.OnMessage([&](const Text& t) { shownDuring = t; });
  ui.ShowMessage(Gbk("提示一"));
  ui.ShowMessage("two");
  EXPECT_EQ(ui.messages(), (std::vector<Text>{Gbk("提示一"), "two"}));
  EXPECT_EQ(shownDuring, "two");

  Window* w = ui.Load(Sample(), false);
  // An unknown name is ignored when set and reads back empty, but it is recorded in
  // unknownControls for the test to check.
  w->SetText("没有", "x");
  EXPECT_EQ(w->GetText("没有"), "");
  EXPECT_EQ(ui.unknownControls(), (std::set<std::string>{"没有"}));
}

}  // namespace
}  // namespace lumirack
