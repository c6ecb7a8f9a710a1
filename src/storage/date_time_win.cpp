#include <windows.h>

#include <ctime>

#include "storage/date_time.h"

namespace lumirack {

CalendarTime LocalCalendar(std::time_t moment) {
  std::tm local{};
  localtime_s(&local, &moment);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool LocaleUses24HourClock() {
  // "1" for a 24-hour clock, "0" for 12 hours; the user's own choice in the regional settings.
  wchar_t value[4] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, value, 4) == 0) return true;
  return value[0] == L'1';
}

}  // namespace lumirack
