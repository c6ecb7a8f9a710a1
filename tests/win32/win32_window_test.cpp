// The Win32 backend under Wine, driven by the messages another program would send its controls.

#include "ui/win32/win32_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ui/win32/win32_toolkit.h"
#include "win32_wait.h"

namespace lumirack {
namespace {

using testing_support::After;
using testing_support::Serve;
using testing_support::WaitUntil;
using testing_support::WindowText;

// GBK bytes, spelled out: 监控频率：, 确定, 甲乙, 丙, 提示, 登陆成功！, 次数：, 桌面通知
constexpr char kFrequencyLabel[] = "\xBC\xE0\xBF\xD8\xC6\xB5\xC2\xCA\xA3\xBA";
constexpr char kOk[] = "\xC8\xB7\xB6\xA8";
constexpr char kJiaYi[] = "\xBC\xD7\xD2\xD2";
constexpr char kBing[] = "\xB1\xFB";
constexpr char kLoginSucceeded[] = "\xB5\xC7\xC2\xBD\xB3\xC9\xB9\xA6\xA3\xA1";
constexpr char kCount[] = "\xB4\xCE\xCA\xFD\xA3\xBA";
constexpr char kDesktopNotices[] = "\xD7\xC0\xC3\xE6\xCD\xA8\xD6\xAA";  // 桌面通知

// Places and sizes are in units at 96 dots per inch; a multi-line box also gets a vertical scroll
// bar.
ControlDef Edit(const std::string& name, int x, int y, int w, int h, bool multiLine = false,
                bool integerOnly = false) {
  ControlDef c;
  c.kind = ControlKind::kEdit;
  c.name = name;
  c.x = x, c.y = y, c.width = w, c.height = h;
  c.multiLine = multiLine;
  c.verticalScrollBar = multiLine;
  c.integerOnly = integerOnly;
  return c;
}

// Any other kind of control at the given place, with content as its caption.
ControlDef Simple(ControlKind kind, const std::string& name, const std::string& content, int x,
                  int y, int w, int h) {
  ControlDef c;
  c.kind = kind;
  c.name = name;
  c.content = content;
  c.x = x, c.y = y, c.width = w, c.height = h;
  return c;
}

// A small window in the shape of the program's own: a label, an integer box, a plain box, a
// multi-line box with a scroll bar as narrow as the list boxes, a button, a link and a timer.
WindowDef TestWindow() {
  WindowDef def;
  def.id = "TestWindow";
  def.title = "监控频率 - 填写0为取消执行";
  def.width = 262;
  def.height = 300;
  // No close and no minimize box: the third, boxless case of the title-bar test.
  def.closeBox = false;
  def.minimizeBox = false;
  def.controls = {
      Simple(ControlKind::kLabel, "透明标签1", "监控频率：", 8, 8, 56, 24),
      Edit("编辑框频率", 72, 8, 104, 24, false, true),
      Edit("编辑框问题", 72, 40, 104, 24),
      Edit("编辑框黑名单", 8, 72, 112, 200, true),
      Simple(ControlKind::kButton, "按钮1", "确定", 208, 8, 40, 24),
      Simple(ControlKind::kHyperlink, "超级链接框1", "帮助", 184, 40, 48, 24),
      Simple(ControlKind::kTimer, "时钟1", "", 0, 0, 0, 0),
  };
  return def;
}

// The poll row of the monitor window: Start, the red count between, Stop.
WindowDef PollRowWindow() {
  // Start spans 8 to 72, the count 80 to 128 and Stop 136 to 200, leaving 8 units on each side of
  // the count.
  WindowDef def;
  def.id = "PollRow";
  def.title = "Lumirack";
  def.width = 453;
  def.height = 409;
  ControlDef count = Simple(ControlKind::kLabel, "透明标签4", "", 80, 216, 48, 24);
  count.red = true;
  def.controls = {
      Simple(ControlKind::kButton, "按钮1", "开始", 8, 208, 64, 32),
      Simple(ControlKind::kButton, "按钮2", "结束", 136, 208, 64, 32),
      count,
  };
  return def;
}

// The child's rectangle in its parent's client coordinates; MapWindowPoints converts both corners
// of the RECT in one call.
RECT ClientRectOf(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A length of the definitions at the scale the window is laid out for (96 dots per inch: as is).
int Px(const Win32Window* window, int length) {
  // MulDiv rounds to the nearest whole pixel: at 144 dpi, 262 becomes 393.
  return MulDiv(length, static_cast<int>(window->Dpi()), 96);
}

bool Intersect(const RECT& a, const RECT& b) {
  RECT both{};
  // IntersectRect returns nonzero only for an overlap of some area, so rectangles that merely
  // touch do not count.
  return IntersectRect(&both, &a, &b);
}

// Posts a key as the keyboard would, down then up, to the control that has the focus.
void PostKey(HWND to, WPARAM key) {
  // The lParam values follow the keyboard's: a repeat count of 1, and for key-up the
  // previous-state and transition bits set too.
  PostMessageW(to, WM_KEYDOWN, key, 1);
  PostMessageW(to, WM_KEYUP, key, 0xC0000001);
}

// Types the characters as the keyboard's translation gives them to the control.
void PostChars(HWND to, const std::wstring& chars) {
  // WM_CHAR comes without any WM_KEYDOWN, so what is checked is the box's filtering of characters,
  // not keys.
  for (wchar_t c : chars) PostMessageW(to, WM_CHAR, c, 1);
}

class Win32WindowTest : public ::testing::Test {
 protected:
  // Serving 20 ms after loading lets creation messages be handled before the checks; a failed load
  // is recorded and returns nullptr.
  Win32Window* LoadShown(const WindowDef& def) {
    auto* window = static_cast<Win32Window*>(toolkit_.Load(def, false));
    EXPECT_NE(window, nullptr);
    if (window) Serve(toolkit_, 20);
    return window;
  }
  // A window left over by a failed test must not hold the next one's focus.
  void TearDown() override {
    // The list is copied first since destroying windows changes it, and the wait stops after 2 s.
    for (Win32Window* w : std::vector<Win32Window*>(toolkit_.Windows())) w->Destroy();
    WaitUntil(
        toolkit_, [&] { return toolkit_.Windows().empty(); }, 2000);
  }

  Win32Toolkit toolkit_;
};

TEST_F(Win32WindowTest, BuildsTheWindowFromItsDefinition) {
  Win32Window* window = LoadShown(TestWindow());
  HWND hwnd = window->Handle();
  // The scale of the display, 96 unless the run asks Wine for another.
  if (const char* dpi = std::getenv("LUMIRACK_EXPECT_DPI")) {
    EXPECT_EQ(window->Dpi(), static_cast<UINT>(std::atoi(dpi)));
  }

  EXPECT_EQ(WindowText(hwnd), L"监控频率 - 填写0为取消执行");
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  // The outer size, frame included, is the definition's 262 by 300 scaled.
  EXPECT_EQ(outer.right - outer.left, Px(window, 262));
  EXPECT_EQ(outer.bottom - outer.top, Px(window, 300));
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  // Comparing sums of edges avoids halving: the window's centre lies within 1 pixel of the work
  // area's, 2 on the doubled value.
  EXPECT_LE(std::abs((outer.left + outer.right) - (area.left + area.right)), 2);
  EXPECT_LE(std::abs((outer.top + outer.bottom) - (area.top + area.bottom)), 2);

  const RECT box = ClientRectOf(window->Control("编辑框频率"));
  EXPECT_EQ(box.left, Px(window, 72));
  EXPECT_EQ(box.top, Px(window, 8));
  EXPECT_EQ(box.right - box.left, Px(window, 104));
  EXPECT_EQ(box.bottom - box.top, Px(window, 24));

  EXPECT_EQ(window->GetText("透明标签1"), kFrequencyLabel);
  EXPECT_EQ(window->GetText("按钮1"), kOk);
  // An unknown name reads empty rather than failing.
  EXPECT_EQ(window->GetText("无此控件"), "");
  EXPECT_EQ(window->LineCount("编辑框黑名单"), 1);  // an empty box shows one line

  // The controls draw Chinese in their own font, not as empty boxes.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(window->Control("按钮1"), WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  HDC dc = GetDC(hwnd);
  HGDIOBJ before = SelectObject(dc, font);
  WORD glyphs[4] = {};
  // GGI_MARK_NONEXISTING_GLYPHS returns 0xFFFF for any character the font lacks, which the loop
  // below rejects.
  GetGlyphIndicesW(dc, L"确定提示", 4, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, before);
  ReleaseDC(hwnd, dc);
  for (WORD g : glyphs) EXPECT_NE(g, 0xFFFF);
  // Height minus internal leading is the character height, 12 pixels at 96 dpi scaled with the
  // layout.
  EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, Px(window, 12));
}

// The title-bar boxes of each definition: never a maximize box, a fixed border.
TEST_F(Win32WindowTest, TitleBarHasTheBoxesOfTheDefinition) {
  struct Case {
    const char* name;
    bool closeBox, minimizeBox;
    // The system menu follows the close box: the third case has no box and no system menu.
    bool systemMenu;
  } cases[] = {
      {"login and monitor windows", true, true, true},
      {"close box only", true, false, true},
      {"the frequency dialog, no boxes", false, false, false},
  };
  for (const Case& c : cases) {
    WindowDef def = TestWindow();
    def.closeBox = c.closeBox;
    def.minimizeBox = c.minimizeBox;
    Win32Window* window = LoadShown(def);
    const LONG style = GetWindowLongW(window->Handle(), GWL_STYLE);
    EXPECT_EQ((style & WS_SYSMENU) != 0, c.systemMenu) << c.name;
    EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, c.minimizeBox) << c.name;
    // Every case lacks a maximize box and a sizing border, yet keeps a caption.
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0) << c.name;
    EXPECT_EQ(style & WS_THICKFRAME, 0) << c.name;
    EXPECT_TRUE(style & WS_CAPTION) << c.name;
    // Each window is gone before the next case loads, so the next style read is the new window's.
    window->Destroy();
    ASSERT_TRUE(WaitUntil(toolkit_, [&] { return toolkit_.Windows().empty(); })) << c.name;
  }
}

