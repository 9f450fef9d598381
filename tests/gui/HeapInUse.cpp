/*
 * Sums two mallinfo2 fields, because uordblks leaves out the mapped blocks that hblkhd counts;
 * AddressSanitizer builds get nullopt instead.
 */
#include "HeapInUse.h"

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_HEAP_UNCOUNTED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_HEAP_UNCOUNTED 1
#endif

std::optional<size_t> HeapInUse()
{
#ifdef QUORVANE_HEAP_UNCOUNTED
    return std::nullopt;
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
