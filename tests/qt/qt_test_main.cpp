// The Qt tests run offscreen, without the browser sandbox (they run as root), in one QApplication.

#include <gtest/gtest.h>

#include <QApplication>

#ifdef LUMIRACK_TEST_BROWSER
#include "ui/qt/browser.h"
#else
#include "ui/qt/qt_toolkit.h"
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#ifdef LUMIRACK_TEST_BROWSER
  lumirack::PrepareBrowserEnvironment();
#else
  lumirack::PrepareQtEnvironment();
#endif
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
