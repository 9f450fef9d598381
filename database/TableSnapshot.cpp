#include "database/TableSnapshot.h"

#include <algorithm>

// The copy of a table whose windows are all empty holds no bytes, and its data pointer is
// then null: the copies and comparisons below go through std::copy_n and std::equal, which
// touch no pointer for no bytes, where memcpy and memcmp want valid pointers even then.
TableSnapshot::TableSnapshot(const IoDatabase& table)
{
    const int rows = table.RowsInUse();
    Offsets.resize(rows);
    size_t size = 0;
    for (int k = 0; k < rows; ++k)
    {
        const DatabaseRow& row = table.Rows[k];
        Offsets[k] = {size, row.InLength, size + row.InLength, row.OutLength};
        size += row.InLength + row.OutLength;
    }
    Bytes.resize(size);
    for (int k = 0; k < rows; ++k)
    {
        std::copy_n(table.Rows[k].DataIn, Offsets[k].InLength, Bytes.data() + Offsets[k].In);
        std::copy_n(table.Rows[k].DataOut, Offsets[k].OutLength, Bytes.data() + Offsets[k].Out);
    }
}

bool TableSnapshot::Changed(const IoDatabase& table, int row, bool isOut) const
{
    if (row < 0 || row >= Rows())
        return false;
    const DatabaseRow& now = table.Rows[row];
    const Slice& slice = Offsets[row];
    if (isOut)
        return now.OutLength != slice.OutLength ||
               !std::equal(now.DataOut, now.DataOut + now.OutLength, Bytes.data() + slice.Out);
    return now.InLength != slice.InLength ||
           !std::equal(now.DataIn, now.DataIn + now.InLength, Bytes.data() + slice.In);
}

void TableSnapshot::Retake(const IoDatabase& table, int row, bool isOut)
{
    if (row < 0 || row >= Rows())
        return;
    const DatabaseRow& now = table.Rows[row];
    const Slice& slice = Offsets[row];
    if (isOut)
        std::copy_n(now.DataOut, std::min(now.OutLength, slice.OutLength), Bytes.data() + slice.Out);
    else
        std::copy_n(now.DataIn, std::min(now.InLength, slice.InLength), Bytes.data() + slice.In);
}

std::vector<RowChange> ChangedRows(const IoDatabase& table, const TableSnapshot& before)
{
    std::vector<RowChange> changes;
    const int rows = table.RowsInUse();
    for (int k = 0; k < rows; ++k)
    {
        if (before.Changed(table, k, false))
            changes.push_back({k, false});
        if (before.Changed(table, k, true))
            changes.push_back({k, true});
    }
    return changes;
}
