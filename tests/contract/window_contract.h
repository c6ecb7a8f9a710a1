#pragma once

// What every backend of the window toolkit must do alike, written once against ui/window.h and
// run against each backend through a driver of its own (headless_contract_test.cpp,
// qt_contract_test.cpp, win32_contract_test.cpp). A driver does what the Window operations
// cannot: it makes the toolkit, does what a user does, and serves the loop.
//
//   static constexpr bool kThreads;          // RunAside runs its work on a thread of its own
//   static constexpr bool kInputWhileAside;  // can click from another thread while work runs
//   Toolkit& Ui();
//   Window* Show(const WindowDef&);           // loads it, not modal, and waits until it is up
//   Window* Newest(std::string_view id);      // the live window last loaded with this id
//   std::size_t WindowCount();                // live windows
//   void Type(Window&, control, Text);        // types at the end of the box; CR LF is Enter
//   void Paste(Window&, control, Text);       // pastes at the end of the box
//   void Click(Window&, control);             // a left click near the control's left edge
//   void PressEsc(Window&, control);          // Esc with the focus on the control
//   void PressCloseBox(Window&);
//   bool WaitUntil(std::function<bool()>);    // serves the loop until it holds; false at time-out
//   void Serve();                             // serves the loop a while: a running timer ticks
//   void WhenModal(std::function<void(Window&)>);     // on the next modal window, once it is up
//   void WhileBoxIsUp(std::function<void(const BoxSeen&)>);  // on the next message box, which
//                                                    // is then answered unless already gone
//   void After(int ms, std::function<void()>);        // from the loop, a while later
//   void ClickFromAnotherThread(Window&, control);    // kInputWhileAside only
//   void CloseBoxFromAnotherThread(Window&);          // kThreads only
//
// The texts are GBK bytes spelled out: what a backend gives back is compared with those, never
// with the program's own constants.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/text.h"
#include "ui/window.h"

