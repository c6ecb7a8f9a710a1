#include "ui/qt/qt_window.h"

#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "support/charset.h"
#include "ui/qt/browser_control.h"
#include "ui/qt/controls.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/text_bridge.h"
#include "ui/toolkit_rules.h"

namespace lumirack {
namespace {

Qt::WindowFlags FlagsFor(const WindowDef& def) {
  Qt::WindowFlags flags =
      Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
  if (def.closeBox) flags |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
  if (def.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

// Inactive selections are not shown, as in a box that hides its selection without focus.
void HideInactiveSelection(QWidget* box) {
  QPalette p = box->palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             p.color(QPalette::Inactive, QPalette::Text));
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  box->setPalette(p);
}

// The program's own texts go in as they are: only what the user pastes loses its later lines.
void SetLineText(QLineEdit* line, const QString& text) {
  const QValidator* validator = line->validator();
  line->setValidator(nullptr);
  line->setText(text);
  line->setValidator(validator);
}

}  // namespace

// Qt's own hints always allow resizing, and for a title bar without boxes they leave the
// decorations to the manager, which then shows all its boxes.
void SetTitleBarBoxes(QWidget& window, bool closeBox, bool minimizeBox) {
  // The offscreen platform may answer for X11 too, with no xcb connection to write to.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  enum : uint32_t {
    kHasFunctions = 1 << 0,
    kHasDecorations = 1 << 1,
    kFuncMove = 1 << 2,
    kFuncMinimize = 1 << 3,
    kFuncClose = 1 << 5,
    kDecorBorder = 1 << 1,
    kDecorTitle = 1 << 3,
    kDecorMenu = 1 << 4,
    kDecorMinimize = 1 << 5,
  };
  uint32_t functions = kFuncMove, decorations = kDecorBorder | kDecorTitle;
  if (closeBox) {
    functions |= kFuncClose;
    decorations |= kDecorMenu;
  }
  if (minimizeBox) {
    functions |= kFuncMinimize;
    decorations |= kDecorMinimize;
  }
  const uint32_t hints[5] = {kHasFunctions | kHasDecorations, functions, decorations, 0, 0};

  xcb_connection_t* c = x11->connection();
  static constexpr char kName[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
  if (!atom) return;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      atom->atom, atom->atom, 32, 5, hints);
  xcb_flush(c);
  std::free(atom);
}

QtWindow::QtWindow(const WindowDef& def, QtToolkit& toolkit)
    : QWidget(nullptr, FlagsFor(def)), def_(def), toolkit_(toolkit) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QString::fromUtf8(def_.title));
  // The definitions were laid out for the 12-pixel system font; a larger one would not fit.
  QFont small = font();
  small.setPixelSize(12);
  setFont(small);
  setFixedSize(def_.width, def_.height);
  for (const ControlDef& control : def_.controls) CreateControl(control);
  // Once every control has its place: a caption may widen only where none is.
  for (const ControlDef& control : def_.controls) {
    if (auto* label = qobject_cast<QLabel*>(Control(control.name))) FitLabel(label, control);
  }

  // Esc closes the window as its close box does, whichever control has the focus.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] { close(); });

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(def_.width / 2, def_.height / 2));
  }
}

QtWindow::~QtWindow() { toolkit_.WindowGone(this); }

const std::string& QtWindow::Id() const { return def_.id; }

Toolkit& QtWindow::Ui() const { return toolkit_; }

void QtWindow::SetTitle(const Text& title) { setWindowTitle(ToQString(title)); }

Text QtWindow::Title() const { return FromQString(windowTitle()); }

