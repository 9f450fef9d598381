// The bit cells' renderer fits the columns exactly as the grid's standard renderer does.
#include "GuiTestSupport.h"

#include "database/BitTextRenderer.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>

#include <algorithm>
#include <iterator>

namespace
{
/// Column widths a grid gives to these cells after fitting its columns.
std::vector<int> FittedWidths(wxWindow& parent, const std::vector<std::vector<wxString>>& rows,
                              wxGridCellRenderer* renderer)
{
    wxGrid grid(&parent, wxID_ANY);
    grid.CreateGrid(static_cast<int>(rows.size()), 2);
    // The grid takes over the renderer and the editor and releases them when it is destroyed, so
    // the caller must not. With a null renderer the standard one for strings stays in place.
    if (renderer)
        grid.RegisterDataType(wxGRID_VALUE_STRING, renderer, new wxGridCellTextEditor());
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 2; ++c)
            grid.SetCellValue(static_cast<int>(r), c, rows[r][c]);
    grid.AutoSizeColumns(false);
    return {grid.GetColSize(0), grid.GetColSize(1)};
}
} // namespace

// Compares widths from two grids rather than with fixed pixel counts, so the result does not hang
// on the font or the screen.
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
        // Each table needs a renderer of its own, as the grid in FittedWidths releases it on
        // return.
        BitTextRenderer* const renderer = new BitTextRenderer();
        EXPECT_EQ(FittedWidths(*frame, rows, nullptr), FittedWidths(*frame, rows, renderer)) << rows[0][0];
    }
}

TEST(BitTextRenderer, TheMainWindowsGridUsesIt)
{
    ScratchHome home;
    OpenFrame frame;
    wxGrid& grid = GridOf(*frame);
    // This is a counted reference, given back by the DecRef below. The check between them must not
    // return early, or the reference would leak.
    wxGridCellRenderer* const renderer = grid.GetCellRenderer(0, 0);
    EXPECT_NE(nullptr, dynamic_cast<BitTextRenderer*>(renderer));
    renderer->DecRef();
}

namespace
{
/// The pixels of one cell as a renderer draws it into a bitmap of the cell's size.
wxImage DrawnCell(wxGrid& grid, wxGridCellRenderer& renderer, int row, int col, bool isSelected)
{
    const wxRect cell(0, 0, grid.GetColSize(col), grid.GetRowSize(row));
    wxBitmap bitmap(cell.width, cell.height, 24);
    {
        // The inner block ends the device context, which frees the bitmap before it is converted
        // to an image.
        wxMemoryDC dc(bitmap);
        // A new bitmap's pixels are undefined, so without this fill two equal drawings could
        // differ where the renderer paints nothing.
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        // Also a counted reference, released once the cell is drawn.
        wxGridCellAttr* const attr = grid.GetOrCreateCellAttr(row, col);
        renderer.Draw(grid, *attr, dc, cell, row, col, isSelected);
        attr->DecRef();
    }
    return bitmap.ConvertToImage();
}

bool SamePixels(const wxImage& one, const wxImage& other)
{
    // Sizes are compared first, so the byte comparison cannot run past the smaller image. An image
    // holds three bytes per pixel: 80 by 20 makes 4,800.
    return one.GetSize() == other.GetSize() &&
           std::equal(one.GetData(), one.GetData() + 3 * one.GetWidth() * one.GetHeight(), other.GetData());
}
} // namespace

TEST(BitTextRenderer, DrawsEveryCellPixelForPixelAsTheStandardRenderer)
{
    ScratchHome home;
    OpenFrame frame;
    wxGrid grid(frame.operator->(), wxID_ANY);
    const wxString texts[] = {"00000000", "10110001 01000011", "11111111 11111111 11111111", "1 1", "not bits", ""};
    const int alignments[] = {wxALIGN_LEFT, wxALIGN_CENTRE, wxALIGN_RIGHT};
    grid.CreateGrid(static_cast<int>(std::size(texts)), 4);
    for (int row = 0; row < grid.GetNumberRows(); ++row)
    {
        for (int col = 0; col < 3; ++col)
        {
            grid.SetCellValue(row, col, texts[row]);
            grid.SetCellAlignment(row, col, alignments[col], alignments[2 - col]);
        }
        grid.SetCellValue(row, 3, texts[row]); // the default alignment
    }
    // Fits each column to its widest text, so the shorter ones leave room in which a horizontal
    // alignment shows.
    grid.AutoSizeColumns(false);
    // Rows of every height parity, the first one tall: room to place a text vertically.
    for (int row = 0; row < grid.GetNumberRows(); ++row)
        grid.SetRowSize(row, grid.GetRowSize(row) + row);
    grid.SetRowSize(0, 3 * grid.GetRowSize(0));

    // Neither renderer is handed to the grid, so no reference count decides their lifetime and
    // they can live on the stack.
    BitTextRenderer bits;
    wxGridCellStringRenderer standard;
    // Six texts in four columns, each plain and selected, make 48 pairs of drawings.
    for (int row = 0; row < grid.GetNumberRows(); ++row)
        for (int col = 0; col < grid.GetNumberCols(); ++col)
            for (const bool selected : {false, true})
                EXPECT_TRUE(SamePixels(DrawnCell(grid, standard, row, col, selected),
                                       DrawnCell(grid, bits, row, col, selected)))
                    << '"' << texts[row] << "\" in column " << col << (selected ? ", selected" : "");
}
