// The log pane's lines counted in the positions of the text control that shows them: what
// it removes to drop its oldest lines whole, on GTK and on Windows.
#include "app/LogLinePositions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Ends = LogLinePositions::LineEnds;

// One row of the table: texts fed to a fresh counter under one line-end rule, and the size
// expected for each finished line.
struct Case
{
    const char* Name;
    Ends LineEnds;
    // Each string is its own Append call, so where a row splits its text decides whether a CR and
    // the LF after it are seen together.
    std::vector<std::string> Appends;
    std::vector<size_t> PositionsOfLines; ///< each complete line's, oldest first
};

// Only an LF completes a line; a lone CR just adds positions. Under CrLf, "ab\r" then "\ncd\n"
// gives 6 and 4: the CR already counted as two when its append ended, so the LF adds two more to
// the same line.
const Case Cases[] = {
    {"GTK: plain lines", Ends::AsAppended, {"ab\n", "cde\n"}, {3, 4}},
    {"GTK: a lone CR is one position", Ends::AsAppended, {"Error: a\rb\n"}, {11}},
    {"GTK: CR LF is two", Ends::AsAppended, {"ab\r\n"}, {4}},
    {"GTK: a line in pieces, an open line not counted", Ends::AsAppended, {"ab", "c\nd"}, {4}},
    {"Windows: LF kept as CR LF", Ends::CrLf, {"ab\n", "cde\n"}, {4, 5}},
    {"Windows: a lone CR kept as CR LF", Ends::CrLf, {"Error: a\rb\n"}, {13}},
    {"Windows: CR LF stays two", Ends::CrLf, {"ab\r\n"}, {4}},
    {"Windows: CR LF split between pieces of one append", Ends::CrLf, {"ab", "\r\nc\n"}, {4, 3}},
    {"Windows: two CRs before the LF", Ends::CrLf, {"a\r\r\n"}, {5}},
    {"Windows: a CR ending one append and an LF beginning the next", Ends::CrLf, {"ab\r", "\ncd\n"}, {6, 4}},
    {"Windows: a CR ending one append, text beginning the next", Ends::CrLf, {"a\r", "b\n"}, {6}},
    {"Windows: a line in pieces, an open line not counted", Ends::CrLf, {"ab", "c\nd\r"}, {5}},
};
} // namespace

TEST(LogLinePositions, CountsEachLineInThePositionsItsTextControlKeeps)
{
    for (const Case& c : Cases)
    {
        LogLinePositions lines(c.LineEnds);
        for (const std::string& text : c.Appends)
            lines.Append(wxString::FromUTF8(text));
        // The count must match before the loop below asks for that many oldest lines.
        ASSERT_EQ(c.PositionsOfLines.size(), lines.Lines()) << c.Name;
        size_t through = 0;
        for (size_t count = 1; count <= c.PositionsOfLines.size(); ++count)
        {
            // PositionsOfOldest is cumulative: sizes 4 and 5 must give 4, then 9.
            through += c.PositionsOfLines[count - 1];
            EXPECT_EQ(through, lines.PositionsOfOldest(count)) << c.Name << ", oldest " << count;
        }
    }
}

TEST(LogLinePositions, RemovingTheOldestLinesLeavesTheRestAndTheOpenLine)
{
    LogLinePositions lines(Ends::CrLf);
    // Three complete lines and the open "fou"; "two\rtwo" is one line, so removing two leaves
    // "three".
    lines.Append("one\ntwo\rtwo\nthree\nfou");
    lines.RemoveOldest(2);
    EXPECT_EQ(1u, lines.Lines());
    EXPECT_EQ(7u, lines.PositionsOfOldest(1)) << "three, CR LF";
    // Finishes the line left open before the removal: "four" with CR LF is 6, and 7 + 6 = 13.
    lines.Append("r\n");
    ASSERT_EQ(2u, lines.Lines());
    EXPECT_EQ(13u, lines.PositionsOfOldest(2)) << "three and four, each with CR LF";
}

TEST(LogLinePositions, ThePlatformsTextControlIsTheDefault)
{
#ifdef _WIN32
    EXPECT_EQ(Ends::CrLf, LogLinePositions::NativeLineEnds) << "Windows' text box keeps every line end as CR LF";
#else
    EXPECT_EQ(Ends::AsAppended, LogLinePositions::NativeLineEnds);
#endif
}