// The program's icon, from its resources or as given, on every window's title bar and taskbar.
TEST_F(Win32WindowTest, WindowsShowTheProgramsIcon) {
  // Two different stock icons show which one lands in the big slot and which in the small; they
  // are set before the window loads.
  HICON big = LoadIconW(nullptr, IDI_APPLICATION), small = LoadIconW(nullptr, IDI_INFORMATION);
  toolkit_.SetIcon(big, small);
  Win32Window* window = LoadShown(TestWindow());
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window->Handle(), WM_GETICON, ICON_BIG, 0)), big);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window->Handle(), WM_GETICON, ICON_SMALL, 0)),
            small);
}

TEST_F(Win32WindowTest, TextCrossesAsGbkWithCrLf) {
  Win32Window* window = LoadShown(TestWindow());
  HWND question = window->Control("编辑框问题");
  HWND list = window->Control("编辑框黑名单");

  // The title is given as GBK bytes; it must show as the matching wide text and read back as the
  // same bytes.
  window->SetTitle("Lumirack - \xCE\xDE\xB7\xA8");  // 无法
  EXPECT_EQ(WindowText(window->Handle()), L"Lumirack - 无法");
  EXPECT_EQ(window->Title(), "Lumirack - \xCE\xDE\xB7\xA8");

  // Text the box holds as wide characters is read out as GBK; a character GBK cannot hold reads as
  // '?'.
  struct Case {
    const char* name;
    std::wstring typed;  // as the control holds it
    Text read;
  } cases[] = {
      {"Chinese", L"甲乙", kJiaYi},
      {"the euro sign of the Windows table", L"\u20AC", "\x80"},
      {"a character GBK lacks", L"a\u0E01b", "a?b"},
  };
  for (const Case& c : cases) {
    SendMessageW(question, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed.c_str()));
    EXPECT_EQ(window->GetText("编辑框问题"), c.read) << c.name;
  }
  window->SetText("编辑框问题", kJiaYi);
  EXPECT_EQ(WindowText(question), L"甲乙");

  // A lone LF or CR is turned into CR LF on the way in, so the box shows and reads back CR LF; a
  // trailing line end adds an empty last line, so "1\r\n2\r\n" has three lines and an empty box
  // one.
  struct Lines {
    const char* name;
    Text set;
    std::wstring shown;
    Text read;
    int lines;
  } lines[] = {
      {"CR LF", Text(kJiaYi) + "\r\n" + kBing, L"甲乙\r\n丙", Text(kJiaYi) + "\r\n" + kBing, 2},
      {"a lone LF", "1\n2", L"1\r\n2", "1\r\n2", 2},
      {"a lone CR", "1\r2", L"1\r\n2", "1\r\n2", 2},
      {"ending with a line end", "1\r\n2\r\n", L"1\r\n2\r\n", "1\r\n2\r\n", 3},
      {"only a line end", "\r\n", L"\r\n", "\r\n", 2},
      {"empty", "", L"", "", 1},
  };
  for (const Lines& c : lines) {
    window->SetText("编辑框黑名单", c.set);
    EXPECT_EQ(WindowText(list), c.shown) << c.name;
    EXPECT_EQ(window->GetText("编辑框黑名单"), c.read) << c.name;
    EXPECT_EQ(window->LineCount("编辑框黑名单"), c.lines) << c.name;
  }
}

