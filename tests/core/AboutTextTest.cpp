#include "app/AboutText.h"
#include "app/BuildStamp.h"
#include "app/ProductInfo.h"

#include <gtest/gtest.h>

#include <wx/tokenzr.h>
#include <wx/version.h>

TEST(AboutText, EightLinesWithTheBuildInformationLast)
{
    const wxString text = AboutText();
    EXPECT_FALSE(text.EndsWith("\n"));
    const wxArrayString lines = wxStringTokenize(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    ASSERT_EQ(8u, lines.size());
    EXPECT_EQ("Quorvane Monitor", lines[0]);
    EXPECT_EQ("", lines[1]);
    EXPECT_EQ(QuorvaneCompanyName, lines[2]);
    EXPECT_EQ(QuorvaneNotice, lines[3]);
    EXPECT_EQ("", lines[4]);
    EXPECT_EQ("v1.0", lines[5]);
    EXPECT_EQ(wxString("Compiled at ") + BuildTime() + " on " + BuildDate(), lines[6]);
    EXPECT_EQ(BuildInfo(), lines[7]);
}

TEST(AboutText, BuildInfoNamesToolkitPlatformAndUnicode)
{
#if defined(__WINDOWS__)
    const char platform[] = "-Windows";
#else
    const char platform[] = "-Linux";
#endif
    EXPECT_EQ(wxString(wxVERSION_STRING) + platform + "-Unicode build", BuildInfo());
}

TEST(AboutText, BuildStampHasTheDocumentedForms)
{
    EXPECT_TRUE(wxString(BuildTime()).Matches("??:??:??"));
    EXPECT_TRUE(wxString(BuildDate()).Matches("??? ?? ????"));
}
