/*
 * Turns received text, row bytes and bit strings into the bytes, hexadecimal digits and local
 * times that records show; the functions share no state.
 */
#include "RecordText.h"

#include <vector>

std::string ReceivedBytes(const wxString& text)
{
    std::string bytes;
    bytes.reserve(text.length());
    for (const wxUniChar ch : text)
        bytes += static_cast<char>(static_cast<uint8_t>(ch.GetValue()));
    return bytes;
}

std::string RowHex(const IoDatabase& table, int row, bool isOut)
{
    const DatabaseRow& entry = table.Rows[row];
    return isOut ? HexText(entry.DataOut, entry.OutLength) : HexText(entry.DataIn, entry.InLength);
}

std::string HexOfBits(const std::string& bits)
{
    // Groups of eight digits with single spaces between take 9n - 1 characters: 17 gives n = 2,
    // and an empty text is refused.
    if ((bits.size() + 1) % 9 != 0)
        return {};
    const size_t count = (bits.size() + 1) / 9;
    std::vector<uint8_t> bytes(count);
    for (size_t group = 0; group < count; ++group)
    {
        uint8_t value = 0;
        for (size_t bit = 0; bit < 8; ++bit)
        {
            const char digit = bits[group * 9 + bit];
            if (digit != '0' && digit != '1')
                return {};
            value = static_cast<uint8_t>(value << 1 | (digit == '1'));
        }
        if (group + 1 < count && bits[group * 9 + 8] != ' ')
            return {};
        // The text shows the last byte first, so group 0 of two goes to bytes[1].
        bytes[count - 1 - group] = value;
    }
    return HexText(bytes.data(), bytes.size());
}

wxString LocalDateTimeText(const wxDateTime& time)
{
    return time.Format("%Y-%m-%d %H:%M:%S", wxDateTime::Local);
}