namespace lumirack::contract {

// What a message box showed: its text (GBK, CR LF) and, where a box is drawn, its caption (GBK)
// and the number of its buttons.
struct BoxSeen {
  Text text;
  std::optional<Text> caption;
  std::optional<int> buttons;
};

// GBK bytes, spelled out.
inline constexpr char kGroupNumber[] = "\xC8\xBA\xBA\xC5\xA3\xBA";             // 群号：
inline constexpr char kOk[] = "\xC8\xB7\xB6\xA8";                              // 确定
inline constexpr char kStop[] = "\xBD\xE1\xCA\xF8";                            // 结束
inline constexpr char kHelp[] = "\xB0\xEF\xD6\xFA";                            // 帮助
inline constexpr char kDesktopNotices[] = "\xD7\xC0\xC3\xE6\xCD\xA8\xD6\xAA";  // 桌面通知
inline constexpr char kMonitor[] = "\xBC\xE0\xBF\xD8";                         // 监控
inline constexpr char kJiaYi[] = "\xBC\xD7\xD2\xD2";                           // 甲乙
inline constexpr char kBing[] = "\xB1\xFB";                                    // 丙
inline constexpr char kNotice[] = "\xCC\xE1\xCA\xBE";                          // 提示
inline constexpr char kLoginSucceeded[] = "\xB5\xC7\xC2\xBD\xB3\xC9\xB9\xA6\xA3\xA1";  // 登陆成功！
inline constexpr char kAgreed[] = "\xCD\xAC\xD2\xE2";                                  // 同意
inline constexpr char kCount[] = "\xB4\xCE\xCA\xFD\xA3\xBA";                           // 次数：
inline constexpr char kCannot[] = "\xCE\xDE\xB7\xA8";                                  // 无法
inline constexpr char kFullWidthOne[] = "\xA3\xB1";  // １: no byte of it is a digit

inline ControlDef Control(ControlKind kind, const std::string& name, const std::string& content,
                          int x, int y, int w, int h) {
  ControlDef c;
  c.kind = kind;
  c.name = name;
  c.content = content;
  c.x = x, c.y = y, c.width = w, c.height = h;
  return c;
}

inline ControlDef Edit(const std::string& name, int x, int y, int w, int h, bool multiLine,
                       bool integerOnly) {
  ControlDef c = Control(ControlKind::kEdit, name, "", x, y, w, h);
  c.multiLine = multiLine;
  c.verticalScrollBar = multiLine;
  c.integerOnly = integerOnly;
  return c;
}

// A window with a control of every kind the handlers use, one of each disabled where that
// matters, laid out so that none covers another.
inline WindowDef Sample(const std::string& id = "Sample") {
  WindowDef def;
  def.id = id;
  def.title = "监控";
  def.width = 360;
  def.height = 300;
  ControlDef stop = Control(ControlKind::kButton, "按钮2", "结束", 208, 40, 64, 24);
  stop.enabled = false;
  ControlDef sound = Control(ControlKind::kCheckBox, "选择框2", "声音", 208, 136, 120, 20);
  sound.enabled = false;
  def.controls = {
      Control(ControlKind::kLabel, "标签", "群号：", 8, 8, 56, 24),
      Edit("单行", 72, 8, 120, 24, false, false),
      Edit("整数", 72, 40, 120, 24, false, true),
      Edit("多行", 8, 72, 190, 150, true, false),
      Control(ControlKind::kButton, "按钮1", "确定", 208, 8, 64, 24),
      stop,
      Control(ControlKind::kHyperlink, "链接", "帮助", 208, 72, 48, 24),
      Control(ControlKind::kCheckBox, "选择框1", "桌面通知", 208, 104, 120, 20),
      sound,
      Control(ControlKind::kTimer, "时钟1", "", 0, 0, 0, 0),
  };
  return def;
}

template <typename Driver>
class WindowContract : public ::testing::Test {
 protected:
  Driver driver_;
};

TYPED_TEST_SUITE_P(WindowContract);

// Each load makes the window afresh from its definition: the texts in GBK, the states as
// defined; the created handler runs once, with the controls in place, before Load returns.
TYPED_TEST_P(WindowContract, LoadBuildsTheWindowAfreshAndRunsItsCreatedHandler) {
  auto& d = this->driver_;
  WindowDef def = Sample();
  int created = 0;
  Text labelSeen;
  def.handlers[{"", Event::kCreated}] = [&](Window& w) {
    ++created;
    labelSeen = w.GetText("标签");
  };
  Window* first = d.Show(def);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(labelSeen, kGroupNumber);
  EXPECT_EQ(first->Id(), "Sample");
  EXPECT_EQ(&first->Ui(), &d.Ui());
  EXPECT_FALSE(first->Closed());
  first->SetText("单行", "changed");
  first->SetEnabled("按钮1", false);
  first->SetChecked("选择框1", true);
  first->SetTimerPeriod("时钟1", 60000);
  first->SetTitle("changed");

  Window* second = d.Show(def);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(created, 2);
  EXPECT_EQ(second->Title(), kMonitor);
  EXPECT_EQ(second->GetText("标签"), kGroupNumber);
  EXPECT_EQ(second->GetText("按钮1"), kOk);
  EXPECT_EQ(second->GetText("按钮2"), kStop);
  EXPECT_EQ(second->GetText("链接"), kHelp);
  EXPECT_EQ(second->GetText("选择框1"), kDesktopNotices);
  EXPECT_EQ(second->GetText("单行"), "");
  EXPECT_EQ(second->GetText("多行"), "");
  EXPECT_TRUE(second->IsEnabled("按钮1"));
  EXPECT_FALSE(second->IsEnabled("按钮2"));
  EXPECT_FALSE(second->IsEnabled("选择框2"));
  EXPECT_FALSE(second->IsChecked("选择框1"));
  EXPECT_EQ(second->TimerPeriod("时钟1"), 0);
  EXPECT_EQ(first->GetText("单行"), "changed");

  // The newest window with an id is the one found.
  EXPECT_EQ(d.Newest("Sample"), second);
  EXPECT_EQ(d.WindowCount(), 2u);
  EXPECT_TRUE(d.Ui().BringToFront("Sample"));
  EXPECT_FALSE(d.Ui().BringToFront("NoSuchWindow"));
}

TYPED_TEST_P(WindowContract, TextsCrossAsGbkWithCrLf) {
  auto& d = this->driver_;
  Window* w = d.Show(Sample());
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* name;
    const char* control;
    Text text;
  };
  const Case cases[] = {
      {"title", "", std::string("Lumirack - ") + kCannot},
      {"single line, ASCII", "单行", "abc 123"},
      {"single line, Chinese", "单行", kJiaYi},
      {"multi-line, two lines", "多行", "a\r\nb"},
      {"multi-line, Chinese lines", "多行", Text(kJiaYi) + "\r\n" + kBing},
      {"multi-line, ending with a line end", "多行", "1\r\n2\r\n"},
      {"multi-line, only a line end", "多行", "\r\n"},
      {"multi-line, empty lines", "多行", "\r\n\r\n"},
      {"multi-line, empty", "多行", ""},
      {"label", "标签", Text(kCount) + "5"},
      {"button", "按钮1", kStop},
      {"hyperlink", "链接", kJiaYi},
      {"check box", "选择框1", kJiaYi},
  };
  for (const Case& c : cases) {
    if (std::string(c.control).empty()) {
      w->SetTitle(c.text);
      EXPECT_EQ(w->Title(), c.text) << c.name;
    } else {
      w->SetText(c.control, c.text);
      EXPECT_EQ(w->GetText(c.control), c.text) << c.name;
    }
  }
}

