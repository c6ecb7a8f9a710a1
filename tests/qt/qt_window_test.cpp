#include "ui/qt/qt_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <string>
#include <vector>

#include "qt_wait.h"
#include "support/charset.h"
#include "ui/qt/controls.h"
#include "ui/qt/qt_toolkit.h"

namespace lumirack {
namespace {

using testing_support::WaitUntil;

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
// multi-line box with a scroll bar as narrow as the list boxes, a button and a timer.
WindowDef TestWindow() {
  WindowDef def;
  def.id = "TestWindow";
  def.title = "监控频率 - 填写0为取消执行";
  def.width = 262;
  def.height = 300;
  def.closeBox = false;
  def.minimizeBox = false;
  def.controls = {
      Simple(ControlKind::kLabel, "透明标签1", "监控频率：", 8, 8, 56, 24),
      Edit("编辑框频率", 72, 8, 104, 24, false, true),
      Edit("编辑框问题", 72, 40, 104, 24),
      Edit("编辑框黑名单", 8, 72, 112, 200, true),
      Simple(ControlKind::kButton, "按钮1", "确定", 208, 8, 40, 24),
      Simple(ControlKind::kHyperlink, "超级链接框1", "帮助", 144, 40, 48, 24),
      Simple(ControlKind::kTimer, "时钟1", "", 0, 0, 0, 0),
  };
  return def;
}

// The poll row of the monitor window: Start, the red count between, Stop.
WindowDef PollRowWindow() {
  WindowDef def;
  def.id = "PollRow";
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

class QtWindowTest : public ::testing::Test {
 protected:
  QtWindow* LoadShown(WindowDef def) {
    auto* window = static_cast<QtWindow*>(toolkit_.Load(def, false));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 5000));
    return window;
  }
  template <typename T>
  T* Widget(QtWindow* window, const char* name) {
    return qobject_cast<T*>(window->Control(name));
  }

  QtToolkit toolkit_;
};

TEST_F(QtWindowTest, BuildsTheWindowFromItsDefinition) {
  QtWindow* window = LoadShown(TestWindow());

  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("监控频率 - 填写0为取消执行"));
  // Offscreen there is no frame: the client area is the outer size, and the size is fixed.
  EXPECT_EQ(window->frameGeometry().size(), QSize(262, 300));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((window->frameGeometry().center() - area.center()).manhattanLength(), 2);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

  EXPECT_EQ(window->Control("编辑框频率")->geometry(), QRect(72, 8, 104, 24));
  EXPECT_EQ(window->GetText("透明标签1"), Gbk("监控频率："));
  EXPECT_EQ(window->GetText("按钮1"), Gbk("确定"));
  EXPECT_EQ(window->GetText("无此控件"), "");
  EXPECT_EQ(window->LineCount("编辑框黑名单"), 1);  // an empty box shows one line
}

TEST_F(QtWindowTest, TitleCrossesInGbk) {
  QtWindow* window = LoadShown(TestWindow());
  EXPECT_EQ(window->Title(),
            "\xBC\xE0\xBF\xD8\xC6\xB5\xC2\xCA - \xCC\xEE\xD0\xB4"
            "0"
            "\xCE\xAA\xC8\xA1\xCF\xFB\xD6\xB4\xD0\xD0");
  window->SetTitle("Lumirack - \xCE\xDE\xB7\xA8");  // 无法
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Lumirack - 无法"));
  EXPECT_EQ(window->Title(), "Lumirack - \xCE\xDE\xB7\xA8");
}

TEST_F(QtWindowTest, WideCaptionWidensIntoTheFreeSpaceOfItsRow) {
  QtWindow* window = LoadShown(TestWindow());
  auto* caption = Widget<FittedLabel>(window, "透明标签1");  // 56 wide, the box at 72
  ASSERT_GT(caption->sizeHint().width(), 56);
  EXPECT_EQ(caption->x(), 8);
  EXPECT_LE(caption->geometry().right(), 71);
  EXPECT_EQ(caption->ShownCaption().text.toStdString(), "监控频率：");
  EXPECT_EQ(caption->ShownCaption().pixelSize, 12);
}

