#include "app/desktop_identity.h"

#include <QGuiApplication>
#include <QIcon>
#include <QSize>
#include <QString>
#include <QtGlobal>

namespace lumirack {

void SetDesktopIdentity() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/%1x%1/lumirack.png").arg(size), QSize(size, size));
  }
  QGuiApplication::setWindowIcon(icon);
  // Wayland desktops match a window to its menu entry by this name; X11 ones by WM_CLASS, whose
  // instance part Qt takes from RESOURCE_NAME, else from the executable's name, so that
  // lumirack-login's window goes with the entry (StartupWMClass=lumirack) too.
  QGuiApplication::setDesktopFileName(QStringLiteral(LUMIRACK_APP_ID));
  if (!qEnvironmentVariableIsSet("RESOURCE_NAME")) qputenv("RESOURCE_NAME", "lumirack");
}

}  // namespace lumirack
