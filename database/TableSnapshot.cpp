#include "database/TableSnapshot.h"

#include <algorithm>
#include <cstring>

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
        std::memcpy(Bytes.data() + Offsets[k].In, table.Rows[k].DataIn, Offsets[k].InLength);
        std::memcpy(Bytes.data() + Offsets[k].Out, table.Rows[k].DataOut, Offsets[k].OutLength);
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
               std::memcmp(Bytes.data() + slice.Out, now.DataOut, now.OutLength) != 0;
    return now.InLength != slice.InLength || std::memcmp(Bytes.data() + slice.In, now.DataIn, now.InLength) != 0;
}

void TableSnapshot::Retake(const IoDatabase& table, int row, bool isOut)
{
    if (row < 0 || row >= Rows())
        return;
    const DatabaseRow& now = table.Rows[row];
    const Slice& slice = Offsets[row];
    if (isOut)
        std::memcpy(Bytes.data() + slice.Out, now.DataOut, std::min(now.OutLength, slice.OutLength));
    else
        std::memcpy(Bytes.data() + slice.In, now.DataIn, std::min(now.InLength, slice.InLength));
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
