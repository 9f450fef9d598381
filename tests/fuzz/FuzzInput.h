#pragma once

#include <cstddef>
#include <cstdint>

/// Reads a fuzz input from the front: single bytes, little-endian 16-bit values and runs of
/// bytes. Past the end every read gives zeros or an empty run, so any input is usable.
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : Data(data), Size(size) {}

    bool Empty() const { return Position >= Size; }
    size_t Remaining() const { return Size - Position; }

    uint8_t Byte() { return Empty() ? 0 : Data[Position++]; }

    uint16_t Word16()
    {
        const uint8_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }

    /// Up to `count` bytes: points `bytes` at them and returns how many there were.
    size_t Take(size_t count, const uint8_t*& bytes)
    {
        const size_t taken = count < Remaining() ? count : Remaining();
        bytes = Data + Position;
        Position += taken;
        return taken;
    }

private:
    const uint8_t* Data;
    size_t Size;
    size_t Position = 0;
};