// Lines as the box shows them, without their line ends; lines short enough not to be broken.
TYPED_TEST_P(WindowContract, EditBoxesGiveTheirLines) {
  auto& d = this->driver_;
  Window* w = d.Show(Sample());
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* name;
    const char* box;
    Text text;
    std::vector<Text> lines;
  };
  const Case cases[] = {
      {"empty box shows one line", "多行", "", {""}},
      {"one line", "多行", "111", {"111"}},
      {"two lines", "多行", "111\r\n222", {"111", "222"}},
      {"a line end last shows an empty line", "多行", "111\r\n", {"111", ""}},
      {"only a line end", "多行", "\r\n", {"", ""}},
      {"empty lines", "多行", "\r\n\r\n", {"", "", ""}},
      {"Chinese lines", "多行", Text(kJiaYi) + "\r\n" + kBing, {kJiaYi, kBing}},
      {"single-line box", "单行", "ab", {"ab"}},
      {"empty single-line box", "单行", "", {""}},
  };
  for (const Case& c : cases) {
    w->SetText(c.box, c.text);
    ASSERT_EQ(w->LineCount(c.box), static_cast<int>(c.lines.size())) << c.name;
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(w->LineText(c.box, static_cast<int>(i)), c.lines[i]) << c.name << " line " << i;
    EXPECT_EQ(w->LineText(c.box, static_cast<int>(c.lines.size())), "") << c.name;
    EXPECT_EQ(w->LineText(c.box, -1), "") << c.name;
  }
  for (const char* other : {"标签", "按钮1", "选择框1"}) {  // only edit boxes have lines
    EXPECT_EQ(w->LineCount(other), 0) << other;
    EXPECT_EQ(w->LineText(other, 0), "") << other;
  }
}

TYPED_TEST_P(WindowContract, AppendGoesToTheEndOfWhatTheBoxHolds) {
  auto& d = this->driver_;
  Window* w = d.Show(Sample());
  ASSERT_NE(w, nullptr);
  d.Type(*w, "多行", "typed");
  ASSERT_EQ(w->GetText("多行"), "typed");
  const Text line = "\r\n" + Text(kAgreed) +
                    "QQ\xA3\xBA"
                    "1\r\n";
  w->AppendText("多行", line);
  EXPECT_EQ(w->GetText("多行"), "typed" + line);
  w->AppendText("多行", kBing);
  EXPECT_EQ(w->GetText("多行"), "typed" + line + kBing);
  EXPECT_EQ(w->LineCount("多行"), 3);
  EXPECT_EQ(w->LineText("多行", 2), kBing);

  w->SetText("单行", "ab");
  w->AppendText("单行", kJiaYi);
  EXPECT_EQ(w->GetText("单行"), Text("ab") + kJiaYi);
}

TYPED_TEST_P(WindowContract, UnknownControlNamesAreIgnoredByWritersAndReadAsEmpty) {
  auto& d = this->driver_;
  Window* w = d.Show(Sample());
  ASSERT_NE(w, nullptr);
  w->SetText("单行", "kept");
  for (const char* name : {"没有", "", "单行 "}) {
    w->SetText(name, "x");
    w->AppendText(name, "x");
    w->SetEnabled(name, false);
    w->SetChecked(name, true);
    w->SetTimerPeriod(name, 100);
    EXPECT_EQ(w->GetText(name), "") << name;
    EXPECT_FALSE(w->IsEnabled(name)) << name;
    EXPECT_FALSE(w->IsChecked(name)) << name;
    EXPECT_EQ(w->TimerPeriod(name), 0) << name;
    EXPECT_EQ(w->LineText(name, 0), "") << name;
    EXPECT_EQ(w->LineCount(name), 0) << name;
  }
  EXPECT_EQ(w->GetText("单行"), "kept");
  EXPECT_EQ(w->TimerPeriod("时钟1"), 0);
  EXPECT_TRUE(w->IsEnabled("单行"));
}

