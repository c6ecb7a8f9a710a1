#include <langinfo.h>

#include <clocale>
#include <ctime>
#include <string>

#include "storage/date_time.h"

namespace lumirack {

CalendarTime LocalCalendar(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool LocaleUses24HourClock() {
  const char* previous = std::setlocale(LC_TIME, nullptr);
  const std::string saved = previous ? previous : "C";
  std::setlocale(LC_TIME, "");
  // Copied before the locale is restored: the restore may free the text.
  const std::string timeFormat = nl_langinfo(T_FMT);
  std::setlocale(LC_TIME, saved.c_str());
  return TimeFormatIs24Hour(timeFormat);
}

}  // namespace lumirack
