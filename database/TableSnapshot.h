#pragma once

#include "database/IoDatabase.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// A copy of the data-in and data-out bytes of the rows in use, over their windows, taken
/// before a received text is decoded so that the rows it changed can be found afterwards.
class TableSnapshot
{
public:
    explicit TableSnapshot(const IoDatabase& table);

    /// True if row `row`'s bytes in that direction differ from the copy over the row's
    /// window; false for a row the copy does not hold.
    bool Changed(const IoDatabase& table, int row, bool isOut) const;

    /// Takes the copy of row `row`'s bytes in that direction anew.
    void Retake(const IoDatabase& table, int row, bool isOut);

    /// Rows the copy holds.
    int Rows() const { return static_cast<int>(Offsets.size()); }

private:
    /// Where a row's bytes stand in the copy: data in, then data out.
    struct Slice
    {
        size_t In = 0;
        uint8_t InLength = 0;
        size_t Out = 0;
        uint8_t OutLength = 0;
    };

    std::vector<Slice> Offsets;
    std::vector<uint8_t> Bytes;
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
