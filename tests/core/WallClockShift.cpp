// The time-of-day functions of the C library, taken over for this test program: each
// reading is passed through with the test's offset added. The real functions are found
// behind these with dlsym(RTLD_NEXT).
#include "WallClockShift.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace
{
// Atomic because a thread may read the time while the test changes the offset.
std::atomic<int64_t> OffsetMicroseconds{0};

template <typename Function> Function Real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void Shift(timeval& time)
{
    // Adding in whole microseconds carries between the fields: 10.9 s shifted by 200 ms becomes 11
    // s and 100000 µs. The shifted time must not lie before the epoch, or the remainder would be
    // negative.
    const int64_t micros = static_cast<int64_t>(time.tv_sec) * 1000000 + time.tv_usec + OffsetMicroseconds.load();
    time.tv_sec = static_cast<time_t>(micros / 1000000);
    time.tv_usec = static_cast<suseconds_t>(micros % 1000000);
}

void Shift(timespec& time)
{
    const int64_t nanos =
        static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec + OffsetMicroseconds.load() * 1000;
    time.tv_sec = static_cast<time_t>(nanos / 1000000000);
    time.tv_nsec = static_cast<long>(nanos % 1000000000);
}
} // namespace

void ShiftWallClock(std::chrono::milliseconds offset)
{
    // Replaces the offset rather than adding to it, so a second call counts from the real time
    // again.
    OffsetMicroseconds = static_cast<int64_t>(offset.count()) * 1000;
}

void ResetWallClock()
{
    OffsetMicroseconds = 0;
}

extern "C" int gettimeofday(struct timeval* __restrict time, void* __restrict zone) noexcept
{
    // Looked up once, at the first call, and kept for later ones.
    static const auto real = Real<int (*)(struct timeval*, void*)>("gettimeofday");
    const int result = real(time, zone);
    if (result == 0)
        Shift(*time);
    return result;
}

extern "C" time_t time(time_t* out) noexcept
{
    timeval now;
    // Calls the replacement above, which has already added the offset; shifting here as well would
    // count it twice.
    gettimeofday(&now, nullptr);
    if (out)
        *out = now.tv_sec;
    return now.tv_sec;
}

extern "C" int clock_gettime(clockid_t clock, struct timespec* time) noexcept
{
    static const auto real = Real<int (*)(clockid_t, struct timespec*)>("clock_gettime");
    const int result = real(clock, time);
    // Other clocks, such as the monotonic one, pass through unchanged, so waits measured on them
    // do not jump with the wall clock. After a failed call there is no reading to shift.
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        Shift(*time);
    return result;
}
