#pragma once

// An X display of the test's own: Xvfb on a display number it finds free, with openbox managing
// it. Both stop with the object, and with the test process if that dies first.

#include <sys/types.h>

#include <string>

namespace lumirack::testing_support {

class ManagedDisplay {
 public:
  ManagedDisplay() = default;
  ManagedDisplay(const ManagedDisplay&) = delete;
  ManagedDisplay& operator=(const ManagedDisplay&) = delete;
  ~ManagedDisplay();

  // Starts the server and the window manager and returns once the manager has taken the screen;
  // on failure stops whatever did start and says why.
  bool Start(std::string* error);
  void Stop();

  // ":N", for DISPLAY.
  const std::string& Name() const { return name_; }

 private:
  pid_t server_ = -1;
  pid_t manager_ = -1;
  std::string name_;
};

}  // namespace lumirack::testing_support
