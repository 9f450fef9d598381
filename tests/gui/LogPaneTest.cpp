// The log pane keeps its newest lines: within its bound it holds exactly what was appended,
// and past it the oldest lines go in whole blocks. Coming into view it shows its newest line.
#include "GuiTestSupport.h"

#include "app/LogPane.h"
#include "support/ConfigBuilder.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/regex.h>
#include <wx/splitter.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
/// A read-only multi-line text control, as the main window's log pane is, in a window of
/// its own.
class LogPaneWindow
{
public:
    LogPaneWindow()
        : Frame(new wxFrame(nullptr, wxID_ANY, "log")),
          Text(new wxTextCtrl(Frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY))
    {
        Frame->Show();
    }
    ~LogPaneWindow() { Frame->Destroy(); }

    wxTextCtrl& Control() const { return *Text; }

private:
    wxFrame* Frame;
    wxTextCtrl* Text;
};

std::string Line(int n)
{
    return "line " + std::to_string(n) + " of the log";
}

/// Lines `first` to `last`, each ended by LF.
std::string LinesFromTo(int first, int last)
{
    std::string text;
    for (int n = first; n <= last; ++n)
        text += Line(n) + "\n";
    return text;
}

/// Gives the window 300 rows: six nodes of 50 slaves on the same 100 addresses, so that
/// every text of SetEveryRow sets them all and each row logs its data in and its data out.
void BuildThreeHundredRows(FrameUnderTest& frame)
{
    std::vector<SlaveWindow> slaves;
    for (int id = 1; id <= 50; ++id)
        slaves.push_back(
            {static_cast<uint8_t>(id), static_cast<uint16_t>(2 * id - 2), 1, static_cast<uint16_t>(2 * id - 1), 1});
    ConfigBuilder config;
    for (const int type : {2, 3, 4, 6, 8, 10})
        config.Node(static_cast<uint8_t>(type), slaves);
    frame.Configuration() = config.Build();
    frame.BuildDatabase();
}

/// The n-th data text: every address to A5 or 5A by turns, 600 change lines.
void SetEveryRow(FrameUnderTest& frame, int n)
{
    wxString text = "Data in";
    for (int address = 1; address <= 100; ++address)
        text += wxString::Format(" %d:%02X", address, n % 2 ? 0xA5 : 0x5A);
    text += "\r\n";
    frame.ProcessData(text);
}

/// Runs the event loop until the condition holds, at most timeoutMs, checking it every
/// 50 ms: asking the text control for a line at a point while the toolkit lays the text
/// out holds the layout up.
bool SampleUntil(const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; !condition(); waited += 50)
    {
        if (waited >= timeoutMs)
            return false;
        Pump(50);
    }
    return true;
}

/// Drags the sash as the operator does, with the pointer: from where it is to half the
/// splitter's height.
void DragSashHalfway(wxSplitterWindow& splitter)
{
    const int x = splitter.GetClientSize().x / 2;
    const wxPoint from = splitter.ClientToScreen(wxPoint(x, splitter.GetSashPosition() + splitter.GetSashSize() / 2));
    const wxPoint to = splitter.ClientToScreen(wxPoint(x, splitter.GetClientSize().y / 2));
    wxUIActionSimulator pointer;
    pointer.MouseMove(from);
    Pump(50);
    pointer.MouseDown();
    Pump(50);
    pointer.MouseMove(wxPoint(x, (from.y + to.y) / 2));
    Pump(50);
    pointer.MouseMove(to);
    Pump(50);
    pointer.MouseUp();
}

} // namespace

TEST(LogPane, WithinTheBoundItHoldsWhatWasAppendedAndPastItTheNewestWholeLines)
{
    struct Step
    {
        const char* Name;
        std::string Appended;
        std::string Expected; ///< the pane's whole text afterwards
    };
    // Kept: 5 lines; removed in blocks once 5 + 3 are held.
    const Step steps[] = {
        {"a line in pieces", "line 1 ", "line 1 "},
        {"its rest and the next lines", "of the log\n" + LinesFromTo(2, 4), LinesFromTo(1, 4)},
        {"up to one short of the bound", LinesFromTo(5, 7), LinesFromTo(1, 7)},
        {"the line that reaches it", LinesFromTo(8, 8), LinesFromTo(4, 8)},
        {"an open line is kept whole", "line 9 of", LinesFromTo(4, 8) + "line 9 of"},
        {"many lines at once", " the log\n" + LinesFromTo(10, 30), LinesFromTo(26, 30)},
    };
    LogPaneWindow window;
    LogPane pane(&window.Control(), 5, 3);
    for (const Step& step : steps)
    {
        pane.Append(wxString::FromUTF8(step.Appended));
        EXPECT_EQ(step.Expected, window.Control().GetValue().utf8_string()) << step.Name;
    }
    EXPECT_EQ(5u, pane.Lines());
}

