#include "RecordText.h"

#include "database/BitText.h"

std::string HexText(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * count);
    for (size_t i = 0; i < count; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string ReceivedBytes(const wxString& text)
{
    std::string bytes;
    bytes.reserve(text.length());
    for (const wxUniChar ch : text)
        bytes += static_cast<char>(static_cast<uint8_t>(ch.GetValue()));
    return bytes;
}

std::string Latin1ToUtf8(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
    {
        const auto value = static_cast<uint8_t>(byte);
        if (value < 0x80)
            text += byte;
        else
        {
            text += static_cast<char>(0xC0 | (value >> 6));
            text += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return text;
}

std::string RowHex(const IoDatabase& table, int row, bool isOut)
{
    const DatabaseRow& entry = table.Rows[row];
    return isOut ? HexText(entry.DataOut, entry.OutLength) : HexText(entry.DataIn, entry.InLength);
}

std::string RowBits(const IoDatabase& table, int row, bool isOut)
{
    wxString bits;
    RowBitText(table, row, isOut, false, bits);
    return bits.utf8_string();
}

wxString LocalDateTimeText(const wxDateTime& time)
{
    return time.Format("%Y-%m-%d %H:%M:%S", wxDateTime::Local);
}
