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

wxSize BitTextRenderer::GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col)
{
    const wxFont font = attr.GetFont();
    if (!MeasuredFont.IsOk() || font != MeasuredFont)
        Remeasure(font, dc);

    const wxString text = grid.GetCellValue(row, col);
    size_t blanks = 0;
    if (!DigitsEquallyWide || !CountBlanksOfBitText(text, blanks))
        return wxGridCellStringRenderer::GetBestSize(grid, attr, dc, row, col);

    const std::pair<size_t, size_t> shape(text.length(), blanks);
    const auto known = SizeByShape.find(shape);
    if (known != SizeByShape.end())
        return known->second;
    const wxSize size = wxGridCellStringRenderer::GetBestSize(grid, attr, dc, row, col);
    SizeByShape.emplace(shape, size);
    return size;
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
    dc.SetFont(font);
    const wxCoord zeros = dc.GetTextExtent("00000000 00000000").GetWidth();
    DigitsEquallyWide = dc.GetTextExtent("11111111 11111111").GetWidth() == zeros &&
                        dc.GetTextExtent("01101001 10010110").GetWidth() == zeros;
}
