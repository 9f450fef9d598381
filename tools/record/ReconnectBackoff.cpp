/*
 * Next doubles the stored base up to Longest and returns the old one less jitter, at first 800 to
 * 1000 ms.
 */
#include "ReconnectBackoff.h"

#include <algorithm>

ReconnectBackoff::Milliseconds ReconnectBackoff::Next()
{
    const Milliseconds base = Base;
    Base = std::min(Base * 2, Longest);
    std::uniform_int_distribution<long long> jitter(0, base.count() / 5);
    return base - Milliseconds(jitter(Random));
}
