/*
 * Widens unsigned bytes one by one, so 0xE9 becomes character 0xE9 without charset conversion;
 * only BytesToText stops at a NUL.
 */
#include "link/ByteText.h"

wxString BytesToText(const uint8_t* bytes, size_t count)
{
    wxString text;
    text.reserve(count);
    for (size_t i = 0; i < count && bytes[i] != 0; ++i)
        text += static_cast<wxChar>(bytes[i]);
    return text;
}

wxString ReceivedText(const uint8_t* bytes, size_t count)
{
    wxString text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i)
        text += static_cast<wxChar>(bytes[i]);
    return text;
}
