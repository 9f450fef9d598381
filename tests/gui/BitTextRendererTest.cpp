// The bit cells' renderer fits the columns exactly as the grid's standard renderer does.
#include "GuiTestSupport.h"

#include "database/BitTextRenderer.h"

#include <gtest/gtest.h>

namespace
{
/// Column widths a grid gives to these cells after fitting its columns.
std::vector<int> FittedWidths(wxWindow& parent, const std::vector<std::vector<wxString>>& rows,
                              wxGridCellRenderer* renderer)
{
    wxGrid grid(&parent, wxID_ANY);
    grid.CreateGrid(static_cast<int>(rows.size()), 2);
    if (renderer)
        grid.RegisterDataType(wxGRID_VALUE_STRING, renderer, new wxGridCellTextEditor());
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 2; ++c)
            grid.SetCellValue(static_cast<int>(r), c, rows[r][c]);
    grid.AutoSizeColumns(false);
    return {grid.GetColSize(0), grid.GetColSize(1)};
}
} // namespace

TEST(BitTextRenderer, FitsTheColumnsLikeTheStandardRenderer)
{
    ScratchHome home;
    OpenFrame frame;
    const std::vector<std::vector<std::vector<wxString>>> tables = {
        {{"00000000", "11111111"}, {"10101010 01010101", ""}},
        {{"11111111 11111111 11111111", "0"}, {"00000000 00000000 00000000", "1"}},
        {{wxString(' ', 3) + "1", "01"}, {"not bits", "1 1"}}, // other texts are measured as usual
        {{"", ""}, {"", ""}},
    };
    for (const auto& rows : tables)
    {
        BitTextRenderer* const renderer = new BitTextRenderer();
        EXPECT_EQ(FittedWidths(*frame, rows, nullptr), FittedWidths(*frame, rows, renderer)) << rows[0][0];
    }
}

TEST(BitTextRenderer, TheMainWindowsGridUsesIt)
{
    ScratchHome home;
    OpenFrame frame;
    wxGrid& grid = GridOf(*frame);
    wxGridCellRenderer* const renderer = grid.GetCellRenderer(0, 0);
    EXPECT_NE(nullptr, dynamic_cast<BitTextRenderer*>(renderer));
    renderer->DecRef();
}
