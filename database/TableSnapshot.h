#pragma once

#include "database/IoDatabase.h"

#include <array>
#include <cstdint>
#include <vector>

/// A copy of the data-in and data-out bytes of the rows in use, taken before a received
/// text is decoded so that the rows it changed can be found afterwards.
class TableSnapshot
{
public:
    explicit TableSnapshot(const IoDatabase& table);

    /// True if row `row`'s bytes in that direction differ from the copy over the row's
    /// window length; false for a row the copy does not hold.
    bool Changed(const IoDatabase& table, int row, bool isOut) const;

private:
    using RowBytes = std::array<uint8_t, 256>;
    std::vector<RowBytes> In;
    std::vector<RowBytes> Out;
};

/// One row and direction whose bytes changed.
struct RowChange
{
    int Row;
    bool IsOut;

    bool operator==(const RowChange& other) const { return Row == other.Row && IsOut == other.IsOut; }
};

/// The rows and directions that changed since `before`, in table order, data in before data
/// out within a row. A direction of length 0 never changes.
std::vector<RowChange> ChangedRows(const IoDatabase& table, const TableSnapshot& before);