// However far the count grows, its label never covers Stop, and the count stays readable as long
// as it can.
TEST_F(QtWindowTest, CountNeverCoversTheButtonsBesideIt) {
  WindowDef def = PollRowWindow();
  int stops = 0;
  def.handlers[{"按钮2", Event::kClicked}] = [&](Window&) { ++stops; };
  QtWindow* window = LoadShown(def);
  auto* count = Widget<FittedLabel>(window, "透明标签4");
  const QRect stop(136, 208, 64, 32);
  const QPoint points[] = {stop.topLeft() + QPoint(1, 1), stop.topRight() + QPoint(-1, 1),
                           stop.bottomLeft() + QPoint(1, -1), stop.bottomRight() + QPoint(-1, -1),
                           stop.center()};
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
    const Text caption = Gbk("次数：") + c.count;
    window->SetText("透明标签4", caption);
    EXPECT_EQ(window->GetText("透明标签4"), caption) << c.name;
    for (const char* other : {"按钮1", "按钮2"}) {
      EXPECT_FALSE(count->geometry().intersects(window->Control(other)->geometry()))
          << c.name << " covers " << other;
    }
    for (const QPoint& p : points) {
      QWidget* under = window->childAt(p);
      ASSERT_NE(under, nullptr) << c.name;
      const int before = stops;
      QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, p));
      EXPECT_EQ(stops, before + 1) << c.name << " at " << p.x() << "," << p.y();
    }
    const FittedLabel::Shown shown = count->ShownCaption();
    if (c.whole) {
      EXPECT_EQ(shown.text.toStdString(), count->text().toStdString()) << c.name;
    } else {
      // Cut off, with the whole count as the tool tip.
      EXPECT_TRUE(shown.text.startsWith(QString::fromUtf8("次数：21"))) << c.name;
      EXPECT_TRUE(shown.text.endsWith(QChar(0x2026))) << c.name;
      QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), count->mapToGlobal(QPoint(2, 2)));
      QApplication::sendEvent(count, &hover);
      EXPECT_EQ(QToolTip::text().toStdString(), count->text().toStdString()) << c.name;
      QToolTip::hideText();
    }
  }
}

TEST_F(QtWindowTest, IntegerBoxDropsTypedCharactersButNotPastedOnes) {
  QtWindow* window = LoadShown(TestWindow());
  auto* integer = Widget<QLineEdit>(window, "编辑框频率");
  auto* plain = Widget<QLineEdit>(window, "编辑框问题");

  integer->setFocus();
  QTest::keyClicks(integer, "12a-b 3.");
  EXPECT_EQ(window->GetText("编辑框频率"), "12-3");
  QTest::keyClick(integer, Qt::Key_Backspace);  // control keys still work
  EXPECT_EQ(window->GetText("编辑框频率"), "12-");

  integer->clear();
  QGuiApplication::clipboard()->setText("12abc");
  QTest::keyClick(integer, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "12abc");
  EXPECT_EQ(window->GetText("编辑框频率"), "12abc");

  QTest::keyClicks(plain, "1a-");
  EXPECT_EQ(window->GetText("编辑框问题"), "1a-");
}

// A line wider than the box is broken where it meets the edge, each part a line of its own.
TEST_F(QtWindowTest, MultiLineBoxCountsTheLinesItShows) {
  QtWindow* window = LoadShown(TestWindow());
  const Text longLine(60, '7');  // wider than the box: broken where it meets the edge
  window->SetText("编辑框黑名单", "1\r\n" + longLine + "\r\n2");
  const int n = window->LineCount("编辑框黑名单");
  ASSERT_GE(n, 4);
  Text joined;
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

  window->SetText("编辑框黑名单", Gbk("甲乙\r\n丙"));
  EXPECT_EQ(window->LineText("编辑框黑名单", 0), Gbk("甲乙"));
}

TEST_F(QtWindowTest, AppendGoesToTheEndAndCannotBeUndone) {
  QtWindow* window = LoadShown(TestWindow());
  auto* box = Widget<QPlainTextEdit>(window, "编辑框黑名单");
  box->setFocus();
  QTest::keyClicks(box, "typed");
  QTextCursor start = box->textCursor();
  start.movePosition(QTextCursor::Start);
  box->setTextCursor(start);  // the caret away from the end

  window->AppendText("编辑框黑名单", Gbk("\r\n同意QQ：1\r\n"));
  EXPECT_EQ(window->GetText("编辑框黑名单"), Gbk("typed\r\n同意QQ：1\r\n"));
  EXPECT_EQ(box->textCursor().position(), box->document()->characterCount() - 1);

  box->undo();
  EXPECT_EQ(window->GetText("编辑框黑名单"), Gbk("typed\r\n同意QQ：1\r\n"));

  for (int i = 0; i < 40; ++i) window->AppendText("编辑框黑名单", "line\r\n");
  QCoreApplication::processEvents();
  EXPECT_GT(box->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect()));  // the end is in view
}

