#include "link/Crc16.h"

#include <array>

namespace
{
// Entry k is k shifted right eight times, 0xA001 XORed in after each shift that drops a 1 bit.
constexpr std::array<uint16_t, 256> MakeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned k = 0; k < 256; ++k)
    {
        unsigned value = k;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
        table[k] = static_cast<uint16_t>(value);
    }
    return table;
}

constexpr std::array<uint16_t, 256> CrcTable = MakeCrcTable();
} // namespace

uint16_t ComputeCrc16(const uint8_t* data, uint16_t length, uint16_t initial)
{
    uint16_t crc = initial;
    for (uint16_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ CrcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}
