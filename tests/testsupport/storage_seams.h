#pragma once

// The storage layer's seams: the data folder, whether the program's folder may be it, and the
// clock.

#include <filesystem>
#include <optional>

#include "storage/data_dir.h"
#include "storage/date_time.h"
#include "testsupport/support_seams.h"

namespace lumirack::testing {

// The data folder a test writes to; the program's own rule (and a portable copy's folder
// allowed) afterwards.
class DataFolderSeam {
 public:
  DataFolderSeam() = default;
  ~DataFolderSeam() {
    SetDataDirectory(std::nullopt);
    lumirack::SetProgramFolderAsDataFolder(true);
  }
  DataFolderSeam(const DataFolderSeam&) = delete;
  DataFolderSeam& operator=(const DataFolderSeam&) = delete;

  // nullopt: the program's own rule.
  void SetDataFolder(std::optional<std::filesystem::path> folder) {
    SetDataDirectory(std::move(folder));
  }
  void SetProgramFolderAsDataFolder(bool allowed) {
    lumirack::SetProgramFolderAsDataFolder(allowed);
  }
};

// A fixed "now" and clock form while the test wants one; the system's clock afterwards.
class ClockSeam : private DateTimeSource {
 public:
  ClockSeam() = default;
  ~ClockSeam() override { SetDateTimeSource(nullptr); }
  ClockSeam(const ClockSeam&) = delete;
  ClockSeam& operator=(const ClockSeam&) = delete;

  void SetClock(CalendarTime now, bool hours24 = true) {
    now_ = now;
    hours24_ = hours24;
    SetDateTimeSource(this);
  }

 private:
  CalendarTime Now() const override { return now_; }
  bool Uses24HourClock() const override { return hours24_; }

  CalendarTime now_{};
  bool hours24_ = true;
};

using StorageSeams = SeamGuard<HttpLimitsSeam, DataFolderSeam, ClockSeam>;

}  // namespace lumirack::testing