// An integer box drops typed characters other than 0-9 and "-", whole characters at a time;
// a single-line box takes no line break; pasted text is not filtered.
TYPED_TEST_P(WindowContract, TypedCharactersAreFilteredAsTheBoxDoesAndPastedOnesAreNot) {
  auto& d = this->driver_;
  Window* w = d.Show(Sample());
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* name;
    const char* box;
    bool paste;
    Text input;
    Text expected;
  };
  const Case cases[] = {
      {"integer box keeps digits and minus", "整数", false, "-12a3 b.", "-123"},
      {"integer box drops full-width digits", "整数", false, Text(kFullWidthOne) + "7", "7"},
      {"integer box drops Chinese", "整数", false, Text(kJiaYi) + "3", "3"},
      {"integer box takes a paste as it stands", "整数", true, "12abc", "12abc"},
      {"plain box takes every character", "单行", false, "1a-" + Text(kJiaYi),
       "1a-" + Text(kJiaYi)},
      {"single line takes no typed line break", "单行", false, "a\r\nb", "ab"},
      {"single line keeps the first pasted line", "单行", true, "a\r\nb", "a"},
      {"multi-line takes typed line breaks", "多行", false, "a\r\nb", "a\r\nb"},
      {"multi-line takes pasted lines", "多行", true, "a\r\n" + Text(kBing), "a\r\n" + Text(kBing)},
  };
  for (const Case& c : cases) {
    w->SetText(c.box, "x");
    if (c.paste) {
      d.Paste(*w, c.box, c.input);
    } else {
      d.Type(*w, c.box, c.input);
    }
    EXPECT_EQ(w->GetText(c.box), "x" + c.expected) << c.name;
  }
}

// A disabled control takes neither the keyboard nor the mouse; enabled again, it does.
TYPED_TEST_P(WindowContract, DisabledControlsTakeNoInput) {
  auto& d = this->driver_;
  WindowDef def = Sample();
  std::vector<std::string> events;
  for (const char* name : {"按钮1", "按钮2", "选择框1", "选择框2"})
    def.handlers[{name, Event::kClicked}] = [&events, name](Window&) { events.push_back(name); };
  def.handlers[{"链接", Event::kPressed}] = [&](Window&) { events.push_back("链接"); };
  Window* w = d.Show(def);
  ASSERT_NE(w, nullptr);

  for (const char* name : {"标签", "单行", "整数", "多行", "按钮1", "链接", "选择框1"}) {
    w->SetEnabled(name, false);
    EXPECT_FALSE(w->IsEnabled(name)) << name;
  }
  for (const char* box : {"单行", "整数", "多行"}) {
    d.Type(*w, box, "1");
    d.Paste(*w, box, "2");
    EXPECT_EQ(w->GetText(box), "") << box;
  }
  for (const char* control : {"按钮1", "按钮2", "链接", "选择框1", "选择框2"}) d.Click(*w, control);
  d.Serve();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(w->IsChecked("选择框1"));
  EXPECT_FALSE(w->IsChecked("选择框2"));

  for (const char* name : {"单行", "按钮2", "链接", "选择框2"}) {
    w->SetEnabled(name, true);
    EXPECT_TRUE(w->IsEnabled(name)) << name;
  }
  d.Type(*w, "单行", "1");
  EXPECT_EQ(w->GetText("单行"), "1");
  for (const char* control : {"按钮2", "链接", "选择框2"}) d.Click(*w, control);
  EXPECT_EQ(events, (std::vector<std::string>{"按钮2", "链接", "选择框2"}));
  EXPECT_TRUE(w->IsChecked("选择框2"));
}

// A click on a button runs its clicked handler, a press on a hyperlink its pressed handler, once
// each, with the window they belong to; a label takes no click.
TYPED_TEST_P(WindowContract, ButtonsAndLinksRunTheirHandlers) {
  auto& d = this->driver_;
  WindowDef def = Sample();
  std::vector<std::string> events;
  Window* self = nullptr;
  def.handlers[{"按钮1", Event::kClicked}] = [&](Window& w) {
    events.push_back(&w == self ? "按钮1" : "按钮1 on another window");
  };
  def.handlers[{"链接", Event::kPressed}] = [&](Window& w) {
    events.push_back(&w == self ? "链接" : "链接 on another window");
  };
  def.handlers[{"链接", Event::kClicked}] = [&](Window&) { events.push_back("链接 clicked"); };
  def.handlers[{"标签", Event::kClicked}] = [&](Window&) { events.push_back("标签"); };
  def.handlers[{"标签", Event::kPressed}] = [&](Window&) { events.push_back("标签"); };
  self = d.Show(def);
  ASSERT_NE(self, nullptr);
  d.Click(*self, "按钮1");
  d.Click(*self, "链接");
  d.Click(*self, "标签");
  d.Click(*self, "按钮1");
  d.Serve();
  EXPECT_EQ(events, (std::vector<std::string>{"按钮1", "链接", "按钮1"}));
}

