#pragma once

#include "database/IoDatabase.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// The rows and directions that decoding changed, as values: in the order they were
/// reported (report by report; within one report in table order, data in before data out),
/// each with the row's whole bytes in that direction as they stood at its report. What the
/// monitor's change lines show and the recorder's change records hold.
class TableChanges
{
public:
    struct Change
    {
        int Row = 0;
        bool IsOut = false;
        size_t Offset = 0;  ///< where its bytes begin among all the changes' bytes
        uint8_t Length = 0; ///< the row's window length in that direction
    };

    /// Adds row `row` of `table` in one direction, with its bytes as they stand now.
    void Add(const IoDatabase& table, int row, bool isOut);

    const std::vector<Change>& Items() const { return Changes; }
    const uint8_t* BytesOf(const Change& change) const { return Bytes.data() + change.Offset; }
    bool Empty() const { return Changes.empty(); }
    void Clear();

private:
    std::vector<Change> Changes;
    std::vector<uint8_t> Bytes;
};
