/*
 * Builds date-time text and converts between OLE automation dates and calendar fields.
 * FormatDateTime takes its fields either from CalendarFromOleDate or from the current source's
 * Now, picks the pictures of a style with PicturesOf, keeps the ones the portion asks for, and
 * expands each with FormatPicture. The only shared state is currentSource: SetDateTimeSource swaps
 * it, and FormatDateTime and NowOleDate read it, so a test's source applies to both.
 */
#include "storage/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "support/charset.h"
#include "support/texts.h"

namespace lumirack {
namespace {

class SystemSource : public DateTimeSource {
 public:
  CalendarTime Now() const override { return LocalCalendar(std::time(nullptr)); }
  bool Uses24HourClock() const override { return LocaleUses24HourClock(); }
};

const SystemSource kSystemSource;
// Starts at the system source; a nullptr passed to SetDateTimeSource returns it here, so it is
// never null.
const DateTimeSource* currentSource = &kSystemSource;

struct Pictures {
  Text date, time, monthDay, hourMinute, minuteSecond;
};

// In styles 1 and 2 the date picture ends in a blank, so date and time join as "yyyy-MM-dd
// hh:mm:ss"; style 3 joins them with nothing between.
Pictures PicturesOf(int style) {
  switch (style) {
    case 1:
      return {"yyyy-MM-dd ", "hh:mm:ss", "MM-dd", "hh:mm", "mm:ss"};
    case 2:
      return {"yyyy/MM/dd ", "hh/mm/ss", "MM/dd", "hh/mm", "mm/ss"};
    case 3:
      return {"yyyyMMdd", "hhmmss", "MMdd", "hhmm", "mmss"};
    default:
      return {Gbk(texts::kDatePicture), Gbk(texts::kTimePicture), Gbk(texts::kMonthDayPicture),
              Gbk(texts::kHourMinutePicture), Gbk(texts::kMinuteSecondPicture)};
  }
}

// Pads with zeros only up to `digits` and never cuts: 7 with 2 gives "07", while 123 with 2 stays
// "123".
void AppendNumber(Text& out, int value, std::size_t digits) {
  std::string number = std::to_string(value);
  if (number.size() < digits) out.append(digits - number.size(), '0');
  out += number;
}

// Runs of y, M, d, h, H, m and s are fields (one letter: no leading zero; "yyyy" and longer: the
// four-digit year); every other character is copied. Date and time letters are taken in either
// picture, which the pictures of the table never mix up.
Text FormatPicture(const Text& picture, const CalendarTime& t) {
  Text out;
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    // A lead byte and the byte after it are copied as one character, so a trail byte equal to a
    // field letter is never read as a field.
    if (IsLeadByte(c) && i + 1 < picture.size()) {
      out.append(picture, i, 2);
      i += 2;
      continue;
    }
    std::size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    // "yy" gives the year modulo 100 in two digits (2005 gives "05"), a single "y" gives "5", and
    // three or more y's give the full four-digit year.
    const std::size_t pad = run >= 2 ? 2 : 1;
    switch (c) {
      case 'y':
        if (run >= 3) {
          AppendNumber(out, t.year, 4);
        } else {
          AppendNumber(out, t.year % 100, pad);
        }
        break;
      case 'M':
        AppendNumber(out, t.month, pad);
        break;
      case 'd':
        AppendNumber(out, t.day, pad);
        break;
      case 'h':
        // On the 12-hour clock, hour 0 shows as 12, 13 as 1, and 12 stays 12.
        AppendNumber(out, t.hour % 12 == 0 ? 12 : t.hour % 12, pad);
        break;
      case 'H':
        AppendNumber(out, t.hour, pad);
        break;
      case 'm':
        AppendNumber(out, t.minute, pad);
        break;
      case 's':
        AppendNumber(out, t.second, pad);
        break;
      default:
        out.append(picture, i, run);
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace

const DateTimeSource& SystemDateTime() { return kSystemSource; }

void SetDateTimeSource(const DateTimeSource* source) {
  currentSource = source ? source : &kSystemSource;
}

std::optional<CalendarTime> CalendarFromOleDate(double moment) {
  // The OLE range: 1 January 100 to 31 December 9999, with the time of that day.
  if (!std::isfinite(moment) || moment <= -657435.0 || moment >= 2958466.0) return std::nullopt;
  const double wholeDays = std::trunc(moment);
  long long day = static_cast<long long>(wholeDays);
  long long seconds = std::llround(std::fabs(moment - wholeDays) * 86400.0);
  // Rounding can reach a whole day and carry into the next: 0.9999999 gives day 1 at 00:00:00.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  using namespace std::chrono;
  const year_month_day date{sys_days{year{1899} / 12 / 30} + days{day}};
  const int y = static_cast<int>(date.year());
  // The carry can push the largest accepted moment into 1 January 10000, so the year is checked
  // again after conversion.
  if (y < 100 || y > 9999) return std::nullopt;
  return CalendarTime{y,
                      static_cast<int>(static_cast<unsigned>(date.month())),
                      static_cast<int>(static_cast<unsigned>(date.day())),
                      static_cast<int>(seconds / 3600),
                      static_cast<int>(seconds / 60 % 60),
                      static_cast<int>(seconds % 60)};
}

double OleDateFromCalendar(const CalendarTime& t) {
  using namespace std::chrono;
  const sys_days date{year{t.year} / t.month / t.day};
  const double days = static_cast<double>((date - sys_days{year{1899} / 12 / 30}).count());
  // For 29 December 1899 at 06:00, days is -1 and time is 0.25, giving -1.25, which
  // CalendarFromOleDate reads back to the same fields.
  const double time = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
  // Before the epoch the fraction still counts forward from the start of the day.
  return days < 0 ? days - time : days + time;
}

// Flags, width and the E/O modifier are skipped before the conversion letter: "%OH" counts as
// 24-hour, while "%-I:%M %p" does not. A '%' at the very end stops the scan.
bool TimeFormatIs24Hour(std::string_view timeFormat) {
  for (std::size_t i = 0; i < timeFormat.size(); ++i) {
    if (timeFormat[i] != '%') continue;
    std::size_t j = i + 1;
    while (j < timeFormat.size() &&
           std::string_view("_-0^#").find(timeFormat[j]) != std::string_view::npos)
      ++j;
    while (j < timeFormat.size() && timeFormat[j] >= '0' && timeFormat[j] <= '9') ++j;
    if (j < timeFormat.size() && (timeFormat[j] == 'E' || timeFormat[j] == 'O')) ++j;
    if (j >= timeFormat.size()) break;
    const char conversion = timeFormat[j];
    if (conversion == 'H' || conversion == 'k' || conversion == 'T' || conversion == 'R') {
      return true;
    }
    // "%%H" therefore gives false: the second '%' is taken as the conversion, and the scan moves
    // on past it.
    i = j;  // "%%" is skipped whole here
  }
  return false;
}

double NowOleDate() { return OleDateFromCalendar(currentSource->Now()); }

Text FormatDateTime(std::optional<double> moment, int style, int portion) {
  const DateTimeSource& source = *currentSource;
  CalendarTime fields;
  if (moment) {
    const std::optional<CalendarTime> converted = CalendarFromOleDate(*moment);
    if (!converted) return {};
    fields = *converted;
  } else {
    fields = source.Now();
  }

  // Any style outside 0 to 3 falls back to 0.
  if (style < 0 || style > 3) style = 0;
  const Pictures pictures = PicturesOf(style);
  Text date, time;
  switch (portion) {
    case 1:
      // Portion 1 drops the blank that the date picture keeps for joining it to the time.
      date = TrimSpaces(pictures.date);
      break;
    case 2:
      date = pictures.monthDay;
      break;
    case 3:
      time = pictures.time;
      break;
    case 4:
      time = pictures.hourMinute;
      break;
    case 5:
      time = pictures.minuteSecond;
      break;
    default:
      date = pictures.date;
      time = pictures.time;
      break;
  }
  if (source.Uses24HourClock()) time = ReplaceAll(time, "hh", "HH");

  Text out;
  // A part the portion left empty is skipped, as is any picture shorter than three bytes.
  if (date.size() >= 3) out += FormatPicture(date, fields);
  if (time.size() >= 3) out += FormatPicture(time, fields);
  return out;
}

}  // namespace lumirack
