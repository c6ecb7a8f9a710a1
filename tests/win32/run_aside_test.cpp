// Work run aside from the window thread: the window keeps answering other programs while it goes
// on, and what the user does meanwhile is handled after it, in order.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ui/win32/win32_toolkit.h"
#include "ui/win32/win32_window.h"
#include "win32_wait.h"

namespace lumirack {
namespace {

using testing_support::Serve;
using testing_support::WaitUntil;
using Clock = std::chrono::steady_clock;

// A 300 by 200 window with one button at 10,10 and a timer with no period; each test adds handlers
// to its own copy.
WindowDef AsideWindow() {
  WindowDef def;
  def.id = "aside";
  def.title = "aside";
  def.width = 300;
  def.height = 200;
  ControlDef button;
  button.kind = ControlKind::kButton;
  button.name = "按钮1";
  button.x = 10;
  button.y = 10;
  button.width = 100;
  button.height = 40;
  button.content = "press";
  ControlDef timer;
  timer.kind = ControlKind::kTimer;
  timer.name = "时钟1";
  def.controls = {button, timer};
  return def;
}

// Whole milliseconds since start, on the steady clock so changes to the system clock cannot upset
// the order checks.
long long Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class RunAsideTest : public ::testing::Test {
 protected:
  // Leftover windows are destroyed and messages served for up to 2 s, so a failed test leaves
  // nothing for the next.
  void TearDown() override {
    for (Win32Window* w : std::vector<Win32Window*>(toolkit_.Windows())) w->Destroy();
    WaitUntil(
        toolkit_, [&] { return toolkit_.Windows().empty(); }, 2000);
  }
  Win32Toolkit toolkit_;
};

TEST_F(RunAsideTest, AnswersOtherProgramsAndHoldsAClickUntilTheWorkIsDone) {
  WindowDef def = AsideWindow();
  const Clock::time_point start = Clock::now();
  std::vector<std::string> events;
  long long firstClickAt = -1;
  // Only the first click's time is kept, to compare with the moment the work ended.
  def.handlers[{"按钮1", Event::kClicked}] = [&](Window&) {
    if (firstClickAt < 0) firstClickAt = Since(start);
    events.push_back("clicked");
  };
  auto* window = static_cast<Win32Window*>(toolkit_.Load(def, false));
  ASSERT_NE(window, nullptr);
  HWND hwnd = window->Handle(), button = window->Control("按钮1");
  Serve(toolkit_, 20);

  long long workDone = -1, longestAnswer = -1;
  bool answered = true;
  // The watch reports waiting as the work begins and done once it ends, so these entries bracket
  // the work in events.
  toolkit_.SetAsideWatch([&](bool waiting) { events.push_back(waiting ? "waiting" : "done"); });
  // The work runs away from the window thread while that thread keeps answering other programs;
  // RunAside returns only after the work ends.
  toolkit_.RunAside([&] {
    // The clicks land while the work goes on, one as the mouse gives it and one as another
    // program makes it: they wait for the work.
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // One click comes as mouse messages and the next as BM_CLICK from this thread, so both ways of
    // clicking must wait.
    PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessageW(button, BM_CLICK, 0, 0);
    for (int i = 0; i < 10; ++i) {
      wchar_t title[64] = {};
      DWORD_PTR got = 0;
      const Clock::time_point asked = Clock::now();
      // Each of ten WM_GETTEXT requests must come back within 1 s with the title; once one fails,
      // answered stays false and the rest are skipped by the && chain.
      answered = answered &&
                 SendMessageTimeoutW(hwnd, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(title),
                                     SMTO_BLOCK, 1000, &got) != 0 &&
                 std::wstring(title) == L"aside";
      // The slowest of the ten replies is kept and must stay under 200 ms.
      longestAnswer = std::max(longestAnswer, Since(asked));
      Sleep(30);
    }
    events.push_back("work done");
    workDone = Since(start);
  });
  EXPECT_TRUE(answered);
  EXPECT_LT(longestAnswer, 200) << "ms for the window to answer";
  RecordProperty("longest_answer_ms", std::to_string(longestAnswer));
  // The held clicks are handled only after RunAside returns, so messages are served until both
  // have arrived.
  ASSERT_TRUE(WaitUntil(toolkit_, [&] {
    return std::count(events.begin(), events.end(), "clicked") == 2;
  })) << "a click was lost";
  EXPECT_GE(firstClickAt, workDone) << "a click was handled while the work went on";
  // Both clicks come after done and in order: none was lost or handled during the work.
  EXPECT_EQ(events,
            (std::vector<std::string>{"waiting", "work done", "done", "clicked", "clicked"}));
}

TEST_F(RunAsideTest, PaintsWhileTheWorkGoesOn) {
  auto* window = static_cast<Win32Window*>(toolkit_.Load(AsideWindow(), false));
  ASSERT_NE(window, nullptr);
  Serve(toolkit_, 20);
  HWND hwnd = window->Handle();
  bool painted = false;
  toolkit_.RunAside([&] {
    // The whole window is invalidated from the work; GetUpdateRect returns false once the window
    // thread has painted, polled up to 100 times 5 ms apart.
    InvalidateRect(hwnd, nullptr, TRUE);
    for (int i = 0; i < 100 && !painted; ++i) {
      RECT dirty{};
      painted = !GetUpdateRect(hwnd, &dirty, FALSE);
      Sleep(5);
    }
  });
  EXPECT_TRUE(painted);
}

TEST_F(RunAsideTest, CloseRequestsWaitForTheWork) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool sent;  // sent from the other thread, handled at once, rather than posted
  } cases[] = {
      {"WM_CLOSE posted", WM_CLOSE, 0, false},
      {"WM_CLOSE sent", WM_CLOSE, 0, true},
      {"the close box", WM_SYSCOMMAND, SC_CLOSE, false},
      {"the close box, sent", WM_SYSCOMMAND, SC_CLOSE, true},
      {"Esc", WM_KEYDOWN, VK_ESCAPE, false},
  };
  for (const Case& c : cases) {
    WindowDef def = AsideWindow();
    std::vector<std::string> events;
    def.handlers[{"", Event::kClosing}] = [&](Window&) { events.push_back("closing"); };
    auto* window = static_cast<Win32Window*>(toolkit_.Load(def, false));
    ASSERT_NE(window, nullptr) << c.name;
    HWND hwnd = window->Handle();
    // Esc is a key, so it goes to the button that would have focus; the other requests go to the
    // window itself.
    HWND to = c.message == WM_KEYDOWN ? window->Control("按钮1") : hwnd;
    toolkit_.RunAside([&] {
      if (c.sent) {
        SendMessageW(to, c.message, c.wParam, 0);
      } else {
        PostMessageW(to, c.message, c.wParam, 0);
      }
      // 150 ms gives a posted or sent request time to act, and the window must still exist when
      // the work checks.
      Sleep(150);
      events.push_back(IsWindow(hwnd) ? "open after the work" : "closed during the work");
    });
    ASSERT_TRUE(WaitUntil(toolkit_, [&] { return toolkit_.Windows().empty(); })) << c.name;
    // closing comes only after the work, so each kind of request was held and then carried out,
    // not dropped.
    EXPECT_EQ(events, (std::vector<std::string>{"open after the work", "closing"})) << c.name;
  }
}

