// Moments given by their local date and time, in whatever time zone the tests run in.
#pragma once

#include <ctime>

namespace vellora::testing {

// Seconds since the epoch of a local date and time.
inline double local_epoch(int year, int month, int day, int hour, int minute) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_isdst = -1;
  return static_cast<double>(std::mktime(&parts));
}

}  // namespace vellora::testing
