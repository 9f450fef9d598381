#pragma once

#include "DataArea.h"
#include "Scenario.h"

#include <random>
#include <vector>

/// Changes the data area one tick at a time, as the scenario's pattern says. A script
/// changes nothing here: its lines are sent as written (see DataFeed).
class DataPattern
{
public:
    DataPattern(PatternKind kind, int flips, uint32_t seed);

    /// Advances one tick; returns the bytes that changed, ascending by address.
    std::vector<ByteUpdate> Step(DataArea& area);

private:
    void WalkBit(DataArea& area);
    void CountUp(DataArea& area);
    void FlipRandomBits(DataArea& area);

    PatternKind Kind;
    int Flips;
    std::mt19937 Random;
    bool Walking = false;   ///< the walking bit has been placed
    size_t BitPosition = 0; ///< bit index over all covered bytes, 8 per byte, lowest bit first
};
