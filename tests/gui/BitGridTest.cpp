// The I/O table as the operator sees it: the grid's rows, labels and bit cells after a build
// and after data from the device, the change lines in the log, and refused configurations.
#include "GuiTestSupport.h"

#include "support/ConfigBuilder.h"
#include "support/ConfigResponder.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/regex.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class BitGrid : public ::testing::Test
{
protected:
    void Build(const DeviceConfig& config)
    {
        Frame->Configuration() = config;
        Frame->BuildDatabase();
    }

    wxGrid& Grid() const { return GridOf(*Frame); }
    std::vector<std::string> Log() const { return LogLines(*Frame); }

    /// The log lines added since `before` lines were there.
    std::vector<std::string> LinesSince(size_t before) const
    {
        const std::vector<std::string> lines = Log();
        return before < lines.size() ? std::vector<std::string>(lines.begin() + before, lines.end())
                                     : std::vector<std::string>();
    }

    /// Row labels and cells of the grid, one "label|in|out" entry per row.
    std::vector<std::string> GridRows() const
    {
        std::vector<std::string> rows;
        for (int r = 0; r < Grid().GetNumberRows(); ++r)
            rows.push_back(
                (Grid().GetRowLabelValue(r) + "|" + Grid().GetCellValue(r, 0) + "|" + Grid().GetCellValue(r, 1))
                    .utf8_string());
        return rows;
    }

    ScratchHome Home;
    OpenFrame Frame;
};

/// Splits a change line into its time and the rest; fails unless it starts "hh:mm:ss: ".
std::pair<std::string, std::string> SplitTime(const std::string& line)
{
    EXPECT_TRUE(wxRegEx("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]: ").Matches(line)) << line;
    return {line.substr(0, 8), line.size() > 10 ? line.substr(10) : ""};
}
} // namespace

TEST_F(BitGrid, BuildGivesOneLabelledRowOfZeroBitsPerSlave)
{
    // Type code 1 has no label: its slave gets no row.
    Build(ConfigBuilder()
              .Node(3, {{1, 0, 2, 2, 1}, {2, 3, 0, 4, 3}})
              .Node(1, {{7, 0, 1, 0, 1}})
              .Node(6, {{17, 9, 1, 10, 0}})
              .Build());

    EXPECT_EQ(3, Frame->Table().RowCount);
    EXPECT_EQ((std::vector<std::string>{
                  "UCE Master 1|00000000 00000000|00000000",
                  "UCE Master 2||00000000 00000000 00000000",
                  "S2 Slave 17|00000000|",
              }),
              GridRows());
    EXPECT_EQ(2u, Log().size()) << "a good build logs nothing";
}

TEST_F(BitGrid, AFullTableAndARebuildMatchTheTableRowForRow)
{
    ConfigBuilder full;
    SlaveWindow oneByteIn;
    oneByteIn.InLength = 1;
    for (int i = 0; i < MaxNodes; ++i)
        full.Node(static_cast<uint8_t>(5 + i), NumberedSlaves(50, 200, oneByteIn));
    Build(full.Build());
    ASSERT_EQ(300, Frame->Table().RowCount);
    ASSERT_EQ(300, Grid().GetNumberRows());
    for (int r = 0; r < 300; ++r)
    {
        ASSERT_EQ(Frame->Table().Rows[r].Label, Grid().GetRowLabelValue(r)) << r;
        ASSERT_EQ("00000000", Grid().GetCellValue(r, 0)) << r;
    }
    EXPECT_EQ("S2 Master 200", Grid().GetRowLabelValue(0));
    EXPECT_EQ("Host Slave 249", Grid().GetRowLabelValue(299));

    // Data from the last connection does not survive a rebuild.
    Frame->ProcessData("Data in 1:FF\r\n");
    ASSERT_EQ("11111111", Grid().GetCellValue(0, 0));
    Build(TwoUceSlavesConfig());
    EXPECT_EQ((std::vector<std::string>{"UCE Slave 1|00000000 00000000|00000000", "UCE Slave 2|00000000|00000000"}),
              GridRows());
}

