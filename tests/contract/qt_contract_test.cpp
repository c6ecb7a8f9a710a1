// The window contract on the Qt backend, offscreen: the user's doings as QTest's mouse and key
// events, the window manager's close request as a close event to the native window.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qt_wait.h"
#include "support/charset.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"
#include "window_contract.h"

namespace lumirack::contract {
namespace {

// GBK with CR LF to what a user types or pastes, and back, through the UTF-8 conversions rather
// than the backend's own.
QString Shown(const Text& gbk) { return QString::fromUtf8(AnsiToUtf8(gbk)); }

Text Read(const QString& text) {
  Text out;
  for (char c : Utf8ToAnsi(text.toUtf8().toStdString())) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class QtDriver {
 public:
  static constexpr bool kThreads = true;
  // Offscreen, input comes only from this thread; the X11 tests hold a click made meanwhile.
  static constexpr bool kInputWhileAside = false;

  ~QtDriver() {
    pollers_.clear();
    context_.disconnect();
    for (QtWindow* w : std::vector<QtWindow*>(ui_.Windows())) w->Destroy();
    testing_support::WaitUntil([&] { return ui_.Windows().empty(); }, 2000);
  }

  Toolkit& Ui() { return ui_; }
  Window* Show(const WindowDef& def) {
    auto* window = static_cast<QtWindow*>(ui_.Load(def, false));
    if (window) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 5000));
    }
    return window;
  }
  Window* Newest(std::string_view id) { return ui_.Find(id); }
  std::size_t WindowCount() { return ui_.Windows().size(); }

  void Type(Window& w, std::string_view box, const Text& text) {
    QWidget* widget = AtEnd(w, box);
    if (!widget) return;
    QString keys = Shown(text);
    keys.replace(QStringLiteral("\n"), QString());  // CR LF: one Enter
    for (QChar c : keys) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(widget, static_cast<char>(c.unicode()));
      } else {  // no key of its own, as an input method's keyboard gives it
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }
  void Paste(Window& w, std::string_view box, const Text& text) {
    QWidget* widget = AtEnd(w, box);
    if (!widget) return;
    QGuiApplication::clipboard()->setText(Shown(text));
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
  }
  void Click(Window& w, std::string_view control) {
    QWidget* widget = Of(w).Control(control);
    if (!widget) return;
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
  }
  void PressEsc(Window& w, std::string_view control) {
    QWidget* widget = Of(w).Control(control);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Escape);
  }
  // As the window manager asks: a close event to the native window.
  void PressCloseBox(Window& w) {
    QCloseEvent close;
    QCoreApplication::sendEvent(Of(w).windowHandle(), &close);
  }

  bool WaitUntil(const std::function<bool()>& done) { return testing_support::WaitUntil(done); }
  void Serve() { QTest::qWait(60); }

  void WhenModal(std::function<void(Window&)> action) {
    Poll([this, action = std::move(action)] {
      for (QtWindow* w : ui_.Windows()) {
        if (w->isModal() && w->isVisible()) {
          action(*w);
          return true;
        }
      }
      return false;
    });
  }
  void WhileBoxIsUp(std::function<void(const BoxSeen&)> action) {
    Poll([action = std::move(action)] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (!box || !box->isVisible()) continue;
        QPointer<QMessageBox> alive(box);
        action(BoxSeen{Read(box->text()), Read(box->windowTitle()),
                       static_cast<int>(box->buttons().size())});
        if (alive && alive->isVisible()) alive->button(QMessageBox::Ok)->click();
        return true;
      }
      return false;
    });
  }
  // Gone with the driver: an action left over must not run in the next test.
  void After(int ms, std::function<void()> action) {
    QTimer::singleShot(ms, &context_, std::move(action));
  }
  void ClickFromAnotherThread(Window&, std::string_view) {}
  // A close request arrives as no input does: queued for the window thread.
  void CloseBoxFromAnotherThread(Window& w) {
    QtWindow* window = &Of(w);
    QMetaObject::invokeMethod(
        window,
        [window] {
          QCloseEvent close;
          QCoreApplication::sendEvent(window->windowHandle(), &close);
        },
        Qt::QueuedConnection);
  }

 private:
  static QtWindow& Of(Window& w) { return static_cast<QtWindow&>(w); }

  // The box with the caret at its end, as a click there leaves it.
  static QWidget* AtEnd(Window& w, std::string_view box) {
    QWidget* widget = Of(w).Control(box);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) line->end(false);
    if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) multi->moveCursor(QTextCursor::End);
    return widget;
  }

  // Runs `step` from whatever loop runs, every 10 ms, until it returns true.
  void Poll(std::function<bool()> step) {
    auto timer = std::make_unique<QTimer>();
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, step = std::move(step)] {
      t->stop();
      if (!step()) t->start();
    });
    t->start(10);
    pollers_.push_back(std::move(timer));
  }

  QtToolkit ui_;
  std::vector<std::unique_ptr<QTimer>> pollers_;
  QObject context_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, WindowContract, QtDriver);

}  // namespace
}  // namespace lumirack::contract
