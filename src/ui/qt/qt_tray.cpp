/*
 * Puts the tray interface on Qt: a QMenu and a QSystemTrayIcon using it as context menu, with the
 * icons drawn as discs at run time. SetMenu rebuilds the menu together with actions_, which
 * SetChecked, IsChecked and Action index into, separators included. The signal handlers connected
 * in the constructor read showing_ and activated_ only when they fire, so these may be set later.
 */
#include "ui/qt/qt_tray.h"

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <utility>

#include "ui/qt/text_bridge.h"

namespace lumirack {
namespace {

// A 52-pixel disc at a 6-pixel margin of a transparent 64-pixel square, outlined 4 pixels wide in
// a darker shade of the same colour.
QIcon Disc(const QColor& colour) {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour.darker(140), 4));
  painter.setBrush(colour);
  painter.drawEllipse(6, 6, 52, 52);
  return QIcon(pixmap);
}

QIcon IconFor(TrayState state) {
  switch (state) {
    case TrayState::kFailing:
      return Disc(QColor(0xd0, 0x30, 0x30));
    case TrayState::kWorking:
      return Disc(QColor(0x2e, 0xa0, 0x44));
    case TrayState::kIdle:
      break;
  }
  // kIdle, and any value the switch does not name, falls through to grey.
  return Disc(QColor(0x9a, 0x9a, 0x9a));
}

}  // namespace

QtTrayIcon::QtTrayIcon()
    : menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>()) {
  icon_->setContextMenu(menu_.get());
  icon_->setIcon(IconFor(TrayState::kIdle));
  QObject::connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
    if (showing_) showing_();
  });
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     // Other activations, such as the context click that opens the menu, run
                     // nothing.
                     if (reason == QSystemTrayIcon::Trigger && activated_) activated_();
                   });
}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::SetState(TrayState state) { icon_->setIcon(IconFor(state)); }

void QtTrayIcon::SetToolTip(const Text& text) { icon_->setToolTip(ToBoxText(text)); }

void QtTrayIcon::SetVisible(bool visible) { icon_->setVisible(visible); }

bool QtTrayIcon::IsVisible() const { return icon_->isVisible(); }

void QtTrayIcon::SetMenu(std::vector<TrayMenuItem> items) {
  menu_->clear();
  // The cleared menu deletes the actions it owned, so the old pointers must go with it.
  actions_.clear();
  for (TrayMenuItem& item : items) {
    if (item.caption.empty()) {
      // Separators keep a slot so that indices follow menu positions: for A, separator, B, entry B
      // is index 2.
      actions_.push_back(menu_->addSeparator());
      continue;
    }
    QAction* action = menu_->addAction(QString::fromStdString(item.caption));
    action->setCheckable(item.checkable);
    // The mark is set before toggled is connected, so an entry that starts checked does not run
    // its callback.
    action->setChecked(item.checked);
    // A check entry runs on toggled, so that setChecked from a test or a click alike runs it.
    if (item.checkable) {
      QObject::connect(action, &QAction::toggled, this, [chosen = std::move(item.chosen)](bool) {
        if (chosen) chosen();
      });
    } else {
      QObject::connect(action, &QAction::triggered, this, [chosen = std::move(item.chosen)] {
        if (chosen) chosen();
      });
    }
    actions_.push_back(action);
  }
}

void QtTrayIcon::SetChecked(std::size_t item, bool checked) {
  QAction* action = Action(item);
  if (!action) return;
  // Blocking the action's signals keeps toggled from running the entry's callback.
  const QSignalBlocker quiet(action);
  action->setChecked(checked);
}

bool QtTrayIcon::IsChecked(std::size_t item) const {
  const QAction* action = Action(item);
  return action && action->isChecked();
}

void QtTrayIcon::SetMenuShowing(std::function<void()> showing) { showing_ = std::move(showing); }

void QtTrayIcon::SetActivated(std::function<void()> activated) {
  activated_ = std::move(activated);
}

void QtTrayIcon::Notify(const Text& title, const Text& text, bool warning) {
  icon_->showMessage(ToBoxText(title), ToBoxText(text),
                     warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

QAction* QtTrayIcon::Action(std::size_t item) const {
  return item < actions_.size() ? actions_[item] : nullptr;
}

}  // namespace lumirack
