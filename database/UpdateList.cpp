#include "database/UpdateList.h"

#include <cstdint>
#include <cwchar>

bool ParseUpdate(const wchar_t* token, int& address, unsigned& value)
{
    // Without a colon the update cannot read, and skipping it keeps a run of ten digits from
    // overflowing "%d". With one, at most nine digits stand before it in the window.
    if (!std::wcschr(token, L':'))
        return false;
    int readAddress = 0;
    unsigned readValue = 0;
    if (std::swscanf(token, L"%d:%X", &readAddress, &readValue) != 2)
        return false;
    address = readAddress;
    value = readValue;
    return true;
}

void ApplyUpdate(IoDatabase& table, int address, unsigned value)
{
    // Signed and wide: a window may run past 65535, and address 0 or below matches nothing.
    const int64_t a = static_cast<int64_t>(address) - 1;
    const uint8_t b = static_cast<uint8_t>(value & 0xFF);
    const int rows = table.RowsInUse();
    for (int k = 0; k < rows; ++k)
    {
        DatabaseRow& row = table.Rows[k];
        if (a >= row.InStart && a < int64_t{row.InStart} + row.InLength)
            row.DataIn[a - row.InStart] = b;
        if (a >= row.OutStart && a < int64_t{row.OutStart} + row.OutLength)
            row.DataOut[a - row.OutStart] = b;
    }
}

void ApplyUpdateList(IoDatabase& table, wxString updateList)
{
    updateList.Trim(false).Trim(true);
    if (updateList.Find(':') == wxNOT_FOUND)
        return;

    wchar_t token[UpdateWindow + 1];
    int kept = 0;
    const size_t length = updateList.length();
    for (size_t i = 0; i < length; ++i)
    {
        const wchar_t ch = updateList[i];
        if (kept < UpdateWindow)
            token[kept++] = ch;
        // An update ends at a space (which stays in the token, where the parse ignores it)
        // or at the last character of the list.
        if (ch == L' ' || i + 1 == length)
        {
            token[kept] = L'\0';
            int address = 0;
            unsigned value = 0;
            if (ParseUpdate(token, address, value))
                ApplyUpdate(table, address, value);
            kept = 0;
        }
    }
}