TEST_F(BitGrid, RefusedConfigurationsLeaveAGridWithoutRowsAndTheirLogLine)
{
    struct Case
    {
        const char* Name;
        int NodeCount;
        int SlaveCount; ///< of node 1, whose type has no label
        const char* Line;
    };
    const Case cases[] = {
        {"seven nodes", 7, 0, "Config error: Node count too high"},
        {"51 slaves", 2, 51, "Config error: Slave count too high"},
    };
    for (const Case& c : cases)
    {
        Build(TwoUceSlavesConfig());
        ASSERT_EQ(2, Grid().GetNumberRows()) << c.Name;

        DeviceConfig config = TwoUceSlavesConfig();
        config.Header.NodeCount = static_cast<uint8_t>(c.NodeCount);
        config.Nodes[1].NodeType = 11;
        config.Nodes[1].SlaveCount = static_cast<uint8_t>(c.SlaveCount);
        const size_t before = Log().size();
        Build(config);
        EXPECT_EQ(0, Grid().GetNumberRows()) << c.Name;
        EXPECT_EQ(0, Frame->Table().RowCount) << c.Name;
        EXPECT_EQ(std::vector<std::string>{c.Line}, LinesSince(before)) << c.Name;

        // A second refusal on the grid without rows, then data and order changes, find no rows.
        Build(config);
        Frame->ProcessData("Data in 1:05 4:FF\r\n");
        ChooseMenu(*Frame, "View", "LSB on left");
        ChooseMenu(*Frame, "View", "LSB on right");
        Pump(50);
        EXPECT_EQ(0, Grid().GetNumberRows()) << c.Name;
        EXPECT_EQ((std::vector<std::string>{c.Line, c.Line}), LinesSince(before)) << c.Name;
    }
}

TEST_F(BitGrid, DataTextsShowTheirBitsInTheCellsAndTheChangeLines)
{
    Build(TwoUceSlavesConfig());
    size_t before = Log().size();
    Frame->ProcessData("Data in 1:05 2:30 4:FF\r\nDatabase changed: 3:81\r\n");

    EXPECT_EQ((std::vector<std::string>{"UCE Slave 1|00110000 00000101|10000001", "UCE Slave 2|11111111|00000000"}),
              GridRows());
    std::vector<std::string> lines = LinesSince(before);
    ASSERT_EQ(3u, lines.size());
    const std::string time = SplitTime(lines[0]).first;
    EXPECT_EQ(std::make_pair(time, std::string("UCE Slave 1 in > 00110000 00000101")), SplitTime(lines[0]));
    EXPECT_EQ(std::make_pair(time, std::string("UCE Slave 1 out > 10000001")), SplitTime(lines[1]));
    EXPECT_EQ(std::make_pair(time, std::string("UCE Slave 2 in > 11111111")), SplitTime(lines[2]));

    before = Log().size();
    Frame->ProcessData("Data out 5:1 3:81");
    lines = LinesSince(before);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("UCE Slave 2 out > 00000001", SplitTime(lines[0]).second);
    EXPECT_EQ("00000001", Grid().GetCellValue(1, 1));
}

TEST_F(BitGrid, ATextThatChangesNothingLeavesTheGridAlone)
{
    Build(TwoUceSlavesConfig());
    Frame->ProcessData("Data in 1:05\r\n");
    const size_t before = Log().size();
    Grid().SetCellValue(0, 0, "marker");

    Frame->ProcessData("Data in 1:05 9:01\r\nhello\r\nData out 3:7 3:0\r\n");
    EXPECT_EQ("marker", Grid().GetCellValue(0, 0)) << "no redraw";
    EXPECT_EQ(before, Log().size());

    Frame->ProcessData("Data in 2:01");
    EXPECT_EQ("00000001 00000101", Grid().GetCellValue(0, 0)) << "redrawn after a change";
}

TEST_F(BitGrid, BitOrderFollowsTheViewMenuInCellsAndLaterChangeLines)
{
    Build(TwoUceSlavesConfig());
    Frame->ProcessData("Data in 1:12 2:34\r\n");
    ASSERT_EQ("00110100 00010010", Grid().GetCellValue(0, 0));

    ChooseMenu(*Frame, "View", "LSB on left");
    Pump(50);
    EXPECT_EQ("01001000 00101100", Grid().GetCellValue(0, 0));
    const size_t before = Log().size();
    Frame->ProcessData("Data in 4:01\r\n");
    ASSERT_EQ(1u, LinesSince(before).size());
    EXPECT_EQ("UCE Slave 2 in > 10000000", SplitTime(LinesSince(before)[0]).second);

    // After the link went down the cells are blank; an order change shows the data again.
    Grid().ClearGrid();
    ChooseMenu(*Frame, "View", "LSB on right");
    Pump(50);
    EXPECT_EQ((std::vector<std::string>{"UCE Slave 1|00110100 00010010|00000000", "UCE Slave 2|00000001|00000000"}),
              GridRows());
}

