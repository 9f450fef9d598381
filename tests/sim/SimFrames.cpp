// The monitor's side of the framing, worked out here independently of the link's code:
// the CRC-16 of a command and the DLE-escaped frame (no sockets, so it builds everywhere).
#include "SimTestSupport.h"

namespace
{
/// CRC-16/ARC: the reflected polynomial 0xA001, one bit at a time.
uint16_t TestCrc16(const std::string& bytes, uint16_t initial)
{
    uint16_t crc = initial;
    for (const char byte : bytes)
    {
        crc ^= static_cast<uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}
} // namespace

std::string WithCrc(const std::string& text, uint16_t initial, bool lowByteFirst)
{
    const uint16_t crc = TestCrc16(text.substr(0, 12), initial);
    const char high = static_cast<char>(crc >> 8);
    const char low = static_cast<char>(crc & 0xFF);
    return lowByteFirst ? text + low + high : text + high + low;
}

std::string Framed(const std::string& message)
{
    std::string frame;
    for (const char byte : message)
    {
        if (byte == '\n' || byte == '\r' || byte == '\x10')
            frame.push_back('\x10');
        frame.push_back(byte);
    }
    return frame + "\r\n";
}
