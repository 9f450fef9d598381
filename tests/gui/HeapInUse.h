#pragma once

#include <cstddef>
#include <optional>

/// Bytes the program holds from the heap right now (the allocator's own count of bytes in
/// use, small blocks and large mapped ones together); nothing under AddressSanitizer, whose
/// allocator keeps its own books (quarantined blocks, redzones) and leaves this count empty.
std::optional<size_t> HeapInUse();
