/*
 * Classifies bytes using one remembered flag.
 */
#include "link/LineUnescaper.h"

#include "link/CommandFrame.h"

LineUnescaper::Role LineUnescaper::Take(uint8_t byte)
{
    // Tested first, so in 10 10 the second DLE is content.
    if (EscapePending)
    {
        EscapePending = false;
        return Role::Content;
    }
    if (byte == Dle)
    {
        EscapePending = true;
        return Role::Escape;
    }
    return byte == Cr || byte == Lf ? Role::LineEnd : Role::Content;
}