// A check box starts unchecked; the user's click changes it before its handler runs; a handler
// setting it runs nothing; other controls are never checked.
TYPED_TEST_P(WindowContract, CheckBoxesChangeOnTheUsersClickAndTellOnlyThat) {
  auto& d = this->driver_;
  WindowDef def = Sample();
  std::vector<bool> seen;
  def.handlers[{"选择框1", Event::kClicked}] = [&](Window& w) {
    seen.push_back(w.IsChecked("选择框1"));
  };
  Window* w = d.Show(def);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->IsChecked("选择框1"));
  w->SetChecked("选择框1", true);
  EXPECT_TRUE(w->IsChecked("选择框1"));
  d.Serve();
  EXPECT_TRUE(seen.empty());
  d.Click(*w, "选择框1");
  EXPECT_EQ(seen, std::vector<bool>{false});
  d.Click(*w, "选择框1");
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  w->SetChecked("选择框1", false);
  EXPECT_FALSE(w->IsChecked("选择框1"));
  for (const char* other : {"按钮1", "单行", "标签"}) {
    w->SetChecked(other, true);
    EXPECT_FALSE(w->IsChecked(other)) << other;
  }
  d.Serve();
  EXPECT_EQ(seen.size(), 2u);
}

// A period of 0 or below stops the timer and reads back as 0; a positive one runs it, and a new
// one restarts it.
TYPED_TEST_P(WindowContract, TimersTickOnlyWithAPositivePeriod) {
  auto& d = this->driver_;
  WindowDef def = Sample();
  int ticks = 0;
  def.handlers[{"时钟1", Event::kTick}] = [&](Window&) { ++ticks; };
  Window* w = d.Show(def);
  ASSERT_NE(w, nullptr);
  d.Serve();
  EXPECT_EQ(ticks, 0) << "a timer runs from its load";

  w->SetTimerPeriod("时钟1", -100);
  EXPECT_EQ(w->TimerPeriod("时钟1"), 0);
  d.Serve();
  EXPECT_EQ(ticks, 0);

  w->SetTimerPeriod("时钟1", 10);
  EXPECT_EQ(w->TimerPeriod("时钟1"), 10);
  ASSERT_TRUE(d.WaitUntil([&] { return ticks >= 2; }));
  w->SetTimerPeriod("时钟1", 20);
  EXPECT_EQ(w->TimerPeriod("时钟1"), 20);
  const int before = ticks;
  ASSERT_TRUE(d.WaitUntil([&] { return ticks > before; }));

  for (int stop : {0, -1}) {
    w->SetTimerPeriod("时钟1", stop);
    EXPECT_EQ(w->TimerPeriod("时钟1"), 0);
    const int stoppedAt = ticks;
    d.Serve();
    EXPECT_EQ(ticks, stoppedAt) << "period " << stop;
    w->SetTimerPeriod("时钟1", 10);
    ASSERT_TRUE(d.WaitUntil([&] { return ticks > stoppedAt; }));
  }
}

TYPED_TEST_P(WindowContract, ATimerStopsWithItsWindow) {
  auto& d = this->driver_;
  WindowDef def = Sample();
  int ticks = 0;
  def.handlers[{"时钟1", Event::kTick}] = [&](Window& w) {
    ++ticks;
    w.Destroy();
  };
  Window* w = d.Show(def);
  ASSERT_NE(w, nullptr);
  w->SetTimerPeriod("时钟1", 10);
  ASSERT_TRUE(d.WaitUntil([&] { return d.WindowCount() == 0; }));
  d.Serve();
  EXPECT_EQ(ticks, 1);
}

