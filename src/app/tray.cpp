#include "app/tray.h"

#include <QAction>
#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <string>

#include "app/record_export.h"
#include "monitor/settings_dialog.h"
#include "storage/own_settings.h"
#include "support/charset.h"
#include "support/texts.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace lumirack {
namespace {

QString Q(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// GBK lines joined by CR LF, as Qt shows lines.
QString Lines(const Text& gbk) {
  return QString::fromStdString(AnsiToUtf8(gbk))
      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Drawn here rather than loaded, so the tray needs no file of the installation.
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

QIcon IconFor(const RunStatus& status) {
  if (status.health.state == PollState::kFailing) return Disc(QColor(0xd0, 0x30, 0x30));
  if (status.polling && status.health.state == PollState::kWorking) {
    return Disc(QColor(0x2e, 0xa0, 0x44));
  }
  return Disc(QColor(0x9a, 0x9a, 0x9a));
}

}  // namespace

Tray::Tray(QtToolkit& ui, std::filesystem::path dataDir)
    : ui_(ui),
      dataDir_(std::move(dataDir)),
      menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>()) {
  show_ = menu_->addAction(Q(texts::kShowWindow), [this] { ShowWindow(); });
  export_ = menu_->addAction(Q(texts::kExportRecord), [this] { Export(); });
  notifications_ = menu_->addAction(Q(texts::kNotifications));
  notifications_->setCheckable(true);
  notifications_->setChecked(LoadOwnSettings(dataDir_).notifications);
  // The other switches in the file stay as they are.
  QObject::connect(notifications_, &QAction::toggled, this, [this](bool on) {
    OwnSettings settings = LoadOwnSettings(dataDir_);
    settings.notifications = on;
    SaveOwnSettings(dataDir_, settings);
  });
  settings_ = menu_->addAction(Q(texts::kSettingsEntry), [this] { OpenSettings(); });
  // The settings dialog turns notifications on and off too.
  QObject::connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
    const QSignalBlocker quiet(notifications_);
    notifications_->setChecked(LoadOwnSettings(dataDir_).notifications);
  });
  menu_->addSeparator();
  // As the close box does: the closing handler saves the profile and the run log.
  quit_ = menu_->addAction(Q(texts::kQuit), [this] { ui_.CloseAll(); });
  icon_->setContextMenu(menu_.get());
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger) ShowWindow();
                   });
  SetRunObserver(this);
  Changed(CurrentRunStatus());
}

Tray::~Tray() { SetRunObserver(nullptr); }

void Tray::Changed(const RunStatus& status) {
  icon_->setIcon(IconFor(status));
  icon_->setToolTip(Lines(RunSummary(status)));
  icon_->setVisible(status.windowOpen);
}

void Tray::FailingStarted(const RunStatus& status) { Notify(Lines(FailingNotice(status)), true); }

void Tray::FailingEnded(const RunStatus&) { Notify(Lines(RecoveredNotice()), false); }

void Tray::Notify(const QString& text, bool warning) {
  // The file decides: the settings dialog may have changed it since the menu was last shown.
  if (!LoadOwnSettings(dataDir_).notifications) return;
  ++sent_;
  icon_->showMessage(QStringLiteral("Lumirack"), text,
                     warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

void Tray::ShowWindow() {
  QtWindow* window = ui_.Find("MonitorWindow");
  if (!window) return;
  window->showNormal();
  window->raise();
  window->activateWindow();
}

void Tray::OpenSettings() {
  // One dialog at a time: an open one is brought to the front instead.
  for (const char* modal : {"SettingsDialog", "FrequencyDialog"}) {
    if (QtWindow* open = ui_.Find(modal)) {
      open->raise();
      open->activateWindow();
      return;
    }
  }
  ShowWindow();
  OpenSettingsDialog(ui_);
}

void Tray::Export() {
  const QString file = QFileDialog::getSaveFileName(
      nullptr, Q(texts::kExportCaption), QDir::home().filePath(QStringLiteral("lumirack.csv")),
      Q(texts::kExportFilter));
  if (file.isEmpty()) return;
  const ExportResult exported = ExportRecord(dataDir_, file.toStdString());
  Text message = Gbk(exported.written ? texts::kExportDone : texts::kExportFailed) + "\r\n" +
                 Utf8ToAnsi(file.toStdString());
  if (exported.written && !exported.skipped.empty()) {
    message += "\r\n" + Gbk(texts::kExportSkipped);
    for (const std::filesystem::path& skipped : exported.skipped) {
      message += "\r\n" + Utf8ToAnsi(skipped.string());
    }
  }
  ui_.ShowMessage(message);
}

std::unique_ptr<Tray> MakeTray(QtToolkit& ui, std::filesystem::path dataDir) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
  return std::make_unique<Tray>(ui, std::move(dataDir));
}

}  // namespace lumirack