TEST_F(QtWindowTest, EnterPressesNoButton) {
  WindowDef def = TestWindow();
  int clicks = 0;
  def.handlers[{"按钮1", Event::kClicked}] = [&](Window&) { ++clicks; };
  QtWindow* window = LoadShown(def);
  auto* button = Widget<QPushButton>(window, "按钮1");
  EXPECT_FALSE(button->autoDefault());
  EXPECT_FALSE(button->isDefault());

  for (const char* focus : {"编辑框频率", "按钮1"}) {
    window->Control(focus)->setFocus();
    QTest::keyClick(window->Control(focus), Qt::Key_Return);
    QTest::keyClick(window->Control(focus), Qt::Key_Enter);
  }
  EXPECT_EQ(clicks, 0);
  QTest::keyClick(button, Qt::Key_Space);  // the button itself works
  EXPECT_EQ(clicks, 1);
}

TEST_F(QtWindowTest, HyperlinkReactsToALeftPressOnly) {
  WindowDef def = TestWindow();
  int presses = 0;
  def.handlers[{"超级链接框1", Event::kPressed}] = [&](Window&) { ++presses; };
  QtWindow* window = LoadShown(def);
  QWidget* link = window->Control("超级链接框1");
  QTest::mousePress(link, Qt::RightButton);
  QTest::mouseRelease(link, Qt::RightButton);
  EXPECT_EQ(presses, 0);
  QTest::mousePress(link, Qt::LeftButton);  // the press itself, no release needed
  EXPECT_EQ(presses, 1);
  QTest::mouseRelease(link, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
}

// A check box starts unchecked; the user's click changes it before its handler runs, a handler
// setting it runs nothing, and its text is its caption.
TEST_F(QtWindowTest, CheckBoxTellsItsStateAndOnlyTheUserClicksIt) {
  WindowDef def = TestWindow();
  def.controls.push_back(Simple(ControlKind::kCheckBox, "选择框1", "桌面通知", 8, 276, 120, 20));
  std::vector<bool> seen;
  def.handlers[{"选择框1", Event::kClicked}] = [&](Window& w) {
    seen.push_back(w.IsChecked("选择框1"));
  };
  QtWindow* window = LoadShown(def);
  EXPECT_FALSE(window->IsChecked("选择框1"));
  EXPECT_EQ(window->GetText("选择框1"), Gbk("桌面通知"));
  window->SetChecked("选择框1", true);
  EXPECT_TRUE(window->IsChecked("选择框1"));
  EXPECT_TRUE(seen.empty());
  QTest::mouseClick(window->Control("选择框1"), Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(seen, std::vector<bool>{false});
  QTest::keyClick(window->Control("选择框1"), Qt::Key_Space);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  EXPECT_FALSE(window->IsChecked("按钮1"));
  window->SetChecked("按钮1", true);  // no check box: nothing happens
  EXPECT_FALSE(window->IsChecked("按钮1"));
}

// The end of the run closes every window while a handler waits in a nested loop: the handler's
// window has run its closing handler but stays until the handler returns, which then sees it
// closed and leaves it alone.
TEST_F(QtWindowTest, AWindowClosedDuringItsHandlersWaitStaysUntilTheHandlerReturns) {
  struct Case {
    const char* name;
    std::function<void(Window&)> wait;
  };
  const Case cases[] = {
      {"modal window", [](Window& w) { w.Ui().Load(TestWindow(), true); }},
      {"message box", [](Window& w) { w.Ui().ShowMessage(Gbk("成功停止！")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowDef def = PollRowWindow();
    std::vector<std::string> events;
    def.handlers[{"按钮1", Event::kClicked}] = [&](Window& w) {
      QPointer<QtWindow> self(static_cast<QtWindow*>(&w));
      c.wait(w);
      if (!self) {
        events.push_back("gone under its handler");
        return;
      }
      events.push_back(w.Closed() ? "resumed closed" : "resumed open");
    };
    def.handlers[{"", Event::kClosing}] = [&](Window&) { events.push_back("closing"); };
    QPointer<QtWindow> window = LoadShown(def);
    QTimer::singleShot(50, [&] { toolkit_.CloseAll(); });
    QTest::mouseClick(window->Control("按钮1"), Qt::LeftButton);
    EXPECT_EQ(events, (std::vector<std::string>{"closing", "resumed closed"}));
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
    EXPECT_TRUE(toolkit_.Windows().empty());
  }
}

}  // namespace
}  // namespace lumirack
