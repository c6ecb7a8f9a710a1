// What a window manager makes of the windows' title-bar hints, read back from the X server.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "qt_wait.h"
#include "support/charset.h"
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

// Fixed size: never resized, never maximized.
const std::set<std::string> kRefused = {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                        "_NET_WM_ACTION_MAXIMIZE_VERT"};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry GeometryOf(xcb_window_t window) {
  xcb_connection_t* c = Connection();
  xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  Geometry g;
  if (reply) g = {reply->x, reply->y, reply->width, reply->height};
  std::free(reply);
  return g;
}

xcb_window_t Parent(xcb_window_t window) {
  xcb_connection_t* c = Connection();
  xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
  const xcb_window_t parent = reply ? reply->parent : xcb_window_t{XCB_WINDOW_NONE};
  std::free(reply);
  return parent;
}

std::vector<xcb_window_t> MappedChildren(xcb_window_t window) {
  xcb_connection_t* c = Connection();
  xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
  std::vector<xcb_window_t> mapped;
  if (!reply) return mapped;
  const xcb_window_t* children = xcb_query_tree_children(reply);
  for (int i = 0; i < xcb_query_tree_children_length(reply); ++i) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
      mapped.push_back(children[i]);
    std::free(attributes);
  }
  std::free(reply);
  return mapped;
}

// The room the manager's frame leaves the title of `client`: in the title bar (the frame's mapped
// child above the client that holds windows of its own) the widest mapped window, since the
// boxes beside it are small squares. 0 when the title is not shown at all.
int TitleRoom(xcb_window_t client) {
  const xcb_window_t frame = Parent(client);
  const int clientTop = GeometryOf(client).y;
  int room = 0;
  for (xcb_window_t bar : MappedChildren(frame)) {
    const Geometry g = GeometryOf(bar);
    if (bar == client || g.y + g.height > clientTop) continue;
    for (xcb_window_t part : MappedChildren(bar)) room = std::max(room, GeometryOf(part).width);
  }
  return room;
}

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
      for (const std::string& action : kRefused) {
        EXPECT_FALSE(allowed.count(action)) << c.name << " allows " << action;
      }
    });
  }
}

// A message box has a title and a close box, as on Windows, and is wide enough for its title,
// however short its text.
TEST(WindowManager, GivesAMessageBoxATitleAndACloseBoxWithRoomForTheTitle) {
  ASSERT_NE(Connection(), nullptr) << "not on X11";
  const std::vector<uint32_t> kHints = {kHasFunctions | kHasDecorations, kFuncMove | kFuncClose,
                                        kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
  const std::set<std::string> kAllowed = {"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_CLOSE"};
  QFont titleFont = QApplication::font();
  titleFont.setBold(true);
  const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(QStringLiteral("提示"));
  const char* const texts[] = {"登陆成功！", "好", "请先在登录窗口中登录QQ，再开始处理入群申请。"};
  QtToolkit toolkit;
  for (const char* text : texts) {
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr) << text << ": no message box";
      const xcb_window_t id = box->winId();
      int room = 0;
      const bool shown = WaitUntil([&] {
        room = TitleRoom(id);
        return !AllowedActions(id).empty() && room >= titleWidth;
      });
      EXPECT_TRUE(shown) << text << ": " << room << " pixels for a title " << titleWidth
                         << " wide, in a box " << box->frameGeometry().width() << " wide";
      EXPECT_EQ(Property(id, "_MOTIF_WM_HINTS"), kHints) << text;
      const std::set<std::string> allowed = AllowedActions(id);
      for (const std::string& action : kAllowed) {
        EXPECT_TRUE(allowed.count(action)) << text << ": does not allow " << action;
      }
      for (const std::string& action : kRefused) {
        EXPECT_FALSE(allowed.count(action)) << text << ": allows " << action;
      }
      toolkit.CloseAll();
    });
    toolkit.ShowMessage(Gbk(text));
  }
}

}  // namespace
}  // namespace lumirack