TEST_F(Win32WindowTest, MultiLineBoxCountsTheLinesItShows) {
  Win32Window* window = LoadShown(TestWindow());
  // Sixty sevens are wider than the 112-unit box less its scroll bar, so the box wraps them over
  // several lines.
  const Text longLine(60, '7');  // wider than the box: broken where it meets the edge
  window->SetText("编辑框黑名单", "1\r\n" + longLine + "\r\n2");
  const int n = window->LineCount("编辑框黑名单");
  ASSERT_GE(n, 4);
  Text joined;
  // The lines between the first and the last are the wrapped pieces: each shorter than the whole,
  // together rebuilding it, so wrapping loses no character.
  for (int i = 1; i < n - 1; ++i) {
    const Text line = window->LineText("编辑框黑名单", i);
    EXPECT_FALSE(line.empty());
    EXPECT_LT(line.size(), longLine.size());
    joined += line;
  }
  EXPECT_EQ(joined, longLine);
  EXPECT_EQ(window->LineText("编辑框黑名单", 0), "1");
  EXPECT_EQ(window->LineText("编辑框黑名单", n - 1), "2");
  EXPECT_EQ(window->LineText("编辑框黑名单", n), "");
  // An index past either end reads empty.
  EXPECT_EQ(window->LineText("编辑框黑名单", -1), "");

  window->SetText("编辑框黑名单", Text(kJiaYi) + "\r\n" + kBing);
  EXPECT_EQ(window->LineText("编辑框黑名单", 0), kJiaYi);
  EXPECT_EQ(window->LineText("编辑框黑名单", 1), kBing);
  window->SetText("编辑框黑名单", "\r\n\r\n");
  EXPECT_EQ(window->LineText("编辑框黑名单", 1), "");  // an empty line in the middle

  // Far more than an edit box takes by default.
  Text big;
  // 5000 lines of ten characters make 50,000, and the append after them must keep every one.
  for (int i = 0; i < 5000; ++i) big += "12345678\r\n";
  window->SetText("编辑框黑名单", big);
  window->AppendText("编辑框黑名单", "\r\nend");
  EXPECT_EQ(window->GetText("编辑框黑名单"), big + "\r\nend");
}

