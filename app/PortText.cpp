/*
 * Turns typed text into a port number with wcstol.
 */
#include "app/PortText.h"

#include <cerrno>
#include <cwchar>
#include <string>

bool ParsePortText(const wxString& text, uint16_t& port)
{
    const std::wstring wide = text.ToStdWstring();
    const wchar_t* const start = wide.c_str();
    wchar_t* end = nullptr;
    // wcstol does not reset errno on success, so an old ERANGE would reject a good number.
    errno = 0;
    const long value = std::wcstol(start, &end, 10);
    if (end == start || errno == ERANGE)
        return false;
    port = static_cast<uint16_t>(static_cast<unsigned long>(value) & 0xFFFFu);
    return true;
}
