// The program's own windows, from their definitions and with their handlers, on the Win32
// backend under Wine.

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "login/login_window.h"
#include "monitor/frequency_dialog.h"
#include "monitor/monitor_window.h"
#include "session/session_state.h"
#include "storage/data_dir.h"
#include "ui/win32/win32_toolkit.h"
#include "ui/win32/win32_window.h"
#include "win32_wait.h"

namespace lumirack {
namespace {

using testing_support::After;
using testing_support::Serve;
using testing_support::WaitUntil;
using testing_support::WindowText;

// GBK bytes, spelled out: 请填写监控频率！, 登陆成功！, 成功停止！, 次数：
constexpr char kFillIn[] = "\xC7\xEB\xCC\xEE\xD0\xB4\xBC\xE0\xBF\xD8\xC6\xB5\xC2\xCA\xA3\xA1";
constexpr char kLoginSucceeded[] = "\xB5\xC7\xC2\xBD\xB3\xC9\xB9\xA6\xA3\xA1";
constexpr char kStopped[] = "\xB3\xC9\xB9\xA6\xCD\xA3\xD6\xB9\xA3\xA1";
constexpr char kCount[] = "\xB4\xCE\xCA\xFD\xA3\xBA";

// Converts the child's screen rectangle into its parent's client coordinates; MapWindowPoints
// treats the RECT as two POINTs, its two corners.
RECT ClientRectOf(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Each character is posted as WM_CHAR, so it reaches the box through the message loop as typed
// input and takes effect only when messages are served.
void Type(HWND box, const std::wstring& chars) {
  for (wchar_t c : chars) PostMessageW(box, WM_CHAR, c, 1);
}

class RealWindowsTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh session with a fixed bkn, keeps its files in its own temporary
  // folder, and collects every message shown in messages_.
  void SetUp() override {
    Session() = SessionState{};
    Session().bkn = "193485963";
    SetDataDirectory(data_.path());
    toolkit_.SetMessageHook([this](const Text& text) { messages_.push_back(text); });
  }
  void TearDown() override {
    // The list is copied first, because destroying windows can change the toolkit's own list while
    // the loop walks it.
    for (Win32Window* w : std::vector<Win32Window*>(toolkit_.Windows())) w->Destroy();
    WaitUntil(
        toolkit_, [&] { return toolkit_.Windows().empty(); }, 2000);
    // The data folder goes back to the program's own rule and the monitor loader is cleared, so
    // nothing set by one test reaches the next.
    SetDataDirectory(std::nullopt);
    SetMonitorLoader(nullptr);
  }

  testing::TempDir data_;
  Win32Toolkit toolkit_;
  std::vector<Text> messages_;
};

TEST_F(RealWindowsTest, FrequencyDialogTakesADigitsOnlyInterval) {
  // Starting at -1 makes the result clear: only a handled OK can leave 200.
  Session().pollIntervalMs = -1;
  std::string style;
  // The modal Load blocks in its own loop, so the checks run from a timer action inside that loop
  // 50 ms later.
  After(50, [&] {
    Win32Window* dialog = toolkit_.Find("FrequencyDialog");
    ASSERT_NE(dialog, nullptr);
    const LONG s = GetWindowLongW(dialog->Handle(), GWL_STYLE);
    style = (s & WS_SYSMENU) ? "boxes" : "no boxes";
    HWND ok = dialog->Control("按钮1");
    SendMessageW(ok, BM_CLICK, 0, 0);  // nothing typed yet: asked to fill it in
    // Typed into the digits-only box, "2a0x0" keeps only "200", which the second click then stores
    // as the interval.
    Type(dialog->Control("编辑框频率"), L"2a0x0");
    After(50, [ok] { SendMessageW(ok, BM_CLICK, 0, 0); });
  });
  // If the dialog is still open after 5 s it is destroyed, so the modal Load returns and the test
  // fails rather than hangs.
  After(5000, [&] {
    if (Win32Window* open = toolkit_.Find("FrequencyDialog")) open->Destroy();
  });
  EXPECT_EQ(toolkit_.Load(FrequencyDialogDefinition(), true), nullptr);
  EXPECT_EQ(style, "no boxes");
  // Only the first click, made with the box empty, shows a message; the second, with a valid
  // value, shows none.
  EXPECT_EQ(messages_, std::vector<Text>{kFillIn});
  EXPECT_EQ(Session().pollIntervalMs, 200);
}

TEST_F(RealWindowsTest, MonitorWindowKeepsItsCountClearOfStopAndSavesOnEsc) {
  auto* monitor = static_cast<Win32Window*>(toolkit_.Load(MonitorWindowDefinition(), false));
  ASSERT_NE(monitor, nullptr);
  // Serving messages for 20 ms lets the window finish being created and laid out before it is
  // read.
  Serve(toolkit_, 20);
  EXPECT_EQ(WindowText(monitor->Handle()), L"Lumirack - lumirack.org");
  EXPECT_EQ(WindowText(monitor->Control("透明标签1")), L"BKN：193485963");
  const LONG style = GetWindowLongW(monitor->Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);

  HWND group = monitor->Control("编辑框群号");
  // The letter and the full-width digit are dropped as typed, leaving "12345", which later names a
  // saved folder.
  Type(group, L"12a34５5");
  Serve(toolkit_, 20);
  EXPECT_EQ(monitor->GetText("编辑框群号"), "12345");

  // Stop runs its handler wherever it is clicked, whatever the count beside it shows.
  monitor->SetEnabled("按钮2", true);
  HWND stop = monitor->Control("按钮2");
  const RECT s = ClientRectOf(stop);
  // The counts run from one digit up to INT_MAX's ten, so even the widest label must stay clear of
  // Stop.
  for (const long long count : {1LL, 100LL, 99999LL, static_cast<long long>(INT_MAX)}) {
    monitor->SetText("透明标签4", kCount + std::to_string(count));
    const RECT label = ClientRectOf(monitor->Control("透明标签4"));
    RECT both{};
    EXPECT_FALSE(IntersectRect(&both, &s, &label)) << count;
    // Points one pixel inside each corner of Stop; WindowFromPoint must find Stop there rather
    // than the label.
    const POINT corners[] = {{s.left + 1, s.top + 1},
                             {s.right - 2, s.top + 1},
                             {s.left + 1, s.bottom - 2},
                             {s.right - 2, s.bottom - 2}};
    for (POINT p : corners) {
      POINT screen = p;
      ClientToScreen(monitor->Handle(), &screen);
      monitor->SetEnabled("按钮2", true);  // Stop disables itself
      ASSERT_EQ(WindowFromPoint(screen), stop) << count << " at " << p.x << "," << p.y;
      messages_.clear();
      // The press is given in Stop's own client coordinates, hence the subtraction of its left and
      // top.
      PostMessageW(stop, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x - s.left, p.y - s.top));
      PostMessageW(stop, WM_LBUTTONUP, 0, MAKELPARAM(p.x - s.left, p.y - s.top));
      Serve(toolkit_, 20);
      // Exactly one message per press shows that every corner of Stop runs the handler at every
      // count.
      EXPECT_EQ(messages_, std::vector<Text>{kStopped}) << count << " at " << p.x << "," << p.y;
    }
  }

