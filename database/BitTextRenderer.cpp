#include "database/BitTextRenderer.h"

#include <wx/dc.h>

namespace
{
/// The number of blanks in a text made of 0, 1 and blanks only; false for any other text.
bool CountBlanksOfBitText(const wxString& text, size_t& blanks)
{
    blanks = 0;
    for (const wxUniChar character : text)
    {
        if (character == ' ')
            ++blanks;
        else if (character != '0' && character != '1')
            return false;
    }
    return true;
}
} // namespace

bool BitTextRenderer::ShapeOf(const wxString& text, const wxFont& font, wxDC& dc, Shape& shape)
{
    if (!MeasuredFont.IsOk() || font != MeasuredFont)
        Remeasure(font, dc);
    size_t blanks = 0;
    if (!DigitsEquallyWide || !CountBlanksOfBitText(text, blanks))
        return false;
    shape = {text.length(), blanks};
    return true;
}

wxSize BitTextRenderer::GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col)
{
    Shape shape;
    if (!ShapeOf(grid.GetCellValue(row, col), attr.GetFont(), dc, shape))
        return wxGridCellStringRenderer::GetBestSize(grid, attr, dc, row, col);

    const auto known = SizeByShape.find(shape);
    if (known != SizeByShape.end())
        return known->second;
    const wxSize size = wxGridCellStringRenderer::GetBestSize(grid, attr, dc, row, col);
    SizeByShape.emplace(shape, size);
    return size;
}

// The standard renderer's drawing of a one-line text that fits its cell, with the text's
// extent known by its shape instead of measured twice: the cell's background, then the text
// in the cell's colours and font, placed by its alignment a margin of one pixel inside the
// cell, clipped to it. Anything else is drawn by the standard renderer itself.
void BitTextRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rectCell, int row, int col,
                           bool isSelected)
{
    const wxString text = grid.GetCellValue(row, col);
    Shape shape;
    if (text.empty() || !attr.GetFitMode().IsOverflow() || !ShapeOf(text, attr.GetFont(), dc, shape) ||
        GetBestSize(grid, attr, dc, row, col).GetWidth() > rectCell.width)
    {
        wxGridCellStringRenderer::Draw(grid, attr, dc, rectCell, row, col, isSelected);
        return;
    }

    wxGridCellRenderer::Draw(grid, attr, dc, rectCell, row, col, isSelected);
    SetTextColoursAndFont(grid, attr, dc, isSelected);

    auto extent = ExtentByShape.find(shape);
    if (extent == ExtentByShape.end())
        extent = ExtentByShape.emplace(shape, dc.GetTextExtent(text)).first;
    const wxSize size = extent->second;

    constexpr int Margin = 1; // the grid's own margin around a cell's text
    wxRect rect = rectCell;
    rect.Inflate(-1);
    int hAlign = wxALIGN_LEFT;
    int vAlign = wxALIGN_TOP;
    attr.GetNonDefaultAlignment(&hAlign, &vAlign);
    const int x = hAlign == wxALIGN_RIGHT    ? rect.x + rect.width - size.x - Margin
                  : hAlign == wxALIGN_CENTRE ? rect.x + (rect.width - size.x) / 2
                                             : rect.x + Margin;
    const int y = vAlign == wxALIGN_BOTTOM   ? rect.y + rect.height - size.y - Margin
                  : vAlign == wxALIGN_CENTRE ? rect.y + (rect.height - size.y) / 2
                                             : rect.y + Margin;
    wxDCClipper clip(dc, rect);
    dc.DrawText(text, x, y);
}

bool BitTextRenderer::SameSize(const wxString& one, const wxString& other) const
{
    size_t oneBlanks = 0;
    size_t otherBlanks = 0;
    return MeasuredFont.IsOk() && DigitsEquallyWide && one.length() == other.length() &&
           CountBlanksOfBitText(one, oneBlanks) && CountBlanksOfBitText(other, otherBlanks) && oneBlanks == otherBlanks;
}

void BitTextRenderer::Remeasure(const wxFont& font, wxDC& dc)
{
    MeasuredFont = font;
    SizeByShape.clear();
    ExtentByShape.clear();
    dc.SetFont(font);
    const wxCoord zeros = dc.GetTextExtent("00000000 00000000").GetWidth();
    DigitsEquallyWide = dc.GetTextExtent("11111111 11111111").GetWidth() == zeros &&
                        dc.GetTextExtent("01101001 10010110").GetWidth() == zeros;
}
