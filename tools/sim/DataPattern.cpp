/*
 * Generates the simulated data changes by altering a DataArea and reporting the difference. Step
 * takes a copy of the covered bytes, runs the one pattern chosen at construction and compares. The
 * walking position and the random generator carry over between ticks, so the same seed and calls
 * repeat the same sequence.
 */
#include "DataPattern.h"

DataPattern::DataPattern(PatternKind kind, int flips, uint32_t seed) : Kind(kind), Flips(flips), Random(seed)
{
}

std::vector<ByteUpdate> DataPattern::Step(DataArea& area)
{
    // Remember the bytes before the tick, so that only real changes are reported (a bit
    // flipped twice in one tick is no change).
    const std::vector<uint32_t>& covered = area.Covered();
    std::vector<uint8_t> before(covered.size());
    for (size_t i = 0; i < covered.size(); ++i)
        before[i] = area.Value(covered[i]);

    switch (Kind)
    {
    case PatternKind::WalkingBit: WalkBit(area); break;
    case PatternKind::Counter: CountUp(area); break;
    case PatternKind::RandomFlips: FlipRandomBits(area); break;
    case PatternKind::Script: break;
    }

    std::vector<ByteUpdate> changes;
    for (size_t i = 0; i < covered.size(); ++i)
        if (area.Value(covered[i]) != before[i])
            changes.push_back({covered[i], area.Value(covered[i])});
    return changes;
}

void DataPattern::WalkBit(DataArea& area)
{
    const std::vector<uint32_t>& covered = area.Covered();
    if (covered.empty())
        return;
    const size_t bitCount = covered.size() * 8;
    // The first tick places bit 0 without clearing anything. Later the old byte is zeroed before
    // the next bit is set: from position 7 to 8 the first byte goes from 80 to 00 and the second
    // becomes 01, two changes in one tick.
    if (Walking)
    {
        area.Store(covered[BitPosition / 8], 0);
        BitPosition = (BitPosition + 1) % bitCount;
    }
    Walking = true;
    area.Store(covered[BitPosition / 8], static_cast<uint8_t>(1u << (BitPosition % 8)));
}

void DataPattern::CountUp(DataArea& area)
{
    // The cast wraps 255 to 0.
    for (uint32_t address : area.Covered())
        area.Store(address, static_cast<uint8_t>(area.Value(address) + 1));
}

void DataPattern::FlipRandomBits(DataArea& area)
{
    const std::vector<uint32_t>& covered = area.Covered();
    if (covered.empty())
        return;
    for (int i = 0; i < Flips; ++i)
    {
        const uint32_t address = covered[Random() % covered.size()];
        const auto bit = static_cast<uint8_t>(1u << (Random() % 8));
        area.Store(address, static_cast<uint8_t>(area.Value(address) ^ bit));
    }
}
