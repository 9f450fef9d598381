#include "link/CommandFrame.h"

#include <cstring>

void AppendEscaped(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (NeedsEscape(bytes[i]))
            out.push_back(Dle);
        out.push_back(bytes[i]);
    }
}

size_t BuildFrame(const uint8_t* command, uint16_t length, uint8_t* frame)
{
    size_t position = 0;
    for (uint16_t i = 0; i < length; ++i)
    {
        if (NeedsEscape(command[i]))
            frame[position++] = Dle;
        frame[position++] = command[i];
    }
    frame[position++] = Cr;
    frame[position++] = Lf;
    return position;
}

namespace
{
bool LineBeginsWith(const uint8_t* line, size_t lineLength, const char* text, size_t textLength)
{
    return lineLength >= textLength && std::memcmp(line, text, textLength) == 0;
}

// Leaves the line's text in place of its terminator, NUL-ended, and gives the error result.
int ErrorResult(uint8_t* reply, size_t lineEnd)
{
    const size_t textLength = lineEnd - 1;
    reply[textLength] = 0;
    return -static_cast<int>(textLength);
}
} // namespace

int ScanReplyRead(const uint8_t* bytes, size_t count, const char* prefix, size_t prefixLength, uint8_t* reply,
                  size_t size)
{
    size_t j = 0;
    bool escaped = false;
    for (size_t i = 0; i < count && j < size; ++i)
    {
        const uint8_t byte = bytes[i];
        if (escaped)
        {
            reply[j++] = byte;
            escaped = false;
            continue;
        }
        if (byte == Dle)
        {
            escaped = true;
            continue;
        }
        reply[j++] = byte;
        if (byte != Cr && byte != Lf)
            continue;

        // The first line has ended; whatever it is, the rest of this read is not looked at.
        if (j <= 1)
            return 0;
        if (j >= prefixLength && std::memcmp(reply, prefix, prefixLength) == 0)
            return static_cast<int>(j);
        const size_t textLength = j - 1;
        if (LineBeginsWith(reply, textLength, DeviceErrorPrefix, sizeof DeviceErrorPrefix - 1) ||
            LineBeginsWith(reply, textLength, UnknownCommandPrefix, sizeof UnknownCommandPrefix - 1))
            return ErrorResult(reply, j);
        return 0;
    }
    return 0;
}