// Esc, whichever control has the focus, closes the window as its close box does: the closing
// handler runs once, with the controls still there, and the window goes.
TYPED_TEST_P(WindowContract, EscAndTheCloseBoxCloseAfterTheClosingHandler) {
  auto& d = this->driver_;
  struct Case {
    const char* name;
    const char* focus;  // nullptr: the close box
  };
  const Case cases[] = {
      {"Esc in a multi-line box", "多行"},
      {"Esc in a single-line box", "单行"},
      {"Esc on a button", "按钮1"},
      {"the close box", nullptr},
  };
  for (const Case& c : cases) {
    WindowDef def = Sample();
    std::vector<std::string> events;
    def.handlers[{"", Event::kClosing}] = [&](Window& w) {
      events.push_back("closing " + w.GetText("单行") + (w.Closed() ? " closed" : " open"));
    };
    Window* w = d.Show(def);
    ASSERT_NE(w, nullptr) << c.name;
    w->SetText("单行", "kept");
    if (c.focus) {
      d.PressEsc(*w, c.focus);
    } else {
      d.PressCloseBox(*w);
    }
    ASSERT_TRUE(d.WaitUntil([&] { return d.WindowCount() == 0; })) << c.name;
    d.Serve();
    EXPECT_EQ(events, std::vector<std::string>{"closing kept closed"}) << c.name;
  }
}

// Destroy takes effect after the asking handler has returned, also when that handler goes on
// through a nested loop; the closing handler runs first.
TYPED_TEST_P(WindowContract, DestroyTakesEffectAfterTheAskingHandlerReturns) {
  auto& d = this->driver_;
  std::vector<std::string> events;
  WindowDef other = Sample("Other");
  other.handlers[{"", Event::kCreated}] = [&](Window&) { events.push_back("other created"); };
  WindowDef def = Sample();
  def.handlers[{"", Event::kClosing}] = [&](Window&) { events.push_back("closing"); };
  def.handlers[{"按钮1", Event::kClicked}] = [&](Window& w) {
    w.Destroy();
    events.push_back(w.Closed() ? "closed" : "open");
    w.Ui().Load(other, false);
    w.SetText("单行", "still here");
    events.push_back(w.GetText("单行"));
    w.Ui().ShowMessage("nested");
    events.push_back("after the message " + w.GetText("单行"));
  };
  Window* w = d.Show(def);
  ASSERT_NE(w, nullptr);
  d.WhileBoxIsUp([](const BoxSeen&) {});
  d.Click(*w, "按钮1");
  ASSERT_TRUE(d.WaitUntil([&] { return d.Newest("Sample") == nullptr; }));
  EXPECT_EQ(events, (std::vector<std::string>{"closed", "other created", "still here",
                                              "after the message still here", "closing"}));
  EXPECT_NE(d.Newest("Other"), nullptr);
  EXPECT_EQ(d.WindowCount(), 1u);
}

// A modal load returns once the window has gone, however it was closed; meanwhile the window
// answers as any does.
TYPED_TEST_P(WindowContract, ModalLoadReturnsOnceTheWindowHasGone) {
  auto& d = this->driver_;
  struct Case {
    const char* name;
    std::function<void(TypeParam&, Window&)> close;
  };
  const Case cases[] = {
      {"its button destroys it", [](TypeParam& dr, Window& w) { dr.Click(w, "按钮1"); }},
      {"Esc", [](TypeParam& dr, Window& w) { dr.PressEsc(w, "单行"); }},
      {"the close box", [](TypeParam& dr, Window& w) { dr.PressCloseBox(w); }},
  };
  WindowDef owner = Sample("Owner");
  ASSERT_NE(d.Show(owner), nullptr);
  for (const Case& c : cases) {
    std::vector<std::string> events;
    WindowDef dialog = Sample("Dialog");
    dialog.handlers[{"", Event::kCreated}] = [&](Window&) { events.push_back("created"); };
    dialog.handlers[{"按钮1", Event::kClicked}] = [](Window& w) { w.Destroy(); };
    dialog.handlers[{"", Event::kClosing}] = [&](Window& w) {
      events.push_back("closing " + w.GetText("整数"));
    };
    d.WhenModal([&](Window& w) {
      events.push_back("up " + w.Id());
      w.SetText("整数", "5000");
      c.close(d, w);
    });
    EXPECT_EQ(d.Ui().Load(dialog, true), nullptr) << c.name;
    events.push_back("returned");
    EXPECT_EQ(events,
              (std::vector<std::string>{"created", "up Dialog", "closing 5000", "returned"}))
        << c.name;
    EXPECT_EQ(d.Newest("Dialog"), nullptr) << c.name;
    EXPECT_EQ(d.WindowCount(), 1u) << c.name;
  }
}

