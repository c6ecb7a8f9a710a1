#include "ui/qt/qt_toolkit.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "support/texts.h"
#include "ui/qt/qt_window.h"
#include "ui/qt/text_bridge.h"

namespace lumirack {
namespace {

// A message box as a Windows one is: a title and a close box and nothing else, and wide enough
// for its title to show. Without its own hints a window manager adds a minimize and a maximize
// box, and a short message leaves the title no room between them at all.
class MessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  bool event(QEvent* e) override {
    const bool handled = QMessageBox::event(e);
    // QMessageBox sizes itself to its text when shown and again on each layout request.
    if (e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest) {
      if (e->type() == QEvent::Show) SetTitleBarBoxes(*this, true, false);
      if (width() < TitleWidth()) setFixedWidth(TitleWidth());
    }
    return handled;
  }

 private:
  // The title in the bold title font, with the boxes a window manager puts beside it: the window
  // icon, the close box and the minimize box some keep whatever the hints say, each about as
  // wide as the title bar is high (a line of the title font and its padding), and the frame's
  // own padding. QMessageBox allows 50 pixels, too few for three boxes.
  int TitleWidth() const {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    constexpr int kBoxes = 3, kBoxPadding = 8, kFramePadding = 16;
    return metrics.horizontalAdvance(windowTitle()) + kBoxes * (metrics.height() + kBoxPadding) +
           kFramePadding;
  }
};

}  // namespace

void PrepareQtEnvironment() {
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
}

void KeepQtQuiet() {
  static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
  qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) standard(type, context, text);
      });
}

QtToolkit::QtToolkit() { QGuiApplication::setQuitOnLastWindowClosed(false); }

QtToolkit::~QtToolkit() {
  // Windows still up when the toolkit goes (a test ending early) go with it, without handlers.
  std::vector<QtWindow*> left = windows_;
  windows_.clear();
  for (QtWindow* window : left) delete window;
}

Window* QtToolkit::Load(const WindowDef& def, bool modal) {
  auto* window = new QtWindow(def, *this);
  windows_.push_back(window);
  if (modal) window->setWindowModality(Qt::ApplicationModal);
  QPointer<QtWindow> alive(window);
  window->RunHandler("", Event::kCreated);
  if (!alive) return nullptr;
  window->show();
  if (!modal) return window;

  QEventLoop loop;
  QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
  if (alive) loop.exec();
  return nullptr;
}

void QtToolkit::ShowMessage(const Text& text) {
  if (messageHook_) {
    messageHook_(text);
    return;
  }
  MessageBox box(QMessageBox::NoIcon, QString::fromUtf8(texts::kNotice), ToBoxText(text),
                 QMessageBox::Ok);
  box.button(QMessageBox::Ok)
      ->setText(QString::fromUtf8(texts::kOk));  // as a Chinese system shows it
  box.setWindowModality(Qt::ApplicationModal);
  QPointer<QMessageBox> outer = std::exchange(messageBox_, &box);
  box.exec();
  messageBox_ = outer;
}

void QtToolkit::RunAside(const std::function<void()>& work) {
  if (aside_) {
    work();
    return;
  }
  aside_ = true;
  if (asideWatch_) asideWatch_(true);
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  // Input waits in the window system's queue and comes after, in order; painting and the window
  // manager's questions are answered now.
  while (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  aside_ = false;
  if (asideWatch_) asideWatch_(false);
  for (const QPointer<QtWindow>& window : std::exchange(deferredCloses_, {})) {
    if (window) QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
  }
}

void QtToolkit::DeferClose(QtWindow* window) {
  for (const QPointer<QtWindow>& waiting : deferredCloses_) {
    if (waiting == window) return;
  }
  deferredCloses_.emplace_back(window);
}

void QtToolkit::CloseAll() {
  if (messageBox_) messageBox_->reject();
  const std::vector<QtWindow*> open(windows_.rbegin(), windows_.rend());
  for (QtWindow* window : open) window->close();
}

int QtToolkit::Run() {
  if (windows_.empty()) return 0;
  running_ = true;
  const int rc = QApplication::exec();
  running_ = false;
  return rc;
}

void QtToolkit::SetMessageHook(std::function<void(const Text&)> hook) {
  messageHook_ = std::move(hook);
}

QtWindow* QtToolkit::Find(std::string_view id) const {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if ((*it)->Id() == id) return *it;
  }
  return nullptr;
}

void QtToolkit::WindowGone(QtWindow* window) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it == windows_.end()) return;
  windows_.erase(it);
  if (windows_.empty() && running_) QCoreApplication::exit(0);
}

}  // namespace lumirack
