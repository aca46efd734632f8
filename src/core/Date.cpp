// Dates as seconds since 1 January 2001.
#include "mirelo/core/Date.h"

#include "mirelo/platform/FileStat.h"

namespace mirelo {

// Splits the system's realtime clock into seconds and nanoseconds, which dateFromUnix passes to
// platform::referenceSeconds for the change of epoch.
Date currentDate() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return dateFromUnix(now.tv_sec, now.tv_nsec);
}

Date dateFromUnix(std::time_t seconds, long nanoseconds) { return platform::referenceSeconds(seconds, nanoseconds); }

}  // namespace mirelo
