/*
 * Converts bytes to and from the text a recording can hold: hex digits, or UTF-8 in which each
 * byte is one character. The two readers return false for text they cannot turn back into bytes.
 */
#include "RecordingBytes.h"

namespace
{
int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}
} // namespace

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

// Empty text succeeds with no bytes. An odd length fails before bytes is touched, while a bad
// digit leaves the pairs read before it.
bool BytesOfHex(const std::string& text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2)
    {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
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
            // The top two bits go into the lead byte and the low six into the next: 0xE9 becomes
            // 0xC3 0xA9.
            text += static_cast<char>(0xC0 | (value >> 6));
            text += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return text;
}

bool Latin1Bytes(const std::string& utf8, std::string& bytes)
{
    bytes.clear();
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        // Only leads 0xC2 and 0xC3 encode values from 0x80 to 0xFF; another lead above ASCII, or
        // one that ends the text, is refused.
        const auto lead = static_cast<uint8_t>(utf8[i]);
        if (lead < 0x80)
            bytes += static_cast<char>(lead);
        else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size())
            bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<uint8_t>(utf8[++i]) & 0x3F));
        else
            return false;
    }
    return true;
}
