#include "database/BitText.h"

wxString BitText(const uint8_t* bytes, int count, bool lsbOnLeft)
{
    wxString text;
    if (count <= 0)
        return text;
    text.reserve(9 * static_cast<size_t>(count) - 1);
    // Either order is written directly; the left order is exactly the right one reversed.
    for (int n = 0; n < count; ++n)
    {
        if (n > 0)
            text += ' ';
        const uint8_t byte = lsbOnLeft ? bytes[n] : bytes[count - 1 - n];
        for (int bit = 0; bit < 8; ++bit)
        {
            const uint8_t mask = lsbOnLeft ? (0x01 << bit) : (0x80 >> bit);
            text += (byte & mask) ? '1' : '0';
        }
    }
    return text;
}

bool RowBitText(const IoDatabase& table, int row, bool isOut, bool lsbOnLeft, wxString& text)
{
    if (row < 0 || row >= MaxDatabaseRows)
        return false;
    const DatabaseRow& entry = table.Rows[row];
    // Lengths are 8-bit, so they never reach past the 256-byte stores.
    text =
        isOut ? BitText(entry.DataOut, entry.OutLength, lsbOnLeft) : BitText(entry.DataIn, entry.InLength, lsbOnLeft);
    return true;
}