// Bits written into cells of another size are fitted again: the bits that come back into
// the cells blanked by the down edge, in a font grown meanwhile (as a move to a screen of
// another scale may grow it), are not clipped.
TEST_F(BitGrid, BitsComingBackIntoBlankCellsInALargerFontAreNotClipped)
{
    Build(ConfigBuilder().Node(4, {{1, 0, 2, 2, 1}, {2, 3, 3, 6, 2}}).Build());
    Frame->ProcessData("Data in 1:12 2:34 4:56\r\n");
    Grid().ClearGrid(); // the down edge
    Grid().SetDefaultCellFont(Grid().GetDefaultCellFont().Scaled(2.0f));
    ChooseRadioItem(*Frame, "View", "LSB on left");
    Pump(50);

    wxClientDC dc(Grid().GetGridWindow());
    dc.SetFont(Grid().GetDefaultCellFont());
    for (int row = 0; row < Grid().GetNumberRows(); ++row)
        for (int col = 0; col < 2; ++col)
        {
            const wxString bits = Grid().GetCellValue(row, col);
            ASSERT_FALSE(bits.empty()) << "row " << row << " column " << col;
            // The cell draws its text a pixel in from each edge.
            EXPECT_LE(dc.GetTextExtent(bits).GetWidth() + 2, Grid().GetColSize(col))
                << bits << " in row " << row << " column " << col;
        }
}

TEST_F(BitGrid, FormatRowBitsRefusesRowsOutsideTheTable)
{
    Build(TwoUceSlavesConfig());
    wxString text = "kept";
    EXPECT_FALSE(Frame->FormatRowBits(300, false, text));
    EXPECT_FALSE(Frame->FormatRowBits(-1, true, text));
    EXPECT_EQ("kept", text);
    EXPECT_TRUE(Frame->FormatRowBits(0, false, text));
    EXPECT_EQ("00000000 00000000", text);
}

