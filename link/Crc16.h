#pragma once

#include <cstdint>

/// CRC-16/ARC: the reflected CRC-16 of polynomial 0x8005, table driven, no final XOR.
/// With initial value 0 the CRC of the ASCII digits "123456789" is 0xBB3D.
uint16_t ComputeCrc16(const uint8_t* data, uint16_t length, uint16_t initial);
