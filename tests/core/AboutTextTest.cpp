#include "app/AboutText.h"
#include "app/BuildStamp.h"

#include <gtest/gtest.h>

#include <wx/version.h>

namespace
{
/// The platform part of the build line for the platform this test is built for.
#if defined(__WINDOWS__)
constexpr char Platform[] = "-Windows";
#else
constexpr char Platform[] = "-Linux";
#endif
} // namespace

TEST(AboutText, EightLinesWithTheBuildInformationLast)
{
    // As a build with the default settings shows it: the maker, and the notice of the
    // licence the program is under.
    const wxString expected = wxString("Quorvane Monitor\n"
                                       "\n"
                                       "Velmora\n"
                                       "Copyright (c) 2026 Velmora. Free software under the MIT licence.\n"
                                       "\n"
                                       "v1.0\n"
                                       "Compiled at ") +
                              BuildTime() + " on " + BuildDate() + "\n" + wxVERSION_STRING + Platform +
                              "-Unicode build";
    EXPECT_EQ(expected, AboutText());
}

TEST(AboutText, BuildInfoNamesToolkitPlatformAndUnicode)
{
    EXPECT_EQ(wxString(wxVERSION_STRING) + Platform + "-Unicode build", BuildInfo());
}

TEST(AboutText, BuildStampHasTheDocumentedForms)
{
    EXPECT_TRUE(wxString(BuildTime()).Matches("??:??:??"));
    EXPECT_TRUE(wxString(BuildDate()).Matches("??? ?? ????"));
}