void QtWindow::CreateControl(const ControlDef& c) {
  const std::string name = c.name;
  QWidget* widget = nullptr;
  switch (c.kind) {
    case ControlKind::kLabel: {
      auto* label = new FittedLabel(ToBoxText(Gbk(c.content)), this);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      if (c.red) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(p);
      }
      widget = label;
      break;
    }
    case ControlKind::kHyperlink:
      widget = new HyperlinkLabel(QString::fromUtf8(c.content), this,
                                  [this, name] { RunHandler(name, Event::kPressed); });
      break;
    case ControlKind::kButton: {
      auto* button = new QPushButton(QString::fromUtf8(c.content), this);
      button->setAutoDefault(false);
      button->setDefault(false);
      connect(button, &QPushButton::clicked, this,
              [this, name] { RunHandler(name, Event::kClicked); });
      widget = button;
      break;
    }
    case ControlKind::kCheckBox: {
      auto* box = new QCheckBox(QString::fromUtf8(c.content), this);
      // Only the user's clicks: SetChecked runs no handler.
      connect(box, &QCheckBox::clicked, this, [this, name] { RunHandler(name, Event::kClicked); });
      widget = box;
      break;
    }
    case ControlKind::kEdit:
      if (c.multiLine) {
        auto* box = new QPlainTextEdit(this);
        box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(c.verticalScrollBar ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
        box->setTabChangesFocus(true);
        box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        box->setPlainText(ToBoxText(Gbk(c.content)));
        widget = box;
      } else {
        auto* line = new QLineEdit(QString::fromUtf8(c.content), this);
        line->setMaxLength(std::numeric_limits<int>::max());
        line->setValidator(new FirstLineOnly(line));
        if (c.integerOnly) line->installEventFilter(new IntegerKeyFilter(line));
        widget = line;
      }
      HideInactiveSelection(widget);
      break;
    case ControlKind::kBrowser: {
      BrowserControl* browser = nullptr;
      if (toolkit_.browserMaker())
        browser = toolkit_.browserMaker()(this, QString::fromUtf8(c.content));
      if (browser) {
        browsers_[name] = browser;
        widget = browser->Widget();
      } else {
        widget = new QWidget(this);
      }
      break;
    }
    case ControlKind::kTimer: {
      auto* timer = new QTimer(this);
      timer->setTimerType(Qt::PreciseTimer);
      connect(timer, &QTimer::timeout, this, [this, name] { Tick(name); });
      timers_[name] = TimerSlot{timer, 0, false};
      return;
    }
  }
  widget->setGeometry(c.x, c.y, c.width, c.height);
  widget->setEnabled(c.enabled);
  controls_[name] = widget;
  if (qobject_cast<QLabel*>(widget)) widget->lower();  // under any control it may come near
}

// A caption wider than its defined box widens into the free stretch of its row: rightwards
// first, then leftwards, never over another control nor past the window's edge. What still does
// not fit, the label draws smaller or cut off. A label is never narrower than its defined box.
void QtWindow::FitLabel(QLabel* label, const ControlDef& c) {
  const QRect defined(c.x, c.y, c.width, c.height);
  int left = 0, right = width();
  for (const auto& [name, other] : controls_) {
    const QRect g = other->geometry();
    if (other == label || g.bottom() < defined.top() || g.top() > defined.bottom()) continue;
    if (g.left() >= defined.left()) {
      right = std::min(right, std::max(g.left(), defined.right() + 1));
    } else {
      left = std::max(left, std::min(g.right() + 1, defined.left()));
    }
  }
  const int needed = label->sizeHint().width();
  if (needed <= defined.width() || right - left <= defined.width()) {
    label->setGeometry(defined);
    return;
  }
  const int w = std::min(needed, right - left);
  label->setGeometry(std::min(defined.left(), right - w), defined.top(), w, defined.height());
}

QWidget* QtWindow::Control(std::string_view name) const {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : it->second;
}

QTimer* QtWindow::Timer(std::string_view name) const {
  auto it = timers_.find(name);
  return it == timers_.end() ? nullptr : it->second.timer;
}

QSize QtWindow::OuterSize() const { return {def_.width, def_.height}; }

Text QtWindow::GetText(std::string_view control) const {
  QWidget* w = Control(control);
  if (auto* box = qobject_cast<QPlainTextEdit*>(w)) return FromBoxText(box->toPlainText());
  if (auto* line = qobject_cast<QLineEdit*>(w)) return FromQString(line->text());
  if (auto* label = qobject_cast<QLabel*>(w)) return FromBoxText(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return FromQString(button->text());
  return {};
}

void QtWindow::SetText(std::string_view control, const Text& text) {
  QWidget* w = Control(control);
  if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
    box->setPlainText(ToBoxText(text));
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    SetLineText(line, ToQString(text));
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(ToBoxText(text));
    auto it = std::find_if(def_.controls.begin(), def_.controls.end(),
                           [&](const ControlDef& c) { return c.name == control; });
    if (it != def_.controls.end()) FitLabel(label, *it);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(ToQString(text));
  }
}

void QtWindow::SetEnabled(std::string_view control, bool enabled) {
  if (QWidget* w = Control(control)) w->setEnabled(enabled);
}

bool QtWindow::IsEnabled(std::string_view control) const {
  QWidget* w = Control(control);
  return w && w->isEnabled();
}

bool QtWindow::IsChecked(std::string_view box) const {
  auto* check = qobject_cast<QCheckBox*>(Control(box));
  return check && check->isChecked();
}

void QtWindow::SetChecked(std::string_view box, bool checked) {
  if (auto* check = qobject_cast<QCheckBox*>(Control(box))) check->setChecked(checked);
}

void QtWindow::SetTimerPeriod(std::string_view timer, int periodMs) {
  auto it = timers_.find(timer);
  if (it == timers_.end()) return;
  it->second.periodMs = TimerPeriodOf(periodMs);
  if (periodMs <= 0 || closing_) {
    it->second.timer->stop();
  } else {
    it->second.timer->start(periodMs);
  }
}

