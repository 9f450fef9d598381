/*
 * Turns command bytes into the link's escaped form; a command 41 0D is framed as 41 10 0D 0D 0A.
 */
#include "link/CommandFrame.h"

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
    // These two stay unescaped, which marks them as the line's end rather than content.
    frame[position++] = Cr;
    frame[position++] = Lf;
    return position;
}