// The end of the run closes every window while a handler waits in a nested loop: once the wait
// returns, the handler finds its window closed, and the closing handler runs once.
TYPED_TEST_P(WindowContract, AHandlerWaitingWhileItsWindowClosesFindsItClosed) {
  auto& d = this->driver_;
  struct Case {
    const char* name;
    bool modal;  // else a message box
  };
  for (const Case& c : {Case{"modal window", true}, Case{"message box", false}}) {
    WindowDef def = Sample();
    std::vector<std::string> events;
    def.handlers[{"按钮1", Event::kClicked}] = [&](Window& w) {
      events.push_back(w.Closed() ? "closed before" : "open before");
      if (c.modal) {
        w.Ui().Load(Sample("Dialog"), true);
      } else {
        w.Ui().ShowMessage(kLoginSucceeded);
      }
      events.push_back(w.Closed() ? "resumed closed" : "resumed open");
    };
    def.handlers[{"", Event::kClosing}] = [&](Window&) { events.push_back("closing"); };
    Window* w = d.Show(def);
    ASSERT_NE(w, nullptr) << c.name;
    if (c.modal) {
      d.WhenModal([&](Window&) { d.Ui().CloseAll(); });
    } else {
      d.WhileBoxIsUp([&](const BoxSeen&) { d.Ui().CloseAll(); });
    }
    d.Click(*w, "按钮1");
    ASSERT_TRUE(d.WaitUntil([&] { return d.WindowCount() == 0; })) << c.name;
    d.Serve();
    std::sort(events.begin(), events.end());  // the closing handler may run before or after
    EXPECT_EQ(events, (std::vector<std::string>{"closing", "open before", "resumed closed"}))
        << c.name;
  }
}

// A message box says the text given under the caption 提示, with one button, and returns once
// answered; with a hook set, the hook takes the text and no box shows.
TYPED_TEST_P(WindowContract, MessageBoxesSayTheTextGivenUnderTheNoticeCaption) {
  auto& d = this->driver_;
  ASSERT_NE(d.Show(Sample()), nullptr);
  const Text text = Text(kLoginSucceeded) + "\r\n" + kJiaYi;
  std::vector<BoxSeen> seen;
  d.WhileBoxIsUp([&](const BoxSeen& box) { seen.push_back(box); });
  d.Ui().ShowMessage(text);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, text);
  if (seen[0].caption) {
    EXPECT_EQ(*seen[0].caption, kNotice);
  }
  if (seen[0].buttons) {
    EXPECT_EQ(*seen[0].buttons, 1);
  }

  std::vector<Text> hooked;
  d.Ui().SetMessageHook([&](const Text& t) { hooked.push_back(t); });
  d.WhileBoxIsUp([&](const BoxSeen& box) { seen.push_back(box); });
  d.Ui().ShowMessage(kLoginSucceeded);
  d.Ui().ShowMessage(kBing);
  d.Serve();
  EXPECT_EQ(hooked, (std::vector<Text>{kLoginSucceeded, kBing}));
  EXPECT_EQ(seen.size(), 1u) << "a box showed despite the hook";
}

// The end of a run: a message box that is up goes, then every window closes as by its close box,
// the newest first.
TYPED_TEST_P(WindowContract, CloseAllDismissesTheMessageBoxAndClosesNewestFirst) {
  auto& d = this->driver_;
  std::vector<std::string> events;
  WindowDef older = Sample("Older"), newer = Sample("Newer");
  older.handlers[{"", Event::kClosing}] = [&](Window&) { events.push_back("closing older"); };
  newer.handlers[{"", Event::kClosing}] = [&](Window&) { events.push_back("closing newer"); };
  ASSERT_NE(d.Show(older), nullptr);
  ASSERT_NE(d.Show(newer), nullptr);
  d.WhileBoxIsUp([&](const BoxSeen&) { d.Ui().CloseAll(); });
  d.Ui().ShowMessage(kLoginSucceeded);
  events.push_back("message gone");
  ASSERT_TRUE(d.WaitUntil([&] { return d.WindowCount() == 0; }));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_NE(std::find(events.begin(), events.end(), "message gone"), events.end());
  EXPECT_LT(std::find(events.begin(), events.end(), "closing newer"),
            std::find(events.begin(), events.end(), "closing older"));
}