// A reply the device garbled may put a CR inside a log line: the text control keeps it as
// a line end of its own (on Windows as CR LF), and each trim still removes whole log lines.
TEST(LogPane, LinesHoldingALoneCrAreTrimmedWhole)
{
    struct Step
    {
        const char* Name;
        std::string Appended;
        std::string Expected; ///< the pane's whole text afterwards
    };
    // Kept: 3 lines; removed in blocks once 3 + 2 are held.
    const Step steps[] = {
        {"a lone CR and a CR LF", "Error: a\rb\nUnknown command\r\nthree\n", "Error: a\rb\nUnknown command\r\nthree\n"},
        {"a CR ending one append", "four\r", "Error: a\rb\nUnknown command\r\nthree\nfour\r"},
        {"an LF beginning the next, the trim", "\nfive\n", "three\nfour\r\nfive\n"},
        {"two CRs before the LF, the next trim", "six\r\r\nseven\n", "five\nsix\r\r\nseven\n"},
        {"a lone CR in each line", "a\rb\nc\rd\n", "seven\na\rb\nc\rd\n"},
    };
    LogPaneWindow window;
    LogPane pane(&window.Control(), 3, 2);
    for (const Step& step : steps)
    {
        pane.Append(wxString::FromUTF8(step.Appended));
        EXPECT_EQ(step.Expected, window.Control().GetValue().utf8_string()) << step.Name;
    }
}

TEST(LogPane, TheWindowKeepsAtLeastTheNewestHundredThousandChangeLines)
{
    ScratchHome home;
    OpenFrame frame;
    BuildThreeHundredRows(*frame);
    ASSERT_EQ(300, GridOf(*frame).GetNumberRows());

    const int texts = 200; // 120,000 change lines
    for (int n = 1; n <= texts; ++n)
        SetEveryRow(*frame, n);
    const std::vector<std::string> lines = LogLines(*frame);
    EXPECT_GE(lines.size(), LogPane::KeptLines);
    EXPECT_GE(LogPane::KeptLines, 100000u);
    EXPECT_LT(lines.size(), LogPane::KeptLines + LogPane::TrimBlock);
    const wxRegEx changeLine("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]: [A-Za-z ]+ [0-9]+ (in|out) > [01]{8}$");
    EXPECT_TRUE(changeLine.Matches(lines.front())) << "the oldest line kept is whole: " << lines.front();
    EXPECT_TRUE(changeLine.Matches(lines.back())) << lines.back();
}

TEST(LogPane, WhileFoldedUnderTheGridThePaneIsFrozenAndItKeepsEveryLine)
{
    ScratchHome home;
    OpenFrame frame;
    wxSplitterWindow& splitter = SplitterOf(*frame);
    wxTextCtrl& log = LogOf(*frame);
    frame->Configuration() = ConfigBuilder().Node(4, {{1, 0, 2, 2, 1}, {2, 3, 1, 4, 1}}).Build();
    frame->BuildDatabase();

    // A first start puts the sash at the bottom: the pane shows no line.
    Pump(200);
    ASSERT_LT(log.GetClientSize().GetHeight(), log.GetCharHeight()) << "the pane is not folded at the start";
    EXPECT_TRUE(log.IsFrozen()) << "nobody can see the folded pane: the toolkit need not lay it out";
    frame->ProcessData("Data in 1:05 2:30 4:FF\r\n");
    EXPECT_EQ(2u, ChangeLines(*frame).size()) << "lines are appended while it is folded";

    splitter.SetSashPosition(splitter.GetClientSize().GetHeight() / 2);
    EXPECT_TRUE(PumpUntil([&] { return !log.IsFrozen(); }, 2000)) << "opened, the pane is laid out again";
    frame->ProcessData("Data out 5:1 3:81\r\n");
    EXPECT_EQ(4u, ChangeLines(*frame).size());

    splitter.SetSashPosition(-1);
    EXPECT_TRUE(PumpUntil([&] { return log.IsFrozen(); }, 2000)) << "folded again";
}