TEST_F(Win32WindowTest, AppendGoesToTheEndAndCannotBeUndone) {
  Win32Window* window = LoadShown(TestWindow());
  HWND box = window->Control("编辑框黑名单");
  SetFocus(box);
  PostChars(box, L"typed");
  Serve(toolkit_, 20);
  ASSERT_EQ(window->GetText("编辑框黑名单"), "typed");
  SendMessageW(box, EM_SETSEL, 0, 0);  // the caret away from the end

  window->AppendText("编辑框黑名单", "\r\n" + Text(kJiaYi) + "\r\n");
  EXPECT_EQ(window->GetText("编辑框黑名单"), "typed\r\n" + Text(kJiaYi) + "\r\n");
  DWORD start = 0, end = 0;
  SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // After the append the caret sits at the end of the text, wherever it was before.
  EXPECT_EQ(start, static_cast<DWORD>(GetWindowTextLengthW(box)));
  EXPECT_EQ(end, start);

  // The append leaves nothing to undo, so EM_UNDO changes nothing.
  EXPECT_FALSE(SendMessageW(box, EM_CANUNDO, 0, 0));
  SendMessageW(box, EM_UNDO, 0, 0);
  EXPECT_EQ(window->GetText("编辑框黑名单"), "typed\r\n" + Text(kJiaYi) + "\r\n");

  // Forty more lines overflow the 200-high box, so the box must scroll until its end, with the
  // caret, is in view.
  for (int i = 0; i < 40; ++i) window->AppendText("编辑框黑名单", "line\r\n");
  Serve(toolkit_, 20);
  const int first = static_cast<int>(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0));
  EXPECT_GT(first, 0);
  RECT inside{};
  SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&inside));
  POINT caret{};
  // The caret belongs to the focused control, so focus is checked before its position is read.
  ASSERT_EQ(GetFocus(), box);
  GetCaretPos(&caret);
  EXPECT_TRUE(PtInRect(&inside, caret)) << "the end is not in view";
}

TEST_F(Win32WindowTest, IntegerBoxDropsTypedCharactersButNotPastedOnes) {
  Win32Window* window = LoadShown(TestWindow());
  HWND integer = window->Control("编辑框频率");
  HWND plain = window->Control("编辑框问题");

  // Letters, space and period drop while digits and minus stay, even mid-text; full-width digits
  // and Chinese drop; a character outside the basic plane arrives as two surrogate WM_CHARs and
  // both drop.
  struct Case {
    const char* name;
    std::wstring typed;
    Text kept;
  } cases[] = {
      {"digits and minus among letters", L"12a-b 3.", "12-3"},
      {"full-width digits and Chinese", L"１２甲3", "3"},
      {"a character outside the basic plane", L"7\U0001F600", "7"},
  };
  for (const Case& c : cases) {
    // SetWindowTextW clears the box directly, which no typing filter sees.
    SetWindowTextW(integer, L"");
    PostChars(integer, c.typed);
    Serve(toolkit_, 20);
    EXPECT_EQ(window->GetText("编辑框频率"), c.kept) << c.name;
  }
  PostChars(integer, L"\b");  // control keys still work
  Serve(toolkit_, 20);
  EXPECT_EQ(window->GetText("编辑框频率"), "");

  // Pasted text passes as it is, as in the other toolkits.
  ASSERT_TRUE(OpenClipboard(window->Handle()));
  EmptyClipboard();
  static constexpr wchar_t kPasted[] = L"12abc";
  // The block holds the wide text with its terminating zero, since sizeof counts it; once
  // SetClipboardData succeeds, the clipboard owns the block.
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, sizeof kPasted);
  std::memcpy(GlobalLock(data), kPasted, sizeof kPasted);
  GlobalUnlock(data);
  SetClipboardData(CF_UNICODETEXT, data);
  CloseClipboard();
  // WM_PASTE inserts text without WM_CHAR, so the letters arrive unfiltered.
  SendMessageW(integer, WM_PASTE, 0, 0);
  EXPECT_EQ(window->GetText("编辑框频率"), "12abc");

  PostChars(plain, L"1a-");
  Serve(toolkit_, 20);
  // The plain box keeps every character typed.
  EXPECT_EQ(window->GetText("编辑框问题"), "1a-");
}