  HWND results = monitor->Control("编辑框结果");
  // Esc goes to the focused results box and the whole window closes; closing writes a folder named
  // by the group number and the file checked below into the test's data folder.
  SetFocus(results);
  PostMessageW(results, WM_KEYDOWN, VK_ESCAPE, 1);
  ASSERT_TRUE(WaitUntil(toolkit_, [&] { return toolkit_.Windows().empty(); }));
  EXPECT_TRUE(std::filesystem::exists(data_.path() / "12345"));
  EXPECT_TRUE(std::filesystem::exists(data_.path() / testing::U8Path("配置.ini")));
}

// A browser control as the login sees one: a child window, and the address the test gives it.
class FakeBrowser : public BrowserControl {
 public:
  // A zero-sized STATIC child gives the toolkit a real handle to place, and made hands the test
  // the object the maker built.
  FakeBrowser(HWND parent, const std::wstring& address, FakeBrowser** made)
      : hwnd_(CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr)),
        location_(address.begin(), address.end()) {
    *made = this;
  }
  HWND Handle() const override { return hwnd_; }
  Text Location() const override { return location_; }
  // A fixed cookie that the login must copy into the session after success.
  Text Cookie() const override { return "uin=o1; skey=@abc; p=1"; }
  // Go only changes the reported address; nothing notifies the login, which must find the change
  // with its timer.
  void Go(const Text& address) { location_ = address; }

 private:
  HWND hwnd_;
  Text location_;
};

TEST_F(RealWindowsTest, LoginWindowWatchesItsBrowserUntilTheAddressChanges) {
  FakeBrowser* browser = nullptr;
  // The maker returns each FakeBrowser it builds and records it in browser for the test.
  toolkit_.SetBrowserMaker([&](HWND parent, const std::wstring& address) {
    return std::make_unique<FakeBrowser>(parent, address, &browser);
  });
  bool monitorLoaded = false;
  // The loader only sets a flag, so the test sees that the login asked for the monitor window.
  SetMonitorLoader([&](Window&) { monitorLoaded = true; });
  auto* login = static_cast<Win32Window*>(toolkit_.Load(LoginWindowDefinition(), false));
  ASSERT_NE(login, nullptr);
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(login->Control("超文本浏览框1"), browser->Handle());
  const RECT place = ClientRectOf(browser->Handle());
  // The browser is 544 by 344 at 96 dots per inch, scaled to the window's dpi: at 144 the width
  // would be MulDiv(544, 144, 96) = 816.
  EXPECT_EQ(place.right - place.left, MulDiv(544, static_cast<int>(login->Dpi()), 96));
  EXPECT_EQ(place.bottom - place.top, MulDiv(344, static_cast<int>(login->Dpi()), 96));
  EXPECT_EQ(login->TimerPeriod("时钟1"), 100);

  // 250 ms at the 100 ms period gives the watch about two ticks, and no message may come while the
  // address stays the same.
  Serve(toolkit_, 250);  // the watch ticks while the page stays at the login address
  EXPECT_TRUE(messages_.empty());
  browser->Go("http://qun.qq.com/");
  // The login closes its window once it sees the new address, so an empty window list marks the
  // end of the login.
  ASSERT_TRUE(WaitUntil(toolkit_, [&] { return toolkit_.Windows().empty(); }));
  EXPECT_EQ(messages_, std::vector<Text>{kLoginSucceeded});
  EXPECT_TRUE(monitorLoaded);
  EXPECT_EQ(Session().cookies, "uin=o1; skey=@abc; p=1");
  EXPECT_FALSE(Session().bkn.empty());
}

TEST_F(RealWindowsTest, BrowserPlaceholderAnswersEmpty) {
  WindowDef def = LoginWindowDefinition();
  def.handlers.clear();  // no watch: only the control itself
  auto* login = static_cast<Win32Window*>(toolkit_.Load(def, false));
  ASSERT_NE(login, nullptr);
  EXPECT_NE(login->Control("超文本浏览框1"), nullptr);
  // With no browser maker set, the control is still a child window, but its address and cookie
  // read empty.
  EXPECT_EQ(login->Location("超文本浏览框1"), "");
  EXPECT_EQ(login->Cookie("超文本浏览框1"), "");
}

}  // namespace
}  // namespace lumirack
