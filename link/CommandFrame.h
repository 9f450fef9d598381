#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// Byte values of the command framing.
constexpr uint8_t Dle = 0x10; ///< escape: the byte after it is taken literally
constexpr uint8_t Cr = 0x0D;  ///< line end
constexpr uint8_t Lf = 0x0A;  ///< line end

/// Text that starts an error line from the device ("Error:" and a blank).
constexpr char DeviceErrorPrefix[] = "Error: ";
/// Text that starts the device's answer to a command it does not know.
constexpr char UnknownCommandPrefix[] = "Unknown command";

/// True for the bytes that travel behind a DLE: 0x0A, 0x0D and 0x10.
inline bool NeedsEscape(uint8_t byte)
{
    return byte == Lf || byte == Cr || byte == Dle;
}

/// Bytes a frame of a command of `length` bytes may need: every byte escaped, plus CR LF.
inline size_t FrameCapacity(uint16_t length)
{
    return 2u * length + 2u;
}

/// Appends `bytes` to `out`, each byte that needs it preceded by a DLE.
void AppendEscaped(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out);

/// Writes the frame of a command into `frame` (at least FrameCapacity(length) bytes):
/// the escaped command bytes, then CR LF. Returns the frame's length.
size_t BuildFrame(const uint8_t* command, uint16_t length, uint8_t* frame);