TEST_F(Win32WindowTest, EnterPressesNoButtonAndBreaksALineInAListBox) {
  WindowDef def = TestWindow();
  int clicks = 0;
  def.handlers[{"按钮1", Event::kClicked}] = [&](Window&) { ++clicks; };
  Win32Window* window = LoadShown(def);
  HWND button = window->Control("按钮1");
  // A plain push button rather than a default one, so Enter presses nothing in the window.
  EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);

  // Enter on each single-line control and on the button must neither click, change text nor close
  // the window.
  for (const char* focus : {"编辑框频率", "编辑框问题", "按钮1"}) {
    SetFocus(window->Control(focus));
    PostKey(window->Control(focus), VK_RETURN);
    Serve(toolkit_, 20);
  }
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(window->GetText("编辑框问题"), "");
  EXPECT_TRUE(IsWindow(window->Handle()));

  HWND list = window->Control("编辑框黑名单");
  SetFocus(list);
  PostChars(list, L"1");
  Serve(toolkit_, 20);
  PostKey(list, VK_RETURN);  // its character comes once the key is translated
  Serve(toolkit_, 20);
  PostChars(list, L"2");
  Serve(toolkit_, 20);
  // Enter in the multi-line box puts one CR LF between the two characters.
  EXPECT_EQ(window->GetText("编辑框黑名单"), "1\r\n2");

  SendMessageW(button, BM_CLICK, 0, 0);  // the button itself works
  EXPECT_EQ(clicks, 1);
}

// A check box starts unchecked; the user's click or Space changes it before its handler runs, a
// handler setting it runs nothing, and its text is its caption.
TEST_F(Win32WindowTest, CheckBoxTellsItsStateAndOnlyTheUserClicksIt) {
  WindowDef def = TestWindow();
  def.controls.push_back(Simple(ControlKind::kCheckBox, "选择框1", "桌面通知", 8, 276, 120, 20));
  std::vector<bool> seen;
  def.handlers[{"选择框1", Event::kClicked}] = [&](Window& w) {
    seen.push_back(w.IsChecked("选择框1"));
  };
  Win32Window* window = LoadShown(def);
  HWND box = window->Control("选择框1");
  ASSERT_NE(box, nullptr);
  // BS_AUTOCHECKBOX makes the control flip its own state on a click before the handler is told.
  EXPECT_EQ(GetWindowLongW(box, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
  EXPECT_FALSE(window->IsChecked("选择框1"));
  EXPECT_EQ(window->GetText("选择框1"), kDesktopNotices);

  // Setting the state from code sends no click to the handler.
  window->SetChecked("选择框1", true);
  EXPECT_TRUE(window->IsChecked("选择框1"));
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  Serve(toolkit_, 20);
  EXPECT_TRUE(seen.empty());

  SendMessageW(box, BM_CLICK, 0, 0);
  // The handler sees the state after the flip: the box was checked, so the click leaves it
  // unchecked.
  EXPECT_EQ(seen, std::vector<bool>{false});
  SetFocus(box);
  PostKey(box, VK_SPACE);
  Serve(toolkit_, 20);
  // Space on the focused box flips it back, so the handler sees true.
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  EXPECT_TRUE(window->IsChecked("选择框1"));

  EXPECT_FALSE(window->IsChecked("按钮1"));
  window->SetChecked("按钮1", true);  // no check box: nothing happens
  EXPECT_FALSE(window->IsChecked("按钮1"));
  window->SetChecked("选择框1", false);
  EXPECT_FALSE(window->IsChecked("选择框1"));
  // Setting from code never added to seen.
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Win32WindowTest, TabMovesBetweenTheControls) {
  Win32Window* window = LoadShown(TestWindow());
  HWND integer = window->Control("编辑框频率");
  SetFocus(integer);
  // Tab from the integer box moves the focus to the next control, the plain box.
  PostKey(integer, VK_TAB);
  Serve(toolkit_, 20);
  EXPECT_EQ(GetFocus(), window->Control("编辑框问题"));
  HWND list = window->Control("编辑框黑名单");
  SetFocus(list);
  PostKey(list, VK_TAB);  // a list box passes Tab on rather than taking it
  Serve(toolkit_, 20);
  EXPECT_NE(GetFocus(), list);
  // The list box took no tab character into its text.
  EXPECT_EQ(window->GetText("编辑框黑名单"), "");
}

TEST_F(Win32WindowTest, HyperlinkReactsToALeftPressOnly) {
  WindowDef def = TestWindow();
  int presses = 0;
  def.handlers[{"超级链接框1", Event::kPressed}] = [&](Window&) { ++presses; };
  Win32Window* window = LoadShown(def);
  HWND link = window->Control("超级链接框1");
  PostMessageW(link, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(4, 4));
  PostMessageW(link, WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
  Serve(toolkit_, 20);
  EXPECT_EQ(presses, 0);
  PostMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));  // the press alone
  Serve(toolkit_, 20);
  EXPECT_EQ(presses, 1);
  PostMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  Serve(toolkit_, 20);
  // The release adds nothing: the handler ran on the press.
  EXPECT_EQ(presses, 1);
  // The link is found where it is drawn: the mouse reaches it through the window.
  RECT r = ClientRectOf(link);
  // The centre of the link, taken to screen coordinates, for WindowFromPoint.
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(window->Handle(), &p);
  EXPECT_EQ(WindowFromPoint(p), link);
}

TEST_F(Win32WindowTest, CloseRequestsCloseAsTheCloseBoxDoes) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
  } cases[] = {
      {"WM_CLOSE, as taskkill sends", WM_CLOSE, 0},
      {"the close box", WM_SYSCOMMAND, SC_CLOSE},
  };
  for (const Case& c : cases) {
    WindowDef def = TestWindow();
    int closings = 0;
    def.handlers[{"", Event::kClosing}] = [&](Window&) { ++closings; };
    Win32Window* window = LoadShown(def);
    PostMessageW(window->Handle(), c.message, c.wParam, 0);
    // An empty window list shows the window was destroyed.
    ASSERT_TRUE(WaitUntil(toolkit_, [&] { return toolkit_.Windows().empty(); })) << c.name;
    EXPECT_EQ(closings, 1) << c.name;
  }
}

