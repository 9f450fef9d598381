#pragma once

#include <chrono>
#include <cstdint>
#include <random>

/// The waits between connect attempts while the device cannot be reached or refuses its
/// configuration: 1 s, doubling up to 60 s, each shortened by a random part of up to a
/// fifth so that recorders that lost the same device do not come back all at once. A
/// configuration read resets it. The broker link waits the same way, up to 30 s.
class ReconnectBackoff
{
public:
    using Milliseconds = std::chrono::milliseconds;

    static constexpr Milliseconds FirstWait{1000};
    static constexpr Milliseconds LongestWait{60000};
    static constexpr Milliseconds LongestBrokerWait{30000};

    explicit ReconnectBackoff(uint32_t seed = std::random_device{}(), Milliseconds longest = LongestWait)
        : Longest(longest), Random(seed)
    {
    }

    /// The wait before the next attempt; the one after it is twice as long (at most the
    /// longest wait).
    Milliseconds Next();
    /// The next wait is FirstWait again.
    void Reset() { Base = FirstWait; }

private:
    Milliseconds Base = FirstWait;
    Milliseconds Longest;
    std::mt19937 Random;
};
