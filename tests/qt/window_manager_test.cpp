// What a window manager makes of the windows' title-bar hints, read back from the X server.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "qt_wait.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace lumirack {
namespace {

using testing_support::WaitUntil;

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const std::string& name) {
  xcb_connection_t* c = Connection();
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
  xcb_atom_t atom = XCB_ATOM_NONE;
  if (reply) atom = reply->atom;
  std::free(reply);
  return atom;
}

std::string AtomName(xcb_atom_t atom) {
  xcb_connection_t* c = Connection();
  xcb_get_atom_name_reply_t* reply =
      xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
  std::string name;
  if (reply) name.assign(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
  std::free(reply);
  return name;
}

// The 32-bit values of a window property; none when it is not set.
std::vector<uint32_t> Property(xcb_window_t window, const std::string& name) {
  xcb_connection_t* c = Connection();
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
  std::vector<uint32_t> values;
  if (reply && reply->format == 32) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(v, v + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

std::set<std::string> AllowedActions(xcb_window_t window) {
  std::set<std::string> names;
  for (uint32_t atom : Property(window, "_NET_WM_ALLOWED_ACTIONS")) names.insert(AtomName(atom));
  return names;
}

// The Motif hints as the X11 convention defines them: flags, functions, decorations.
constexpr uint32_t kHasFunctions = 1 << 0, kHasDecorations = 1 << 1;
constexpr uint32_t kFuncMove = 1 << 2, kFuncMinimize = 1 << 3, kFuncClose = 1 << 5;
constexpr uint32_t kDecorBorder = 1 << 1, kDecorTitle = 1 << 3, kDecorMenu = 1 << 4,
                   kDecorMinimize = 1 << 5;

struct WindowCase {
  const char* name;
  int width, height;
  bool boxes;  // a close box and a minimize box
  bool modal;
  uint32_t functions, decorations;
  std::set<std::string> allowed;  // by the window manager
};

// Shows the window as the program does, runs `check` on it once it is up, and closes it.
void WhileShown(QtToolkit& toolkit, const WindowDef& def, bool modal,
                const std::function<void(QtWindow&)>& check) {
  QTimer::singleShot(0, [&] {
    if (QtWindow* window = toolkit.Find(def.id)) {
      check(*window);
      window->Destroy();
    }
  });
  toolkit.Load(def, modal);
  EXPECT_TRUE(WaitUntil([&] { return toolkit.Find(def.id) == nullptr; }, 15000));
}

TEST(WindowManager, ShowsExactlyTheDefinedTitleBarBoxes) {
  ASSERT_NE(Connection(), nullptr) << "not on X11";
  constexpr uint32_t kBoxFunctions = kFuncMove | kFuncMinimize | kFuncClose;
  constexpr uint32_t kBoxDecorations = kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize;
  const std::set<std::string> kBoxActions = {"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_MINIMIZE",
                                             "_NET_WM_ACTION_CLOSE"};
  const std::set<std::string> kMoveOnly = {"_NET_WM_ACTION_MOVE"};
  const WindowCase cases[] = {
      {"login window", 547, 372, true, false, kBoxFunctions, kBoxDecorations, kBoxActions},
      {"monitor window", 453, 409, true, false, kBoxFunctions, kBoxDecorations, kBoxActions},
      // openbox keeps its close and minimize boxes on every window with a title bar, whatever
      // the hints say; a manager that follows the Motif functions drops them.
      {"frequency dialog", 262, 68, false, true, kFuncMove, kDecorBorder | kDecorTitle, kMoveOnly},
  };
  // Fixed size: never resized, never maximized.
  const std::set<std::string> refused = {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                         "_NET_WM_ACTION_MAXIMIZE_VERT"};
  QtToolkit toolkit;
  for (const WindowCase& c : cases) {
    WindowDef def;
    def.id = c.name;
    def.title = c.name;
    def.width = c.width;
    def.height = c.height;
    def.closeBox = def.minimizeBox = c.boxes;
    WhileShown(toolkit, def, c.modal, [&](QtWindow& window) {
      const xcb_window_t id = window.winId();
      // Managed, and the frame known and allowed for.
      const bool managed = WaitUntil([&] {
        return !AllowedActions(id).empty() && !Property(id, "_NET_FRAME_EXTENTS").empty() &&
               window.frameGeometry().size() == window.OuterSize();
      });
      ASSERT_TRUE(managed) << c.name << " was not managed";
      EXPECT_EQ(Property(id, "_MOTIF_WM_HINTS"),
                (std::vector<uint32_t>{kHasFunctions | kHasDecorations, c.functions, c.decorations,
                                       0, 0}))
          << c.name;
      const std::set<std::string> allowed = AllowedActions(id);
      for (const std::string& action : c.allowed) {
        EXPECT_TRUE(allowed.count(action)) << c.name << " does not allow " << action;
      }
      for (const std::string& action : refused) {
        EXPECT_FALSE(allowed.count(action)) << c.name << " allows " << action;
      }
    });
  }
}

}  // namespace
}  // namespace lumirack