// A close request that comes while a handler waits in a nested loop closes the window once the
// handler has returned; the handler, told by Closed(), leaves the window alone.
TEST_F(Win32WindowTest, CloseDuringANestedLoopWaitsForTheHandler) {
  WindowDef def = TestWindow();
  std::vector<std::string> events;
  def.handlers[{"按钮1", Event::kClicked}] = [&](Window& w) {
    auto& window = static_cast<Win32Window&>(w);
    // The close is posted, then ShowMessage calls the hook below, which serves messages for 50 ms
    // and so meets the WM_CLOSE while the handler is still running.
    PostMessageW(window.Handle(), WM_CLOSE, 0, 0);
    w.Ui().ShowMessage("nested");
    // Closed() already reports the close, yet the controls still answer, so the handler reads its
    // text; closing runs only after it returns.
    events.push_back(window.Closed() ? "closed seen" : "open seen");
    events.push_back("still there " + w.GetText("编辑框问题"));
  };
  def.handlers[{"", Event::kClosing}] = [&](Window&) { events.push_back("closing"); };
  // The hook serves messages rather than waiting for a user, which gives the handler its nested
  // loop.
  toolkit_.SetMessageHook([&](const Text&) { Serve(toolkit_, 50); });
  Win32Window* window = LoadShown(def);
  EXPECT_FALSE(window->Closed());
  window->SetText("编辑框问题", "kept");
  SendMessageW(window->Control("按钮1"), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil(toolkit_, [&] { return toolkit_.Windows().empty(); }));
  EXPECT_EQ(events, (std::vector<std::string>{"closed seen", "still there kept", "closing"}));
}

TEST_F(Win32WindowTest, ModalLoadReturnsOnceTheWindowIsDestroyed) {
  WindowDef owner = TestWindow();
  owner.id = "Owner";
  // The owner stays open, to check that the modal dialog disables it and enables it again.
  Win32Window* below = LoadShown(owner);
  WindowDef dialog = TestWindow();
  dialog.handlers[{"按钮1", Event::kClicked}] = [](Window& w) { w.Destroy(); };
  std::vector<std::string> events;
  dialog.handlers[{"", Event::kClosing}] = [&](Window&) { events.push_back("closing"); };

  // Load blocks in the modal loop; this action runs inside it, records the owner's state, fills in
  // a value and clicks OK, whose handler destroys the dialog.
  After(50, [&] {
    Win32Window* open = toolkit_.Find("TestWindow");
    ASSERT_NE(open, nullptr);
    events.push_back(IsWindowEnabled(below->Handle()) ? "owner enabled" : "owner disabled");
    SendMessageW(open->Control("编辑框频率"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"5000"));
    SendMessageW(open->Control("按钮1"), BM_CLICK, 0, 0);
  });
  After(5000, [&] {  // a failure above must not leave the nested loop running
    if (Win32Window* open = toolkit_.Find("TestWindow")) open->Destroy();
  });
  EXPECT_EQ(toolkit_.Load(dialog, true), nullptr);
  events.push_back("returned");
  EXPECT_EQ(events, (std::vector<std::string>{"owner disabled", "closing", "returned"}));
  // Only the owner remains after the dialog.
  EXPECT_EQ(toolkit_.Windows().size(), 1u);
  EXPECT_TRUE(IsWindowEnabled(below->Handle()));
}

