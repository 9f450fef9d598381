/*
 * Composes the text of the About box, with the platform part chosen by the preprocessor and
 * BuildInfo() supplying the last line of AboutText().
 */
#include "app/AboutText.h"

#include "Version.h"
#include "app/BuildStamp.h"
#include "app/ProductInfo.h"

#include <wx/version.h>

namespace
{
constexpr const char* PlatformPart()
{
#if defined(__WINDOWS__)
    return "-Windows";
#elif defined(__APPLE__)
    return "-macOS";
#elif defined(__linux__)
    return "-Linux";
#else
    return "-Unix";
#endif
}
} // namespace

wxString BuildInfo()
{
    // The wxString comes first because a string literal and the pointer from PlatformPart() cannot
    // be joined with +.
    return wxString(wxVERSION_STRING) + PlatformPart() + "-Unicode build";
}

wxString AboutText()
{
    wxString text;
    text << "Quorvane Monitor\n"
         << "\n"
         << QuorvaneCompanyName << "\n"
         << QuorvaneNotice << "\n"
         << "\n"
         << "v" << QuorvaneVersion << "\n"
         << "Compiled at " << BuildTime() << " on " << BuildDate() << "\n"
         << BuildInfo();
    return text;
}
