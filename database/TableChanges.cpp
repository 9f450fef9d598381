/*
 * Packs all changes' bytes end to end in one vector, found by offset because growth may move them.
 */
#include "database/TableChanges.h"

void TableChanges::Add(const IoDatabase& table, int row, bool isOut)
{
    const DatabaseRow& entry = table.Rows[row];
    const uint8_t length = isOut ? entry.OutLength : entry.InLength;
    const uint8_t* const bytes = isOut ? entry.DataOut : entry.DataIn;
    // The size before the insert is this change's offset: 5 after lengths 2 and 3.
    Changes.push_back({row, isOut, Bytes.size(), length});
    Bytes.insert(Bytes.end(), bytes, bytes + length);
}

void TableChanges::Clear()
{
    Changes.clear();
    Bytes.clear();
}
