/*
 * Collects received bytes into lines; the unfinished line is kept between calls, so a line may
 * arrive in pieces.
 */
#include "LineAssembler.h"

void LineAssembler::Feed(const uint8_t* bytes, size_t count, std::vector<std::string>& lines)
{
    for (size_t i = 0; i < count; ++i)
    {
        switch (Unescaper.Take(bytes[i]))
        {
        case LineUnescaper::Role::Escape: break;
        case LineUnescaper::Role::LineEnd:
            // The LF of a CR LF pair finds an empty line and adds nothing.
            if (!Current.empty())
                lines.push_back(Current);
            Current.clear();
            break;
        case LineUnescaper::Role::Content:
            if (Current.size() < MaxLength)
                Current.push_back(static_cast<char>(bytes[i]));
            break;
        }
    }
}