TEST_F(BitGrid, DataFromAConnectedDeviceReachesTheGridAndTheLog)
{
    FakeDevice device;
    device.SetResponder(ConfigResponder(TwoUceSlavesConfig()));
    Frame->Link().SetTimings(ShortTimings());
    ConnectOnLoopback(Frame->Link(), device.Port());
    ASSERT_TRUE(
        PumpUntil([&] { return Grid().GetNumberRows() == 2 && Grid().GetRowLabelValue(1) == "UCE Slave 2"; }, 5000));
    EXPECT_EQ("00000000 00000000", Grid().GetCellValue(0, 0));

    const size_t before = Log().size();
    device.Send(ToBytes("Data in 1:05 2:30 4:FF\r\nDatabase changed: 3:81\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return LinesSince(before).size() >= 3; }, 5000));
    Pump(100);
    const std::vector<std::string> lines = LinesSince(before);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("UCE Slave 1 in > 00110000 00000101", SplitTime(lines[0]).second);
    EXPECT_EQ("UCE Slave 1 out > 10000001", SplitTime(lines[1]).second);
    EXPECT_EQ("UCE Slave 2 in > 11111111", SplitTime(lines[2]).second);
    EXPECT_EQ((std::vector<std::string>{"UCE Slave 1|00110000 00000101|10000001", "UCE Slave 2|11111111|00000000"}),
              GridRows());
}

namespace
{
/// A grid set up as the main window's, in a window of its own, redrawn the plain way: every
/// cell cleared and written again, then both columns fitted to their cells, with the
/// standard text renderer.
class PlainGrid
{
public:
    PlainGrid() : Frame(new wxFrame(nullptr, wxID_ANY, "plain grid")), Grid(new wxGrid(Frame, wxID_ANY))
    {
        Grid->CreateGrid(1, 2);
        Grid->EnableEditing(false);
        Grid->SetColLabelValue(0, "In");
        Grid->SetColLabelValue(1, "Out");
        Grid->SetDefaultCellFont(Grid->GetFont());
        Grid->SetColLabelSize(wxGRID_AUTOSIZE);
        Grid->SetRowLabelSize(wxGRID_AUTOSIZE);
        Frame->Show();
    }
    ~PlainGrid() { Frame->Destroy(); }

    /// Takes the rows and labels of the window's grid, as a build makes them.
    void TakeRowsOf(wxGrid& shown)
    {
        if (Grid->GetNumberRows() > 0)
            Grid->DeleteRows(0, Grid->GetNumberRows());
        Grid->AppendRows(shown.GetNumberRows());
        for (int row = 0; row < shown.GetNumberRows(); ++row)
            Grid->SetRowLabelValue(row, shown.GetRowLabelValue(row));
    }

    void RewriteEveryCell(FrameUnderTest& frame)
    {
        Grid->ClearGrid();
        const int rows = std::min(frame.Table().RowsInUse(), Grid->GetNumberRows());
        wxString text;
        for (int i = 0; i < rows; ++i)
        {
            frame.FormatRowBits(i, false, text);
            Grid->SetCellValue(i, 0, text);
            frame.FormatRowBits(i, true, text);
            Grid->SetCellValue(i, 1, text);
        }
        Grid->AutoSizeColumns(false);
    }

    void Clear() { Grid->ClearGrid(); }

    /// Cells, then the two column widths.
    std::vector<std::string> Picture() const { return PictureOf(*Grid); }

    static std::vector<std::string> PictureOf(wxGrid& grid)
    {
        std::vector<std::string> picture;
        for (int row = 0; row < grid.GetNumberRows(); ++row)
            for (int col = 0; col < 2; ++col)
                picture.push_back(grid.GetCellValue(row, col).utf8_string());
        picture.push_back("widths " + std::to_string(grid.GetColSize(0)) + " " + std::to_string(grid.GetColSize(1)));
        return picture;
    }

private:
    wxFrame* Frame;
    wxGrid* Grid;
};
} // namespace

// The window writes only the cells that changed and fits its columns only when a cell's size
// may have changed: after every step it must show what rewriting and refitting everything
// would.
TEST_F(BitGrid, CellsAndColumnWidthsAreThoseOfRewritingEveryCell)
{
    PlainGrid plain;
    const auto build = [&](const DeviceConfig& config)
    {
        Build(config);
        plain.TakeRowsOf(Grid());
        if (Grid().GetNumberRows() > 0)
            plain.RewriteEveryCell(*Frame);
    };
    const auto expectTheSamePicture = [&](const char* step)
    { EXPECT_EQ(plain.Picture(), PlainGrid::PictureOf(Grid())) << step; };
    const auto data = [&](const char* text)
    {
        Frame->ProcessData(text);
        plain.RewriteEveryCell(*Frame);
    };
    const auto view = [&](const char* item)
    {
        ChooseRadioItem(*Frame, "View", item);
        plain.RewriteEveryCell(*Frame);
    };

    build(ConfigBuilder().Node(4, {{1, 0, 2, 2, 1}, {2, 3, 1, 4, 0}, {3, 10, 3, 20, 1}}).Build());
    expectTheSamePicture("after a build");
    data("Data in 1:05 2:30 4:FF\r\n");
    expectTheSamePicture("after data");
    data("Data in 2:31 21:80\r\n");
    expectTheSamePicture("after data that changes two cells");
    view("LSB on left");
    expectTheSamePicture("after a View change");
    data("Database changed: 11:0F 3:81\r\n");
    expectTheSamePicture("after data in the other order");

    Grid().ClearGrid(); // the down edge blanks the cells
    plain.Clear();
    expectTheSamePicture("after the down edge");
    view("LSB on right");
    expectTheSamePicture("after a View change on blank cells");

    build(ConfigBuilder().Node(6, {{7, 0, 22, 30, 2}, {8, 40, 0, 41, 1}}).Build());
    expectTheSamePicture("after a new configuration with wider windows");
    data("Data in 1:FF 22:01 31:7E 42:AA\r\n");
    expectTheSamePicture("after data on the new table");

    build(ConfigBuilder().Node(4).ClaimingNodes(7).Build());
    view("LSB on left");
    expectTheSamePicture("after a refused configuration");
}
