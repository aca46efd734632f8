// Dates as the stored documents keep them: seconds since 1 January 2001 00:00:00 UTC.
#pragma once

#include <ctime>

namespace mirelo {

using Date = double;

// Seconds between the Unix epoch and 1 January 2001 00:00:00 UTC.
inline constexpr double unixToReferenceOffset = 978307200.0;

// The current time.
Date currentDate();
// Converts Unix seconds and nanoseconds (as in struct stat) to a Date; the same input gives the same Date.
Date dateFromUnix(std::time_t seconds, long nanoseconds);
inline double unixSeconds(Date date) { return date + unixToReferenceOffset; }

}  // namespace mirelo
