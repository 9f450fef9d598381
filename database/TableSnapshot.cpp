#include "database/TableSnapshot.h"

#include <cstring>

TableSnapshot::TableSnapshot(const IoDatabase& table)
{
    const int rows = table.RowsInUse();
    In.resize(rows);
    Out.resize(rows);
    for (int k = 0; k < rows; ++k)
    {
        const DatabaseRow& row = table.Rows[k];
        std::memcpy(In[k].data(), row.DataIn, row.InLength);
        std::memcpy(Out[k].data(), row.DataOut, row.OutLength);
    }
}

bool TableSnapshot::Changed(const IoDatabase& table, int row, bool isOut) const
{
    if (row < 0 || static_cast<size_t>(row) >= In.size())
        return false;
    const DatabaseRow& now = table.Rows[row];
    return isOut ? std::memcmp(Out[row].data(), now.DataOut, now.OutLength) != 0
                 : std::memcmp(In[row].data(), now.DataIn, now.InLength) != 0;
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