TYPED_TEST_P(WindowContract, RunReturnsOnceTheLastWindowHasGone) {
  auto& d = this->driver_;
  Window* a = d.Show(Sample("A"));
  Window* b = d.Show(Sample("B"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::size_t leftAfterFirst = 0;
  d.After(20, [&] { a->Destroy(); });
  d.After(80, [&] {
    leftAfterFirst = d.WindowCount();  // the loop goes on while one is left
    b->Destroy();
  });
  d.After(5000, [&] { d.Ui().CloseAll(); });  // a failure above must not hold the test
  EXPECT_EQ(d.Ui().Run(), 0);
  EXPECT_EQ(leftAfterFirst, 1u);
  EXPECT_EQ(d.WindowCount(), 0u);
}

// The work runs once, and RunAside returns only after it; a toolkit with threads runs it off the
// window thread.
TYPED_TEST_P(WindowContract, RunAsideReturnsOnceTheWorkHasRun) {
  auto& d = this->driver_;
  ASSERT_NE(d.Show(Sample()), nullptr);
  const std::thread::id windowThread = std::this_thread::get_id();
  int runs = 0;
  std::thread::id workThread;
  d.Ui().RunAside([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    workThread = std::this_thread::get_id();
    ++runs;
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(workThread != windowThread, TypeParam::kThreads);
}

// What the user does while work runs aside waits until it is done and is handled after it, in
// order: a click, and a close request.
TYPED_TEST_P(WindowContract, InputAndCloseRequestsWaitForTheWorkAside) {
  auto& d = this->driver_;
  if constexpr (!TypeParam::kThreads) {
    GTEST_SKIP() << "work aside runs in place: no input can come meanwhile";
  } else {
    WindowDef def = Sample();
    std::vector<std::string> events;
    def.handlers[{"按钮1", Event::kClicked}] = [&](Window&) { events.push_back("clicked"); };
    def.handlers[{"", Event::kClosing}] = [&](Window&) { events.push_back("closing"); };
    Window* w = d.Show(def);
    ASSERT_NE(w, nullptr);
    d.Ui().RunAside([&] {
      if constexpr (TypeParam::kInputWhileAside) d.ClickFromAnotherThread(*w, "按钮1");
      d.CloseBoxFromAnotherThread(*w);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      events.push_back("work done");
    });
    ASSERT_TRUE(d.WaitUntil([&] { return d.WindowCount() == 0; }));
    if constexpr (TypeParam::kInputWhileAside) {
      EXPECT_EQ(events, (std::vector<std::string>{"work done", "clicked", "closing"}));
    } else {
      EXPECT_EQ(events, (std::vector<std::string>{"work done", "closing"}));
    }
  }
}

// Timer ticks that fall due while work runs aside are dropped, and the timer goes on after it.
TYPED_TEST_P(WindowContract, TicksThatFallDueWhileWorkRunsAsideAreDropped) {
  auto& d = this->driver_;
  WindowDef def = Sample();
  std::atomic<int> ticks{0};
  def.handlers[{"时钟1", Event::kTick}] = [&](Window&) { ++ticks; };
  Window* w = d.Show(def);
  ASSERT_NE(w, nullptr);
  w->SetTimerPeriod("时钟1", 10);
  ASSERT_TRUE(d.WaitUntil([&] { return ticks >= 1; }));
  int duringWork = -1;
  d.Ui().RunAside([&] {
    const int before = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    duringWork = ticks - before;
  });
  EXPECT_EQ(duringWork, 0);
  const int after = ticks;
  ASSERT_TRUE(d.WaitUntil([&] { return ticks > after; })) << "the timer stopped";
}

REGISTER_TYPED_TEST_SUITE_P(
    WindowContract, LoadBuildsTheWindowAfreshAndRunsItsCreatedHandler, TextsCrossAsGbkWithCrLf,
    EditBoxesGiveTheirLines, AppendGoesToTheEndOfWhatTheBoxHolds,
    UnknownControlNamesAreIgnoredByWritersAndReadAsEmpty,
    TypedCharactersAreFilteredAsTheBoxDoesAndPastedOnesAreNot, DisabledControlsTakeNoInput,
    ButtonsAndLinksRunTheirHandlers, CheckBoxesChangeOnTheUsersClickAndTellOnlyThat,
    TimersTickOnlyWithAPositivePeriod, ATimerStopsWithItsWindow,
    EscAndTheCloseBoxCloseAfterTheClosingHandler, DestroyTakesEffectAfterTheAskingHandlerReturns,
    ModalLoadReturnsOnceTheWindowHasGone, AHandlerWaitingWhileItsWindowClosesFindsItClosed,
    MessageBoxesSayTheTextGivenUnderTheNoticeCaption,
    CloseAllDismissesTheMessageBoxAndClosesNewestFirst, RunReturnsOnceTheLastWindowHasGone,
    RunAsideReturnsOnceTheWorkHasRun, InputAndCloseRequestsWaitForTheWorkAside,
    TicksThatFallDueWhileWorkRunsAsideAreDropped);

}  // namespace lumirack::contract