// What another program sees of a message box: where it is, what it says, its buttons.
struct BoxSeen {
  // caption and text are read as another program would; buttons counts the visible buttons and
  // button keeps the last one's text.
  std::wstring caption, text;
  int buttons = 0;
  std::wstring button;
  bool windowEnabled = true;
};

// Counts visible Button children and takes the text of the Static child whose ID is 0xFFFF;
// returning TRUE keeps the enumeration going.
BOOL CALLBACK CountButton(HWND child, LPARAM seen) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  auto* box = reinterpret_cast<BoxSeen*>(seen);
  if (_wcsicmp(name, L"Button") == 0 && IsWindowVisible(child)) {
    ++box->buttons;
    box->button = WindowText(child);
  } else if (_wcsicmp(name, L"Static") == 0 && GetDlgCtrlID(child) == 0xFFFF) {
    box->text = WindowText(child);
  }
  return TRUE;
}

TEST_F(Win32WindowTest, MessageBoxIsTaskModalWithOneOkButton) {
  Win32Window* window = LoadShown(TestWindow());
  const DWORD thread = GetCurrentThreadId();
  HWND hwnd = window->Handle();
  BoxSeen seen;
  std::atomic<bool> answered{false};
  // ShowMessage blocks this thread, so a second thread looks for a visible dialog-class window
  // owned by it, records what it shows and clicks OK.
  std::thread answer([&] {
    // Up to 500 tries 10 ms apart, about 5 s, ending early once answered is set.
    for (int i = 0; i < 500 && !answered; ++i) {
      HWND box = nullptr;
      while ((box = FindWindowExW(nullptr, box, L"#32770", nullptr))) {
        if (GetWindowThreadProcessId(box, nullptr) == thread && IsWindowVisible(box)) break;
      }
      if (box) {
        seen.caption = WindowText(box);
        EnumChildWindows(box, CountButton, reinterpret_cast<LPARAM>(&seen));
        seen.windowEnabled = IsWindowEnabled(hwnd);
        SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        answered = true;
      }
      Sleep(10);
    }
  });
  toolkit_.ShowMessage(std::string(kLoginSucceeded) + "\r\n" + kJiaYi);
  // Setting answered after the return stops the thread even if it never found the box, so join
  // cannot hang.
  answered = true;
  answer.join();
  EXPECT_EQ(seen.caption, L"提示");
  EXPECT_EQ(seen.text, L"登陆成功！\r\n甲乙");
  EXPECT_EQ(seen.buttons, 1);
  EXPECT_FALSE(seen.windowEnabled);  // the program's windows wait for the answer
  // The window is enabled again once the box is answered.
  EXPECT_TRUE(IsWindowEnabled(hwnd));
}