// Restoring a minimised window is not here: the virtual display has no window manager to
// minimise one. A window hidden and shown again, as a minimised one is at the X level,
// shows its newest line without the pane's help: the toolkit scrolls a thawed text to the
// last append it made while frozen.
TEST(LogPane, DraggedOpenFromUnderTheGridItShowsItsNewestLineAtOnceWithNoMoreTextArriving)
{
    ScratchHome home;
    OpenFrame frame;
    BuildThreeHundredRows(*frame);
    wxTextCtrl& log = LogOf(*frame);
    ASSERT_TRUE(PumpUntil([&] { return log.IsFrozen(); }, 2000)) << "the pane is folded on a first start";

    // 60,000 lines, 600 to an append as under the full table's loads: the toolkit takes
    // seconds to lay them out again.
    for (int n = 1; n <= 100; ++n)
        SetEveryRow(*frame, n);
    DragSashHalfway(SplitterOf(*frame));
    ASSERT_TRUE(PumpUntil([&] { return !log.IsFrozen(); }, 2000)) << "the pane is thawed once it can be seen";
    EXPECT_TRUE(SampleUntil([&] { return NewestLogLineShown(log); }, 1000))
        << "it shows lines " << ShownLogLines(log) << ", not its newest";
    // And it stays there while the toolkit lays out the rest.
    for (int sample = 0; sample < 20 && NewestLogLineShown(log); ++sample)
        Pump(50);
    EXPECT_TRUE(NewestLogLineShown(log)) << "it moved to lines " << ShownLogLines(log);
}

namespace
{
/// A window whose folded pane holds 1,200 change lines, dragged open: returns once the pane
/// has been thawed.
void OpenAPaneOfOlderLines(FrameUnderTest& frame)
{
    BuildThreeHundredRows(frame);
    wxTextCtrl& log = LogOf(frame);
    ASSERT_TRUE(PumpUntil([&] { return log.IsFrozen(); }, 2000)) << "the pane is folded on a first start";
    SetEveryRow(frame, 1);
    SetEveryRow(frame, 2);
    DragSashHalfway(SplitterOf(frame));
    ASSERT_TRUE(PumpUntil([&] { return !log.IsFrozen(); }, 2000)) << "the pane is thawed once it can be seen";
}
} // namespace

// On a loaded machine the toolkit may settle the opened pane's height and its lines after the
// thaw's scroll, leaving the view among the older lines: here the view is put at the top
// soon after the thaw's scroll has landed, as such a late layout leaves it.
TEST(LogPane, AViewTheLayoutLeavesAmongTheOlderLinesAfterOpeningReturnsToTheNewest)
{
    ScratchHome home;
    OpenFrame frame;
    OpenAPaneOfOlderLines(*frame);
    wxTextCtrl& log = LogOf(*frame);
    ASSERT_TRUE(PumpUntil([&] { return NewestLogLineShown(log); }, 1000)) << ShownLogLines(log);
    Pump(100); // past GTK's own scroll to the end, which would undo this one
    log.SetScrollPos(wxVERTICAL, 0);
    EXPECT_TRUE(SampleUntil([&] { return NewestLogLineShown(log); }, 1000))
        << "it stays at lines " << ShownLogLines(log);
}

TEST(LogPane, OnceTheOpenedPaneShowsItsNewestLineTheViewIsTheOperators)
{
    ScratchHome home;
    OpenFrame frame;
    OpenAPaneOfOlderLines(*frame);
    wxTextCtrl& log = LogOf(*frame);
    ASSERT_TRUE(SampleUntil([&] { return NewestLogLineShown(log); }, 1000)) << ShownLogLines(log);
    Pump(2000); // a settled view: the newest line in view at every tick for 0.4 s or more

    log.SetScrollPos(wxVERTICAL, 0); // the operator scrolls back to the start
    Pump(500);
    EXPECT_EQ(0, TopShownLogLine(log)) << "pulled to lines " << ShownLogLines(log);
}