int QtWindow::TimerPeriod(std::string_view timer) const {
  auto it = timers_.find(timer);
  return it == timers_.end() ? 0 : it->second.periodMs;
}

void QtWindow::Tick(const std::string& name) {
  auto it = timers_.find(name);
  // Ticks that fall due while work runs aside are dropped; a tick never starts while the last one
  // of the same timer still runs (in a nested loop).
  if (it == timers_.end() || it->second.busy || closing_ || toolkit_.Aside()) return;
  it->second.busy = true;
  QPointer<QtWindow> self(this);
  RunHandler(name, Event::kTick);
  if (self) timers_[name].busy = false;
}

int QtWindow::LineCount(std::string_view box) const {
  QWidget* w = Control(box);
  if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) return ShownLineCount(multi);
  return qobject_cast<QLineEdit*>(w) ? 1 : 0;
}

Text QtWindow::LineText(std::string_view box, int index) const {
  QWidget* w = Control(box);
  if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) return FromQString(ShownLine(multi, index));
  if (auto* line = qobject_cast<QLineEdit*>(w))
    return index == 0 ? FromQString(line->text()) : Text{};
  return {};
}

void QtWindow::AppendText(std::string_view box, const Text& text) {
  QWidget* w = Control(box);
  if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
    QTextDocument* doc = multi->document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);  // the insertion leaves nothing to undo
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToBoxText(text));
    doc->setUndoRedoEnabled(undo);
    multi->setTextCursor(cursor);
    multi->ensureCursorVisible();
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    SetLineText(line, line->text() + ToQString(text));
    line->end(false);
  }
}

Text QtWindow::Location(std::string_view browser) const {
  auto it = browsers_.find(browser);
  return it == browsers_.end() ? Text{} : it->second->Location();
}

Text QtWindow::Cookie(std::string_view browser) const {
  auto it = browsers_.find(browser);
  return it == browsers_.end() ? Text{} : it->second->Cookie();
}

// A handler that waits in a nested loop (a modal window, a message box) may see its window
// closed there; the window stays until the handler returns, so the handler can ask Closed().
void QtWindow::RunHandler(const std::string& control, Event event) {
  const Handler* found = FindHandler(def_, control, event);
  if (!found) return;
  const Handler handler = *found;
  ++busy_;
  handler(*this);
  if (--busy_ > 0) return;
  if (finishWhenIdle_) {
    finishWhenIdle_ = false;
    QMetaObject::invokeMethod(this, &QtWindow::Finish, Qt::QueuedConnection);
  } else if (deleteWhenIdle_) {
    deleteLater();
  }
}

// Asked from a handler of this window, the destruction waits until that handler has returned,
// even when it goes on through a nested loop (a message box, a modal window) first.
void QtWindow::Destroy() {
  if (closing_) return;
  closing_ = true;
  if (busy_ > 0) {
    finishWhenIdle_ = true;
  } else {
    QMetaObject::invokeMethod(this, &QtWindow::Finish, Qt::QueuedConnection);
  }
}

void QtWindow::Finish() {
  for (auto& [name, slot] : timers_) slot.timer->stop();
  RunHandler("", Event::kClosing);
  hide();
  if (busy_ > 0) {
    deleteWhenIdle_ = true;
  } else {
    deleteLater();
  }
}

void QtWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (closing_) return;
  if (toolkit_.Aside()) {
    toolkit_.DeferClose(this);
    return;
  }
  closing_ = true;
  Finish();
}

void QtWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The native window exists by now but is not yet mapped: the manager reads the hints when it
  // takes the window.
  SetTitleBarBoxes(*this, def_.closeBox, def_.minimizeBox);
  if (!shownOnce_) {
    shownOnce_ = true;
    if (toolkit_.verbose()) {
      std::fprintf(stderr, "lumirack: shown %s at %lld\n", def_.id.c_str(),
                   static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    }
  }
  FitFrame();
}

void QtWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FitFrame();
}

// The defined size is the outer one; a window manager reports its frame only once the window is
// up, and the client area shrinks by it. Offscreen and without a window manager there is none.
void QtWindow::FitFrame() {
  const QRect frame = frameGeometry(), client = geometry();
  const QSize margins = frame.size() - client.size();
  const QSize wanted = OuterSize() - margins;
  if (wanted.isValid() && size() != wanted) setFixedSize(wanted);
  if (centred_ || margins.isNull()) return;
  // Once, when the frame is first known: centre the outer rectangle. Placed by its client
  // rectangle, since the frame position Qt keeps may still be the one from before the frame.
  centred_ = true;
  if (QScreen* s = screen()) {
    const QPoint outerTopLeft =
        s->availableGeometry().center() - QPoint(def_.width / 2, def_.height / 2);
    setGeometry(QRect(outerTopLeft + (client.topLeft() - frame.topLeft()), wanted));
  }
}

}  // namespace lumirack