// However far the count grows, its label never covers Stop, and the count stays readable as long
// as it can.
TEST_F(Win32WindowTest, CountNeverCoversTheButtonsBesideIt) {
  WindowDef def = PollRowWindow();
  int stops = 0;
  def.handlers[{"按钮2", Event::kClicked}] = [&](Window&) { ++stops; };
  Win32Window* window = LoadShown(def);
  HWND count = window->Control("透明标签4");
  HWND stop = window->Control("按钮2");
  const RECT s = ClientRectOf(stop);
  // One pixel inside each corner of Stop, and its centre.
  const POINT points[] = {{s.left + 1, s.top + 1},
                          {s.right - 2, s.top + 1},
                          {s.left + 1, s.bottom - 2},
                          {s.right - 2, s.bottom - 2},
                          {(s.left + s.right) / 2, (s.top + s.bottom) / 2}};
  // Only the ten-digit count is too wide to show whole.
  struct Case {
    const char* name;
    const char* count;
    bool whole;  // the whole caption shows
  } cases[] = {
      {"one", "1", true},
      {"a hundred", "100", true},
      {"99,999", "99999", true},
      {"the largest", "2147483647", false},
  };
  for (const Case& c : cases) {
    const Text caption = kCount + std::string(c.count);
    window->SetText("透明标签4", caption);
    EXPECT_EQ(window->GetText("透明标签4"), caption) << c.name;
    for (const char* other : {"按钮1", "按钮2"}) {
      EXPECT_FALSE(Intersect(ClientRectOf(count), ClientRectOf(window->Control(other))))
          << c.name << " covers " << other;
    }
    for (POINT p : points) {
      POINT screen = p;
      ClientToScreen(window->Handle(), &screen);
      HWND under = WindowFromPoint(screen);
      // Stop must be what lies under every point, at every count.
      ASSERT_EQ(under, stop) << c.name << " at " << p.x << "," << p.y;
      POINT local = screen;
      // The screen point is turned back into Stop's own client coordinates for the mouse messages.
      ScreenToClient(under, &local);
      const int before = stops;
      PostMessageW(under, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(local.x, local.y));
      PostMessageW(under, WM_LBUTTONUP, 0, MAKELPARAM(local.x, local.y));
      Serve(toolkit_, 20);
      EXPECT_EQ(stops, before + 1) << c.name << " at " << p.x << "," << p.y;
    }
    const LabelLook shown = window->LabelShown("透明标签4");
    EXPECT_TRUE(shown.red);
    // Cut off, it takes the mouse for its tool tip: the whole count.
    NMTTDISPINFOW tip{};
    // The tool tip's request for text is made by hand as a WM_NOTIFY to the window, with idFrom
    // the label's handle.
    tip.hdr.idFrom = reinterpret_cast<UINT_PTR>(count);
    tip.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(window->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    ASSERT_NE(tip.lpszText, nullptr) << c.name;
    // A whole caption gives an empty tip; a cut-off one gives the full caption.
    EXPECT_EQ(std::wstring(tip.lpszText),
              c.whole ? L"" : L"次数：" + std::wstring(c.count, c.count + std::strlen(c.count)))
        << c.name;
    const RECT r = ClientRectOf(count);
    POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(window->Handle(), &middle);
    // Only a cut-off label takes the mouse, so only then is its middle the label itself.
    EXPECT_EQ(WindowFromPoint(middle) == count, !c.whole) << c.name;
    EXPECT_EQ(shown.ellipsis, !c.whole) << c.name;
    LOGFONTW font{};
    GetObjectW(shown.font, sizeof font, &font);
    // The font may shrink to fit, but stays between 9 and 12 pixels scaled.
    EXPECT_GE(-font.lfHeight, Px(window, 9)) << c.name;
    EXPECT_LE(-font.lfHeight, Px(window, 12)) << c.name;
  }
}

TEST_F(Win32WindowTest, WideCaptionWidensIntoTheFreeSpaceOfItsRow) {
  Win32Window* window = LoadShown(TestWindow());
  const RECT caption = ClientRectOf(window->Control("透明标签1"));  // 56 wide, the box at 72
  EXPECT_EQ(caption.left, Px(window, 8));
  EXPECT_LE(caption.right, Px(window, 72));
  // The label grows past its 56 units but stops at the box's left edge, 72.
  EXPECT_GT(caption.right - caption.left, Px(window, 56));
  const LabelLook shown = window->LabelShown("透明标签1");
  EXPECT_FALSE(shown.ellipsis);
  LOGFONTW font{};
  GetObjectW(shown.font, sizeof font, &font);
  // A negative height gives the character height in pixels: 12 scaled.
  EXPECT_EQ(font.lfHeight, -Px(window, 12));
}

// At 150 %, as many displays are: the same layout, half as large again, the text too.
TEST_F(Win32WindowTest, LaysTheWindowOutAtTheDisplaysScale) {
  Win32Window* window = LoadShown(PollRowWindow());
  // The suggested rectangle is 453 * 3 / 2 = 679 by 409 * 3 / 2 = 613, integer division, and the
  // window takes it as its new outer size.
  RECT place{100, 100, 100 + 453 * 3 / 2, 100 + 409 * 3 / 2};
  SendMessageW(window->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&place));
  EXPECT_EQ(window->Dpi(), 144u);
  RECT outer{};
  GetWindowRect(window->Handle(), &outer);
  EXPECT_EQ(outer.right - outer.left, 679);
  EXPECT_EQ(outer.bottom - outer.top, 613);
  const RECT stop = ClientRectOf(window->Control("按钮2"));
  // Stop's 136, 208 and 64 by 32 become 204, 312 and 96 by 48 at 144 dpi.
  EXPECT_EQ(stop.left, 204);
  EXPECT_EQ(stop.top, 312);
  EXPECT_EQ(stop.right - stop.left, 96);
  EXPECT_EQ(stop.bottom - stop.top, 48);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(window->Control("按钮2"), WM_GETFONT, 0, 0));
  LOGFONTW face{};
  GetObjectW(font, sizeof face, &face);
  // The 12-pixel font becomes 18 at 144 dpi, stored negative as a character height.
  EXPECT_EQ(face.lfHeight, -18);

  window->SetText("透明标签4", kCount + std::string("2147483647"));
  // At the new scale the widest count still does not reach Stop's rectangle.
  EXPECT_FALSE(Intersect(ClientRectOf(window->Control("透明标签4")), stop));
}

}  // namespace
}  // namespace lumirack
