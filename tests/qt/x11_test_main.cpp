// The Qt backend on X11 under a window manager: the run gets an Xvfb display and openbox of its
// own, and one QApplication on the xcb platform; both stop when the tests are done.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <string>

#include "managed_display.h"
#include "ui/qt/qt_toolkit.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  lumirack::testing_support::ManagedDisplay display;
  std::string error;
  if (!display.Start(&error)) {
    std::fprintf(stderr, "no X display for the tests: %s\n", error.c_str());
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  lumirack::PrepareQtEnvironment();
  int rc = 0;
  {
    QApplication app(argc, argv);  // gone before the server is
    rc = RUN_ALL_TESTS();
  }
  display.Stop();
  return rc;
}
