#include "LineAssembler.h"

#include "link/CommandFrame.h"

void LineAssembler::Feed(const uint8_t* bytes, size_t count, std::vector<std::string>& lines)
{
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t byte = bytes[i];
        const bool literal = Escaped;
        Escaped = false;
        if (!literal && byte == Dle)
        {
            Escaped = true;
            continue;
        }
        if (!literal && (byte == Cr || byte == Lf))
        {
            if (!Current.empty())
                lines.push_back(Current);
            Current.clear();
            continue;
        }
        if (Current.size() < MaxLength)
            Current.push_back(static_cast<char>(byte));
    }
}
