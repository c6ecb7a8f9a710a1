// Work run aside from the window thread, on X11 under a window manager: the window answers the
// manager's pings while the work goes on, and a click made meanwhile is handled after it.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "qt_wait.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace lumirack {
namespace {

using testing_support::WaitUntil;

xcb_atom_t Atom(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Pings `window` as a window manager does, from a connection of its own, every 100 ms for
// `forMs`; the longest wait for an answer, in ms (forMs when one never came).
long LongestPingWait(xcb_window_t window, int forMs) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return forMs;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // Where the window sends its answer, as a window manager would see it.
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS"), ping = Atom(c, "_NET_WM_PING");

  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(forMs);
  long longest = 0;
  for (uint32_t serial = 1; Clock::now() < end; ++serial) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = ping;
    event.data.data32[1] = serial;
    event.data.data32[2] = window;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    const auto sent = Clock::now();
    bool answered = false;
    while (!answered && Clock::now() < end + std::chrono::seconds(1)) {
      xcb_generic_event_t* e = xcb_poll_for_event(c);
      if (!e) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      const auto* reply = reinterpret_cast<const xcb_client_message_event_t*>(e);
      answered = (e->response_type & 0x7f) == XCB_CLIENT_MESSAGE && reply->type == protocols &&
                 reply->data.data32[0] == ping && reply->data.data32[1] == serial;
      std::free(e);
    }
    const long waited = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
    longest = std::max(longest, answered ? waited : static_cast<long>(forMs));
    std::this_thread::sleep_until(sent + std::chrono::milliseconds(100));
  }
  xcb_disconnect(c);
  return longest;
}

TEST(RunAside, AnswersTheWindowManagerAndHoldsInputUntilTheWorkIsDone) {
  QtToolkit toolkit;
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
  def.controls = {button};
  QElapsedTimer clock;
  clock.start();
  qint64 clickedAt = -1;
  def.handlers[{"按钮1", Event::kClicked}] = [&](Window&) { clickedAt = clock.elapsed(); };

  QPointer<QtWindow> window = static_cast<QtWindow*>(toolkit.Load(def, false));
  ASSERT_TRUE(window);
  ASSERT_TRUE(WaitUntil([&] { return window->isActiveWindow(); }, 10000));
  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());

  long longestPing = -1;
  qint64 workDone = -1;
  toolkit.RunAside([&] {
    // The click lands while the work goes on: it waits for the work.
    const std::string click = "xdotool mousemove --window " + std::to_string(id) + " 60 30 click 1";
    EXPECT_EQ(std::system(click.c_str()), 0);
    longestPing = LongestPingWait(id, 1500);
    workDone = clock.elapsed();
  });
  ASSERT_TRUE(WaitUntil([&] { return clickedAt >= 0; }, 5000)) << "the click was lost";
  EXPECT_GE(clickedAt, workDone) << "the click was handled while the work went on";
  EXPECT_LT(longestPing, 200) << "ms for a ping of the window manager";
  RecordProperty("longest_ping_ms", std::to_string(longestPing));
  window->Destroy();
  EXPECT_TRUE(WaitUntil([&] { return window.isNull(); }, 5000));
}

}  // namespace
}  // namespace lumirack