TEST_F(RunAsideTest, TicksThatFallDueMeanwhileAreDropped) {
  WindowDef def = AsideWindow();
  // The count is atomic because the work thread reads it while the window thread runs the handler.
  std::atomic<int> ticks{0};
  def.handlers[{"时钟1", Event::kTick}] = [&](Window&) { ++ticks; };
  auto* window = static_cast<Win32Window*>(toolkit_.Load(def, false));
  ASSERT_NE(window, nullptr);
  // At a 10 ms period about 20 ticks fall due during the 200 ms of work.
  window->SetTimerPeriod("时钟1", 10);
  ASSERT_TRUE(WaitUntil(toolkit_, [&] { return ticks >= 1; }));
  int duringWork = 0;
  toolkit_.RunAside([&] {
    const int before = ticks;
    Sleep(200);
    // No tick may run while the work sleeps.
    duringWork = ticks - before;
  });
  EXPECT_EQ(duringWork, 0);
  const int after = ticks;
  Serve(toolkit_, 100);
  // In 100 ms at a 10 ms period about ten ticks are due; 12 leaves room for timing, while a
  // backlog of the missed ones would pass it.
  EXPECT_LE(ticks - after, 12) << "ticks that fell due during the work came after it";
  EXPECT_GE(ticks - after, 1) << "the timer stopped";
}

}  // namespace
}  // namespace lumirack
